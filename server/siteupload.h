// SPDX-License-Identifier: MIT
#pragma once

#include "spoolfile.h"
#include "transfers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace server {

class Application;

/// An upload (UL) of one file of a user's site. The bytes go to a spool file; commit, under the
/// application's lock, resolves the target again, checks the space limit and renames the file
/// into place with the sender's date and time. Missing directories are not created.
class SiteUpload : public Upload {
public:
    /// limit: the site's space limit when the upload was opened (0 = none); more bytes than that
    /// can never be stored, so they are not written to the spool. wholeDomain: see openSiteTree.
    SiteUpload(Application& app, std::string userId, std::string remotePath, std::unique_ptr<SpoolFile> file,
               std::int64_t limit, bool wholeDomain);

    bool write(std::span<const char> bytes) override;
    UploadRefusal commit(protocol::DosStamp stamp) override;

private:
    UploadRefusal store(protocol::DosStamp stamp);

    Application& m_app;
    std::string m_userId;
    std::string m_remotePath;
    std::unique_ptr<SpoolFile> m_file;
    std::int64_t m_limit;
    bool m_wholeDomain;
    bool m_failed = false;
    bool m_overLimit = false;
    bool m_committed = false;
};

} // namespace server
