// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

/// Server settings that the configuration record has no field for, by name.
class SettingsStore {
public:
    explicit SettingsStore(Database& db)
        : m_db(db)
    {
    }

    /// The stored text, or the fallback when the setting was never stored.
    std::string text(std::string_view name, std::string_view fallback);
    std::int64_t integer(std::string_view name, std::int64_t fallback);
    void set(std::string_view name, std::string_view value);
    void set(std::string_view name, std::int64_t value);

private:
    Database& m_db;
};

/// Names of the settings.
namespace setting {
inline constexpr std::string_view PasswordsAllowed = "PasswordsAllowed";
inline constexpr std::string_view ProtectedHitCredits = "ProtectedHitCredits";
inline constexpr std::string_view ProtectedByteCredits = "ProtectedByteCredits";
} // namespace setting

/// What protected files cost and whether users may keep them.
struct ProtectedFiles {
    bool allowed = true;
    std::int32_t hitCredits = 0;  ///< extra credits per hit of a protected file
    std::int32_t byteCredits = 0; ///< credits per byte of a protected file

    static ProtectedFiles load(Database& db);
};

} // namespace server
