// SPDX-License-Identifier: MIT
#include "filedownload.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

std::unique_ptr<FileDownload> FileDownload::fromDescriptor(int fd)
{
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // A file with a second name may be one from outside the site, linked in; the programs never
    // make one, so none is sent.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileDownload>(
        new FileDownload(fd, static_cast<std::int64_t>(st.st_size), protocol::toDosStamp(st.st_mtime)));
}

FileDownload::~FileDownload() { ::close(m_fd); }

std::size_t FileDownload::read(std::span<char> buffer)
{
    while (true) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

} // namespace server
