// SPDX-License-Identifier: MIT
#pragma once

#include "spooledupload.h"
#include "server/sites/transfers.h"
#include "server/store/database.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

/// An upload (GRPH) of a chart definition, kept in the store under its file name.
class ChartUpload : public SpooledUpload {
public:
    /// Chart definitions are small; anything larger is refused as over the limit.
    static constexpr std::int64_t maxSize = 1024 * 1024;

    /// The chart definition names the statistics viewer uploads, lower case; nothing for others.
    static std::optional<std::string> chartName(std::string_view requested);

    ChartUpload(Application& app, std::string name, std::unique_ptr<SpoolFile> file, std::string userId);

private:
    UploadRefusal store(protocol::DosStamp stamp) override;

    std::string m_name;
    std::string m_userId;
};

/// The stored chart definition of a name (GET_GRPH), stamped with the time of its upload, so that
/// the viewer's up-to-date test fetches it only when it changed; nothing when none is stored.
std::unique_ptr<Download> openStoredChart(Database& db, std::string_view requested);

} // namespace server
