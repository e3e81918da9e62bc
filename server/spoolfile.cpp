// SPDX-License-Identifier: MIT
#include "spoolfile.h"

#include "fdio.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

// Owns a temporary file from its creation until it is renamed into place or removed. Writes append
// and keep the size, finish sets mode and times and syncs, and moveTo gives up the duty to remove
// it.
std::unique_ptr<SpoolFile> SpoolFile::create(const std::filesystem::path& spoolDir)
{
    std::string name = (spoolDir / "upload-XXXXXX").string();
    // mkostemp replaces the X characters in name itself, so the real path is passed on below.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<SpoolFile>(new SpoolFile(fd, name));
}

SpoolFile::~SpoolFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_moved)
        ::unlink(m_path.c_str());
}

bool SpoolFile::write(std::span<const char> bytes)
{
    // A write may take fewer bytes than asked, so the rest is tried again; an interrupted call is
    // simply repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_size += n;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    // Start the disk on what is written so far, so that the fsync at the end (under the
    // application's lock) does not wait for the whole file.
    constexpr std::int64_t writebackStep = 8 << 20;
    // With writes of 3 MiB, the third brings the backlog to 9 MiB and starts it all.
    if (m_size - m_writtenBack >= writebackStep) {
        ::sync_file_range(m_fd, m_writtenBack, m_size - m_writtenBack, SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_size;
    }
    return true;
}

bool SpoolFile::finish(std::time_t modified, mode_t mode)
{
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    // fsync comes last so that it also covers the new mode and times.
    return ::fchmod(m_fd, mode) == 0 && ::futimens(m_fd, times) == 0 && ::fsync(m_fd) == 0;
}

bool SpoolFile::readAll(std::string& out) const
{
    out.assign(static_cast<std::size_t>(m_size), '\0');
    return readFully(m_fd, 0, out);
}

bool SpoolFile::moveTo(const std::filesystem::path& target)
{
    if (std::rename(m_path.c_str(), target.c_str()) != 0)
        return false;
    m_moved = true;
    return true;
}

} // namespace server
