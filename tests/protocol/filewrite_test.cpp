// SPDX-License-Identifier: MIT
#include "protocol/filewrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace protocol;

namespace {
// Checks that writeAllWith passes a buffer on in pieces of at most filePiece bytes, continues
// after short writes and EINTR, and fails on other errors. The test data shifts its pattern every
// 4096 bytes, so a lost, repeated or misplaced piece shows up in the comparison.
std::string bytesOf(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    return bytes;
}
} // namespace

TEST(FileWrite, LargeWritesGoInPiecesNoLargerThanThePiece)
{
    const std::size_t sizes[] = {0, 1, filePiece - 1, filePiece, filePiece + 1, 4 * filePiece + 3, std::size_t{1} << 20};
    for (const std::size_t size : sizes) {
        const std::string bytes = bytesOf(size);
        std::string written;
        std::vector<std::size_t> calls;
        ASSERT_TRUE(writeAllWith(bytes, [&](const char* data, std::size_t n) {
            calls.push_back(n);
            written.append(data, n);
            return static_cast<ssize_t>(n);
        })) << size;
        EXPECT_EQ(written, bytes) << size;
        // Rounds up: size 0 needs no call at all, filePiece + 1 needs two and 4 * filePiece + 3
        // needs five.
        EXPECT_EQ(calls.size(), (size + filePiece - 1) / filePiece) << size;
        for (const std::size_t n : calls)
            EXPECT_LE(n, filePiece) << size;
    }
}

TEST(FileWrite, ShortWritesAndInterruptionsGoOnAndErrorsFail)
{
    const std::string bytes = bytesOf(filePiece + 10);
    std::string written;
    int call = 0;
    EXPECT_TRUE(writeAllWith(bytes, [&](const char* data, std::size_t n) -> ssize_t {
        if (++call == 2) {
            errno = EINTR;
            return -1;
        }
        // Takes only a third of anything over 100 bytes, so the rest must be offered again from
        // the right offset.
        const std::size_t taken = n > 100 ? n / 3 : n;
        written.append(data, taken);
        return static_cast<ssize_t>(taken);
    }));
    EXPECT_EQ(written, bytes);

    EXPECT_FALSE(writeAllWith(bytes, [](const char*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    }));
    // A write that takes nothing must count as failure, or the loop would never end.
    EXPECT_FALSE(writeAllWith(bytes, [](const char*, std::size_t) -> ssize_t { return 0; }));
}
