// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

#include <cstdint>
#include <string>

namespace protocol {

/// One entry of a directory listing, as its fields read.
struct FileEntry {
    static constexpr std::size_t size = 21;
    static constexpr std::size_t nameWidth = 13;

    std::string name; ///< the 8.3 name, up to its NUL, trailing blanks removed
    std::int32_t fileSize = 0;
    std::uint16_t date = 0; ///< packed DOS date
    std::uint16_t time = 0; ///< packed DOS time

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

/// Reply of FIL: a count and up to 752 entries numbered from 1.
struct DirectoryListing : Record<15794> {
    static constexpr std::size_t capacity = 752;
    static constexpr IntegerField Count{0};
    static constexpr std::size_t entriesOffset = 2;

    /// `Count` limited to 0..752, so that a reader never asks for an entry the record does not hold.
    std::size_t entryCount() const;
    /// Entry i (1 to 752). A name that begins with a NUL byte marks an empty entry.
    FileEntry entry(std::size_t i) const;
    /// Writes entry i (1 to 752); the name is followed by a NUL when it is shorter than its field.
    void setEntry(std::size_t i, const FileEntry& e);
    /// True when entry i's name begins with a NUL byte.
    bool entryEmpty(std::size_t i) const;
    /// Exchanges two whole entries, as a sort over the record does.
    void swapEntries(std::size_t i, std::size_t j);

    static constexpr std::size_t entryOffset(std::size_t i) { return entriesOffset + (i - 1) * FileEntry::size; }
};
static_assert(DirectoryListing::entryOffset(DirectoryListing::capacity + 1) == DirectoryListing::size);
static_assert(sizeof(DirectoryListing) == 15794 && DirectoryListing::size == 15794, "a record is its bytes and nothing else");

} // namespace protocol
