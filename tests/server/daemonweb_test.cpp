// SPDX-License-Identifier: MIT
// One loomsited serves the programs and the sites: the web listener beside the programs' port.
#include "teststore.h"
#include "server/daemon/daemon.h"
#include "server/daemon/weblistener.h"
#include "server/web/webservice.h"

#include "server/store/accounts.h"
#include "server/store/sites.h"
#include "server/store/tlscertificate.h"

#include "testfiles.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

class DaemonWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp puts the chosen name into the string in place of the six X's, so it needs a
        // writable string of our own.
        std::string pattern = (fs::temp_directory_path() / "lldweb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_app = std::make_shared<server::Application>(m_dir / "data", servertest::testDatabase());
        m_app->withDatabase([](server::Database& db) {
            // The account comes before the site row, which names JOHN as its owner.
            server::AccountStore(db).create("JOHN", false, 0);
            server::SiteRow row;
            row.userId = "JOHN";
            row.siteDir = "JOHN";
            row.domain = "www.larkloom.local";
            server::SiteStore(db).put(row);
            return 0;
        });
        // The directory is JOHN and the page INDEX.HTM, while homePage() asks for /john/, so a 200
        // also shows that the case of the path does not matter.
        servertest::writeFile(m_app->paths().webRoot() / "www.larkloom.local" / "JOHN" / "INDEX.HTM", "john's home page");
        m_options.listenHost = "127.0.0.1";
        m_options.port = 0;
        m_options.web = "127.0.0.1:0";
        m_options.webThreads = 1;
        m_options.ioThreads = 1;
        m_options.workers = 1;
    }

    void TearDown() override
    {
        // The application goes before the directory its data lies in. A Running is local to its
        // test body, so its share of the application is gone by now.
        m_app.reset();
        fs::remove_all(m_dir);
    }

    /// Runs the daemon with its web listener until stop().
    struct Running {
        Running(std::shared_ptr<server::Application> app, server::daemon::DaemonOptions options,
                std::function<void(std::string_view)> log = [](std::string_view) {})
            : daemon(std::move(options), std::move(log), std::move(app))
        {
            // The listener is added before the thread starts, so run() finds it in place.
            daemon.addListener(server::daemon::makeWebListener(daemon));
            // The thread keeps this, so a Running has to stay where it was built. Its thread
            // member and its destructor leave it neither copyable nor movable.
            thread = std::thread([this] { daemon.run(false); });
        }
        ~Running() { stop(); }
        // May be called more than once: after the first join the thread is no longer joinable, so
        // the destructor does nothing when a test has already stopped the daemon.
        void stop()
        {
            if (!thread.joinable())
                return;
            daemon.stop();
            thread.join();
        }
        // Declared before the thread, so the daemon is built first and destroyed last.
        server::daemon::Daemon daemon;
        std::thread thread;
    };

    /// The whole answer to one request at the address the listener noted for the programs.
    std::string homePage() const
    {
        // Nothing here waits or tries again: the file must hold the address by the time this is
        // called.
        std::string address;
        std::getline(std::ifstream(m_app->paths().webListener()), address);
        const std::string prefix = "http://127.0.0.1:";
        // ASSERT cannot be used in a function that returns a value. After a failure here the test
        // goes on, and an address shorter than the 17 characters of the prefix makes substr throw.
        EXPECT_EQ(address.rfind(prefix, 0), 0u) << address;
        // stoi stops at the first character that is no digit, so "40123/" gives 40123.
        const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(prefix.size())));
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        // The connection goes to a bare loopback address, so the Host line has to name the site.
        // Connection: close makes the server end the connection, which the read below waits for.
        asio::write(socket, asio::buffer(std::string("GET /john/ HTTP/1.1\r\nHost: www.larkloom.local\r\nConnection: close\r\n\r\n")));
        std::string answer;
        boost::system::error_code ec;
        // Reads until the server closes. That end is reported as an error, so the form without ec
        // would throw on every good answer.
        asio::read(socket, asio::dynamic_buffer(answer), ec);
        return answer;
    }

    fs::path m_dir;
    std::shared_ptr<server::Application> m_app;
    server::daemon::DaemonOptions m_options;
};

TEST_F(DaemonWebTest, TheProgramsPortAndTheSitesServeFromOneDaemon)
{
    m_options.keyFile = m_dir / "key.pem";
    m_options.certFile = m_dir / "cert.pem";
    server::writeSelfSignedCertificate(m_options.keyFile, m_options.certFile, "localhost", 2, true);
    Running running(m_app, m_options);
    // With a key and certificate the programs' port is bound too, and port() gives the one the
    // system chose for port 0.
    EXPECT_NE(running.daemon.port(), 0);
    const std::string answer = homePage();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // The blank line that ends the headers is part of the comparison, so the body must be the
    // file's text and nothing more.
    EXPECT_TRUE(answer.ends_with("\r\n\r\njohn's home page")) << answer;
    // Stopped by hand and not by the destructor, so that the check below runs after the daemon has
    // ended.
    running.stop();
    // Stopped, it no longer tells the programs where the sites are.
    EXPECT_FALSE(fs::exists(m_app->paths().webListener()));
}

TEST_F(DaemonWebTest, TheStartLineNamesTheAddressTheSitesAreBoundAt)
{
    // No key or certificate is set in this test, so the daemon has to be allowed to run without
    // the programs' port.
    m_options.programsOptional = true;
    // The log lines can come from the daemon's thread. The mutex and the vector are declared
    // before running, so they outlive it.
    std::mutex mutex;
    std::vector<std::string> log;
    Running running(m_app, m_options, [&](std::string_view line) {
        std::lock_guard lock(mutex);
        log.emplace_back(line);
    });
    EXPECT_TRUE(homePage().ends_with("john's home page"));
    // The join lets the loop below read the log without the lock.
    running.stop();
    std::string note;
    for (const auto& line : log)
        if (line.find("serving the sites of") != std::string::npos)
            note = line;
    const std::string prefix = "http://127.0.0.1:";
    const auto at = note.find(prefix);
    // Without a match, at + prefix.size() would wrap round to a small number, so the test must end
    // here.
    ASSERT_NE(at, std::string::npos) << note;
    const std::string rest = note.substr(at + prefix.size());
    // With "40123/" the first character that is no digit is at 5 and "/" remains. Anything after
    // the slash, such as "(all addresses)", would fail.
    EXPECT_EQ(rest.substr(rest.find_first_not_of("0123456789")), "/") << note;
}

TEST(BoundAddress, IsTheAddressBoundAndSaysWhenThatIsAllAddresses)
{
    struct Case {
        const char* address;
        const char* shown;
    };
    for (const Case& c : {Case{"127.0.0.1", "http://127.0.0.1:8080/"}, Case{"192.0.2.7", "http://192.0.2.7:8080/"},
                          Case{"0.0.0.0", "http://0.0.0.0:8080/ (all addresses)"}, Case{"::1", "http://[::1]:8080/"},
                          Case{"::", "http://[::]:8080/ (all addresses)"}}) {
        EXPECT_EQ(web::boundAddress({asio::ip::make_address(c.address), 8080}), c.shown);
    }
}

TEST_F(DaemonWebTest, WithoutACertificateOnlyTheSitesAreServedWhenThatIsAllowed)
{
    m_options.programsOptional = true;
    {
        // The inner block ends this daemon before the next one is built on the same application.
        Running running(m_app, m_options);
        EXPECT_EQ(running.daemon.port(), 0);
        EXPECT_TRUE(homePage().ends_with("john's home page"));
    }
    m_options.programsOptional = false;
    // The constructor itself refuses; run() is never reached.
    EXPECT_THROW(server::daemon::Daemon(m_options, [](std::string_view) {}, m_app), std::runtime_error);
}

/// A notification socket of the test's own, as systemd gives a Type=notify service.
class NotifySocket {
public:
    // Binds the socket first and then names it in the environment, so it has to exist before the
    // daemon that is to find it.
    explicit NotifySocket(const fs::path& path)
        : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the array is copied into a zeroed address, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket()
    {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(m_fd);
    }
    // The destructor closes the descriptor and clears the variable, so there may be only one
    // owner.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    /// The messages until one holds the text (or five seconds pass), the last one included.
    std::string until(const std::string& text)
    {
        std::string seen;
        pollfd p{m_fd, POLLIN, 0};
        // The 5000 ms start afresh with each message.
        while (::poll(&p, 1, 5000) > 0) {
            char buffer[512];
            // A datagram socket hands over one whole message per recv, so messages never run
            // together; what exceeds the buffer is cut off.
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const std::string message(buffer, static_cast<std::size_t>(n));
            seen += message + "|";
            if (message.find(text) != std::string::npos)
                break;
        }
        return seen;
    }

private:
    int m_fd;
};

TEST_F(DaemonWebTest, TellsSystemdWhenReadyAliveReloadingAndStopping)
{
    m_options.keyFile = m_dir / "key.pem";
    m_options.certFile = m_dir / "cert.pem";
    server::writeSelfSignedCertificate(m_options.keyFile, m_options.certFile, "localhost", 2, true);
    // The socket and both watchdog variables are set before the daemon is built. 100000
    // microseconds is a tenth of a second, so a sign of life falls well within the five seconds
    // until() waits.
    NotifySocket systemd(m_dir / "notify");
    ::setenv("WATCHDOG_USEC", "100000", 1);
    ::setenv("WATCHDOG_PID", std::to_string(::getpid()).c_str(), 1);
    Running running(m_app, m_options);
    const std::string start = systemd.until("READY=1");
    EXPECT_NE(start.find("READY=1"), std::string::npos) << start;
    EXPECT_NE(systemd.until("WATCHDOG=1").find("WATCHDOG=1"), std::string::npos);
    // Ready only once the programs' port is bound, which the constructor did.
    EXPECT_NE(running.daemon.port(), 0);
    running.daemon.reload();
    // The first READY=1 was already taken from the socket, so this waits for a second one and
    // collects RELOADING=1 on the way, passing over watchdog messages.
    const std::string reload = systemd.until("READY=1");
    EXPECT_NE(reload.find("RELOADING=1"), std::string::npos) << reload;
    EXPECT_NE(reload.find("READY=1"), std::string::npos) << reload;
    running.stop();
    // The message waits in the test's socket, so it can still be read after the daemon has ended.
    EXPECT_NE(systemd.until("STOPPING=1").find("STOPPING=1"), std::string::npos);
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
}

TEST_F(DaemonWebTest, AReloadTakesTheFreshCertificatePathsAndNamesWhatWaitsForARestart)
{
    m_options.keyFile = m_dir / "key.pem";
    m_options.certFile = m_dir / "cert.pem";
    // Only the programs' port matters here, so no web listener is asked for or added.
    m_options.web.clear();
    server::writeSelfSignedCertificate(m_options.keyFile, m_options.certFile, "localhost", 2, true);
    server::writeSelfSignedCertificate(m_dir / "new-key.pem", m_dir / "new-cert.pem", "localhost", 2, true);
    std::mutex mutex;
    std::vector<std::string> log;
    // Built without Running, because the options source is to be set before run() starts.
    server::daemon::Daemon daemon(
        m_options,
        [&](std::string_view line) {
            std::lock_guard lock(mutex);
            log.emplace_back(line);
        },
        m_app);
    std::string refusal;
    // Stands in for reading the configuration again: nullopt with an error text means refused. It
    // looks at refusal on each call, so the test can switch it between two reloads.
    daemon.setOptionsSource([&](std::string& error) -> std::optional<server::daemon::DaemonOptions> {
        if (!refusal.empty()) {
            error = refusal;
            return std::nullopt;
        }
        // The certificate paths are to be taken at once. The port, from 0 to 6000, and the idle
        // timeout are the two that must be named as waiting for a restart.
        auto fresh = m_options;
        fresh.certFile = m_dir / "new-cert.pem";
        fresh.keyFile = m_dir / "new-key.pem";
        fresh.port = 6000;
        fresh.idleTimeout = std::chrono::seconds(5);
        return fresh;
    });
    std::thread thread([&] { daemon.run(false); });
    // Looks up to 200 times, 25 ms apart, so about five seconds before it gives up.
    const auto logged = [&](const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            {
                // The lock ends with this block, before the sleep, so the daemon can add lines
                // meanwhile.
                std::lock_guard lock(mutex);
                for (const auto& line : log)
                    if (line.find(text) != std::string::npos)
                        return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };
    daemon.reload();
    EXPECT_TRUE(logged("certificate " + (m_dir / "new-cert.pem").string() + " loaded for new sessions"));
    EXPECT_TRUE(logged("taking effect when the daemon restarts: listen, idle-timeout"));
    // Set only after both lines of the first reload were waited for, so that reload is not the one
    // refused.
    refusal = "--listen takes HOST:PORT";
    daemon.reload();
    EXPECT_TRUE(logged("the configuration was not read again (--listen takes HOST:PORT); the options in use are kept"));
    // The checks above are EXPECTs, so a failure still gets here. Leaving the test with the thread
    // unjoined would end the whole process.
    daemon.stop();
    thread.join();
}

} // namespace
