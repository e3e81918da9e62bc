// SPDX-License-Identifier: MIT
#include "sitelocks.h"

#include <algorithm>
#include <utility>

namespace server {

// The source is left with a null m_locks, so its destructor gives nothing back and the locks are
// released once.
SiteLocks::Held::Held(Held&& other) noexcept
    : m_locks(std::exchange(other.m_locks, nullptr))
    , m_keys(std::move(other.m_keys))
{
}

SiteLocks::Held& SiteLocks::Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
        // The right-hand side was evaluated before this release. Taking a site's lock again and
        // assigning it over the Held that still has it would wait on itself, so such a Held must
        // be released first.
        release();
        m_locks = std::exchange(other.m_locks, nullptr);
        m_keys = std::move(other.m_keys);
    }
    return *this;
}

void SiteLocks::Held::release()
{
    if (!m_locks)
        return;
    // In the reverse of the order taken.
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
        m_locks->leave(*it);
    m_keys.clear();
    m_locks = nullptr;
}

SiteLocks::Entry& SiteLocks::enter(const std::string& key)
{
    std::lock_guard held(m_mutex);
    Entry& entry = m_entries[key]; // references stay valid while the map changes
    // Counted before the wait for the entry's mutex, so that leave cannot erase an entry another
    // thread is waiting on.
    ++entry.users;
    return entry;
}

void SiteLocks::leave(const std::string& key)
{
    std::lock_guard held(m_mutex);
    const auto it = m_entries.find(key);
    // Unlocked before the erase, since the entry's mutex is destroyed with it.
    it->second.mutex.unlock();
    if (--it->second.users == 0)
        m_entries.erase(it);
}

SiteLocks::Held SiteLocks::lock(const std::filesystem::path& root)
{
    return lock(root, root);
}

SiteLocks::Held SiteLocks::lock(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::vector<std::string> keys;
    for (const auto* root : {&first, &second})
        if (!root->empty())
            keys.push_back(key(*root));
    std::sort(keys.begin(), keys.end());
    // The same site given twice must leave one key, or this thread would lock one mutex twice.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Held held;
    held.m_locks = this;
    for (const std::string& k : keys) {
        // m_mutex is free again by the time this waits. Held during the wait, it would keep the
        // holder out of leave, and the lock would not come free.
        enter(k).mutex.lock();
        held.m_keys.push_back(k);
    }
    return held;
}

} // namespace server
