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

} // namespace
