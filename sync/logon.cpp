// SPDX-License-Identifier: MIT
#include "logon.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lmsync {

namespace {

constexpr std::size_t maxPassword = 1024;

void wipe(std::string& secret)
{
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// Asks on the controlling terminal with echo off; nothing when there is none or on end of input.
std::optional<std::string> askTerminal(const std::string& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    termios saved {};
    const bool hasTerm = ::tcgetattr(fd, &saved) == 0;
    if (hasTerm) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] const auto wrote = ::write(fd, prompt.data(), prompt.size());
    std::string line;
    char c = 0;
    bool ended = false;
    while (line.size() <= maxPassword) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        line.push_back(c);
    }
    if (hasTerm)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!ended) {
        wipe(line);
        return std::nullopt;
    }
    return line;
}

} // namespace

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the password file " + path + " is not a regular file";
        return std::nullopt;
    }
    // Like ssh's keys: a password others may read is no longer only yours.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        std::fprintf(stderr, "lmsync: warning: the password file %s can be read by other users; chmod 600 it\n",
                     path.c_str());
    std::string text(maxPassword + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(filled);
    if (const auto nl = text.find('\n'); nl != std::string::npos) {
        OPENSSL_cleanse(text.data() + nl, text.size() - nl);
        text.resize(nl);
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.size() > maxPassword || text.find('\0') != std::string::npos) {
        wipe(text);
        error = "the password file " + path + " does not hold a password (its first line is too long, or has a NUL)";
        return std::nullopt;
    }
    if (text.empty()) {
        error = "the password file " + path + " is empty";
        return std::nullopt;
    }
    return text;
}

ScriptLogOn::ScriptLogOn(std::string userId, PasswordSource password, bool trustNew)
    : m_userId(std::move(userId))
    , m_source(std::move(password))
    , m_trustNew(trustNew)
{
}

ScriptLogOn::~ScriptLogOn() = default;

std::optional<host::LogOnEntry> ScriptLogOn::askLogOn(const host::LogOnPrompt& prompt)
{
    // One try: a script that retries a wrong password would only lock the account.
    if (m_asked) {
        if (m_failure.empty())
            m_failure = prompt.error.empty() ? "the log-on was refused" : prompt.error;
        return std::nullopt;
    }
    m_asked = true;
    host::LogOnEntry entry;
    entry.host = prompt.host;
    entry.port = prompt.port;
    entry.userId = m_userId.empty() ? prompt.userId : m_userId;
    if (entry.host.empty()) {
        m_failure = "no server is named: give --server HOST:PORT";
        return std::nullopt;
    }
    std::optional<std::string> password;
    if (!m_source.file.empty()) {
        std::string error;
        password = readPasswordFile(m_source.file, error);
        if (!password) {
            m_failure = error;
            return std::nullopt;
        }
    } else if (m_source.terminal) {
        password = askTerminal("Password for " + entry.userId + " at " + entry.host + ": ");
        if (!password) {
            m_failure = "no password was entered";
            return std::nullopt;
        }
    } else {
        m_failure = "no password: give --password-file FILE or set LMSYNC_PASSWORD_FILE (there is no terminal to ask on)";
        return std::nullopt;
    }
    entry.password = std::move(*password);
    return entry;
}

bool ScriptLogOn::trustNewServer(const std::string& server, const std::string& keyFingerprint,
                                 const std::string&)
{
    if (m_trustNew) {
        std::fprintf(stderr, "lmsync: trusting the new server %s, key fingerprint %s\n", server.c_str(),
                     keyFingerprint.c_str());
        return true;
    }
    m_failure = server + " is not a known server and no authority vouches for its certificate (key fingerprint "
        + keyFingerprint + "). Check the fingerprint with the server's operator, then run again with --trust-new "
        + "to trust it.";
    return false;
}

bool ScriptLogOn::trustChangedServer(const std::string& server, const host::ServerPin& pinned,
                                     const std::string& offered, const std::string& knownServersFile)
{
    m_failure = server + " shows another key than the one trusted before (trusted " + pinned.fingerprint
        + ", shown " + offered + "). If the server's operator changed it, remove the server's line from "
        + knownServersFile + " and run again with --trust-new.";
    return false;
}

} // namespace lmsync
