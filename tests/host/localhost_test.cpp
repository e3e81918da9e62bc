// SPDX-License-Identifier: MIT
#include "localhostfixture.h"

#include "host/defaulthost.h"
#include "host/tracinghost.h"
#include "protocol/asciicase.h"
#include "protocol/requests.h"
#include "protocol/webconfig.h"
#include "server/requests/application.h"
#include "server/sites/tables.h"
#include "server/store/accounts.h"
#include "server/store/config.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using host::testing::LocalHostTest;

TEST_F(LocalHostTest, RegappMakesTheProgramFolderCurrent)
{
    auto& h = makeHost();
    // This check has to come before homedir(), because that call is what creates the folder.
    EXPECT_FALSE(fs::exists(root() / "home"));
    EXPECT_EQ(h.homedir(), (root() / "home").string());
    EXPECT_TRUE(fs::is_directory(root() / "home"));
    EXPECT_TRUE(h.connected());
    EXPECT_TRUE(h.connect("default"));

    host::CallbackControl cb("CallBack1");
    EXPECT_EQ(h.regapp("LOOMSITE", &cb), 1);
    EXPECT_TRUE(fs::is_directory(root() / "home" / "LOOMSITE"));
    // The current directory belongs to the whole process. Both sides are made canonical because
    // the temporary directory may be reached through a symbolic link, which would make equal
    // folders compare as different strings.
    EXPECT_EQ(fs::canonical(QDir::currentPath().toStdString()), fs::canonical(root() / "home" / "LOOMSITE"));

    // None of these names is a plain folder name directly under the home directory: one is empty,
    // one climbs to the parent and one holds a separator. Zero is the refusal, where a good name
    // gives 1.
    for (const char* bad : {"", "..", "A/B"})
        EXPECT_EQ(h.regapp(bad, &cb), 0) << bad;
    h.unrapp();
}

TEST_F(LocalHostTest, UserInfoGivesTheUserIdInUpperCase)
{
    auto& h = makeHost();
    EXPECT_EQ(h.userId(), "ALICE");
    // The buffer has room for the five letters and no terminator, so the string below is built
    // with an explicit length.
    std::uint8_t exact[5]{};
    EXPECT_EQ(h.sreadpk(protocol::request::UserInfo, exact), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(exact), 5), "ALICE");
    // The User-ID can be read but not written through this request; an empty reply is how a write
    // reports refusal.
    EXPECT_EQ(h.swrtdpkv(protocol::request::UserInfo, "BOB"), "");
}

TEST_F(LocalHostTest, UserItemsRoundTrip)
{
    auto& h = makeHost();
    const std::string key = protocol::request::UserItemRequest("LOCALCNF");
    protocol::Record<16> missing;
    // An item that was not stored yet reads as length 0 or as empty text, not as an error.
    EXPECT_EQ(h.sreadpk(key, missing), 0);
    EXPECT_EQ(h.sreadpkv(key), "");

    protocol::Record<16> stored;
    stored.set(protocol::LongField{0}, 123456);
    // A successful write answers with some non-empty text, so the tests check for emptiness and
    // not for a particular reply.
    EXPECT_FALSE(h.swrtdpkv(key, stored).empty());

    protocol::Record<16> back;
    EXPECT_EQ(h.sreadpk(key, back), 16);
    EXPECT_EQ(back, stored);

    // A record of another length is left alone, but the reply's length comes back.
    protocol::Record<8> shorter;
    shorter.set(protocol::LongField{0}, 7);
    // The 16 returned for an 8-byte buffer tells the caller that the lengths differ. The 7 set
    // beforehand shows that no part of the stored record was copied in.
    EXPECT_EQ(h.sreadpk(key, shorter), 16);
    EXPECT_EQ(shorter.get(protocol::LongField{0}), 7);

    // Length -1 stores the text as given; a length beyond the data is refused.
    EXPECT_FALSE(h.swrtdpkv(key, "left\ttop").empty());
    EXPECT_EQ(h.sreadpkv(key), "left\ttop");
    const std::uint8_t two[2] = {1, 2};
    // The call claims three bytes but hands over two, so it must be refused before anything is
    // stored; the earlier text is read back next to prove it.
    EXPECT_EQ(h.swrtdpkv(key, 3, two), "");
    EXPECT_EQ(h.sreadpkv(key), "left\ttop");

    // Another host on the same directories sees the record.
    m_host.reset();
    // The first host is destroyed before the second opens the same directories, so the text can
    // only come from disk and not from memory.
    EXPECT_EQ(makeHost().sreadpkv(key), "left\ttop");
}

TEST_F(LocalHostTest, UserItemKeysNeverLeaveTheStore)
{
    auto& h = makeHost();
    const fs::path store = root() / "host";
    // The keys cover parent steps, an absolute path, both kinds of slash, the two dot names and a
    // line break. Each must be accepted and mapped to a file name, not rejected.
    const char* keys[] = {"../escape", "../../escape", "/tmp/escape", "a/b", "..", ".", "a\\..\\b", "x\ny"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string request = protocol::request::UserItemRequest(key);
        ASSERT_FALSE(h.swrtdpkv(request, std::string("value of ") + key).empty());
        EXPECT_EQ(h.sreadpkv(request), std::string("value of ") + key);
    }
    // Every record is a plain file directly in the user's folder, one per key.
    std::size_t files = 0;
    // The walk starts at the root and not at the store, so a file that climbed out is seen as
    // well: "../escape" taken literally from the user's folder would land in "host", and
    // "../../escape" beside it. The server's own files are passed over.
    for (const auto& e : fs::recursive_directory_iterator(root())) {
        if (!e.is_regular_file() || e.path().string().find("/server/") != std::string::npos)
            continue;
        EXPECT_EQ(e.path().parent_path(), store / "ALICE") << e.path();
        ++files;
    }
    // Two keys that shared one file would still read back correctly above, because each is read
    // right after its write. The count reveals such a clash, and also a record that landed outside
    // the root.
    EXPECT_EQ(files, std::size(keys));
    // A key of 300 characters is refused for reading and writing alike, with the same empty answer
    // as a missing item.
    EXPECT_EQ(h.sreadpkv(protocol::request::UserItemRequest(std::string(300, 'k'))), "");
    EXPECT_EQ(h.swrtdpkv(protocol::request::UserItemRequest(std::string(300, 'k')), "too long"), "");
}

TEST_F(LocalHostTest, FirstStartCreatesASysopAndTheConfiguration)
{
    auto& h = makeHost();
    auto* app = h.application();
    ASSERT_NE(app, nullptr);
    const auto who = app->caller("ALICE");
    ASSERT_TRUE(who);
    EXPECT_TRUE(who->sysop);
    const auto config = app->withDatabase([](server::Database& db) {
        // The row is looked up directly, so the test does not rely on loadConfig alone to show
        // that the first start stored a configuration.
        EXPECT_TRUE(db.prepare("SELECT 1 FROM config WHERE id = 1").step());
        return server::loadConfig(db);
    });
    EXPECT_EQ(config.get(protocol::WebConfig::StartAllowed), 1);

    // The sysop manager's first read works at once.
    protocol::WebConfig read;
    // The reply's length is asserted before the contents, since a record of another length would
    // leave the buffer untouched and make the comparison below misleading.
    ASSERT_EQ(h.sreadpk(protocol::request::WebConfig, read), 317);
    EXPECT_EQ(read, config);
    // Every task of the manager can be tried: multi-homing is on, with a host for this machine.
    EXPECT_NE(config.get(protocol::WebConfig::MultiHoming), 0);
    EXPECT_EQ(h.sreadpkv(protocol::request::Hosts), "127.0.0.1\tlocalhost");
}

TEST_F(LocalHostTest, FirstStartGivesTheSysopTheConfiguredKeys)
{
    {
        // The inner scope closes this application before the host opens the same directory. The
        // configuration therefore already exists when the host makes its first start and creates
        // ALICE.
        server::Application app(root() / "server");
        app.withDatabase([](server::Database& db) {
            auto c = server::defaultConfig();
            c.set(protocol::WebConfig::KeyWebmaster, "web");
            c.set(protocol::WebConfig::SpaceKey2, "BIG");
            c.set(protocol::WebConfig::KeyNot, "BANNED");
            c.set(protocol::WebConfig::StartAllowed, 0);
            server::storeConfig(db, c);
        });
    }
    auto& h = makeHost();
    const auto who = h.application()->caller("ALICE");
    ASSERT_TRUE(who);
    // The sysop receives the webmaster key and the space key but not the one set as KeyNot. "web"
    // was stored in lower case and arrives as "WEB".
    EXPECT_EQ(who->keys, (std::set<std::string, std::less<>>{"BIG", "WEB"}));
    // A stored configuration is kept as it is.
    const auto config = h.application()->withDatabase([](server::Database& db) { return server::loadConfig(db); });
    // A fresh configuration has StartAllowed at 1, so the 0 stored above shows that the first
    // start did not write its defaults over it.
    EXPECT_EQ(config.get(protocol::WebConfig::StartAllowed), 0);
}

TEST_F(LocalHostTest, FirstStartKeepsTheHostsStoredBeforeIt)
{
    // As "loomsite-admin host add" does on a data directory no program has opened yet.
    {
        server::Application app(root() / "server");
        app.withDatabase([](server::Database& db) {
            // For storeHosts an empty string means success, the opposite of the write calls on the
            // host, where it means refusal.
            EXPECT_EQ(server::sitetables::storeHosts(db, "192.0.2.80\tpages.example.org"), "");
        });
    }
    auto& h = makeHost();
    // The localhost entry that a first start normally adds must neither replace the stored list
    // nor be appended to it. Multi-homing is still switched on.
    EXPECT_EQ(h.sreadpkv(protocol::request::Hosts), "192.0.2.80\tpages.example.org");
    const auto config = h.application()->withDatabase([](server::Database& db) { return server::loadConfig(db); });
    EXPECT_NE(config.get(protocol::WebConfig::MultiHoming), 0);
}

TEST_F(LocalHostTest, AnExistingAccountIsLeftAsItIs)
{
    makeHost().application()->withDatabase([](server::Database& db) {
        // ALICE loses the sysop flag after the first start gave it to her. The second start finds
        // her account and must not raise it again.
        db.prepare("UPDATE accounts SET sysop = 0 WHERE user_id = 'ALICE'").run();
    });
    m_host.reset();
    EXPECT_FALSE(makeHost().application()->caller("ALICE")->sysop);
}

TEST_F(LocalHostTest, AnUnknownUserIdOnADataDirectoryWithASysopIsRefusedNotMadeASysop)
{
    makeHost(); // the first start: ALICE is the sysop
    m_host.reset();
    // One id is already in upper case and one is not, so the message is checked to name the
    // User-ID in its normalised form.
    for (const char* who : {"GHOSTUSER", "bob"}) {
        SCOPED_TRACE(who);
        m_env["LARKLOOM_USER_ID"] = who;
        auto& h = makeHost();
        const std::string id = protocol::toUpper(who);
        EXPECT_NE(h.error().find("The User-ID " + id + " has no account"), std::string::npos) << h.error();
        EXPECT_EQ(h.startError(), h.error());
        EXPECT_FALSE(h.connected());
        host::CallbackControl cb("CallBack1");
        EXPECT_EQ(h.regapp("LOOMSITE", &cb), 0);
        protocol::Record<8> r;
        EXPECT_EQ(h.sreadpk(protocol::request::WebConfig, r), 0);
        // The refused host still has its application, through which the test can see that no
        // account was created along the way.
        EXPECT_FALSE(h.application()->caller(id));
        m_host.reset();
    }
    // The sysop still starts, under any letter case.
    m_env["LARKLOOM_USER_ID"] = "Alice";
    auto& h = makeHost();
    EXPECT_EQ(h.error(), "");
    EXPECT_TRUE(h.application()->caller("ALICE")->sysop);
    // Comparing the complete list catches an account created under any other spelling as well.
    EXPECT_EQ(h.application()->withDatabase([](server::Database& db) { return server::AccountStore(db).list(); }),
              std::vector<std::string>{"ALICE"});
}

TEST_F(LocalHostTest, AHostThatCannotOpenItsDataRefusesToRegister)
{
    // A regular file in the middle of a path makes creating the folder fail whatever rights the
    // user has, so the test also works when run as root.
    std::ofstream(root() / "blocker") << "a file where a folder should be";
    m_env["LARKLOOM_DATA_DIR"] = (root() / "blocker" / "server").string();
    auto& h = makeHost();
    EXPECT_FALSE(h.error().empty());
    EXPECT_FALSE(h.connected());
    // Without a usable data directory the host gives out no home directory either, and the calls
    // after it answer with their usual refusal values.
    EXPECT_EQ(h.homedir(), "");
    host::CallbackControl cb("CallBack1");
    EXPECT_EQ(h.regapp("LOOMSITE", &cb), 0);
    protocol::Record<8> r;
    EXPECT_EQ(h.sreadpk(protocol::request::WebConfig, r), 0);
}

TEST_F(LocalHostTest, TheDefaultHostTracesOnlyWhenAsked)
{
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace on" : "trace off");
        m_env["LARKLOOM_TRACE"] = trace ? "1" : "0";
        const auto s = settings();
        // A log left by the previous pass would be taken for output of this one; removing a file
        // that does not exist is not an error.
        fs::remove(s.traceFile);
        auto h = host::makeDefaultHost(s);
        ASSERT_TRUE(h);
        EXPECT_EQ(dynamic_cast<host::TracingHost*>(h.get()) != nullptr, trace);
        EXPECT_EQ(h->userId(), "ALICE");
        // The host is destroyed before the file is examined, so whatever it writes up to its end
        // is counted.
        h.reset();
        // The existence test comes first because file_size throws for a missing file.
        EXPECT_EQ(fs::exists(s.traceFile) && fs::file_size(s.traceFile) > 0, trace);
    }
}

TEST_F(LocalHostTest, PassevtHandsTheEventOn)
{
    auto& h = makeHost();
    host::CallbackControl target("CallBack1");
    QStringList seen;
    QObject::connect(&target, &host::CallbackControl::notified, [&](const QString& t) { seen << t; });
    h.passevt(&target, "Write ok");
    // A null target is ignored, and the list below must still hold exactly one event.
    h.passevt(nullptr, "Write ok");
    EXPECT_EQ(seen, QStringList{"Write ok"});
}

// Qt's offscreen platform starts no browser, as on a desktop without one.
TEST_F(LocalHostTest, AnAddressNoBrowserOpensIsShownWithoutHoldingUpTheProgram)
{
    auto& h = makeHost();
    h.gotourl("www.a.test/john/a.htm");
    // Pending events are run here so that a box shown through the event loop is visible before the
    // search.
    QApplication::processEvents();
    QMessageBox* box = nullptr;
    // gotourl hands back no widget, so the box is found by its object name among the visible
    // top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("NoBrowserBox") && w->isVisible())
            box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QLatin1String("http://www.a.test/john/a.htm"))) << box->text().toStdString();
    box->close();
}

} // namespace

TEST(ServedAddress, TheEmbeddedServersDomainsGoToItsWebListenerAndOtherAddressesStay)
{
    // A domain is compared as a whole host name and without regard to case, which is why the name
    // that merely starts with the first entry is left alone.
    const std::vector<std::string> domains{"www.larkloom.local", "localhost", "www.b.test"};
    const struct {
        const char* url;
        const char* listener;
        const char* expected;
    } cases[] = {
        {"www.larkloom.local/john/index.htm", "http://127.0.0.1:8080", "http://www.larkloom.local.localhost:8080/john/index.htm"},
        {"WWW.LARKLOOM.LOCAL/john/sub/a.htm", "http://127.0.0.1:8080/", "http://www.larkloom.local.localhost:8080/john/sub/a.htm"},
        {"http://www.b.test/a.htm", "http://[::1]:18400", "http://www.b.test.localhost:18400/a.htm"},
        {"localhost/bob/a.htm", "http://127.0.0.1:8080", "http://localhost:8080/bob/a.htm"},
        {"www.larkloom.local", "http://127.0.0.1:8080", "http://www.larkloom.local.localhost:8080/"},
        // A listener elsewhere is reached by its address.
        {"www.larkloom.local/john/a.htm", "http://192.0.2.1:8080", "http://192.0.2.1:8080/john/a.htm"},
        // No listener runs: nothing better to open than the address itself.
        {"www.larkloom.local/john/index.htm", "", "www.larkloom.local/john/index.htm"},
        // Another domain is served where its name leads; a name that only begins alike is another.
        {"www.other.test/bob/a.htm", "http://127.0.0.1:8080", "www.other.test/bob/a.htm"},
        {"www.larkloom.local.evil.test/a.htm", "http://127.0.0.1:8080", "www.larkloom.local.evil.test/a.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::servedAddress(c.url, domains, c.listener), c.expected) << c.url << " " << c.listener;
}
