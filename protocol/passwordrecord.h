// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

#include <string>

namespace protocol {

/// One protected name and its password.
struct PasswordEntry {
    static constexpr std::size_t size = 31;
    static constexpr std::size_t nameWidth = 14;
    static constexpr std::size_t passwordWidth = 17;

    std::string name;
    std::string password;

    friend bool operator==(const PasswordEntry&, const PasswordEntry&) = default;
};

/// The list of password-protected files of a site: an owner and 30 entries numbered from 1.
struct PasswordRecord : Record<960> {
    static constexpr std::size_t capacity = 30;
    static constexpr TextField Owner{0, 30};
    static constexpr std::size_t entriesOffset = 30;

    /// A record with every text field blank, the form the client starts from.
    static PasswordRecord blank();

    PasswordEntry entry(std::size_t i) const;
    void setEntry(std::size_t i, const PasswordEntry& e);

    static constexpr std::size_t entryOffset(std::size_t i) { return entriesOffset + (i - 1) * PasswordEntry::size; }
};
static_assert(PasswordRecord::entryOffset(PasswordRecord::capacity + 1) == PasswordRecord::size);
static_assert(sizeof(PasswordRecord) == 960 && PasswordRecord::size == 960, "a record is its bytes and nothing else");

} // namespace protocol
