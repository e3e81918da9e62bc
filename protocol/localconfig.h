// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// The site client's per-user options, stored with the WEB_LOCALCNF item.
struct LocalConfig : Record<752> {
    // The number in these four names is the field's byte offset, not a running count.
    static constexpr IntegerField Option0{0};
    static constexpr IntegerField Option2{2};
    static constexpr IntegerField Option4{4};
    static constexpr IntegerField Option6{6};
    static constexpr IntegerField ExpertOption{8};
    // Four texts of 180 bytes follow back to back: 10 + 4 * 180 = 730, where LastTemplate starts.
    static constexpr TextField LocalDirPath{10, 180};
    static constexpr TextField HtmlEditor{190, 180};
    static constexpr TextField GraphicEditor{370, 180};
    static constexpr TextField TextEditor{550, 180};
    static constexpr TextField LastTemplate{730, 20};
    // Fills bytes 750 and 751, which closes the record at 752.
    static constexpr IntegerField ShowHistoryTab{750};
};
static_assert(sizeof(LocalConfig) == 752 && LocalConfig::size == 752, "a record is its bytes and nothing else");

} // namespace protocol
