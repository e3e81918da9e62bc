// SPDX-License-Identifier: MIT
#include "settingfields.h"

#include "server/store/settings.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

#include <charconv>
#include <limits>

namespace server::admin {

namespace {

// Holds the table of whole-number settings kept through SettingsStore, with the range and fallback
// of each. find returns a pointer into that static table, or null, and show and set then work on
// the entry found.
constexpr std::int64_t longMax = std::numeric_limits<std::int32_t>::max();

const SettingField settings[] = {
    {setting::PasswordsAllowed, 0, 1, 1},
    {setting::ProtectedHitCredits, 0, longMax, 0},
    {setting::ProtectedByteCredits, 0, longMax, 0},
};

} // namespace

std::span<const SettingField> SettingField::all() { return settings; }

const SettingField* SettingField::find(std::string_view name)
{
    for (const SettingField& s : settings)
        if (protocol::toUpper(s.name) == protocol::toUpper(name))
            return &s;
    return nullptr;
}

std::string SettingField::show(Database& db) const
{
    return std::to_string(SettingsStore(db).integer(name, fallback));
}

std::string SettingField::set(Database& db, std::string_view value) const
{
    const std::string v = protocol::trim(value);
    std::int64_t n = 0;
    // from_chars stops at the first character that does not fit: "12x" gives 12 with end at the x,
    // so end must reach the end of the text. A number too large for 64 bits sets ec.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || n < minimum || n > maximum)
        return std::string(name) + " takes a whole number from " + std::to_string(minimum) + " to "
            + std::to_string(maximum) + ", not '" + std::string(value) + "'";
    SettingsStore(db).set(name, n);
    return {};
}

} // namespace server::admin
