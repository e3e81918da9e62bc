// SPDX-License-Identifier: MIT
// The network host's session: log-on, the certificate pin, and what the programs see when the
// connection or the daemon goes away.
#include "localhostfixture.h"

#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"
#include "support/testpki.h"

#include "host/callbackcontrol.h"
#include "host/knownservers.h"
#include "host/nethost.h"
#include "protocol/events.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/accounts.h"
#include "server/store/sites.h"
#include "server/store/tlscertificate.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using larkloom::testing::DaemonProcess;
using larkloom::testing::ScriptedNetHostUi;
using larkloom::testing::TcpRelay;
using larkloom::testing::TestDaemon;
using larkloom::testing::readFile;

// An upper limit in milliseconds for each wait on a signal. A wait returns as soon as the signal
// comes, so a passing test does not spend this time.
constexpr int waitMs = 10000;

std::string derOf(X509* certificate)
{
    unsigned char* der = nullptr;
    // With a null pointer passed in, OpenSSL allocates the output buffer itself, and it has to be
    // released with OPENSSL_free. A negative result means failure and is turned into length zero
    // below, giving an empty string.
    const int size = i2d_X509(certificate, &der);
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(std::max(size, 0)));
    OPENSSL_free(der);
    return bytes;
}

/// The certificate in a PEM file, DER-encoded.
std::string certificateIn(const fs::path& file)
{
    FILE* in = std::fopen(file.c_str(), "r");
    // A missing file, like one without a readable certificate, gives an empty string instead of a
    // crash.
    if (!in)
        return {};
    // This reads the first certificate in the file and ignores what follows it.
    X509* certificate = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    const std::string der = certificate ? derOf(certificate) : std::string();
    X509_free(certificate);
    return der;
}

/// The certificate a new connection to the daemon is shown, DER-encoded.
std::string presentedCertificate(std::uint16_t port)
{
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // The helper wants to see whatever certificate is presented, so verification is off; a
    // self-signed one would otherwise end the handshake before it could be read.
    tls.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
    boost::system::error_code ec;
    // The overloads that take an error code are used, so a refused connection or a failed
    // handshake ends in an empty string and not in an exception.
    stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec)
        stream.handshake(asio::ssl::stream_base::client, ec);
    if (ec)
        return {};
    // The get1 form adds a reference to the certificate, which is why it must be freed here
    // although the connection owns one too.
    X509* certificate = SSL_get1_peer_certificate(stream.native_handle());
    const std::string der = certificate ? derOf(certificate) : std::string();
    X509_free(certificate);
    return der;
}

/// True once the file holds the text; waits up to ten seconds.
bool waitForText(const fs::path& file, const std::string& text)
{
    for (int i = 0; i < 200; ++i) {
        // The file is read afresh on each round because another process is still appending to it.
        // 200 rounds of 50 ms make up the ten seconds.
        if (readFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The tests talk to a daemon over real TLS connections on the loopback address. An in-process
// TestDaemon shares m_app with the test, while a DaemonProcess opens the same data directory from
// outside; the scripted dialog notes in m_record what the host asked and reported.
class NetHostTest : public host::testing::LocalHostTest {
protected:
    NetHostTest()
        : m_app(std::make_shared<server::Application>(root() / "server"))
        , m_record(std::make_shared<ScriptedNetHostUi::Record>())
    {
        // The owner's account must exist before its password can be set, and both must be in place
        // before a daemon accepts the first log-on.
        server::setUpOwner(*m_app, "ALICE");
        TestDaemon::setPassword(*m_app, "ALICE", "secret");
    }

    /// A network host for ALICE on a server that answers the log-on dialog from a script.
    host::NetHost& netHost(const std::string& server, std::vector<host::LogOnEntry> entries, bool trust = true,
                           host::FileTransfer::Params params = {})
    {
        auto s = settings();
        s.server = server;
        // Pins go into the test's own directory, so they last from one host to the next within a
        // test but do not reach another test.
        s.knownServersFile = root() / "known_servers";
        // The new host is built before the assignment destroys the previous one. A reference
        // returned by an earlier call dangles from then on.
        m_net = std::make_unique<host::NetHost>(s, std::make_unique<ScriptedNetHostUi>(std::move(entries), trust, m_record),
                                                std::move(params));
        return *m_net;
    }
    // The User-ID is typed in lower case while the account is ALICE, so each log-on made with this
    // also relies on case being ignored.
    static host::LogOnEntry as(const std::string& password) { return {"", 0, "alice", password}; }
    static host::ServerPin keyPin(std::string fingerprint) { return {host::ServerPin::Kind::PublicKey, std::move(fingerprint)}; }
    static host::ServerPin certificatePin(std::string fingerprint)
    {
        return {host::ServerPin::Kind::Certificate, std::move(fingerprint)};
    }

    /// ALICE's site with one file in it; its folder.
    fs::path siteWithFile(const std::string& name, const std::string& bytes)
    {
        fs::path dir;
        m_app->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.larkloom.local";
            server::SiteStore(db).put(site);
            // The folder is asked from the server's own code and not put together here, so the
            // file is placed where the daemon will look for it.
            dir = server::siteRoot(m_app->paths(), site);
        });
        fs::create_directories(dir);
        // An existing file is overwritten, which gives a looping test the old page again at the
        // start of each pass.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir;
    }

    /// A site whose file listing takes many frames to send.
    fs::path siteWithManyFiles()
    {
        const fs::path dir = siteWithFile("PAGE.HTM", "the old page");
        // The long names matter as much as the number: together they make a reply large enough to
        // be cut in the middle.
        for (int i = 0; i < 3000; ++i)
            std::ofstream(dir / ("A_RATHER_LONG_FILE_NAME_" + std::to_string(i) + ".HTM")) << i;
        return dir;
    }

    /// The texts the program's control has heard, once the events queued for it have run.
    static std::vector<std::string> heard(QSignalSpy& events)
    {
        QCoreApplication::processEvents();
        // The spy is read but not emptied, so texts from before the call are included and a test
        // sees the whole history in order.
        std::vector<std::string> texts;
        for (const auto& e : events)
            texts.push_back(e.at(0).toString().toStdString());
        return texts;
    }

    // Members are destroyed in reverse order, so the host goes first, while the record its dialog
    // writes to and the application are still there.
    std::shared_ptr<server::Application> m_app;
    std::shared_ptr<ScriptedNetHostUi::Record> m_record;
    std::unique_ptr<host::NetHost> m_net;
};

TEST_F(NetHostTest, AWrongPasswordIsRefusedAndTheFifthTryInARowWaits)
{
    server::daemon::DaemonOptions options;
    // An hour cannot run out during the test, so the fifth try meets the wait however slow the
    // machine is.
    options.throttle.firstWait = std::chrono::hours(1);
    TestDaemon daemon(m_app, options);
    // Four wrong passwords use up the free tries, and the right one comes fifth. The script is
    // then empty, which acts as Cancel on the sixth prompt and makes connect() return false.
    auto& h = netHost(daemon.server(), {as("wrong1"), as("wrong2"), as("wrong3"), as("wrong4"), as("secret")});

    EXPECT_FALSE(h.connect("default"));
    EXPECT_FALSE(h.connected());
    ASSERT_EQ(m_record->prompts.size(), 6u); // five tries, then Cancel
    // A prompt carries the error of the try before it: the first has none, prompts 1 to 4 report
    // the wrong passwords, and prompt 5 reports the throttled fifth try.
    EXPECT_EQ(m_record->prompts[0].error, "");
    EXPECT_EQ(m_record->prompts[0].host, "127.0.0.1");
    EXPECT_EQ(m_record->prompts[0].userId, "ALICE");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(m_record->prompts[i].error, "The User-ID or the password is wrong.") << i;
    // The right password on the fifth try in a row is not even checked.
    EXPECT_NE(m_record->prompts[5].error.find("Too many failed log-ons from your address. Wait "), std::string::npos)
        << m_record->prompts[5].error;
    EXPECT_TRUE(daemon.waitForLog("failed log-on as \"alice\" (4 in a row)"));
    // The four rejected passwords share the word "wrong", so a single search through the log
    // covers them.
    for (const auto& line : daemon.log())
        EXPECT_EQ(line.find("wrong"), std::string::npos) << "a password in the log: " << line;
}

TEST_F(NetHostTest, TheCertificateIsPinnedOnFirstUseAndAChangedOneIsRefused)
{
    TestDaemon daemon(m_app);
    const std::string fingerprint = server::certificateFingerprint(TestDaemon::certificate());
    {
        auto& h = netHost(daemon.server(), {as("secret")});
        ASSERT_TRUE(h.connect("default"));
        EXPECT_EQ(m_record->newServers, std::vector<std::string>{daemon.server()});
        // First use stores the fingerprint of the public key and not that of the certificate,
        // which is what later lets a renewed certificate with the same key pass.
        EXPECT_EQ(host::KnownServers(root() / "known_servers").find(daemon.server()),
                  keyPin(server::publicKeyFingerprint(TestDaemon::certificate())));
        protocol::UserSite site;
        // Reading a full record proves that the session works beyond the log-on itself.
        EXPECT_EQ(h.sreadpk(protocol::request::WebAccess, site), 337);
    }
    // A second log-on to the same certificate asks nothing.
    netHost(daemon.server(), {as("secret")});
    ASSERT_TRUE(m_net->connect("default"));
    // The record is shared by both hosts and was not cleared, so a count still at one means that
    // the second log-on raised no question.
    EXPECT_EQ(m_record->newServers.size(), 1u);
    m_net.reset();

    // The server now shows another certificate: refused, naming both, before any password is sent.
    const std::string other = server::certificateFingerprint(TestDaemon::otherCertificate());
    // The daemon keeps its certificate; it is the stored pin that is swapped. To the host this
    // looks the same as a server whose certificate has changed.
    host::KnownServers(root() / "known_servers").remember(daemon.server(), certificatePin(other));
    const auto logOnsOf = [](const std::vector<std::string>& log) {
        return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("logged on") != std::string::npos; });
    };
    // The count is taken before the attempt and compared after it, because the two earlier log-ons
    // are already in this log.
    const auto logOns = logOnsOf(daemon.log());
    auto& h = netHost(daemon.server(), {as("secret")});
    EXPECT_FALSE(h.connect("default"));
    // A refusal is recorded as the pinned fingerprint, a space, and the offered one.
    EXPECT_EQ(m_record->refusals, std::vector<std::string>{other + " " + fingerprint});
    // A refused certificate must not replace the pin, or the next attempt would accept it quietly.
    EXPECT_EQ(host::KnownServers(root() / "known_servers").find(daemon.server()), certificatePin(other));
    EXPECT_EQ(logOnsOf(daemon.log()), logOns);
}

TEST_F(NetHostTest, ACertificateThatAnAuthorityIssuedNeedsNoPromptAndAnotherNameIsRefused)
{
    const larkloom::testing::TestPki pki(root() / "pki");
    pki.issue(root() / "pki" / "server-key.pem", root() / "pki" / "server-chain.pem", "localhost");
    server::daemon::DaemonOptions options;
    options.certFile = root() / "pki" / "server-chain.pem";
    options.keyFile = root() / "pki" / "server-key.pem";
    TestDaemon daemon(m_app, options);
    const std::string port = std::to_string(daemon.port());

    struct Case {
        const char* name;
        std::string server;
        bool withCaFile;
        bool connects;
        std::size_t newServerPrompts;
        const char* error; ///< in the log-on dialog's next prompt
    };
    // The three cases reach the same daemon and differ in the name used and in whether the
    // authority is known. A certificate from a known authority under the wrong name is refused
    // outright, while an unknown authority falls back to asking about a new server.
    const Case cases[] = {
        {"issued for the name", "localhost:" + port, true, true, 0, ""},
        {"issued for another name", "127.0.0.1:" + port, true, false, 0,
         "the server's certificate is not issued for 127.0.0.1, so the log-on was refused"},
        {"an authority this machine does not trust", "localhost:" + port, false, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pin left by the previous case would change what is asked, so each case starts without
        // one.
        fs::remove(root() / "known_servers");
        *m_record = {};
        auto s = settings();
        s.server = c.server;
        s.knownServersFile = root() / "known_servers";
        if (c.withCaFile)
            s.caFile = pki.rootFile();
        // The host is built directly because netHost has no parameter for the authority file.
        host::NetHost h(s, std::make_unique<ScriptedNetHostUi>(std::vector{as("secret")}, true, m_record));
        EXPECT_EQ(h.connect("default"), c.connects);
        EXPECT_EQ(m_record->newServers.size(), c.newServerPrompts);
        EXPECT_TRUE(m_record->refusals.empty());
        if (!c.connects) {
            // The reason for a refusal is shown in the next log-on prompt, so a failed case has
            // the first prompt and one more.
            ASSERT_EQ(m_record->prompts.size(), 2u);
            EXPECT_NE(m_record->prompts[1].error.find(c.error), std::string::npos) << m_record->prompts[1].error;
        }
        // A pin is written just where the user was asked to trust the server. A certificate
        // vouched for by an authority leaves no file behind.
        EXPECT_EQ(fs::exists(root() / "known_servers"), c.newServerPrompts > 0);
    }
}

TEST_F(NetHostTest, ASelfSignedRenewalWithTheSameKeyPassesWithoutAPrompt)
{
    const fs::path key = root() / "key.pem";
    larkloom::testing::TestPki::selfSign(key, root() / "old.pem", "localhost");
    larkloom::testing::TestPki::selfSign(key, root() / "renewed.pem", "localhost");
    // This guards the premise: if both files held the same certificate, passing would say nothing
    // about a renewal.
    ASSERT_NE(server::certificateFingerprint(root() / "old.pem"), server::certificateFingerprint(root() / "renewed.pem"));
    const host::KnownServers known(root() / "known_servers");

    server::daemon::DaemonOptions options;
    options.certFile = root() / "old.pem";
    options.keyFile = key;
    std::optional<host::ServerPin> pin;
    {
        TestDaemon before(m_app, options);
        ASSERT_TRUE(netHost(before.server(), {as("secret")}).connect("default"));
        // Pins are stored by server address including the port. The second daemon may get another
        // port, so the pin is taken out here and entered again under the new address.
        pin = known.find(before.server());
        m_net.reset();
    }
    options.certFile = root() / "renewed.pem";
    TestDaemon after(m_app, options);
    known.remember(after.server(), *pin); // the same server, on the port this run gave it
    ASSERT_TRUE(netHost(after.server(), {as("secret")}).connect("default"));
    // The single prompt is the one from the first log-on, since the record was not cleared in
    // between.
    EXPECT_EQ(m_record->newServers.size(), 1u);
    EXPECT_TRUE(m_record->refusals.empty());
    EXPECT_EQ(known.find(after.server()), pin);
}

TEST_F(NetHostTest, ANewKeyAsksNamingBothFingerprints)
{
    TestDaemon daemon(m_app);
    const std::string offered = server::publicKeyFingerprint(TestDaemon::certificate());
    const host::ServerPin old = keyPin(server::publicKeyFingerprint(TestDaemon::otherCertificate()));
    for (const bool trust : {false, true}) {
        SCOPED_TRACE(trust);
        const host::KnownServers known(root() / "known_servers");
        // The old key's pin is written again for each pass, so the accepting pass does not depend
        // on what the refusing one left.
        known.remember(daemon.server(), old);
        *m_record = {};
        auto s = settings();
        s.server = daemon.server();
        s.knownServersFile = known.file();
        // The "true" answers questions about unknown servers; the answer for a changed key is set
        // separately on the next line, and it is the one being tested.
        auto ui = std::make_unique<ScriptedNetHostUi>(std::vector{as("secret")}, true, m_record);
        ui->trustChangedKeys(trust);
        host::NetHost h(s, std::move(ui));
        EXPECT_EQ(h.connect("default"), trust);
        // The question is recorded in both passes, whether it was then answered with yes or no.
        // Below, the answer decides if the new key replaces the old pin.
        EXPECT_EQ(m_record->refusals, std::vector<std::string>{old.fingerprint + " " + offered});
        EXPECT_TRUE(m_record->newServers.empty());
        EXPECT_EQ(known.find(daemon.server()), trust ? keyPin(offered) : old);
    }
}

TEST_F(NetHostTest, AnOldCertificatePinBecomesAKeyPinOnTheNextLogOn)
{
    TestDaemon daemon(m_app);
    const host::KnownServers known(root() / "known_servers");
    // The pin is of the certificate kind and matches what the daemon shows. The log-on therefore
    // passes without a question, and the entry is rewritten as a key pin on the way.
    known.remember(daemon.server(), certificatePin(server::certificateFingerprint(TestDaemon::certificate())));
    ASSERT_TRUE(netHost(daemon.server(), {as("secret")}).connect("default"));
    EXPECT_TRUE(m_record->newServers.empty());
    EXPECT_TRUE(m_record->refusals.empty());
    EXPECT_EQ(known.find(daemon.server()), keyPin(server::publicKeyFingerprint(TestDaemon::certificate())));
}

TEST_F(NetHostTest, AnUntrustedServerIsNotPinned)
{
    TestDaemon daemon(m_app);
    auto& h = netHost(daemon.server(), {as("secret")}, false);
    EXPECT_FALSE(h.connect("default"));
    // Declining to trust an unknown server leaves no trace: not even an empty file of known
    // servers is created.
    EXPECT_FALSE(fs::exists(root() / "known_servers"));
}

TEST_F(NetHostTest, TheSessionsEndReachesTheProgramOnTheGuiThread)
{
    struct Case {
        const char* how;
        const char* event;
    };
    // A connection that vanishes is reported as ConnectionDown, a daemon that stops in an orderly
    // way as SessionShutdown. The program can tell the two apart by the event's text.
    for (const Case c : {Case{"cut", protocol::event::ConnectionDown}, Case{"stop", protocol::event::SessionShutdown}}) {
        SCOPED_TRACE(c.how);
        TestDaemon daemon(m_app);
        // The relay is held by a pointer so that it can be destroyed in mid-session, which removes
        // the listening port along with the connection.
        auto relay = std::make_unique<TcpRelay>(daemon.port());
        auto& h = netHost(relay->server(), {as("secret")});
        host::CallbackControl control("CallBack1");
        QSignalSpy events(&control, &host::CallbackControl::notified);
        ASSERT_NE(h.regapp("LOOMSITE", &control), 0);
        ASSERT_TRUE(h.connect("default"));
        // Nothing answers at the address any more, so the tries to connect again fail.
        if (std::string(c.how) == "cut")
            relay.reset();
        else
            daemon.stop();
        // The spy's wait runs the event loop of this thread, and the session's end reaches the
        // control from there.
        ASSERT_TRUE(events.wait(waitMs));
        EXPECT_EQ(events.takeFirst().at(0).toString().toStdString(), c.event);
        EXPECT_FALSE(h.connected());
        protocol::UserSite site;
        // Requests after the end return their plain refusal values; they must neither hang nor
        // throw.
        EXPECT_EQ(h.sreadpk(protocol::request::WebAccess, site), 0);
        EXPECT_EQ(h.swrtdpkv(protocol::request::History, std::string_view("x")), "");
    }
}

TEST_F(NetHostTest, ADaemonThatEndsDuringAnUploadLeavesTheOldRemoteFile)
{
    struct Case {
        int signal;
        const char* sessionEvent;
        int exitStatus;
    };
    // SIGKILL gives the daemon no chance to say goodbye, so the host sees a lost connection and
    // the status is 128 + 9 = 137. SIGTERM lets it announce the shutdown and exit with 0.
    for (const Case c : {Case{SIGKILL, protocol::event::ConnectionDown, 128 + SIGKILL},
                         Case{SIGTERM, protocol::event::SessionShutdown, 0}}) {
        SCOPED_TRACE(c.signal);
        const fs::path site = siteWithFile("PAGE.HTM", "the old page");
        const fs::path local = root() / "page.htm";
        std::ofstream(local, std::ios::binary) << std::string(4 << 20, 'n');
        // A separate process is needed here, because a SIGKILL to an in-process daemon would end
        // the test program too.
        DaemonProcess daemon(root() / "server");
        ASSERT_TRUE(daemon.running()) << daemon.error();
        // The -1 stays if the hook is never reached, and the status check at the end then fails.
        int status = -1;
        host::FileTransfer::Params params;
        params.chunkSize = 256 << 10;
        params.afterChunk = [&](host::TransferHandle, std::int64_t done) {
            // The upload is 4 MiB in chunks of 256 KiB, which makes 16. Stopping the daemon after
            // the first leaves 15 unsent, so the transfer is certainly unfinished. The comparison
            // also keeps the hook from acting twice.
            if (done == static_cast<std::int64_t>(params.chunkSize))
                status = daemon.stop(c.signal);
        };
        auto& h = netHost(daemon.server(), {as("secret")}, true, params);
        host::CallbackControl program("CallBack1");
        host::CallbackControl transfer("CallBack2");
        QSignalSpy programEvents(&program, &host::CallbackControl::notified);
        QSignalSpy transferEvents(&transfer, &host::CallbackControl::notified);
        ASSERT_NE(h.regapp("LOOMSITE", &program), 0);
        ASSERT_TRUE(h.connect("default"));

        h.wrtdpk(protocol::request::UploadRequest("\\PAGE.HTM"), -1, local.string(), &transfer);
        ASSERT_TRUE(transferEvents.wait(waitMs));
        EXPECT_EQ(transferEvents.takeFirst().at(0).toString().toStdString(), protocol::event::WriteDenied);
        // The wait returns false on a timeout, which ends the loop, and the count below then fails
        // instead of the test hanging.
        while (programEvents.count() < 2 && programEvents.wait(waitMs)) {
        }
        ASSERT_EQ(programEvents.count(), 2);
        // The order is part of the check: the program first hears which file was interrupted and
        // then that the session is over.
        EXPECT_EQ(programEvents.takeFirst().at(0).toString().toStdString(), host::NetHost::interruptedNotice("page.htm"));
        EXPECT_EQ(programEvents.takeFirst().at(0).toString().toStdString(), c.sessionEvent);
        EXPECT_EQ(status, c.exitStatus);
        // The page on the server must be neither truncated nor mixed with the new bytes, even when
        // the daemon was killed outright.
        EXPECT_EQ(readFile(site / "PAGE.HTM"), "the old page");
        // The hook inside the host refers to local variables of this pass, so the host has to go
        // before they do.
        m_net.reset();
    }
}

TEST_F(NetHostTest, ADroppedSessionLogsOnAgainAndRepeatsTheCutOffListing)
{
    siteWithManyFiles();
    struct Case {
        const char* how;
        bool midReply;
    };
    for (const Case c : {Case{"mid-listing", true}, Case{"idle", false}}) {
        SCOPED_TRACE(c.how);
        TestDaemon daemon(m_app);
        TcpRelay relay(daemon.port());
        auto& h = netHost(relay.server(), {as("secret")});
        host::CallbackControl control("CallBack1");
        QSignalSpy events(&control, &host::CallbackControl::notified);
        ASSERT_NE(h.regapp("LOOMSITE", &control), 0);
        ASSERT_TRUE(h.connect("default"));
        // This listing, fetched over an undisturbed connection, is the reference for the one after
        // the drop.
        const std::string listing = h.sreadpkv(protocol::request::FilRequest("\\"));
        ASSERT_GT(listing.size(), 8000u);

        if (c.midReply) {
            // The cut is set for half the listing's length: for 100000 bytes it comes after 50000,
            // while the repeated request is being answered.
            relay.cutAfter(listing.size() / 2);
        } else {
            relay.cut();
            // In the idle case the test waits for the notice, so the new session is already up
            // when the listing is asked for.
            ASSERT_TRUE(events.wait(waitMs));
        }
        EXPECT_EQ(h.sreadpkv(protocol::request::FilRequest("\\")), listing);
        EXPECT_TRUE(h.connected());
        // The program hears a single notice about the new connection and no ConnectionDown, so a
        // drop that was repaired does not look like an end.
        EXPECT_EQ(heard(events), std::vector<std::string>{host::NetHost::reconnectedNotice(relay.server())});
        EXPECT_TRUE(h.startError().empty());
        m_net.reset();
    }
}

TEST_F(NetHostTest, AStoppedDaemonsSessionMovesToTheOtherBehindTheSameAddress)
{
    siteWithManyFiles();
    // Two daemons on one data directory, as nodes behind a balancer; the relay plays the balancer.
    TestDaemon first(m_app);
    TestDaemon second(m_app);
    TcpRelay relay(first.port());
    auto& h = netHost(relay.server(), {as("secret")});
    host::CallbackControl control("CallBack1");
    QSignalSpy events(&control, &host::CallbackControl::notified);
    ASSERT_NE(h.regapp("LOOMSITE", &control), 0);
    ASSERT_TRUE(h.connect("default"));
    const std::string listing = h.sreadpkv(protocol::request::FilRequest("\\"));

    // The relay is pointed at the second daemon before the first stops; in the other order the
    // attempt to reconnect could still be led to the stopped one.
    relay.redirect(second.port());
    first.stop();
    ASSERT_TRUE(events.wait(waitMs));
    EXPECT_EQ(h.sreadpkv(protocol::request::FilRequest("\\")), listing);
    EXPECT_EQ(heard(events), std::vector<std::string>{host::NetHost::reconnectedNotice(relay.server())});
    // The second daemon's own log confirms where the session went; the equal listing could not
    // show that, as both serve the same data.
    EXPECT_TRUE(second.waitForLog("(ALICE): logged on"));
}

TEST_F(NetHostTest, AnUploadCutOffByADropIsReportedAndTheOldFileStays)
{
    const fs::path site = siteWithFile("PAGE.HTM", "the old page");
    const fs::path local = root() / "page.htm";
    std::ofstream(local, std::ios::binary) << std::string(4 << 20, 'n');
    TestDaemon daemon(m_app);
    TcpRelay relay(daemon.port());
    host::FileTransfer::Params params;
    params.chunkSize = 256 << 10;
    params.afterChunk = [&](host::TransferHandle, std::int64_t done) {
        // The relay drops the connection but keeps listening, so the host can log on again. The
        // upload is not resumed and is reported as denied.
        if (done == static_cast<std::int64_t>(params.chunkSize))
            relay.cut();
    };
    auto& h = netHost(relay.server(), {as("secret")}, true, params);
    host::CallbackControl program("CallBack1");
    host::CallbackControl transfer("CallBack2");
    QSignalSpy programEvents(&program, &host::CallbackControl::notified);
    QSignalSpy transferEvents(&transfer, &host::CallbackControl::notified);
    ASSERT_NE(h.regapp("LOOMSITE", &program), 0);
    ASSERT_TRUE(h.connect("default"));

    h.wrtdpk(protocol::request::UploadRequest("\\PAGE.HTM"), -1, local.string(), &transfer);
    ASSERT_TRUE(transferEvents.wait(waitMs));
    EXPECT_EQ(transferEvents.takeFirst().at(0).toString().toStdString(), protocol::event::WriteDenied);
    while (programEvents.count() < 2 && programEvents.wait(waitMs)) {
    }
    auto texts = heard(programEvents);
    // The two notices may arrive in either order, so they are sorted before comparing. The
    // expected list must be written in sorted order too.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{host::NetHost::reconnectedNotice(relay.server()),
                                               host::NetHost::interruptedNotice("page.htm")}));
    EXPECT_TRUE(h.connected());
    EXPECT_EQ(readFile(site / "PAGE.HTM"), "the old page");
    protocol::UserSite record;
    // The new session is tried with a real request, since connected() alone would not show that it
    // can carry one.
    EXPECT_EQ(h.sreadpk(protocol::request::WebAccess, record), 337);
}

TEST_F(NetHostTest, ABalancerWithNoServerBehindItIsSaidSoInsteadOfAsATlsError)
{
    // A socket bound but not listening: the relay's onward connection is refused, as a balancer's is
    // when every node is down, and the relay closes the member's connection at once.
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the system picks a free one, and it is read back below. Keeping
    // the socket bound stops another program from listening there during the test.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
    {
        TcpRelay relay(ntohs(a.sin_port));
        auto& h = netHost(relay.server(), {as("secret")});
        host::CallbackControl control("CallBack1");
        ASSERT_NE(h.regapp("LOOMSITE", &control), 0);
        EXPECT_FALSE(h.connect("default"));
        ASSERT_GE(m_record->prompts.size(), 2u); // the log-on asked again, saying why
        const std::string& error = m_record->prompts[1].error;
        EXPECT_NE(error.find("no server may be running behind this address"), std::string::npos) << error;
        // The host is dropped while the relay still exists, since the relay ends with this scope.
        m_net.reset();
    }
    ::close(bound);
}

TEST_F(NetHostTest, APasswordChangedMeanwhileEndsTheProgramWithTheReason)
{
    TestDaemon daemon(m_app);
    TcpRelay relay(daemon.port());
    auto& h = netHost(relay.server(), {as("secret")});
    host::CallbackControl control("CallBack1");
    QSignalSpy events(&control, &host::CallbackControl::notified);
    ASSERT_NE(h.regapp("LOOMSITE", &control), 0);
    ASSERT_TRUE(h.connect("default"));
    // The running session logged on with the old password. Only when it is cut does the host have
    // to present that password again, and then it is refused.
    TestDaemon::setPassword(*m_app, "ALICE", "changed");

    relay.cut();
    ASSERT_TRUE(events.wait(waitMs));
    // The failed log-on leads to a single ConnectionDown with no reconnected notice; the reason
    // itself is kept in startError().
    EXPECT_EQ(heard(events), std::vector<std::string>{protocol::event::ConnectionDown});
    EXPECT_FALSE(h.connected());
    EXPECT_NE(h.startError().find("The User-ID or the password is wrong."), std::string::npos) << h.startError();
    // A refusal is not tried again, and the next request does not try either.
    protocol::UserSite site;
    EXPECT_EQ(h.sreadpk(protocol::request::WebAccess, site), 0);
    const auto log = daemon.log();
    // One failed log-on in total shows that neither the host nor the later read sent the outdated
    // password again, which could otherwise run into the wait for repeated failures.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("failed log-on") != std::string::npos; }), 1);
}

TEST_F(NetHostTest, ASighupDuringAnUploadLetsItFinishAndNewSessionsGetTheNewCertificate)
{
    const fs::path site = siteWithFile("PAGE.HTM", "the old page");
    const fs::path local = root() / "page.htm";
    const std::string page(4 << 20, 'n');
    std::ofstream(local, std::ios::binary) << page;
    const fs::path cert = root() / "cert.pem";
    const fs::path key = root() / "key.pem";
    // The daemon gets copies of the certificate and key because the test overwrites them later;
    // the originals are shared with other tests.
    fs::copy_file(TestDaemon::certificate(), cert);
    fs::copy_file(TestDaemon::key(), key);
    const fs::path log = root() / "daemon.log";
    DaemonProcess daemon(root() / "server", {"--cert", cert.string(), "--key", key.string()}, log);
    ASSERT_TRUE(daemon.running()) << daemon.error();
    // The starting state is checked first, so that a different certificate at the end is known to
    // come from the reload.
    ASSERT_EQ(presentedCertificate(daemon.port()), certificateIn(TestDaemon::certificate()));

    bool reloaded = false;
    host::FileTransfer::Params params;
    params.chunkSize = 256 << 10;
    params.afterChunk = [&](host::TransferHandle, std::int64_t done) {
        if (done != static_cast<std::int64_t>(params.chunkSize))
            return;
        // The certificate is renewed in place, as certbot and the like do, then the daemon told.
        fs::copy_file(TestDaemon::otherCertificate(), cert, fs::copy_options::overwrite_existing);
        // Both files are replaced before the signal is sent, so the daemon finds a certificate and
        // key that belong together.
        fs::copy_file(TestDaemon::otherKey(), key, fs::copy_options::overwrite_existing);
        ::kill(daemon.pid(), SIGHUP);
        // The upload is held here after its first chunk until the log reports the reload. The
        // other 15 of the 16 chunks are thus sent after the certificate has changed.
        reloaded = waitForText(log, "loaded for new sessions");
    };
    auto& h = netHost(daemon.server(), {as("secret")}, true, params);
    host::CallbackControl transfer("CallBack2");
    QSignalSpy transferEvents(&transfer, &host::CallbackControl::notified);
    ASSERT_TRUE(h.connect("default"));
    h.wrtdpk(protocol::request::UploadRequest("\\PAGE.HTM"), -1, local.string(), &transfer);
    ASSERT_TRUE(transferEvents.wait(waitMs));
    EXPECT_TRUE(reloaded) << readFile(log);
    EXPECT_EQ(transferEvents.takeFirst().at(0).toString().toStdString(), protocol::event::WriteOk);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 4 MiB each.
    EXPECT_TRUE(readFile(site / "PAGE.HTM") == page);
    EXPECT_TRUE(h.connected());
    // A new connection gets the new certificate, while the session opened before the reload was
    // just seen to be still connected.
    EXPECT_EQ(presentedCertificate(daemon.port()), certificateIn(TestDaemon::otherCertificate()));
    m_net.reset();
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

TEST_F(NetHostTest, ABadNewCertificateIsRefusedOnSighupAndTheOldOneKept)
{
    struct Case {
        const char* name;
        // Each case damages the files in its own way, after the daemon has already started with
        // good ones.
        std::function<void(const fs::path& cert, const fs::path& key)> spoil;
    };
    const Case cases[] = {
        {"not a certificate", [](const fs::path& cert, const fs::path&) { std::ofstream(cert) << "garbage\n"; }},
        {"the key of another",
         [](const fs::path&, const fs::path& key) {
             fs::copy_file(TestDaemon::otherKey(), key, fs::copy_options::overwrite_existing);
         }},
        {"gone", [](const fs::path& cert, const fs::path&) { fs::remove(cert); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case gives each daemon a log of its own. Otherwise the refusal logged
        // for an earlier case would satisfy the wait for the text below.
        const fs::path dir = root() / c.name;
        fs::create_directories(dir);
        const fs::path cert = dir / "cert.pem";
        const fs::path key = dir / "key.pem";
        fs::copy_file(TestDaemon::certificate(), cert);
        fs::copy_file(TestDaemon::key(), key);
        const fs::path log = dir / "daemon.log";
        DaemonProcess daemon(root() / "server", {"--cert", cert.string(), "--key", key.string()}, log);
        ASSERT_TRUE(daemon.running()) << daemon.error();
        c.spoil(cert, key);
        ::kill(daemon.pid(), SIGHUP);
        EXPECT_TRUE(waitForText(log, "the new certificate is refused, the old one stays in use")) << readFile(log);
        // The log line alone would not prove that the old certificate is still in use, so a new
        // handshake is made to see what the daemon really presents.
        EXPECT_EQ(presentedCertificate(daemon.port()), certificateIn(TestDaemon::certificate()));
        // A refused reload must not harm the daemon in other ways: it still ends in an orderly
        // manner with status 0.
        EXPECT_EQ(daemon.stop(SIGTERM), 0);
    }
}

} // namespace
