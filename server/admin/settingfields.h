// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/database.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace server::admin {

/// A server setting outside the configuration record, shown and set by `config` like its fields.
struct SettingField {
    std::string_view name;
    std::int64_t minimum;
    std::int64_t maximum;
    std::int64_t fallback; ///< the value while none is stored

    static std::span<const SettingField> all();
    /// A setting by name, without regard to case.
    static const SettingField* find(std::string_view name);

    std::string show(Database& db) const;
    /// Stores a whole number within the setting's range; the error message, or "" when done.
    std::string set(Database& db, std::string_view value) const;
};

} // namespace server::admin
