// SPDX-License-Identifier: MIT
#pragma once

#include "server/daemon/daemon.h"

#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkloom::testing {

/// A daemon in the test's own process, on a loopback port of its choosing, serving an application
/// the test also uses. Its log is kept for the test to read.
class TestDaemon {
public:
    explicit TestDaemon(std::shared_ptr<server::Application> app, server::daemon::DaemonOptions options = {});
    ~TestDaemon();
    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    std::uint16_t port() const { return m_daemon->port(); }
    server::daemon::Daemon& daemon() { return *m_daemon; }
    /// "127.0.0.1:PORT", as the host settings name a server.
    std::string server() const;
    /// Stops as SIGTERM does and waits until it has.
    void stop();
    std::vector<std::string> log() const;
    /// True once a log line contains the text; waits up to ten seconds for it.
    bool waitForLog(const std::string& text) const;

    /// A certificate and key for "localhost", made once per test program.
    static const std::filesystem::path& certificate();
    static const std::filesystem::path& key();
    /// A second certificate, for a server whose certificate changed.
    static const std::filesystem::path& otherCertificate();
    static const std::filesystem::path& otherKey();
    /// Sets a user's password with a cheap hash, so that tests log on fast.
    static void setPassword(server::Application& app, const std::string& userId, const std::string& password);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    std::vector<std::string> m_log;
    std::unique_ptr<server::daemon::Daemon> m_daemon;
    std::thread m_thread;
};

} // namespace larkloom::testing
