// SPDX-License-Identifier: MIT
#include "filewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace protocol {

// Each turn offers the unwritten rest, cut to filePiece; empty input succeeds without a call to
// write.
bool writeAllWith(std::span<const char> bytes, const std::function<ssize_t(const char*, std::size_t)>& write)
{
    while (!bytes.empty()) {
        const ssize_t n = write(bytes.data(), std::min(bytes.size(), filePiece));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure too, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAll(int fd, std::span<const char> bytes)
{
    return writeAllWith(bytes, [fd](const char* data, std::size_t size) { return ::write(fd, data, size); });
}

} // namespace protocol
