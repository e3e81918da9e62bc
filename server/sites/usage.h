// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

namespace server {

/// The space in use of each site root, kept so that an upload does not walk the whole tree.
/// The server's own changes adjust the figures; a figure older than the maximum age is walked
/// again, since files may change on disk behind the server's back. Thread-safe: reads of
/// several sessions ask it at once.
class SiteUsage {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// How long a walked figure is trusted when nothing else is said.
    static constexpr std::chrono::milliseconds defaultMaxAge{2000};

    explicit SiteUsage(std::chrono::milliseconds maxAge = defaultMaxAge, Clock clock = {});

    /// The bytes in use below a canonical site root: the kept figure while it is fresh, else a walk.
    std::int64_t inUse(const std::filesystem::path& root);
    /// A file below `at` grew by delta bytes (negative: shrank or went); every kept root that
    /// holds it follows. `at` is spelled from a canonical root, as the site's paths are.
    void adjust(const std::filesystem::path& at, std::int64_t delta);
    /// Drops the figures of every root that holds `at` or lies below it, so they are walked anew.
    void forget(const std::filesystem::path& at);
    void forgetAll()
    {
        std::lock_guard held(m_mutex);
        m_sites.clear();
    }

private:
    struct Figure {
        std::int64_t bytes = 0;
        std::chrono::steady_clock::time_point walked;
    };
    std::chrono::steady_clock::time_point now() const;

    std::chrono::milliseconds m_maxAge;
    Clock m_clock;
    std::mutex m_mutex;
    std::map<std::filesystem::path, Figure> m_sites;
};

} // namespace server
