// SPDX-License-Identifier: MIT
#include "filestate.h"

#include <sys/stat.h>

namespace synccore {

// Builds FileState values from a local file and from an INF record; both sides end up with DOS
// stamps, so upToDate can compare them directly.
std::optional<FileState> localFileState(const QString& path)
{
    struct stat st {};
    const QByteArray native = path.toLocal8Bit();
    // stat follows links, so a link to a regular file counts.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileState{static_cast<std::int64_t>(st.st_size), protocol::toDosStamp(st.st_mtime)};
}

FileState remoteFileState(const protocol::FileInfoRecord& info)
{
    return FileState{info.get(protocol::FileInfoRecord::Size),
                     {static_cast<std::uint16_t>(info.get(protocol::FileInfoRecord::Date)),
                      static_cast<std::uint16_t>(info.get(protocol::FileInfoRecord::Time))}};
}

} // namespace synccore
