// SPDX-License-Identifier: MIT
#include "webfixture.h"

#include <openssl/evp.h>

namespace {

using namespace webtest;

std::string basic(const std::string& user, const std::string& password)
{
    const std::string plain = user + ":" + password;
    std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    out.resize(static_cast<std::size_t>(n));
    return "Basic " + out;
}

class ProtectTest : public WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        put(john() / "PROTECT" / "SECRET.HTM", "the protected page");
        put(john() / "PROTECT" / "OTHER.HTM", "a page nobody listed");
        put(john() / "PROTECT" / "DOCS" / "A.HTM", "a page of a protected folder");
        put(john() / "PROTECT" / "INDEX.HTM", "the folder's own index");
        app->withDatabase([](server::Database& db) {
            db.exec("INSERT INTO passwords(user_id, position, name, password) VALUES "
                    "('JOHN', 1, 'SECRET.HTM', 'OPEN'), ('JOHN', 2, 'DOCS', 'SESAME')");
            return 0;
        });
        startServer();
    }
};

TEST_F(ProtectTest, AListedFileAsksForItsPasswordAndAnUnlistedOneIsNotThere)
{
    struct Case {
        std::string target;
        std::string authorization;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/john/protect/secret.htm", "", 401, ""},
        {"/john/protect/secret.htm", basic("SECRET.HTM", "wrong"), 401, ""},
        {"/john/protect/secret.htm", basic("anyone", "OPEN"), 200, "the protected page"},
        {"/john/PROTECT/Secret.Htm", basic("", "open"), 200, "the protected page"},
        {"/john/protect/secret.htm", basic("x", "SESAME"), 401, ""}, // another entry's password
        {"/john/protect/secret.htm", "Basic !!!notbase64", 401, ""},
        {"/john/protect/secret.htm", "Bearer OPEN", 401, ""},
        {"/john/protect/docs/a.htm", basic("x", "sesame"), 200, "a page of a protected folder"},
        {"/john/protect/docs/a.htm", "", 401, ""},
        {"/john/protect/other.htm", "", 404, ""},
        {"/john/protect/other.htm", basic("x", "OPEN"), 404, ""},
        {"/john/protect/", basic("x", "OPEN"), 404, ""},
        {"/john/protect/nothere.htm", "", 404, ""},
    };
    for (const Case& c : cases) {
        const Answer a = get(c.target, "www.a.test", c.authorization.empty() ? Headers{} : Headers{{"Authorization", c.authorization}});
        EXPECT_EQ(a.status, c.status) << c.target << " " << c.authorization;
        if (c.status == 200) {
            EXPECT_EQ(a.body, c.body) << c.target;
        } else {
            EXPECT_EQ(a.body.find("protected page"), std::string::npos);
            EXPECT_EQ(a.body.find("nobody listed"), std::string::npos);
        }
        if (c.status == 401) {
            EXPECT_EQ(a.field("www-authenticate"), "Basic realm=\"www.a.test/JOHN\", charset=\"UTF-8\"") << c.target;
        }
    }
}

TEST_F(ProtectTest, AChangedListTakesEffectAtTheNextReading)
{
    EXPECT_EQ(get("/john/protect/other.htm", "www.a.test", {{"Authorization", basic("x", "NEW")}}).status, 404);
    app->withDatabase([](server::Database& db) {
        db.exec("INSERT INTO passwords(user_id, position, name, password) VALUES ('JOHN', 3, 'OTHER.HTM', 'NEW')");
        return 0;
    });
    service->server().reload();
    EXPECT_EQ(get("/john/protect/other.htm", "www.a.test", {{"Authorization", basic("x", "NEW")}}).status, 200);
}

// Links made inside the site (to a file or a folder of PROTECT, relative or absolute, and folders
// named PROTECT further down) are protected like what they lead to; what is not on the list is
// not there, whichever way it is asked for.
TEST_F(ProtectTest, ProtectedFilesReachedThroughLinksOrInAnyProtectFolderAskForTheirPassword)
{
    fs::create_symlink("PROTECT/SECRET.HTM", john() / "PEEK.HTM");
    fs::create_symlink(john() / "PROTECT" / "SECRET.HTM", john() / "PEEKA.HTM");
    fs::create_symlink("PROTECT/OTHER.HTM", john() / "PEEKO.HTM");
    fs::create_directory_symlink("PROTECT", john() / "PEEKD");
    fs::create_directory_symlink("PROTECT/DOCS", john() / "DOCSL");
    put(john() / "SUB" / "PAGE.HTM", "a public page");
    fs::create_symlink("../PROTECT/SECRET.HTM", john() / "SUB" / "UP.HTM");
    put(john() / "SUB" / "PROTECT" / "SECRET.HTM", "a protected page further down");
    put(john() / "SUB" / "PROTECT" / "UNLISTED.HTM", "an unlisted page further down");
    service->server().reload();

    struct Case {
        std::string target;
        std::string password; // "" sends none
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/john/peek.htm", "", 401, ""},
        {"/john/peek.htm", "OPEN", 200, "the protected page"},
        {"/john/peeka.htm", "", 401, ""},
        {"/john/peeko.htm", "OPEN", 404, ""},
        {"/john/peekd/secret.htm", "", 401, ""},
        {"/john/peekd/secret.htm", "open", 200, "the protected page"},
        {"/john/peekd/other.htm", "", 404, ""},
        {"/john/peekd/other.htm", "OPEN", 404, ""},
        {"/john/peekd/unlisted.htm", "", 404, ""},
        {"/john/peekd/", "OPEN", 404, ""},
        {"/john/peekd/docs/a.htm", "", 401, ""},
        {"/john/docsl/a.htm", "", 401, ""},
        {"/john/docsl/a.htm", "SESAME", 200, "a page of a protected folder"},
        {"/john/sub/up.htm", "", 401, ""},
        {"/john/sub/protect/secret.htm", "", 401, ""},
        {"/john/sub/protect/secret.htm", "OPEN", 200, "a protected page further down"},
        {"/john/sub/protect/unlisted.htm", "", 404, ""},
        {"/john/sub/protect/unlisted.htm", "OPEN", 404, ""},
        {"/john/sub/page.htm", "", 200, "a public page"},
    };
    for (const Case& c : cases) {
        for (const std::string method : {"GET", "HEAD"}) {
            const Answer a = get(c.target, "www.a.test", c.password.empty() ? Headers{} : Headers{{"Authorization", basic("x", c.password)}}, method);
            EXPECT_EQ(a.status, c.status) << method << " " << c.target << " " << c.password;
            if (method == "GET" && c.status == 200) {
                EXPECT_EQ(a.body, c.body) << c.target;
            }
            if (c.status != 200) {
                EXPECT_EQ(a.body.find("protected page"), std::string::npos) << c.target;
                EXPECT_EQ(a.body.find("unlisted"), std::string::npos) << c.target;
                EXPECT_EQ(a.body.find("nobody listed"), std::string::npos) << c.target;
            }
        }
    }
}

// A second name of a file may lead anywhere: into PROTECT, or (made by hand) to a file outside
// the site. Such a file is served under none of its names.
TEST_F(ProtectTest, AFileWithASecondNameIsServedUnderNone)
{
    fs::create_hard_link(john() / "PROTECT" / "SECRET.HTM", john() / "HARD.HTM");
    fs::create_hard_link(outside / "SECRET.HTM", john() / "OUT.HTM");
    service->server().reload();
    for (const char* target : {"/john/hard.htm", "/john/protect/secret.htm", "/john/out.htm"}) {
        const Answer a = get(target, "www.a.test", {{"Authorization", basic("x", "OPEN")}});
        EXPECT_EQ(a.status, 404) << target;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(a.body.find("protected page"), std::string::npos) << target;
    }
}

} // namespace
