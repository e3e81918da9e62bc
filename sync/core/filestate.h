// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace synccore {

/// Size and packed stamp of a file, the facts the up-to-date rule compares.
struct FileState {
    std::int64_t size = 0;
    protocol::DosStamp stamp;
    friend bool operator==(const FileState&, const FileState&) = default;
};

/// The state of a local regular file; nothing when there is none.
std::optional<FileState> localFileState(const QString& path);
/// The remote state an INF reply names.
FileState remoteFileState(const protocol::FileInfoRecord& info);

/// The up-to-date rule of both copy directions: the site's copy has the local file's size, DOS
/// date and DOS time (two-second steps). No remote copy, or no local file, is never up to date.
inline bool upToDate(const std::optional<FileState>& local, const std::optional<FileState>& remote)
{
    return local && remote && *local == *remote;
}

} // namespace synccore
