// SPDX-License-Identifier: MIT
// One loomsited serves the programs and the sites: the web listener beside the programs' port.
#include "teststore.h"
#include "server/daemon/daemon.h"
#include "server/daemon/weblistener.h"

#include "server/store/accounts.h"
#include "server/store/sites.h"
#include "server/store/tlscertificate.h"

#include "testfiles.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

class DaemonWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lldweb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_app = std::make_shared<server::Application>(m_dir / "data", servertest::testDatabase());
        m_app->withDatabase([](server::Database& db) {
            server::AccountStore(db).create("JOHN", false, 0);
            server::SiteRow row;
            row.userId = "JOHN";
            row.siteDir = "JOHN";
            row.domain = "www.larkloom.local";
            server::SiteStore(db).put(row);
            return 0;
        });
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
        m_app.reset();
        fs::remove_all(m_dir);
    }

    /// Runs the daemon with its web listener until stop().
    struct Running {
        Running(std::shared_ptr<server::Application> app, server::daemon::DaemonOptions options)
            : daemon(std::move(options), [](std::string_view) {}, std::move(app))
        {
            daemon.addListener(server::daemon::makeWebListener(daemon));
            thread = std::thread([this] { daemon.run(false); });
        }
        ~Running() { stop(); }
        void stop()
        {
            if (!thread.joinable())
                return;
            daemon.stop();
            thread.join();
        }
        server::daemon::Daemon daemon;
        std::thread thread;
    };

    /// The whole answer to one request at the address the listener noted for the programs.
    std::string homePage() const
    {
        std::string address;
        std::getline(std::ifstream(m_app->paths().webListener()), address);
        const std::string prefix = "http://127.0.0.1:";
        EXPECT_EQ(address.rfind(prefix, 0), 0u) << address;
        const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(prefix.size())));
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        asio::write(socket, asio::buffer(std::string("GET /john/ HTTP/1.1\r\nHost: www.larkloom.local\r\nConnection: close\r\n\r\n")));
        std::string answer;
        boost::system::error_code ec;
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
    EXPECT_NE(running.daemon.port(), 0);
    const std::string answer = homePage();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\njohn's home page")) << answer;
    running.stop();
    // Stopped, it no longer tells the programs where the sites are.
    EXPECT_FALSE(fs::exists(m_app->paths().webListener()));
}

TEST_F(DaemonWebTest, WithoutACertificateOnlyTheSitesAreServedWhenThatIsAllowed)
{
    m_options.programsOptional = true;
    {
        Running running(m_app, m_options);
        EXPECT_EQ(running.daemon.port(), 0);
        EXPECT_TRUE(homePage().ends_with("john's home page"));
    }
    m_options.programsOptional = false;
    EXPECT_THROW(server::daemon::Daemon(m_options, [](std::string_view) {}, m_app), std::runtime_error);
}

} // namespace
