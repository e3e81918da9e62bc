// SPDX-License-Identifier: MIT
#pragma once

#include "spoolfile.h"
#include "transfers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class Application;

/// An upload (GRPH) of a chart definition, kept in the store under its file name.
class ChartUpload : public Upload {
public:
    /// Chart definitions are small; anything larger is refused as over the limit.
    static constexpr std::int64_t maxSize = 1024 * 1024;

    /// The chart definition names the statistics viewer uploads, lower case; nothing for others.
    static std::optional<std::string> chartName(std::string_view requested);

    ChartUpload(Application& app, std::string name, std::unique_ptr<SpoolFile> file);

    bool write(std::span<const char> bytes) override;
    UploadRefusal commit(protocol::DosStamp stamp) override;

private:
    UploadRefusal store(protocol::DosStamp stamp);

    Application& m_app;
    std::string m_name;
    std::unique_ptr<SpoolFile> m_file;
    bool m_failed = false;
    bool m_overLimit = false;
    bool m_committed = false;
};

} // namespace server
