// SPDX-License-Identifier: MIT
#include "siteupload.h"

#include "application.h"
#include "diskusage.h"
#include "sitestore.h"
#include "sitetree.h"
#include "siteupdates.h"

#include <sys/stat.h>

#include <mutex>

namespace server {

// Collects the bytes of an upload in a spool file, then puts that file into the user's site. Each
// write checks flags that stay set once raised; commit turns them into a refusal or calls store.
// That step holds the application's mutex from looking up the site to marking it updated.
SiteUpload::SiteUpload(Application& app, std::string userId, std::string remotePath, std::unique_ptr<SpoolFile> file,
                       std::int64_t limit, bool wholeDomain)
    : m_app(app)
    , m_userId(std::move(userId))
    , m_remotePath(std::move(remotePath))
    , m_file(std::move(file))
    , m_limit(limit)
    , m_wholeDomain(wholeDomain)
{
}

bool SiteUpload::write(std::span<const char> bytes)
{
    if (m_failed || m_overLimit || m_committed)
        return false;
    // A chunk that would pass the limit is refused whole: with a limit of 1000 and 900 spooled,
    // 200 more is refused, while 100 more still fits.
    if (m_limit > 0 && m_file->size() + static_cast<std::int64_t>(bytes.size()) > m_limit) {
        m_overLimit = true;
        return false;
    }
    if (!m_file->write(bytes))
        m_failed = true;
    return !m_failed;
}

UploadRefusal SiteUpload::commit(protocol::DosStamp stamp)
{
    if (m_committed)
        return UploadRefusal::Io;
    // Set before storing, so later writes and commits are refused even when this one fails.
    m_committed = true;
    // One commit only: whatever it finds, the spool file goes with it.
    const UploadRefusal result = m_failed ? UploadRefusal::Io : m_overLimit ? UploadRefusal::Quota : store(stamp);
    m_file.reset();
    return result;
}

UploadRefusal SiteUpload::store(protocol::DosStamp stamp)
{

    std::lock_guard lock(m_app.mutex());
    // The site may have changed while the bytes arrived: resolve everything again.
    const auto row = SiteStore(m_app.database()).find(m_userId);
    if (!row)
        return UploadRefusal::Path;
    const auto site = openSiteTree(m_app.database(), m_app.paths(), *row, m_wholeDomain);
    if (!site)
        return UploadRefusal::Path;
    const auto place = site->file(m_remotePath);
    if (!place || !place->parentExists || (place->exists() && !place->isFile()))
        return UploadRefusal::Path;

    if (row->spaceLimit > 0) {
        struct stat old {};
        // A regular file about to be replaced gives its space back: with 900 in use, 300 replaced
        // and 350 new, 950 is compared with the limit.
        const std::int64_t replaced =
            (::lstat(place->local.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? static_cast<std::int64_t>(old.st_size) : 0;
        if (spaceInUse(site->root()) - replaced + m_file->size() > row->spaceLimit)
            return UploadRefusal::Quota;
    }

    std::time_t modified = protocol::fromDosStamp(stamp);
    // A stamp that gives no usable time falls back to the present.
    if (modified == -1)
        modified = m_app.now();
    // Finishing comes before the rename, so the target name appears only once the contents are
    // synced.
    if (!m_file->finish(modified, 0644) || !m_file->moveTo(place->local))
        return UploadRefusal::Io;
    try {
        markSiteUpdated(m_app.database(), row->userId, m_app.now());
    } catch (const DatabaseError&) {
        // The file is in place; only the date of the last update is behind.
    }
    return UploadRefusal::None;
}

} // namespace server
