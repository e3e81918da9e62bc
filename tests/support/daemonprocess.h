// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace larkloom::testing {

/// The real `loomsited` program as a child process on a data directory, on a loopback port it
/// chooses, with the test certificate.
class DaemonProcess {
public:
    /// The daemon's log goes to `logFile` when one is given, else to the test's standard error.
    /// program: another build's loomsited (a benchmark's baseline); this build's when empty.
    explicit DaemonProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs = {},
                           const std::filesystem::path& logFile = {}, const std::filesystem::path& program = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    /// False (with the reason in error()) when it did not start listening.
    bool running() const { return m_port != 0; }
    const std::string& error() const { return m_error; }
    std::uint16_t port() const { return m_port; }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    pid_t pid() const { return m_pid; }

    /// Sends a signal and waits for the exit; the exit status, or 128 + the signal that ended it.
    int stop(int signal);
    /// Resident memory in KiB (VmRSS); 0 when it cannot be read.
    long residentKiB() const;

private:
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_error;
};

/// A TCP relay between a client and a server on loopback, which a test can cut like a broken line.
class TcpRelay {
public:
    explicit TcpRelay(std::uint16_t serverPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    /// Ends every relayed connection at once, without a word to either side.
    void cut();
    /// Ends the connection that carries the next `bytes` from the server once it has passed
    /// them on (mid-reply); connections made after it are relayed whole.
    void cutAfter(std::size_t bytes);
    /// New connections go to this port from now on (another daemon behind the same address).
    void redirect(std::uint16_t serverPort);

    struct State;

private:
    State* m_state;
    std::uint16_t m_port = 0;
};

} // namespace larkloom::testing
