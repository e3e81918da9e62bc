// SPDX-License-Identifier: MIT
#pragma once

#include "sitestore.h"
#include "spooledupload.h"
#include "treestamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

/// An upload (UL) of one file of a user's site. The bytes go to a spool file; commit syncs it with
/// the sender's date and time outside the application's lock, then, under it, resolves the target
/// again, checks the space limit and renames the file into place, and last syncs the folder
/// (shared with the uploads that commit at the same time). Missing directories are not created.
class SiteUpload : public SpooledUpload {
public:
    /// limit: the site's space limit when the upload was opened (0 = none); more bytes than that
    /// can never be stored, so they are not written to the spool. wholeDomain: see openSiteTree.
    /// makeFile makes the spool file when the upload is prepared.
    SiteUpload(Application& app, std::string userId, std::string remotePath,
               std::function<std::unique_ptr<SpoolFile>()> makeFile, std::int64_t limit, bool wholeDomain);

    /// The site as the upload found it when it opened, and the tree's stamp then: while the
    /// stamp holds, the commit resolves the path before it takes the lock, and under it looks
    /// again at the target's folder only.
    void resolvedAt(SiteRow row, std::vector<std::string> fenced, TreeStamp at);

private:
    struct Opened {
        SiteRow row;
        std::vector<std::string> fenced;
        TreeStamp at;
    };
    UploadRefusal store(protocol::DosStamp stamp) override;

    std::string m_userId;
    std::string m_remotePath;
    bool m_wholeDomain;
    std::optional<Opened> m_opened;
};

} // namespace server
