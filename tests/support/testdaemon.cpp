// SPDX-License-Identifier: MIT
#include "testdaemon.h"

#include "server/store/accounts.h"
#include "server/store/passwordhash.h"
#include "server/store/tlscertificate.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace larkloom::testing {

namespace fs = std::filesystem;

namespace {

// Runs a daemon on a thread inside the test program and supplies the certificates it needs. Two
// key pairs are written to a temporary directory on first use and shared by later daemons until
// the program ends. The daemon's log lines arrive through a callback into a list guarded by a
// mutex, which log() copies and waitForLog() watches. stop() ends the daemon and joins its thread,
// and the destructor relies on it.
struct Certificates {
    fs::path dir;
    Certificates()
    {
        // mkdtemp() replaces the X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/larkloom-tls-XXXXXX";
        dir = ::mkdtemp(name);
        server::writeSelfSignedCertificate(dir / "key.pem", dir / "cert.pem", "localhost", 30, true);
        server::writeSelfSignedCertificate(dir / "other-key.pem", dir / "other-cert.pem", "localhost", 30, true);
    }
    ~Certificates()
    {
        // With an error code remove_all() reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Certificates& certificates()
{
    // A static local is built on the first call, even when threads race for it, and its destructor
    // removes the directory at program exit.
    static const Certificates c;
    return c;
}

} // namespace

TestDaemon::TestDaemon(std::shared_ptr<server::Application> app, server::daemon::DaemonOptions options)
{
    options.listenHost = "127.0.0.1";
    options.port = 0;
    // Certificate and key are replaced as a pair, since one does not work with the other's
    // partner. A caller's own certificate is kept along with its key.
    if (options.certFile.empty()) {
        options.certFile = certificate();
        options.keyFile = key();
    }
    m_daemon = std::make_unique<server::daemon::Daemon>(
        std::move(options),
        [this](std::string_view line) {
            {
                // The lock ends before the notification, so a woken waiter does not run straight
                // into a held mutex.
                std::lock_guard lock(m_mutex);
                m_log.emplace_back(line);
            }
            m_logged.notify_all();
        },
        std::move(app));
    // Started last, because the thread uses m_daemon at once.
    m_thread = std::thread([this] { m_daemon->run(false); });
}

TestDaemon::~TestDaemon() { stop(); }

std::string TestDaemon::server() const { return "127.0.0.1:" + std::to_string(port()); }

void TestDaemon::stop()
{
    // Makes a repeated stop harmless, as when the destructor follows an explicit call.
    if (!m_thread.joinable())
        return;
    m_daemon->stop();
    m_thread.join();
}

std::vector<std::string> TestDaemon::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

bool TestDaemon::waitForLog(const std::string& text) const
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before any waiting, so a line logged earlier counts as well. After
    // ten seconds the result is that of a last test.
    return m_logged.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const auto& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    });
}

const fs::path& TestDaemon::certificate()
{
    static const fs::path p = certificates().dir / "cert.pem";
    return p;
}

const fs::path& TestDaemon::key()
{
    static const fs::path p = certificates().dir / "key.pem";
    return p;
}

const fs::path& TestDaemon::otherCertificate()
{
    static const fs::path p = certificates().dir / "other-cert.pem";
    return p;
}

const fs::path& TestDaemon::otherKey()
{
    static const fs::path p = certificates().dir / "other-key.pem";
    return p;
}

void TestDaemon::setPassword(server::Application& app, const std::string& userId, const std::string& password)
{
    // The hash is computed before withDatabase(), so the database callback only has to store it.
    const std::string hash = server::hashPassword(password, 1000);
    app.withDatabase([&](server::Database& db) { server::AccountStore(db).setPasswordHash(userId, hash); });
}

} // namespace larkloom::testing
