// SPDX-License-Identifier: MIT
#include "webfixture.h"

#include "server/web/httpdate.h"
#include "server/web/mimetypes.h"

#include "server/store/builtinassets.h"

#include "protocol/asciicase.h"

#include <functional>

namespace {

using namespace webtest;

// Tests here send real HTTP requests over loopback sockets to a server that SetUp starts anew for
// each test, over a temporary directory. A test may change files, site rows or keys afterwards and
// then ask again, through get(), a Connection it keeps open, or raw bytes. The fixture sets the
// reload interval to an hour, so tests that need a reload call it themselves or go through
// editSite().
class WebServerTest : public WebFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it makes m_dir and app, and john() and siteRoot() read
        // the web root from app.
        WebFixture::SetUp();
        // The fixed modification time lets the date tests compare exact values. The text is 16
        // bytes long, a length the HEAD test expects and the 416 case relies on.
        put(john() / "INDEX.HTM", "john's home page", 1'700'000'000);
        put(john() / "PIC.GIF", "GIF89a....");
        put(john() / "SUB" / "PAGE.HTM", "a page in sub");
        // This index page has a longer name in lower case, while EMPTY below has no index page, so
        // both outcomes of asking for a folder can be tested.
        put(john() / "LONG" / "index.html", "a long-named index page");
        fs::create_directories(john() / "EMPTY");
        // An empty directory name makes siteRoot() return the domain's own folder, so ROOTY's site
        // encloses JOHN's on disk. A path that climbs out of JOHN's site can therefore land on
        // real pages of another site.
        put(siteRoot("www.a.test", "") / "INDEX.HTM", "the domain's root site");
        put(siteRoot("www.a.test", "") / "OTHER.HTM", "another page of the root site");
        put(siteRoot("www.larkloom.local", "MARY") / "INDEX.HTM", "mary's home page");
        startServer();
    }
};

TEST_F(WebServerTest, HostAndFirstDirectoryPickTheSiteInAnyCase)
{
    struct Case {
        std::string host, target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"www.a.test", "/john/", 200, "john's home page"},
        {"www.a.test", "/JoHn/InDeX.hTm", 200, "john's home page"},
        {"WWW.A.TEST:8080", "/JOHN/sub/page.htm", 200, "a page in sub"},
        {"10.1.2.3", "/john/Sub/Page.Htm", 200, "a page in sub"},
        {"www.a.test", "/", 200, "the domain's root site"},
        {"www.a.test", "/other.htm?x=1", 200, "another page of the root site"},
        {"unknown.example", "/mary/", 200, "mary's home page"},
        {"www.a.test.localhost:8080", "/john/", 200, "john's home page"},
        {"www.a.test.localhost.evil", "/john/", 404, ""},
        {"", "/MARY/index.htm", 200, "mary's home page"},
        {"www.a.test", "/john/long/", 200, "a long-named index page"},
        {"www.a.test", "/john/long/INDEX.HTML", 200, "a long-named index page"},
        {"www.a.test", "/mary/", 404, ""},           // MARY is on another domain
        {"www.a.test", "/john/empty/", 404, ""},     // no default page, no listing
        {"www.a.test", "/john/nothere.htm", 404, ""},
    };
    for (const Case& c : cases) {
        const Answer a = get(c.target, c.host);
        EXPECT_EQ(a.status, c.status) << c.host << " " << c.target;
        // The 404 rows leave body empty because the wording of the error page is not tested here.
        if (c.status == 200) {
            EXPECT_EQ(a.body, c.body) << c.host << " " << c.target;
        }
        EXPECT_EQ(a.body.find("<li>"), std::string::npos) << "no listing: " << c.target;
    }
}

TEST_F(WebServerTest, AFolderWithoutItsFinalSlashIsRedirected)
{
    // The redirect keeps the query and the spelling of the request: /john stays in lower case and
    // SUB in upper case, with just the slash added before any question mark.
    Answer a = get("/john?a=b");
    EXPECT_EQ(a.status, 301);
    EXPECT_EQ(a.field("location"), "/john/?a=b");
    a = get("/john/SUB");
    EXPECT_EQ(a.status, 301);
    EXPECT_EQ(a.field("location"), "/john/SUB/");
}

TEST_F(WebServerTest, NoSpellingOfAPathLeadsOutOfTheSite)
{
    // This page belongs to another site of the same domain. Its wording differs from that of the
    // outside file, so the checks below can tell which border was crossed.
    put(siteRoot("www.a.test", "") / "ROOTONLY.HTM", "the root site's own page");
    // The three links lead to a file outside the web root, to a folder outside it, and to a file
    // that is under the web root but in another site. The last one would get past a check that
    // compares paths with the web root alone.
    fs::create_symlink(outside / "SECRET.HTM", john() / "LINK.HTM");
    fs::create_symlink(outside, john() / "LINKDIR");
    fs::create_symlink(siteRoot("www.a.test", "") / "ROOTONLY.HTM", john() / "ROOTLINK.HTM");
    service->server().reload();
    // The targets cover plain and encoded dots, encoded slashes and backslashes, double encoding
    // (%252e becomes %2e after one decoding), a zero byte, broken percent signs, the links made
    // above and DOS device names. Where a row climbs, a readable page waits at its end, so a
    // refusal is not just a missing file.
    const char* const escapes[] = {
        "/john/../rootonly.htm",
        "/john/%2e%2e/rootonly.htm",
        "/john/%2E%2E%2Frootonly.htm",
        "/john/..%2f..%2f..%2foutside/secret.htm",
        "/john/..%5c..%5c..%5coutside%5csecret.htm",
        "/john/%5C..%5C..%5Coutside%5Csecret.htm",
        "/john/%252e%252e/rootonly.htm",
        "/john/%252e%252e%252frootonly.htm",
        "/john/index.htm%00.gif",
        "/john/%00",
        "/john/link.htm",
        "/john/linkdir/secret.htm",
        "/john/rootlink.htm",
        "/john/./../../../outside/secret.htm",
        "/john//..//rootonly.htm",
        "/john/%",
        "/john/%zz",
        "//outside/secret.htm",
        "/../outside/secret.htm",
        "/%2e%2e/outside/secret.htm",
        "/john/sub/%2e%2e/%2e%2e/rootonly.htm",
        "http://www.a.test/john/../rootonly.htm",
        "/john/aux",
        "/john/con.htm",
    };
    for (const char* target : escapes) {
        // The client sends the target as written, without resolving dots or decoding, so the
        // server sees exactly this spelling.
        const Answer a = get(target);
        // Different spellings may be refused with different statuses, so the test rules out 200
        // and then looks for the text of both forbidden pages in whatever came back.
        EXPECT_NE(a.status, 200) << target;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(a.body.find("root site's own"), std::string::npos) << target;
    }
}

TEST_F(WebServerTest, LinksInsideTheSiteLeadWhereTheyPointAndWhatIsNoFileIsNoPage)
{
    // Both link targets are relative, so they resolve from JOHN's folder and stay inside the site.
    fs::create_symlink("INDEX.HTM", john() / "HOME.HTM");
    fs::create_symlink("SUB", john() / "ALSO");
    // A plain open of a FIFO for reading blocks until a writer comes, and none comes here. A
    // server that opened it like a file would hang instead of answering 404. One pipe lies at the
    // top of the site and one in a subfolder.
    ASSERT_EQ(::mkfifo((john() / "PIPE.HTM").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((john() / "SUB" / "PIPE.HTM").c_str(), 0644), 0);
    // The name on disk is in lower case and the request in upper case, the reverse of most other
    // tests, so turning the request into capitals would not be enough to find it.
    put(john() / "lower.htm", "a page in lower case");
    const std::pair<const char*, int> cases[] = {
        {"/john/home.htm", 200}, {"/john/also/page.htm", 200}, {"/john/LOWER.HTM", 200},
        {"/john/pipe.htm", 404}, {"/john/sub/pipe.htm", 404}, {"/john/sub/page.htm/", 404},
    };
    for (const auto& [target, status] : cases)
        EXPECT_EQ(get(target).status, status) << target;
    // A status of 200 does not say which file was sent, so the bodies show that the links reached
    // their targets.
    EXPECT_EQ(get("/john/home.htm").body, "john's home page");
    EXPECT_EQ(get("/john/also/page.htm").body, "a page in sub");
}

TEST_F(WebServerTest, APageChangedBetweenTwoRequestsIsServedAsItIsNow)
{
    // This file has the same name as the page in SUB. Once SUB is replaced by a link to the
    // outside folder, the old path leads to an existing file, and a 404 must come from refusing
    // the link.
    put(outside / "PAGE.HTM", "the secret page outside");
    put(outside / "MOVED.HTM", "the secret moved page");
    struct Change {
        const char* target;
        std::function<void(const fs::path& file)> change;
        int status;
        std::string body;
    };
    // The rows run in order on one tree and build on each other: the second needs the index page
    // the first one rewrote, and then removes it. In the first row the new text also has 16 bytes
    // and the old time, so comparing size and modification time would not reveal the change.
    const Change changes[] = {
        // Same size, and the modification time put back as it was.
        {"/john/index.htm", [](const fs::path& f) { put(f, "JOHN'S HOME PAGE", 1'700'000'000); }, 200, "JOHN'S HOME PAGE"},
        {"/john/index.htm", [](const fs::path& f) { fs::remove(f); }, 404, ""},
        {"/john/sub/page.htm", [this](const fs::path&) {
             fs::rename(john() / "SUB", john() / "OLDSUB");
             fs::create_symlink(outside, john() / "SUB");
         }, 404, ""},
        {"/john/pic.gif", [this](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink(outside / "MOVED.HTM", f);
         }, 404, ""},
    };
    for (const Change& c : changes) {
        // One connection, so that both requests are answered by the same thread.
        Connection connection(endpoint);
        // The first request gives the server the chance to remember the file, and the assertion
        // makes sure that it was really being served before the change.
        const Answer before = connection.send("GET", c.target, "www.a.test");
        ASSERT_EQ(before.status, 200) << c.target;
        // This turns the target into the path on disk. Dropping the six characters of /john/ from
        // /john/sub/page.htm leaves sub/page.htm, and raising each part to capitals gives
        // SUB/PAGE.HTM under JOHN's folder.
        fs::path file = john();
        for (const auto& part : fs::path(std::string(c.target).substr(6)))
            file /= protocol::toUpper(part.string());
        c.change(file);
        const Answer after = connection.send("GET", c.target, "www.a.test");
        EXPECT_EQ(after.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(after.body, c.body) << c.target;
        }
        EXPECT_EQ(after.body.find("secret"), std::string::npos) << c.target;
    }
}

TEST_F(WebServerTest, ContentTypeAndValidatorsComeWithAFileAndAnswerConditionalRequests)
{
    const Answer page = get("/john/index.htm");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.field("content-type"), "text/html");
    EXPECT_EQ(page.field("last-modified"), web::httpDate(1'700'000'000));
    EXPECT_EQ(page.field("content-length"), std::to_string(page.body.size()));
    EXPECT_EQ(page.field("accept-ranges"), "bytes");
    // The tag is taken from the answer, so the test depends on no particular format. An empty one
    // would make the rows built from it below meaningless, hence the assertion.
    const std::string tag = page.field("etag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(get("/john/pic.gif").field("content-type"), "image/gif");

    struct Case {
        Headers headers;
        int status;
    };
    // A tag matches inside a list, with the weak prefix W/, or through a star. For dates, one
    // equal to or later than the file's gives 304 and an earlier one gives 200. The row with a
    // weekday written in full is the same moment as 1'700'000'000, and a date that cannot be read
    // is ignored.
    const Case cases[] = {
        {{{"If-None-Match", tag}}, 304},
        {{{"If-None-Match", "\"other\", " + tag}}, 304},
        {{{"If-None-Match", "W/" + tag}}, 304},
        {{{"If-None-Match", "*"}}, 304},
        {{{"If-None-Match", "\"other\""}}, 200},
        {{{"If-Modified-Since", web::httpDate(1'700'000'000)}}, 304},
        {{{"If-Modified-Since", web::httpDate(1'800'000'000)}}, 304},
        {{{"If-Modified-Since", web::httpDate(1'600'000'000)}}, 200},
        {{{"If-Modified-Since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, 304},
        {{{"If-Modified-Since", "not a date"}}, 200},
        // A tag that differs wins over a date that matches.
        {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", web::httpDate(1'800'000'000)}}, 200},
    };
    for (const Case& c : cases) {
        const Answer a = get("/john/index.htm", "www.a.test", c.headers);
        EXPECT_EQ(a.status, c.status) << c.headers.front().second;
        if (c.status == 304) {
            // A 304 carries no body but repeats the tag, so the client can tell which stored copy
            // is still current.
            EXPECT_EQ(a.body, "");
            EXPECT_EQ(a.field("etag"), tag);
        }
    }
}

TEST_F(WebServerTest, RangesAnswer206OrTheWholeFileOr416)
{
    // The file has 307200 bytes of a repeating alphabet, so a slice taken at the wrong offset
    // shows up unless it is off by a multiple of 26. Offset 100000, for instance, leaves 4 when
    // divided by 26, so that slice begins with e.
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    put(john() / "BIG.BIN", big);
    const std::string small = "0123456789";
    put(john() / "TEN.TXT", small);
    service->server().reload();

    struct Case {
        std::string file, range;
        int status;
        std::string contentRange;
        std::string body;
    };
    // Ends past the file are cut to its last byte: 5-100 of ten bytes becomes 5-9. A minus first
    // counts from the end, so -3 gives 7-9 and -100 gives the whole file, still as 206. A start at
    // or past the size, or a suffix of zero, gives 416 with the size after the slash. Forms that
    // are not one valid range are ignored and answered with 200.
    const Case cases[] = {
        {"ten.txt", "bytes=2-5", 206, "bytes 2-5/10", "2345"},
        {"ten.txt", "bytes=7-", 206, "bytes 7-9/10", "789"},
        {"ten.txt", "bytes=-3", 206, "bytes 7-9/10", "789"},
        {"ten.txt", "bytes=5-100", 206, "bytes 5-9/10", "56789"},
        {"ten.txt", "bytes=-100", 206, "bytes 0-9/10", small},
        {"ten.txt", "bytes=10-", 416, "bytes */10", ""},
        {"ten.txt", "bytes=-0", 416, "bytes */10", ""},
        {"ten.txt", "bytes=0-1,4-5", 200, "", small},   // several ranges: the whole file
        {"ten.txt", "bytes=5-2", 200, "", small},       // not a range
        {"ten.txt", "lines=1-2", 200, "", small},
        {"big.bin", "bytes=100000-100009", 206, "bytes 100000-100009/307200", big.substr(100000, 10)},
        {"big.bin", "bytes=1000-", 206, "bytes 1000-307199/307200", big.substr(1000)},
        {"big.bin", "", 200, "", big},
    };
    for (const Case& c : cases) {
        const Answer a = get("/john/" + c.file, "www.a.test", c.range.empty() ? Headers{} : Headers{{"Range", c.range}});
        EXPECT_EQ(a.status, c.status) << c.file << " " << c.range;
        // field() returns an empty string for a missing field, so the 200 rows also check that no
        // Content-Range is sent.
        EXPECT_EQ(a.field("content-range"), c.contentRange) << c.range;
        if (c.status != 416) {
            // The bodies are compared inside EXPECT_TRUE and only the size is printed, so a
            // failure does not dump 300 KB into the output.
            EXPECT_TRUE(a.body == c.body) << c.file << " " << c.range << ": " << a.body.size() << " bytes";
        }
    }
    // If-Range makes the range depend on the tag: with the current tag one byte comes back as 206,
    // with another tag the whole file as 200.
    const std::string tag = get("/john/ten.txt").field("etag");
    EXPECT_EQ(get("/john/ten.txt", "www.a.test", {{"Range", "bytes=0-0"}, {"If-Range", tag}}).status, 206);
    EXPECT_EQ(get("/john/ten.txt", "www.a.test", {{"Range", "bytes=0-0"}, {"If-Range", "\"old\""}}).status, 200);
}

TEST_F(WebServerTest, OneConnectionCarriesManyRequestsAndHeadSendsNoBody)
{
    Connection c(endpoint);
    for (int i = 0; i < 3; ++i) {
        const Answer a = c.send("GET", "/john/", "www.a.test");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, "john's home page");
    }
    // The GET that follows on the same connection is part of this check: body bytes sent after the
    // HEAD answer would be read as the start of the next response and spoil it.
    const Answer head = c.send("HEAD", "/john/index.htm", "www.a.test");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.field("content-length"), "16");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(c.send("GET", "/john/sub/page.htm", "www.a.test").body, "a page in sub");
    // The refusal must leave the connection usable, because the last request goes over it too.
    const Answer post = c.send("POST", "/john/", "www.a.test");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.field("allow"), "GET, HEAD");
    const Answer last = c.send("GET", "/john/", "www.a.test", {{"Connection", "close"}});
    EXPECT_EQ(last.status, 200);
    EXPECT_TRUE(c.closedByServer());
}

// The log is read as the file is, nothing written out first: what a kill -9 would leave.
TEST_F(WebServerTest, AnAnswerIsInTheAccessLogBeforeItsConnectionAnswersAgainOrCloses)
{
    auto request = [](const std::string& target, const std::string& connection) {
        return "GET " + target + " HTTP/1.1\r\nHost: www.a.test\r\nConnection: " + connection + "\r\n\r\n";
    };
    const struct {
        const char* name;
        std::function<void(Connection&, const std::string& first)> exchange;
    } cases[] = {
        {"another request after the answer",
         [&](Connection& c, const std::string& first) {
             EXPECT_EQ(c.sendRaw(request(first, "keep-alive")).status, 200);
             EXPECT_EQ(c.sendRaw(request("/john/pic.gif", "keep-alive")).status, 200);
         }},
        {"two requests in one packet",
         [&](Connection& c, const std::string& first) {
             // sendRaw() reads one response, so the second answer is still to come. The empty call
             // below writes nothing and just reads that answer, from the connection's buffer or
             // the socket.
             EXPECT_EQ(c.sendRaw(request(first, "keep-alive") + request("/john/pic.gif", "keep-alive")).status, 200);
             EXPECT_EQ(c.sendRaw("").status, 200);
         }},
        {"the connection closed after the answer",
         [&](Connection& c, const std::string& first) {
             EXPECT_EQ(c.sendRaw(request(first, "close")).status, 200);
             EXPECT_TRUE(c.closedByServer());
         }},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The number in the query makes each first request unique, so a log line left by an
        // earlier case cannot satisfy a later one.
        const std::string first = "/john/index.htm?case=" + std::to_string(++n);
        Connection c(endpoint);
        k.exchange(c, first);
        // The file is opened directly because logLines() would flush the log first and hide a line
        // that was still waiting to be written.
        std::ifstream in(m_dir / "data" / "logs" / "www.a.test" / "access.log");
        bool logged = false;
        for (std::string line; std::getline(in, line);)
            logged = logged || line.find("\"GET " + first + " HTTP/1.1\" 200 ") != std::string::npos;
        EXPECT_TRUE(logged) << first;
    }
}

TEST_F(WebServerTest, OversizedOrUnreadableRequestsAreRefusedAndTheConnectionEnds)
{
    Connection big(endpoint);
    // A single header of 20000 characters is over the header limit, which has its own status, 431,
    // apart from the 400 for a header line without a colon below.
    const Answer a = big.sendRaw("GET /john/ HTTP/1.1\r\nHost: www.a.test\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n");
    EXPECT_EQ(a.status, 431);
    EXPECT_TRUE(big.closedByServer());

    Connection garbage(endpoint);
    EXPECT_EQ(garbage.sendRaw("GET /john/ HTTP/1.1\r\nHost www.a.test\r\n\r\n").status, 400);
    EXPECT_TRUE(garbage.closedByServer());

    // Even five bytes of body on a GET are refused with 413.
    Connection body(endpoint);
    EXPECT_EQ(body.sendRaw("GET /john/ HTTP/1.1\r\nHost: www.a.test\r\nContent-Length: 5\r\n\r\nhello").status, 413);
}

TEST_F(WebServerTest, ASiteThatIsNotActiveLostAccessOrLostItsDirectoryIsNotServed)
{
    editSite("JOHN", [](server::SiteRow& r) { r.pageActive = false; });
    Answer a = get("/john/");
    EXPECT_EQ(a.status, 403);
    EXPECT_NE(a.body.find("not active"), std::string::npos);

    // The page is made active again in the same edit, so the 403 that follows can only come from
    // the lost access.
    editSite("JOHN", [](server::SiteRow& r) {
        r.pageActive = true;
        r.lostAccess = true;
    });
    a = get("/john/index.htm");
    EXPECT_EQ(a.status, 403);
    EXPECT_NE(a.body.find("lost access"), std::string::npos);

    // The "NOT" key shuts the owner out, and so his site.
    app->withDatabase([](server::Database& db) {
        auto c = server::loadConfig(db);
        c.set(protocol::WebConfig::KeyNot, "BANNED");
        server::storeConfig(db, c);
        server::AccountStore(db).setKeys("JOHN", {"BANNED"});
        return 0;
    });
    // Clearing lostAccess leaves the key as the one remaining reason for a 403. editSite() also
    // reloads the server, after the configuration and the keys have been stored.
    editSite("JOHN", [](server::SiteRow& r) { r.lostAccess = false; });
    EXPECT_EQ(get("/john/").status, 403);
    app->withDatabase([](server::Database& db) {
        server::AccountStore(db).setKeys("JOHN", {});
        return 0;
    });

    // The folder is moved within the temporary directory, so TearDown still removes it. JOHN's row
    // stays in the database, which makes this a site without a directory rather than an unknown
    // one.
    fs::rename(john(), m_dir / "moved");
    service->server().reload();
    a = get("/john/");
    EXPECT_EQ(a.status, 404);
    EXPECT_NE(a.body.find("missing"), std::string::npos);
    // MARY's site must still answer, which shows that the trouble stays with the one site.
    EXPECT_EQ(get("/mary/", "www.larkloom.local").status, 200);
}

TEST_F(WebServerTest, TheMailIconOfTemplatePagesIsServedOnEveryDomain)
{
    const auto gif = server::builtin::emailGif();
    // The length is passed explicitly because image data may contain zero bytes, which would end a
    // plain C string.
    const std::string icon(reinterpret_cast<const char*>(gif.data()), gif.size());
    // www.a.test has a site at its root, the default site none; unknown hosts get the default.
    for (const std::string host : {"www.a.test", "www.larkloom.local", "unknown.example", "10.1.2.3"}) {
        for (const std::string target : {"/TEMPLATE/EMAIL.GIF", "/template/email.gif", "/Template/Email.Gif?x=1"}) {
            const Answer a = get(target, host);
            EXPECT_EQ(a.status, 200) << host << " " << target;
            EXPECT_EQ(a.field("content-type"), "image/gif") << host << " " << target;
            EXPECT_EQ(a.body, icon) << host << " " << target;
        }
        EXPECT_EQ(get("/TEMPLATE/", host).status, 404) << "no listing: " << host;
        EXPECT_EQ(get("/TEMPLATE/NONE.GIF", host).status, 404) << host;
    }
    // Nothing in the fixture writes this file, so finding it shows that the program itself put the
    // icon into the default site's folder.
    EXPECT_TRUE(fs::is_regular_file(app->paths().webRoot() / "www.larkloom.local" / "TEMPLATE" / "EMAIL.GIF"));
}

TEST(MimeTypes, ReadsTheTableWithoutRegardToCase)
{
    // The table mixes tabs and spaces and includes a comment, a type without extensions and a
    // second claim on gif. The first claim wins, so a.b.Gif is image/gif, and only the part after
    // the last dot counts.
    std::istringstream in("# comment\ntext/html\t\thtml htm\nimage/gif gif\napplication/x-thing\nimage/x-dup gif\n");
    const auto t = web::MimeTypes::read(in);
    EXPECT_EQ(t.typeOf("INDEX.HTM"), "text/html");
    EXPECT_EQ(t.typeOf("a.b.Gif"), "image/gif");
    EXPECT_EQ(t.typeOf("README"), "application/octet-stream");
    EXPECT_EQ(t.typeOf("X.ZZZ"), "application/octet-stream");
    EXPECT_EQ(web::MimeTypes::system().typeOf("A.CSS"), "text/css");
}

TEST(HttpDate, WritesAndReadsTheThreeForms)
{
    // The values sit at edges of the calendar: the epoch, one second before it, the leap days of
    // 2000 and 2024, and the last second of 2099.
    const std::pair<std::time_t, const char*> written[] = {
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"}, {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"}, {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
    };
    for (const auto& [t, text] : written)
        EXPECT_EQ(web::httpDate(t), text) << t;
    // All three spellings name the same second. The middle one has a two-digit year, 94, that must
    // become 1994, and the last pads the day with a space.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
        EXPECT_EQ(web::parseHttpDate(text), std::optional<std::time_t>(784111777)) << text;
    EXPECT_FALSE(web::parseHttpDate("06 Nov 1994"));
    // The date must use up the whole text; a valid beginning is not enough.
    EXPECT_FALSE(web::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"));
}

// A page of the server's own (a redirect, a missing page, a range not there) answers HEAD with
// its length and no bytes, and the log counts none.
TEST_F(WebServerTest, HeadOfAServerPageSendsNoBodyAndLogsNoBytes)
{
    struct Case {
        std::string target;
        std::string extra;
        int status;
    };
    const Case cases[] = {
        {"/john/sub", "", 301},
        {"/john/missing.htm", "", 404},
        {"/john/index.htm", "Range: bytes=500-\r\n", 416},
        {"/john/", "", 200},
    };
    for (const Case& c : cases) {
        const std::string head = "HEAD " + c.target + " HTTP/1.1\r\nHost: www.a.test\r\n" + c.extra + "Connection: close\r\n\r\n";
        // The raw exchange is needed because Connection tells its parser to expect no body after
        // HEAD, so stray bytes would go unnoticed there. Here everything up to the close is kept,
        // and nothing may follow the blank line.
        const std::string raw = exchange(head);
        const auto end = raw.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << c.target;
        EXPECT_TRUE(raw.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << raw;
        EXPECT_EQ(raw.substr(end + 4), "") << c.target;
        Headers h{{"Connection", "close"}};
        if (!c.extra.empty())
            h.emplace_back("Range", "bytes=500-");
        // A GET with the same target and range supplies the true body length, which the HEAD
        // answer must announce. No page length is written into the test, so server pages can be
        // reworded freely.
        const Answer got = get(c.target, "www.a.test", h);
        EXPECT_NE(raw.find("Content-Length: " + std::to_string(got.body.size()) + "\r\n"), std::string::npos) << raw;
    }
    const auto lines = logLines("www.a.test");
    int heads = 0;
    for (const std::string& line : lines) {
        // The GET requests made for comparison are in the same log and are skipped.
        if (line.find("\"HEAD ") == std::string::npos)
            continue;
        ++heads;
        EXPECT_NE(line.find(" 0 \"-\" \"-\""), std::string::npos) << line;
    }
    // One line for each case must have been found; without this count the loop would also pass on
    // a log with no HEAD lines.
    EXPECT_EQ(heads, 4);
}

// HTTP/1.1 asks for one Host field. Requests refused before they are routed are logged for the
// domain of the address they came in on (here the default site).
TEST_F(WebServerTest, ARequestWithoutOneHostOrUnreadableIsRefusedWith400AndLogged)
{
    // HTTP/1.0 does not require a Host field, so the last row is served from the default site. The
    // second and third rows never ask for the connection to close, yet exchange() returns only
    // when it does, so the server has to end it after refusing.
    const std::pair<std::string, int> cases[] = {
        {"GET /john/ HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"GET /john/ HTTP/1.1\r\nHost: www.a.test\r\nHost: www.larkloom.local\r\n\r\n", 400},
        {"GET /john/ HTTP/1.1\r\nHost www.a.test\r\n\r\n", 400},
        {"GET /mary/ HTTP/1.0\r\n\r\n", 200},
    };
    for (const auto& [request, status] : cases) {
        const std::string raw = exchange(request);
        // The answer's version must follow the request's: the 1.0 request gets a status line
        // starting with HTTP/1.0, the others HTTP/1.1.
        EXPECT_TRUE(raw.starts_with("HTTP/1." + std::string(request.find("1.0") != std::string::npos ? "0" : "1") + " "
                                    + std::to_string(status) + " "))
            << request << "\n" << raw;
    }
    int refused = 0;
    for (const std::string& line : logLines("www.larkloom.local"))
        if (line.find("\"GET /john/ HTTP/1.1\" 400 ") != std::string::npos)
            ++refused;
    EXPECT_EQ(refused, 3);
}

// A target in absolute form names the site itself; the Host field is not looked at then.
TEST_F(WebServerTest, AnAbsoluteTargetIsRoutedByItsOwnHost)
{
    Connection c(endpoint);
    // In this request and the next, the target and the Host field name different domains, and JOHN
    // and MARY each exist on just one of them, so the body shows which name was used.
    EXPECT_EQ(c.send("GET", "http://www.larkloom.local/mary/", "www.a.test").body, "mary's home page");
    EXPECT_EQ(c.send("GET", "http://WWW.A.TEST:80/john/", "www.larkloom.local").body, "john's home page");
    // A user name before the host is refused even though the host itself is known, and the
    // connection stays open for the request below.
    EXPECT_EQ(c.send("GET", "http://user@www.a.test/john/", "www.a.test").status, 400);
    const Answer last = c.send("GET", "http://www.larkloom.local/mary/", "www.a.test", {{"Connection", "close"}});
    // Waiting for the close ensures the last request has been logged before the log is read. The
    // line is expected under the target's domain, with the target written in full as it was sent.
    EXPECT_TRUE(c.closedByServer());
    bool logged = false;
    for (const std::string& line : logLines("www.larkloom.local"))
        logged = logged || line.find("\"GET http://www.larkloom.local/mary/ HTTP/1.1\" 200 ") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace
