// SPDX-License-Identifier: MIT
#include "fdio.h"

#include <unistd.h>

#include <cerrno>

namespace server {

// Fills out to its present size with pread, which leaves the descriptor's position alone; short
// reads continue where they stopped, and an empty out succeeds without reading.
bool readFully(int fd, std::int64_t offset, std::string& out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace server
