// SPDX-License-Identifier: MIT
#pragma once

#include "server/sites/spoolfile.h"
#include "server/sites/transfers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace server {

class Application;

/// An upload whose bytes collect in a spool file until one commit stores them. Bytes beyond the
/// limit (0 = none) are never written: the upload then fails at commit as over the limit. With a
/// site named, the limit bounds the bytes of all the site's unfinished uploads together.
class SpooledUpload : public Upload {
public:
    ~SpooledUpload() override;
    bool prepare() final;
    bool write(std::span<const char> bytes) final;
    UploadRefusal commit(protocol::DosStamp stamp) final;

protected:
    SpooledUpload(Application& app, std::unique_ptr<SpoolFile> file, std::int64_t limit);
    /// The spool file is made by prepare(), outside every lock.
    SpooledUpload(Application& app, std::function<std::unique_ptr<SpoolFile>()> makeFile, std::int64_t limit,
                  std::string site = {});

    /// Stores the complete spool file; runs once, and the spool file goes afterwards whatever it says.
    virtual UploadRefusal store(protocol::DosStamp stamp) = 0;

    Application& m_app;
    std::unique_ptr<SpoolFile> m_file;

private:
    std::function<std::unique_ptr<SpoolFile>()> m_makeFile;
    std::int64_t m_limit;
    std::string m_site;
    std::int64_t m_reserved = 0;
    bool m_failed = false;
    bool m_overLimit = false;
    bool m_committed = false;
};

} // namespace server
