// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace server {

/// The bytes that unfinished uploads hold in the spool, per site. Together they stay within the
/// site's space limit, so that uploads held open never take more disk than the site may have.
/// Thread-safe.
class SpoolReservations {
public:
    /// Holds bytes more for the site; false (nothing held) when that would pass the limit.
    bool reserve(const std::string& site, std::int64_t bytes, std::int64_t limit)
    {
        std::lock_guard lock(m_mutex);
        std::int64_t& held = m_held[site];
        if (held + bytes > limit) {
            if (held == 0)
                m_held.erase(site);
            return false;
        }
        held += bytes;
        return true;
    }
    void release(const std::string& site, std::int64_t bytes)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_held.find(site);
        if (it != m_held.end() && (it->second -= bytes) <= 0)
            m_held.erase(it);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::int64_t> m_held;
};

} // namespace server
