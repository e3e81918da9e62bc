// SPDX-License-Identifier: MIT
#include "directorylisting.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace protocol {

namespace {
// Reads and writes file entries directly in the bytes of a fixed-size record. Entry numbers start
// at 1; the accessors check them here first and throw when they are out of range, then turn them
// into byte offsets.
void checkIndex(std::size_t i)
{
    if (i < 1 || i > DirectoryListing::capacity)
        throw std::out_of_range("listing entry out of range");
}
} // namespace

std::size_t DirectoryListing::entryCount() const
{
    // A negative count reads as 0 and a count of 800 as 752.
    return static_cast<std::size_t>(std::clamp<int>(get(Count), 0, static_cast<int>(capacity)));
}

FileEntry DirectoryListing::entry(std::size_t i) const
{
    checkIndex(i);
    // Entry 2 starts at 2 + 21 = 23, with its size at 36, date at 40 and time at 42.
    const std::size_t o = entryOffset(i);
    FileEntry e;
    e.name = get(TextField{o, FileEntry::nameWidth});
    e.fileSize = get(LongField{o + 13});
    e.date = getWord(IntegerField{o + 17});
    e.time = getWord(IntegerField{o + 19});
    return e;
}

void DirectoryListing::setEntry(std::size_t i, const FileEntry& e)
{
    checkIndex(i);
    const std::size_t o = entryOffset(i);
    auto name = bytes().subspan(o, FileEntry::nameWidth);
    // Clearing first removes the rest of a longer old name. A name of 13 or more bytes fills the
    // field and leaves no NUL.
    std::fill(name.begin(), name.end(), std::uint8_t{0});
    std::copy_n(e.name.begin(), std::min(e.name.size(), FileEntry::nameWidth), name.begin());
    set(LongField{o + 13}, e.fileSize);
    setWord(IntegerField{o + 17}, e.date);
    setWord(IntegerField{o + 19}, e.time);
}

bool DirectoryListing::entryEmpty(std::size_t i) const
{
    checkIndex(i);
    return data()[entryOffset(i)] == 0;
}

void DirectoryListing::swapEntries(std::size_t i, std::size_t j)
{
    checkIndex(i);
    checkIndex(j);
    std::swap_ranges(data() + entryOffset(i), data() + entryOffset(i) + FileEntry::size, data() + entryOffset(j));
}

} // namespace protocol
