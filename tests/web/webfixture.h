// SPDX-License-Identifier: MIT
#pragma once

#include "server/web/webservice.h"

#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include "../server/testfiles.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace webtest {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

/// A response as the test client read it.
struct Answer {
    int status = 0;
    std::map<std::string, std::string> fields; ///< names in lower case
    std::string body;

    std::string field(const std::string& name) const
    {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

/// One HTTP/1.1 connection to the server under test.
class Connection {
public:
    explicit Connection(const tcp::endpoint& at)
        : m_socket(m_io)
    {
        m_socket.connect(at);
    }

    Answer send(const std::string& method, const std::string& target, const std::string& host, const Headers& headers = {})
    {
        http::request<http::empty_body> req(http::string_to_verb(method), target, 11);
        if (req.method() == http::verb::unknown)
            req.method_string(method);
        req.set(http::field::host, host);
        for (const auto& [name, value] : headers)
            req.set(name, value);
        http::write(m_socket, req);
        return receive(method == "HEAD");
    }

    /// Sends raw bytes, then reads one response.
    Answer sendRaw(const std::string& bytes)
    {
        boost::asio::write(m_socket, boost::asio::buffer(bytes));
        return receive(false);
    }

    /// True when the server has closed the connection.
    bool closedByServer()
    {
        char c;
        boost::system::error_code ec;
        m_socket.read_some(boost::asio::buffer(&c, 1), ec);
        return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
    }

private:
    Answer receive(bool head)
    {
        http::response_parser<http::string_body> parser;
        parser.body_limit(1ull << 32);
        parser.skip(head);
        http::read(m_socket, m_buffer, parser);
        const auto& res = parser.get();
        Answer a;
        a.status = static_cast<int>(res.result_int());
        for (const auto& f : res) {
            std::string name(f.name_string());
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            a.fields[name] = std::string(f.value());
        }
        a.body = res.body();
        return a;
    }

    boost::asio::io_context m_io;
    tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

/// A data directory with sites, a web server on a loopback port over it, and a client.
///
/// www.a.test (multi-homing host 10.1.2.3) holds JOHN's site at JOHN and ROOTY's at the domain's
/// root; MARY's site is at MARY on the default site www.larkloom.local.
class WebFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "llweb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        app = std::make_unique<server::Application>(m_dir / "data");
        addSite("JOHN", "www.a.test", "JOHN");
        addSite("ROOTY", "www.a.test", "");
        addSite("MARY", "www.larkloom.local", "MARY");
        app->withDatabase([](server::Database& db) {
            db.exec("INSERT INTO hosts(position, ip, domain) VALUES (1, '10.1.2.3', 'www.a.test')");
            return 0;
        });
        outside = m_dir / "outside";
        fs::create_directories(outside);
        put(outside / "SECRET.HTM", "the secret outside every site");
    }

    void TearDown() override
    {
        service.reset();
        app.reset();
        fs::remove_all(m_dir);
    }

    /// Starts the server; tests change options first.
    void startServer()
    {
        options.passwordThrottle.first = std::chrono::milliseconds{0};
        options.reloadInterval = std::chrono::hours{1};
        service = std::make_unique<web::WebService>(*app, options, 2);
        endpoint = service->server().listen(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        service->start();
    }

    void addSite(const std::string& user, const std::string& domain, const std::string& dir)
    {
        app->withDatabase([&](server::Database& db) {
            server::AccountStore(db).create(user, false, 0);
            server::SiteRow row;
            row.userId = user;
            row.siteDir = dir;
            row.domain = domain;
            server::SiteStore(db).put(row);
            return 0;
        });
        fs::create_directories(siteRoot(domain, dir));
    }

    template <class F>
    void editSite(const std::string& user, F&& change)
    {
        app->withDatabase([&](server::Database& db) {
            server::SiteStore store(db);
            auto row = *store.find(user);
            change(row);
            store.put(row);
            return 0;
        });
        service->server().reload();
    }

    fs::path siteRoot(const std::string& domain, const std::string& dir) const
    {
        return dir.empty() ? app->paths().webRoot() / domain : app->paths().webRoot() / domain / dir;
    }
    fs::path john() const { return siteRoot("www.a.test", "JOHN"); }

    static void put(const fs::path& file, std::string_view bytes, std::time_t modified = 0)
    {
        servertest::writeFile(file, bytes, modified);
    }

    /// One request on a connection of its own. The server closes it after the answer, and that
    /// is waited for, so the request has reached the log and the statistics when this returns.
    Answer get(const std::string& target, const std::string& host = "www.a.test", Headers headers = {},
               const std::string& method = "GET")
    {
        Connection c(endpoint);
        headers.emplace_back("Connection", "close");
        Answer a = c.send(method, target, host, headers);
        EXPECT_TRUE(c.closedByServer()) << target;
        return a;
    }

    /// Sends raw bytes on a connection of its own and returns all the server sent until it closed.
    std::string exchange(const std::string& bytes)
    {
        boost::asio::io_context io;
        tcp::socket socket(io);
        socket.connect(endpoint);
        boost::asio::write(socket, boost::asio::buffer(bytes));
        std::string out;
        boost::system::error_code ec;
        char buffer[4096];
        while (!ec)
            out.append(buffer, socket.read_some(boost::asio::buffer(buffer), ec));
        return out;
    }

    /// The lines of a domain's access log, written out first.
    std::vector<std::string> logLines(const std::string& domain)
    {
        service->server().flush();
        std::ifstream in(m_dir / "data" / "logs" / domain / "access.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<server::Application> app;
    web::WebOptions options;
    std::unique_ptr<web::WebService> service;
    tcp::endpoint endpoint;
    fs::path outside;
    fs::path m_dir;
};

} // namespace webtest
