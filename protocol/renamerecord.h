// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// Request record of REN: the old and the new remote path.
struct RenameRecord : Record<160> {
    static constexpr TextField OldPath{0, 80};
    static constexpr TextField NewPath{80, 80};

    static RenameRecord of(std::string_view oldPath, std::string_view newPath)
    {
        RenameRecord r;
        r.set(OldPath, oldPath);
        r.set(NewPath, newPath);
        return r;
    }
};
static_assert(sizeof(RenameRecord) == 160 && RenameRecord::size == 160, "a record is its bytes and nothing else");

} // namespace protocol
