// SPDX-License-Identifier: MIT
#include "passwordrecord.h"

#include <stdexcept>

namespace protocol {

namespace {
// Entries count from 1, and entryOffset subtracts 1 from an unsigned index, so both accessors must
// stop 0 here before computing an offset.
void checkIndex(std::size_t i)
{
    if (i < 1 || i > PasswordRecord::capacity)
        throw std::out_of_range("password entry out of range");
}
} // namespace

PasswordRecord PasswordRecord::blank()
{
    PasswordRecord r;
    // The constructor leaves NULs. Both read as empty text, but records compare byte by byte, so
    // the two forms are not equal.
    std::fill(r.bytes().begin(), r.bytes().end(), std::uint8_t{' '});
    return r;
}

PasswordEntry PasswordRecord::entry(std::size_t i) const
{
    checkIndex(i);
    // Entry 1 starts at byte 30 and entry 30 at 929; the password follows the 14 name bytes.
    const std::size_t o = entryOffset(i);
    return {get(TextField{o, PasswordEntry::nameWidth}), get(TextField{o + PasswordEntry::nameWidth, PasswordEntry::passwordWidth})};
}

void PasswordRecord::setEntry(std::size_t i, const PasswordEntry& e)
{
    checkIndex(i);
    const std::size_t o = entryOffset(i);
    set(TextField{o, PasswordEntry::nameWidth}, e.name);
    set(TextField{o + PasswordEntry::nameWidth, PasswordEntry::passwordWidth}, e.password);
}

} // namespace protocol
