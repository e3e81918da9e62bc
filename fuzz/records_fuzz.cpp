// SPDX-License-Identifier: MIT
// Every record as a reader takes it apart: the first byte picks the record, the rest are its
// bytes (cut or padded with zeros to the record's size).
#include "protocol/directorylisting.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/passwordrecord.h"
#include "protocol/progressrecord.h"
#include "protocol/renamerecord.h"
#include "protocol/statrecord.h"
#include "protocol/templatecatalog.h"
#include "protocol/trafficrecord.h"
#include "protocol/usersite.h"
#include "protocol/webconfig.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Copies fuzz bytes into a fixed-size record and reads it through the record's accessors, aborting
// when a count, a text or the copied bytes break their limits. The entry point picks one of twelve
// cases by the first byte; plain layouts go through fill and then readAll, while records with
// entries, flags or series are walked by their own index ranges. fill hands over exactly R::size
// bytes, so a refusal by assign is a failure whatever the input's length, and toString must give
// the same bytes back.
template <class R>
R fill(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), std::min(size, R::size));
    bytes.resize(R::size, '\0');
    R r;
    if (!r.assign(bytes) || r.toString() != bytes)
        std::abort();
    return r;
}

// Every field a layout may name: numbers and dates at each offset, texts of each width in use.
template <class R>
void readAll(const R& r)
{
    constexpr std::size_t widths[] = {9, 11, 13, 14, 16, 17, 20, 21, 30, 31, 44, 51, 80, 180};
    // Reads may overlap and start at odd offsets. For a 10-byte record, words are read at 0 to 8,
    // longs at 0 to 6 and 9-byte texts at 0 and 1.
    for (std::size_t at = 0; at + 2 <= R::size; ++at) {
        const auto word = r.getWord(protocol::IntegerField{at});
        (void)protocol::unpackDate(word);
        (void)protocol::unpackTime(word);
        (void)protocol::isValidDate(word);
        if (at + 4 <= R::size)
            (void)r.get(protocol::LongField{at});
        for (std::size_t w : widths)
            if (at + w <= R::size) {
                const std::string text = r.get(protocol::TextField{at, w});
                if (text.size() > w)
                    std::abort();
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t which = data[0];
    ++data;
    --size;
    // The remainder makes every byte value pick a record: 14 gives case 2.
    switch (which % 12) {
    case 0: readAll(fill<protocol::UserSite>(data, size)); break;
    case 1: readAll(fill<protocol::LocalConfig>(data, size)); break;
    case 2: {
        const auto r = fill<protocol::DirectoryListing>(data, size);
        // The count comes from the fuzzed bytes, so it is held against the capacity before it
        // bounds the loop.
        if (r.entryCount() > protocol::DirectoryListing::capacity)
            std::abort();
        // Entries are numbered from 1, so the count itself is a valid index.
        for (std::size_t i = 1; i <= r.entryCount(); ++i) {
            const auto e = r.entry(i);
            if (e.name.size() > protocol::FileEntry::nameWidth)
                std::abort();
            (void)r.entryEmpty(i);
        }
        break;
    }
    case 3: readAll(fill<protocol::FileInfoRecord>(data, size)); break;
    case 4: readAll(fill<protocol::RenameRecord>(data, size)); break;
    case 5: readAll(fill<protocol::TrafficRecord>(data, size)); break;
    case 6: {
        const auto r = fill<protocol::TemplateCatalog>(data, size);
        if (r.entryCount() > protocol::TemplateCatalog::capacity)
            std::abort();
        for (std::size_t i = 1; i <= r.entryCount(); ++i)
            (void)r.entry(i);
        (void)r.get(protocol::TemplateCatalog::PageFileName);
        break;
    }
    case 7: {
        const auto r = fill<protocol::PasswordRecord>(data, size);
        // No count is read here, so every slot is visited whatever the bytes hold.
        for (std::size_t i = 1; i <= protocol::PasswordRecord::capacity; ++i)
            (void)r.entry(i);
        break;
    }
    case 8: readAll(fill<protocol::WebConfig>(data, size)); break;
    case 9: {
        const auto r = fill<protocol::StatRecord>(data, size);
        // Each month is asked for 31 days, so dates such as 31 February are looked up too.
        for (auto s : {protocol::StatRecord::Series::Hits, protocol::StatRecord::Series::Bytes,
                       protocol::StatRecord::Series::Credits})
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= 31; ++d)
                    (void)r.value(s, m, d);
        (void)r.get(protocol::StatRecord::Field2);
        break;
    }
    case 10: {
        const auto r = fill<protocol::ChartSettings>(data, size);
        // Unlike the entries above, the flags count from 0.
        for (std::size_t i = 0; i < protocol::ChartSettings::monthFlagCount; ++i)
            (void)r.monthFlag(i);
        break;
    }
    case 11: readAll(fill<protocol::ProgressRecord>(data, size)); break;
    }
    return 0;
}
