// SPDX-License-Identifier: MIT
#include "sitefixture.h"

#include "server/store/templates.h"

#include "protocol/templatecatalog.h"

#include <regex>
#include <set>

using namespace servertest;
namespace request = protocol::request;

namespace {

// Checks the template catalog and the template files from the client's side. The reply to a
// catalog read is parsed, and its entries supply the names for the downloads; each body is then
// split into lines and held against the counts the catalog gave, so the two must agree. Reading
// the catalog also has an effect on disk, the mail icon, which one test depends on. Another test
// changes the store directly before it reads through the application, and the last one calls the
// static body check without a fixture.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty element, but an empty line in the middle stays as one:
    // "a\n\nb\n" gives "a", "", "b". The index arithmetic on question lines relies on this.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

protocol::TemplateCatalog catalogOf(const std::string& reply)
{
    protocol::TemplateCatalog c;
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in a function returning
    // void. After a failed parse the caller goes on with whatever the catalog then holds.
    EXPECT_TRUE(c.assign(reply)) << reply.size() << " bytes";
    return c;
}

} // namespace

using Templates = SiteFixture;

TEST_F(Templates, EveryListedTemplateDownloadsInTheTemplateFileFormat)
{
    const auto catalog = catalogOf(read(request::Templates));
    EXPECT_EQ(catalog.get(protocol::TemplateCatalog::PageFileName), "INDEX.HTM");
    const int count = catalog.get(protocol::TemplateCatalog::TemplateCount);
    ASSERT_GE(count, 3);
    bool somePictures = false;
    // Entries are numbered from 1, so the count itself is the last valid index.
    for (int i = 1; i <= count; ++i) {
        const auto entry = catalog.entry(static_cast<std::size_t>(i));
        SCOPED_TRACE(entry.templateName);
        EXPECT_FALSE(entry.templateName.empty());
        EXPECT_LE(entry.templateName.size(), 11u);
        EXPECT_FALSE(entry.templateTitle.empty());
        somePictures = somePictures || entry.pictureCount > 0;

        auto down = app->download("ALICE", request::TemplateDownloadRequest("/tmp/TEMPLATE.TPL", entry.templateName));
        ASSERT_NE(down, nullptr);
        const std::string body = drain(*down);
        EXPECT_EQ(down->size(), static_cast<std::int64_t>(body.size()));
        const auto text = lines(body);
        ASSERT_GT(text.size(), static_cast<std::size_t>(entry.questionCount) + 2);
        ASSERT_GT(entry.questionCount, 0) << "a template without questions can never be saved";
        EXPECT_EQ(text[0], "[questions]");

        // The client reads exactly QuestionCount lines after "[questions]" and the page after "[html]".
        std::set<std::string> known = {"_USERID_", "_EMAIL_", "_HOME_", "_TIMEDATE_"};
        std::vector<std::string> asked;
        // The name may hold no underscore, so the placeholder made from it has clear ends, and the
        // question text may hold no second equals sign.
        const std::regex question(R"(^([A-Z][A-Z0-9]*)=([^=]+)$)");
        for (int q = 1; q <= entry.questionCount; ++q) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(text[static_cast<std::size_t>(q)], m, question)) << text[static_cast<std::size_t>(q)];
            asked.push_back("_" + m[1].str() + "_");
            // The set starts with the fixed placeholders, so a question named EMAIL fails here
            // just as a repeated name does. It also collects the names that the page is checked
            // against below.
            EXPECT_TRUE(known.insert(asked.back()).second) << "placeholder used twice or fixed: " << asked.back();
        }
        EXPECT_EQ(text[static_cast<std::size_t>(entry.questionCount) + 1], "[html]");

        std::string page;
        for (std::size_t l = static_cast<std::size_t>(entry.questionCount) + 2; l < text.size(); ++l)
            page += text[l] + "\n";
        EXPECT_NE(page.find("<html"), std::string::npos);
        const std::regex placeholder("_[A-Z][A-Z0-9]*_");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), placeholder); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(known.contains(it->str())) << "unknown placeholder " << it->str();
        // The reverse of the check above: a question whose answer appears nowhere in the page is
        // an error too.
        for (const std::string& p : asked)
            EXPECT_NE(page.find(p), std::string::npos) << p << " is asked but never used";
        // _USERID_ is left out here: a page may use it but need not.
        for (const char* p : {"_EMAIL_", "_HOME_", "_TIMEDATE_"})
            EXPECT_NE(page.find(p), std::string::npos) << p;
        if (entry.pictureCount > 0) {
            EXPECT_NE(page.find(".JPG"), std::string::npos) << "the pictures the user must upload";
        }
    }
    EXPECT_TRUE(somePictures);
}

TEST_F(Templates, TheCatalogIsSeededOnceAndTemplatesAreFoundWithoutRegardToCase)
{
    const std::string first = read(request::Templates);
    EXPECT_EQ(read(request::Templates), first);
    const auto name = catalogOf(first).entry(1).templateName;
    std::string lower = name;
    // The cast through unsigned char matters because tolower is undefined for negative char
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(app->download("ALICE", request::TemplateDownloadRequest("x", lower)), nullptr);
    EXPECT_EQ(app->download("ALICE", request::TemplateDownloadRequest("x", "NOSUCH")), nullptr);
}

TEST_F(Templates, TheMailIconIsPutIntoTheWebRootOfTheCallersDomain)
{
    const fs::path icon = app->paths().webRoot() / std::string(domain) / "TEMPLATE" / "EMAIL.GIF";
    // This has to come before the first catalog read, which is what creates the icon.
    EXPECT_FALSE(fs::exists(icon));
    read(request::Templates);
    const std::string gif = contents(icon);
    // 13 bytes are the GIF signature and the screen descriptor. Stopping here on a shorter file
    // keeps substr and back() within bounds.
    ASSERT_GE(gif.size(), 13u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // Width and height are 16-bit little-endian numbers. The explicit length is needed because the
    // literal contains NUL bytes.
    EXPECT_EQ(gif.substr(6, 4), std::string("\x10\0\x10\0", 4)) << "16 x 16";
    EXPECT_EQ(gif.back(), ';');

    fs::remove(icon);
    read(request::DirRequest("\\"));
    EXPECT_TRUE(fs::exists(icon)) << "listing the site root puts it back";
}

TEST_F(Templates, TheChartHelpFileIsAnHtmlPage)
{
    auto down = app->download("ALICE", request::HelpDownloadRequest("/home/x/LOOMSTAT/VTCH.HLP"));
    ASSERT_NE(down, nullptr);
    const std::string help = drain(*down);
    EXPECT_EQ(down->size(), static_cast<std::int64_t>(help.size()));
    EXPECT_TRUE(help.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(help.find("</html>"), std::string::npos);
}

TEST_F(Templates, OnlyACallerWithAUsableSiteGetsTemplates)
{
    for (const char* user : {"NOSITE", "NOBODY"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(read(request::Templates, user), "");
        EXPECT_EQ(app->download(user, request::TemplateDownloadRequest("x", "PERSONAL")), nullptr);
    }
    editSite([](server::SiteRow& row) { row.lostAccess = true; });
    EXPECT_EQ(read(request::Templates), "");
    EXPECT_EQ(app->download("ALICE", request::TemplateDownloadRequest("x", "PERSONAL")), nullptr);
}

TEST_F(Templates, TheQuestionCountComesFromTheFileAndTheStoreKeepsItsOrder)
{
    app->withDatabase([](server::Database& db) {
        server::TemplateStore store(db);
        // Seeding comes first so that PERSONAL already exists and the second add is a replacement.
        store.seed();
        using R = server::TemplateStore::AddResult;
        EXPECT_EQ(store.add("club", "Club", 0, "[questions]\nA=a\nB=b\n\n[html]\n_A_\n"), R::Added);
        EXPECT_EQ(store.add("PERSONAL", "Mine", 2, "[questions]\nA=a\n[html]\n_A_\n"), R::Replaced);
        store.setPageFileName("home.htm");
        return 0;
    });
    const auto catalog = catalogOf(read(request::Templates));
    EXPECT_EQ(catalog.get(protocol::TemplateCatalog::PageFileName), "HOME.HTM");
    const int count = catalog.get(protocol::TemplateCatalog::TemplateCount);
    const auto first = catalog.entry(1);
    // The single question is counted from the body, while the 2 is the picture count passed to
    // add.
    EXPECT_EQ(first, (protocol::TemplateEntry{1, 2, "PERSONAL", "Mine"})) << "replaced in its place";
    // A new template goes to the end with its name in upper case. The empty line before "[html]"
    // is not counted as a question.
    EXPECT_EQ(catalog.entry(static_cast<std::size_t>(count)), (protocol::TemplateEntry{2, 0, "CLUB", "Club"}));
    auto down = app->download("ALICE", request::TemplateDownloadRequest("x", "club"));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(drain(*down), "[questions]\nA=a\nB=b\n\n[html]\n_A_\n");
}

TEST(TemplateFiles, TheCheckFindsWhatTheClientWouldMisread)
{
    // The second string is a part of the expected message, and an empty one means the body is
    // accepted. The accepted cases include text before the header, mixed case, CRLF line ends and
    // a second equals sign.
    const std::pair<std::string, std::string> cases[] = {
        {"[questions]\nA=a\n[html]\n", ""},
        {"intro\n[Questions]\r\nA = a\r\nB=b=c\r\n\r\n[HTML]\r\n", ""},
        {"[html]\n[questions]\nA=a\n", "line 1: [html] before any [questions] line"},
        {"A=a\n[html]\n", "line 2: [html] before any [questions] line"},
        {"A=a\n", "no line begins with [questions]"},
        {"[questions]\nA=a\n", "no line begins with [html]"},
        {"[questions]\n[html]\n", "asks no questions"},
        {"[questions]\nno equals sign\n[html]\n", "line 2: a question line is NAME=question text"},
        {"[questions]\n =text\n[html]\n", "line 2: a question line is NAME"},
        {"[questions]\nA=a\n\nB=b\n[html]\n", "line 4: a question after an empty line"},
        {std::string("[questions]\nA=a\0\n[html]\n", 21), "NUL bytes"},
    };
    for (const auto& [body, error] : cases) {
        const std::string got = server::TemplateStore::checkBody(body);
        // An empty string is found in any text, so the accepted bodies need a comparison of their
        // own.
        if (error.empty())
            EXPECT_EQ(got, "") << body;
        else
            EXPECT_NE(got.find(error), std::string::npos) << body << " -> " << got;
    }
}
