// SPDX-License-Identifier: MIT
#include "usage.h"

#include "diskusage.h"
#include "path.h"

namespace server {

// Keeps one byte count per site root in a map under a single mutex, stamped with the time its
// reading began. A figure younger than the maximum age is returned at once; otherwise the tree is
// walked with the mutex still held, so adjust and forget wait until the new figure is stored.
SiteUsage::SiteUsage(std::chrono::milliseconds maxAge, Clock clock)
    : m_maxAge(maxAge)
    , m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point SiteUsage::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

std::int64_t SiteUsage::inUse(const std::filesystem::path& root)
{
    std::lock_guard held(m_mutex);
    // Taken before the walk, so the time spent walking already counts towards the figure's age.
    const auto t = now();
    if (const auto it = m_sites.find(root); it != m_sites.end() && t - it->second.walked < m_maxAge)
        return it->second.bytes;
    const std::int64_t bytes = spaceInUse(root);
    m_sites[root] = Figure{bytes, t};
    return bytes;
}

void SiteUsage::adjust(const std::filesystem::path& at, std::int64_t delta)
{
    std::lock_guard held(m_mutex);
    // A site at a domain's root holds the sites below it, so more than one figure may move.
    for (auto& [root, figure] : m_sites)
        if (isWithin(at, root))
            figure.bytes += delta;
}

void SiteUsage::forget(const std::filesystem::path& at)
{
    std::lock_guard held(m_mutex);
    std::error_code ec;
    std::filesystem::path real = weaklyRealPath(at, ec);
    if (ec)
        real = at;
    // Compares both spellings, as given and resolved.
    std::erase_if(m_sites, [&](const auto& entry) {
        const auto& root = entry.first;
        return isWithin(real, root) || isWithin(root, real) || isWithin(at, root) || isWithin(root, at);
    });
}

} // namespace server
