// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/webconfig.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace server {

/// One field of the configuration record as the administration command names, shows and sets it,
/// with the rule its values follow; a WEB_CONFIG write is checked by the same rules.
struct ConfigField {
    /// How a text is stored: keys and file names in upper case, the default site in lower case.
    enum class Case { AsIs, Upper, Lower };
    /// What a value means, and so which values make sense.
    enum class Meaning {
        Any,      ///< no rule beyond the field's type (on/off fields: non-zero is on)
        Key,      ///< a key name: printable ASCII, or empty
        Count,    ///< 0 or more (bytes, days, hits, credits, minutes)
        Size,     ///< 1 or more (the bytes of a charged packet)
        DirChars, ///< 0 to 8, the longest directory name
        FileName, ///< an 8.3 file name, or empty
        DirName,  ///< a DOS directory name, or empty
        Domain,   ///< a domain name, or empty for none
        Choice,   ///< 0 to `highest`
    };

    std::string_view name;
    std::variant<protocol::TextField, protocol::IntegerField, protocol::LongField, protocol::ByteField> field;
    Case textCase = Case::AsIs;
    bool settable = true;
    Meaning meaning = Meaning::Any;
    int highest = 0; ///< for Choice

    /// Every field in record order.
    static std::span<const ConfigField> all();
    /// A field by name, without regard to case.
    static const ConfigField* find(std::string_view name);

    /// The value as `config show` prints it: texts in double quotes, Flags as a number and its bit names.
    std::string show(const protocol::WebConfig& config) const;
    /// Sets the field from a command-line value; the error message, or "" when done. A value
    /// that does not fit the field's meaning, or a text longer than the field, changes nothing.
    std::string set(protocol::WebConfig& config, std::string_view value) const;
    /// Why the field's value in a record does not fit its meaning, "" when it does.
    std::string check(const protocol::WebConfig& config) const;
};

/// Why a configuration record may not be stored: the first field whose value does not fit its
/// meaning, by the rules of `config set`; "" when every field fits.
std::string configRefusal(const protocol::WebConfig& config);

} // namespace server
