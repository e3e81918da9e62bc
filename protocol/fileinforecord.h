// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// Reply of INF; request record of DEL, RD and MD, where only `Path` carries meaning.
struct FileInfoRecord : Record<88> {
    static constexpr LongField Size{0};
    static constexpr IntegerField Date{4};
    static constexpr IntegerField Time{6};
    static constexpr TextField Path{8, 80};

    /// A request record naming a remote path.
    static FileInfoRecord naming(std::string_view path)
    {
        FileInfoRecord r;
        r.set(Path, path);
        return r;
    }
};
static_assert(sizeof(FileInfoRecord) == 88 && FileInfoRecord::size == 88, "a record is its bytes and nothing else");

} // namespace protocol
