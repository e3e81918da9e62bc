// SPDX-License-Identifier: MIT
#include "protocol/parsedrequest.h"
#include "protocol/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace protocol;
namespace rq = protocol::request;

namespace {

// Pins down the request texts from both directions. One table compares each constant or builder
// with its literal bytes; the other passes constants and builders to parseRequest and compares the
// parts it finds. Further tests cover the lookup of options and the texts that the parser must
// refuse. A change to a request therefore usually needs both tables changed together.
struct TextCase {
    const char* what;
    std::string actual;
    std::string expected;
};

// The exact bytes of every request the programs send; the blanks and semicolons differ on purpose.
std::vector<TextCase> requestTexts()
{
    // Each row holds a label for the failure message, the text as built and the text as it must
    // be. A download names two files: the local path goes quoted into the f option, and the remote
    // name follows the semicolon and a blank. The help download has no remote name and ends at its
    // semicolon. Requests that begin with saul: carry no application name.
    return {
        {"WebAccess", std::string(rq::WebAccess), "sa=LOOMSITE;u:WEB_ACCESS;"},
        {"LocalConfig has no final semicolon", std::string(rq::LocalConfig), "sa=LOOMSITE;ul:WEB_LOCALCNF"},
        {"History", std::string(rq::History), "sa=LOOMSITE;ul:HISTORY;"},
        {"HistoryAdd", std::string(rq::HistoryAdd), "sa=LOOMSITE;ul:HISTORY_ADD;"},
        {"Dir", rq::DirRequest("\\SUB\\"), "sa=LOOMSITE;u:DIR; \\SUB\\"},
        {"Dir of the root", rq::DirRequest("\\"), "sa=LOOMSITE;u:DIR; \\"},
        {"Fil", rq::FilRequest("\\SUB\\"), "sa=LOOMSITE;u:FIL; \\SUB\\"},
        {"Inf", rq::InfRequest("\\SUB\\A.HTM"), "sa=LOOMSITE;u:INF; \\SUB\\A.HTM"},
        {"Download", rq::DownloadRequest("C:\\WEB\\A.HTM", "\\A.HTM"),
         "sa=LOOMSITE;uf(o=u)(f=\"C:\\WEB\\A.HTM\"):DL; \\A.HTM"},
        {"Upload", rq::UploadRequest("\\SUB\\A.HTM"), "sa=LOOMSITE;uf:UL; \\SUB\\A.HTM"},
        {"Del ends without a blank", std::string(rq::Del), "sa=LOOMSITE;u:DEL;"},
        {"Rd ends without a blank", std::string(rq::Rd), "sa=LOOMSITE;u:RD;"},
        {"Md ends in a blank", std::string(rq::Md), "sa=LOOMSITE;u:MD; "},
        {"Ren ends without a blank", std::string(rq::Ren), "sa=LOOMSITE;u:REN;"},
        {"Traffic", std::string(rq::Traffic), "sa=LOOMSITE;u(c=n):WEB_STAT1;"},
        {"Templates", std::string(rq::Templates), "sa=LOOMSITE;u:WEB_TPL;"},
        {"Template download", rq::TemplateDownloadRequest("/home/u/LOOMSITE/TEMP/TEMPLATE.TPL", "BASIC"),
         "sa=LOOMSITE;uf(o=u)(f=\"/home/u/LOOMSITE/TEMP/TEMPLATE.TPL\"):GET_TPL; BASIC"},
        {"Password ends without a blank", std::string(rq::Password), "sa=LOOMSITE;u:PASSWORD;"},
        {"StatOwn has no blank after the semicolon", std::string(rq::StatOwn), "sa=LOOMSITE;u(c=n):WEB_STAT;"},
        {"Stat of the whole system", rq::StatDomainRequest(rq::WholeSystem),
         "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:__SERVER__"},
        {"Stat of a domain", rq::StatDomainRequest("www.example.com"),
         "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:www.example.com"},
        {"Stat of a user has a blank", rq::StatUserRequest("Sysop"), "sa=LOOMSITE;u(c=n):WEB_STAT3; Sysop"},
        {"Hosts", std::string(rq::Hosts), "sa=LOOMSITE;u:HOSTS;"},
        {"Graph upload", rq::GraphUploadRequest("HITGRAPH.VTC"), "sa=LOOMSITE;uf:GRPH; HITGRAPH.VTC"},
        {"Help download", rq::HelpDownloadRequest("/home/u/LOOMSTAT/VTCH.HLP"),
         "sa=LOOMSITE;uf(o=u)(f=\"/home/u/LOOMSTAT/VTCH.HLP\"):GET_HLP;"},
        {"Chart download", rq::ChartDownloadRequest("/home/u/LOOMSTAT/HITGRAPH.VTC", "hitgraph.vtc"),
         "sa=LOOMSITE;uf(o=u)(f=\"/home/u/LOOMSTAT/HITGRAPH.VTC\"):GET_GRPH; hitgraph.vtc"},
        {"WebConfig", std::string(rq::WebConfig), "sa=LOOMSITE;u:WEB_CONFIG;"},
        {"UserDirs", std::string(rq::UserDirs), "sa=LOOMSITE;u:USRDIRS;"},
        {"First user-list page", rq::UserListRequest(rq::UserListFirstKey()),
         "sa=LOOMSITE;u:USRLST; \x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"},
        {"Next user-list page", rq::UserListRequest("Zed"), "sa=LOOMSITE;u:USRLST; Zed"},
        {"SysUser read", rq::SysUserRequest("Zed"), "sa=LOOMSITE;u:SYSUSR; Zed"},
        {"SysUser write", std::string(rq::SysUser), "sa=LOOMSITE;u:SYSUSR; "},
        {"UserDelete", std::string(rq::UserDelete), "sa=LOOMSITE;u:USRDEL; "},
        {"NextUser", rq::NextUserRequest("Zed"), "sa=LOOMSITE;u:NEXTUSR; Zed"},
        {"PrevUser", rq::PrevUserRequest("Zed"), "sa=LOOMSITE;u:PREVUSR; Zed"},
        {"SysUser save with a reason", std::string(rq::SysUserSave), "sa=LOOMSITE;u(r=t):SYSUSR; "},
        {"DomainSites", rq::DomainSitesRequest("www.a.local"), "sa=LOOMSITE;u:DOMSITES; www.a.local"},
        {"UserInfo", std::string(rq::UserInfo), "(c=p)su:userinfo userid"},
        {"ChartSettings", std::string(rq::ChartSettings), "saul:LOCALCNF"},
        {"Window placement", rq::UserItemRequest("LMCLIENT"), "saul:LMCLIENT"},
    };
}

} // namespace

TEST(RequestTexts, EveryTextAndBuilderHasItsExactBytes)
{
    // EXPECT rather than ASSERT, so one wrong text does not hide the others; the label tells which
    // row failed.
    for (const auto& c : requestTexts())
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // Ten bytes of 0x01, the same key that the row for the first user-list page spells out.
    EXPECT_EQ(rq::UserListFirstKey(), std::string(10, '\x01'));
}

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// A request text and the parts the parser must find in it. Options keep their order, since they
// are compared as a list of pairs. For the kinds other than Server the qualifier and options are
// expected to be empty.
struct ParseCase {
    std::string text;
    ParsedRequest::Kind kind;
    std::string qualifier;
    Options options;
    std::string keyword;
    std::string argument;
};

// The inputs are built by the same constants and builders the programs use, so builder and parser
// cannot drift apart unnoticed. For example, the save request "sa=LOOMSITE;u(r=t):SYSUSR; " must
// give the qualifier u, the option r with value t, the keyword SYSUSR and an empty argument.
std::vector<ParseCase> sentRequests()
{
    using K = ParsedRequest::Kind;
    // What the (c=n) group of the statistics requests must turn into.
    const Options stat{{"c", "n"}};
    // The two options of every download, with o before f as in the text. The local path is
    // expected without the quotes that surround it in the request.
    auto dl = [](std::string local) { return Options{{"o", "u"}, {"f", std::move(local)}}; };
    // The blank after the semicolon belongs to the grammar and not to the argument: "u:DIR; \SUB\"
    // gives \SUB\, and MD with its final blank gives the same empty argument as DEL without one. A
    // missing final semicolon, as in WEB_LOCALCNF, does not matter either. A colon inside the
    // argument is kept, so Domain:__SERVER__ arrives whole.
    return {
        {std::string(rq::WebAccess), K::Server, "u", {}, "WEB_ACCESS", ""},
        {std::string(rq::LocalConfig), K::Server, "ul", {}, "WEB_LOCALCNF", ""},
        {std::string(rq::History), K::Server, "ul", {}, "HISTORY", ""},
        {std::string(rq::HistoryAdd), K::Server, "ul", {}, "HISTORY_ADD", ""},
        {rq::DirRequest("\\SUB\\"), K::Server, "u", {}, "DIR", "\\SUB\\"},
        {rq::FilRequest("\\"), K::Server, "u", {}, "FIL", "\\"},
        {rq::InfRequest("\\A.HTM"), K::Server, "u", {}, "INF", "\\A.HTM"},
        {rq::DownloadRequest("C:\\WEB\\A.HTM", "\\A.HTM"), K::Server, "uf", dl("C:\\WEB\\A.HTM"), "DL", "\\A.HTM"},
        // The quoted local path may hold what the grammar uses elsewhere.
        {rq::DownloadRequest("/home/u/My (old): site;x=1/A.HTM", "\\SUB\\A.HTM"), K::Server, "uf",
         dl("/home/u/My (old): site;x=1/A.HTM"), "DL", "\\SUB\\A.HTM"},
        {rq::UploadRequest("\\SUB\\A.HTM"), K::Server, "uf", {}, "UL", "\\SUB\\A.HTM"},
        {std::string(rq::Del), K::Server, "u", {}, "DEL", ""},
        {std::string(rq::Rd), K::Server, "u", {}, "RD", ""},
        {std::string(rq::Md), K::Server, "u", {}, "MD", ""},
        {std::string(rq::Ren), K::Server, "u", {}, "REN", ""},
        {std::string(rq::Traffic), K::Server, "u", stat, "WEB_STAT1", ""},
        {std::string(rq::Templates), K::Server, "u", {}, "WEB_TPL", ""},
        {rq::TemplateDownloadRequest("/t/TEMPLATE.TPL", "BASIC"), K::Server, "uf", dl("/t/TEMPLATE.TPL"), "GET_TPL",
         "BASIC"},
        {std::string(rq::Password), K::Server, "u", {}, "PASSWORD", ""},
        {std::string(rq::StatOwn), K::Server, "u", stat, "WEB_STAT", ""},
        {rq::StatDomainRequest(rq::WholeSystem), K::Server, "u", stat, "WEB_STAT2", "Domain:__SERVER__"},
        {rq::StatUserRequest("Zed"), K::Server, "u", stat, "WEB_STAT3", "Zed"},
        {std::string(rq::Hosts), K::Server, "u", {}, "HOSTS", ""},
        {rq::GraphUploadRequest("HITGRAPH.VTC"), K::Server, "uf", {}, "GRPH", "HITGRAPH.VTC"},
        {rq::HelpDownloadRequest("/s/VTCH.HLP"), K::Server, "uf", dl("/s/VTCH.HLP"), "GET_HLP", ""},
        {rq::ChartDownloadRequest("/s/B.VTC", "bytgraph.vtc"), K::Server, "uf", dl("/s/B.VTC"), "GET_GRPH", "bytgraph.vtc"},
        {std::string(rq::WebConfig), K::Server, "u", {}, "WEB_CONFIG", ""},
        {std::string(rq::UserDirs), K::Server, "u", {}, "USRDIRS", ""},
        {rq::UserListRequest(rq::UserListFirstKey()), K::Server, "u", {}, "USRLST", rq::UserListFirstKey()},
        {rq::SysUserRequest("Zed"), K::Server, "u", {}, "SYSUSR", "Zed"},
        {std::string(rq::UserDelete), K::Server, "u", {}, "USRDEL", ""},
        {rq::NextUserRequest("Zed"), K::Server, "u", {}, "NEXTUSR", "Zed"},
        {rq::PrevUserRequest("Zed"), K::Server, "u", {}, "PREVUSR", "Zed"},
        {std::string(rq::SysUserSave), K::Server, "u", {{"r", "t"}}, "SYSUSR", ""},
        {std::string(rq::UserInfo), K::UserInfo, "", {}, "", ""},
        {std::string(rq::ChartSettings), K::UserItem, "", {}, "LOCALCNF", ""},
    };
}

} // namespace

TEST(ParseRequest, TakesApartEveryRequestTheProgramsSend)
{
    for (const auto& c : sentRequests()) {
        SCOPED_TRACE(c.text);
        const auto r = parseRequest(c.text);
        // The parts are read through r below, so a text that fails to parse has to end the test
        // here.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, c.kind);
        // Only the sa= form names an application; the userinfo and saul: texts have none to
        // compare.
        if (c.kind == ParsedRequest::Kind::Server) {
            EXPECT_EQ(r->app, "LOOMSITE");
        }
        EXPECT_EQ(r->qualifier, c.qualifier);
        EXPECT_EQ(r->options, c.options);
        EXPECT_EQ(r->keyword, c.keyword);
        EXPECT_EQ(r->argument, c.argument);
    }
}

TEST(ParseRequest, OptionLooksUpAGroupWithoutItsQuotes)
{
    const auto r = parseRequest(rq::DownloadRequest("/w/A.HTM", "\\A.HTM"));
    ASSERT_TRUE(r.has_value());
    // The value comes back ready for use as a path, without the quotes it needs in the request
    // text.
    EXPECT_EQ(r->option("f"), "/w/A.HTM");
    EXPECT_EQ(r->option("o"), "u");
    // An option that is absent gives no value at all, which keeps it distinct from one that is
    // present but empty.
    EXPECT_EQ(r->option("c"), std::nullopt);
}

TEST(ParseRequest, RefusesMalformedTexts)
{
    // The texts break the grammar roughly from left to right: no sa= prefix, an empty application
    // name, a missing or upper-case qualifier, no colon, and an empty keyword with or without its
    // semicolon. Then come option groups that are not closed, lack the equals sign or the name, or
    // are not followed by a colon, and quoted values with a missing or extra quote. The last two
    // are the other request forms cut short, one without an item name and one without its final
    // word.
    const char* const malformed[] = {
        "",
        "LOOMSITE;u:DIR; \\",
        "sa=",
        "sa=;u:DIR; \\",
        "sa=LOOMSITE",
        "sa=LOOMSITE;",
        "sa=LOOMSITE;:DIR;",
        "sa=LOOMSITE;U:DIR;",
        "sa=LOOMSITE;u",
        "sa=LOOMSITE;uDIR;",
        "sa=LOOMSITE;u:",
        "sa=LOOMSITE;u:;",
        "sa=LOOMSITE;u(c=n:WEB_STAT;",
        "sa=LOOMSITE;u(cn):WEB_STAT;",
        "sa=LOOMSITE;u(=n):WEB_STAT;",
        "sa=LOOMSITE;u(c=n)WEB_STAT;",
        "sa=LOOMSITE;uf(o=u)(f=\"/w/A.HTM):DL; \\A.HTM",
        "sa=LOOMSITE;uf(o=u)(f=\"/w/\"A.HTM\"):DL; \\A.HTM",
        "sa=LOOMSITE;uf(o=u)(f=\"/w/A.HTM\")",
        "saul:",
        "(c=p)su:userinfo",
    };
    // A refusal is an empty result, so a caller must test it before reading any part. The text is
    // printed on failure, as the rows have no labels.
    for (const char* text : malformed)
        EXPECT_FALSE(parseRequest(text).has_value()) << text;
}
