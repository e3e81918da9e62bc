// SPDX-License-Identifier: MIT
#include "daemonprocess.h"

#include "testdaemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#ifndef LOOMSITED_PROGRAM
#error LOOMSITED_PROGRAM must name the daemon program
#endif

namespace larkloom::testing {

// Runs the daemon as a child process and puts a relay that can be cut between a client and a
// server. The constructor forks, then reads the child's first output line for the port; a port of
// 0 means it is not running, and stop() reaps the child and resets both pid and port. In the
// relay, an acceptor thread pairs each client with a new server connection and starts two pump
// threads for it, one per direction. They share a State, and shutting down the sockets is what
// wakes them to finish.
DaemonProcess::DaemonProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs,
                             const std::filesystem::path& logFile, const std::filesystem::path& program)
{
    int out[2];
    if (::pipe(out) != 0) {
        m_error = "no pipe";
        return;
    }
    // No configuration file of the machine's: the test names every option.
    std::vector<std::string> args{program.empty() ? std::string(LOOMSITED_PROGRAM) : program.string(), "--config", "/dev/null", "--data", dataDir.string(), "--listen", "127.0.0.1:0",
                                  "--cert", TestDaemon::certificate().string(), "--key", TestDaemon::key().string()};
    // Stops on SIGTERM at once, as before the grace; a test of it asks for one. Another build's
    // daemon (a benchmark's baseline) may be older than the option.
    if (program.empty())
        args.insert(args.end(), {"--drain-grace", "0"});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (!logFile.empty()) {
            // The descriptor itself closes on exec, but its duplicate on standard error does not
            // inherit that flag. If the log cannot be opened, the child keeps the test's standard
            // error.
            const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (log >= 0)
                ::dup2(log, STDERR_FILENO);
        }
        ::close(out[0]);
        ::close(out[1]);
        // The pointers lead into the strings of args, so args must stay unchanged until execv. The
        // list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the port: "listening on 127.0.0.1:PORT".
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The ten seconds apply to each wait, not to the whole start. If the child exits early, read()
    // returns 0, because the parent has closed its own copy of the write end.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.starts_with("listening on ") && colon != std::string::npos)
        m_port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    else
        m_error = "loomsited did not start: \"" + line + "\"";
}

DaemonProcess::~DaemonProcess()
{
    if (m_pid > 0)
        stop(SIGKILL);
}

int DaemonProcess::stop(int signal)
{
    // Covers a child that was never started as well as a second stop.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process, so the destructor must not signal it.
    m_pid = -1;
    m_port = 0;
    // A child ended by SIGKILL, signal 9, yields 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long DaemonProcess::residentKiB() const
{
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string key;
    // Reads the first word of each line and skips the rest. "VmRSS: 5120 kB" gives 5120; without a
    // process the file does not open and the result is 0.
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

struct TcpRelay::State {
    int listener = -1;
    // Atomic because redirect() writes it while the acceptor reads it for each new connection.
    std::atomic<std::uint16_t> serverPort{0};
    std::atomic<bool> stopped{false};
    // Guards budget, sockets and threads while the acceptor is running.
    std::mutex mutex;
    long long budget = -1; ///< server bytes before a cut; -1 when none is armed
    std::vector<int> sockets;
    std::vector<std::thread> threads;
    std::thread acceptor;
};

namespace {

int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies one direction until its source ends, then passes the end on by closing only the write
// side, so the other direction can still finish. A cutter is given only for the direction from
// server to client.
void pump(int from, int to, TcpRelay::State* cutter = nullptr)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bool cutNow = false;
        if (cutter) {
            std::lock_guard lock(cutter->mutex);
            if (cutter->budget >= 0) {
                // With a budget of 100 and reads of 60 and 80 bytes, the first passes whole and
                // leaves 40. The second is trimmed to 40, which uses up the budget, so the
                // connection is cut after those bytes are sent.
                n = std::min<ssize_t>(n, static_cast<ssize_t>(cutter->budget));
                cutter->budget -= n;
                if (cutter->budget == 0) {
                    cutter->budget = -1;
                    cutNow = true;
                }
            }
        }
        // send() may take fewer bytes than offered, so the rest is offered again.
        for (ssize_t at = 0; at < n;) {
            // A side the test has cut raises SIGPIPE on a plain write and would end the test program.
            const ssize_t w = ::send(to, buffer + at, static_cast<std::size_t>(n - at), MSG_NOSIGNAL);
            if (w <= 0)
                return;
            at += w;
        }
        if (cutNow) {
            ::shutdown(from, SHUT_RDWR);
            ::shutdown(to, SHUT_RDWR);
            return;
        }
    }
    ::shutdown(to, SHUT_WR);
}

} // namespace

TcpRelay::TcpRelay(std::uint16_t serverPort)
    : m_state(new State)
{
    m_state->serverPort = serverPort;
    m_state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_state->listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_state->listener, 16);
    // Binding to port 0 let the system choose a port; getsockname() tells which.
    socklen_t len = sizeof a;
    ::getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_state->acceptor = std::thread([s = m_state] {
        for (;;) {
            const int client = ::accept4(s->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 || s->stopped)
                break;
            // The port is read anew for each client, so redirect() affects later connections and
            // leaves existing ones alone.
            const int upstream = connectLoopback(s->serverPort);
            if (upstream < 0) {
                ::close(client);
                continue;
            }
            std::lock_guard lock(s->mutex);
            s->sockets.push_back(client);
            s->sockets.push_back(upstream);
            s->threads.emplace_back([client, upstream] { pump(client, upstream); });
            s->threads.emplace_back([client, upstream, s] { pump(upstream, client, s); });
        }
    });
}

void TcpRelay::cut()
{
    std::lock_guard lock(m_state->mutex);
    // The sockets are shut down but not closed: the pumps still use the descriptors, and a closed
    // number could be reused.
    for (int fd : m_state->sockets)
        ::shutdown(fd, SHUT_RDWR);
}

void TcpRelay::redirect(std::uint16_t serverPort) { m_state->serverPort = serverPort; }

void TcpRelay::cutAfter(std::size_t bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->budget = static_cast<long long>(bytes);
}

TcpRelay::~TcpRelay()
{
    m_state->stopped = true;
    ::shutdown(m_state->listener, SHUT_RDWR);
    cut();
    // The acceptor is joined first because it appends to the list of threads walked next. The
    // sockets are closed only after no pump uses them.
    m_state->acceptor.join();
    for (auto& t : m_state->threads)
        t.join();
    for (int fd : m_state->sockets)
        ::close(fd);
    ::close(m_state->listener);
    delete m_state;
}

} // namespace larkloom::testing
