// SPDX-License-Identifier: MIT
#include "siteupdates.h"

#include "protocol/dosdatetime.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace server {

// Writes the date half of a DOS stamp to the user's row, and separately sums file sizes by walking
// a folder.
void markSiteUpdated(Database& db, std::string_view userId, std::time_t now)
{
    db.prepare("UPDATE sites SET updated_date = ?1 WHERE user_id = ?2")
        .bind(1, static_cast<std::int64_t>(protocol::toDosStamp(now).date))
        .bind(2, userId)
        .run();
}

std::int64_t bytesBelow(const fs::path& root)
{
    std::int64_t total = 0;
    std::error_code ec;
    // A root that does not exist sets ec, so the loop is not entered and the result is 0.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // lstat describes a link itself, so it fails the S_ISREG test.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::int64_t>(st.st_size);
    }
    return total;
}

} // namespace server
