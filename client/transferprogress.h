// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

namespace client {

/// What the transfer frame says about the copy under way.
struct TransferFacts {
    std::int64_t fileDone = 0;   ///< bytes of the current file moved
    std::int64_t fileTotal = 0;  ///< its size; 0 while unknown
    double seconds = 0;          ///< since the bytes counted in `moved` began to move
    std::int64_t moved = 0;      ///< bytes really moved in that time (skipped files add none)
    int filesDone = 0;           ///< files of the run finished or skipped
    int filesTotal = 0;          ///< files of the run; 0 or 1: a single file
    std::int64_t runDone = 0;    ///< bytes of the run finished, skipped or moved so far
    std::int64_t runTotal = 0;   ///< bytes of the whole run
};

/// Lines for the frame: the percent, bytes done of the file's size, the speed and the time left;
/// for a run of several files also the file's number and the bytes done of the whole.
QString progressText(const TransferFacts& facts);

/// "0:42", "12:05" or "1:02:03".
QString durationText(std::int64_t seconds);

} // namespace client
