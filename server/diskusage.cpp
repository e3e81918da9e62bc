// SPDX-License-Identifier: MIT
#include "diskusage.h"

#include <system_error>

namespace server {

std::int64_t spaceInUse(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return 0;
    std::int64_t total = 0;
    // A file that vanishes or cannot be read while we walk is skipped rather than failing the count.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError))
            continue;
        const auto size = it->file_size(entryError);
        if (!entryError)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

} // namespace server
