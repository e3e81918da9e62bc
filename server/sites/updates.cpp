// SPDX-License-Identifier: MIT
#include "updates.h"

#include "access.h"

namespace server {

void markSiteUpdated(Database& db, std::string_view userId, std::time_t now)
{
    // The day is stored as the integer dosToday() gives; a user without a site matches no row.
    db.prepare("UPDATE sites SET updated_date = ?1 WHERE user_id = ?2")
        .bind(1, static_cast<std::int64_t>(dosToday(now)))
        .bind(2, userId)
        .run();
}

} // namespace server
