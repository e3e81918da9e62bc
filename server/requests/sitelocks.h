// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

/// A lock per site tree, known by the site's root: what changes one site's files (its writes, an
/// upload's commit, the sysop moving or removing it) takes its site's, so that other sites go on
/// meanwhile. A lock exists while someone holds or waits for it. Thread-safe.
class SiteLocks {
public:
    class Held {
    public:
        Held() = default;
        ~Held() { release(); }
        Held(Held&& other) noexcept;
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        void release();

    private:
        friend class SiteLocks;
        SiteLocks* m_locks = nullptr;
        std::vector<std::string> m_keys;
    };

    /// Waits for the site's lock; none for an empty root.
    Held lock(const std::filesystem::path& root);
    /// Both sites' locks (one when they are the same), always taken in the same order, so that
    /// two moves between the same sites cannot wait on each other.
    Held lock(const std::filesystem::path& first, const std::filesystem::path& second);

private:
    struct Entry {
        std::mutex mutex;
        int users = 0;
    };
    static std::string key(const std::filesystem::path& root) { return root.lexically_normal().string(); }
    Entry& enter(const std::string& key);
    void leave(const std::string& key);

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace server
