// SPDX-License-Identifier: MIT
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace server {

std::string SettingsStore::text(std::string_view name, std::string_view fallback)
{
    // The name column is declared NOCASE, so a lookup ignores case. A stored empty text is
    // returned as it is; only a missing row gives the fallback.
    auto st = m_db.prepare("SELECT value FROM settings WHERE name = ?1");
    st.bind(1, name);
    return st.step() ? st.text(0) : std::string(fallback);
}

std::int64_t SettingsStore::integer(std::string_view name, std::int64_t fallback)
{
    // The empty fallback makes a missing row and an empty value look alike, and both end in the
    // caller's fallback. The whole text must be a number that fits: "-3" gives -3, while "12x", "
    // 5" and "+5" do not count.
    const std::string v = text(name, {});
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return !v.empty() && ec == std::errc{} && end == v.data() + v.size() ? n : fallback;
}

void SettingsStore::set(std::string_view name, std::string_view value)
{
    m_db.prepare("INSERT INTO settings(name, value) VALUES (?1, ?2) "
                 "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
        .bind(1, name)
        .bind(2, value)
        .run();
}

void SettingsStore::set(std::string_view name, std::int64_t value) { set(name, std::to_string(value)); }

ProtectedFiles ProtectedFiles::load(Database& db)
{
    SettingsStore s(db);
    const auto credits = [&](std::string_view name) {
        const auto v = s.integer(name, 0);
        // Clamped before narrowing, so -5 becomes 0 and 3000000000 becomes 2147483647 instead of
        // wrapping.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
    };
    ProtectedFiles p;
    p.allowed = s.integer(setting::PasswordsAllowed, 1) != 0;
    p.hitCredits = credits(setting::ProtectedHitCredits);
    p.byteCredits = credits(setting::ProtectedByteCredits);
    return p;
}

} // namespace server
