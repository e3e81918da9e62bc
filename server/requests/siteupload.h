// SPDX-License-Identifier: MIT
#pragma once

#include "spooledupload.h"
#include "treestamp.h"
#include "server/store/sites.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace server {

/// What a UL found in the store when it opened: the caller's site, the fences of a site at a
/// domain's root (see fencedSites), the remote path and the tree's stamp taken just before.
struct UploadTarget {
    SiteRow row;
    std::vector<std::string> fenced;
    bool wholeDomain = false; ///< see openSiteTree
    std::string remote;
    TreeStamp at;
};

/// An upload (UL) of one file of a user's site. The bytes go to a spool file; commit syncs it with
/// the sender's date and time outside every lock and resolves the path again, as the site was
/// when the upload opened; under the site's lock it looks again at the target's folder only
/// while the tree's stamp is the one taken then (else everything is resolved anew), checks the
/// space limit and renames the file into place, and last syncs the folder (shared with the
/// uploads that commit at the same time). Missing directories are not created.
class SiteUpload : public SpooledUpload {
public:
    /// The site's space limit when the upload was opened (0 = none) bounds the bytes written to
    /// the spool: more can never be stored. makeFile makes the spool file when the upload is
    /// prepared.
    SiteUpload(Application& app, UploadTarget opened, std::function<std::unique_ptr<SpoolFile>()> makeFile);

private:
    UploadRefusal store(protocol::DosStamp stamp) override;

    UploadTarget m_opened;
};

} // namespace server
