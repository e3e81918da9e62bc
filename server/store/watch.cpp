// SPDX-License-Identifier: MIT
#include "watch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace server {

namespace {

constexpr std::uint32_t writes = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

StoreWatch::StoreWatch(const std::filesystem::path& file, Clock::duration settle)
    : m_file(file)
    , m_settle(settle)
    , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_lastWrite(Clock::now())
{
    watch();
}

StoreWatch::~StoreWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void StoreWatch::watch()
{
    if (m_fd < 0)
        return;
    // Both files or none: commits go to the log, and a checkpoint takes them to the file. The
    // log lives as long as a connection is open; one that is gone leaves only the store to ask.
    const bool store = ::inotify_add_watch(m_fd, m_file.c_str(), writes) >= 0;
    const bool log = ::inotify_add_watch(m_fd, (m_file.string() + "-wal").c_str(), writes) >= 0;
    if (!store || !log) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool StoreWatch::quiet()
{
    if (m_fd < 0)
        return false;
    alignas(inotify_event) char buffer[4096];
    bool written = false;
    bool lost = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written = true;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_IGNORED | IN_Q_OVERFLOW))
                lost = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (lost)
        watch();
    const auto now = Clock::now();
    if (written) {
        m_lastWrite = now;
        return false;
    }
    return m_askedAt - m_lastWrite >= m_settle;
}

} // namespace server
