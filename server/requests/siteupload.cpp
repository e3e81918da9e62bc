// SPDX-License-Identifier: MIT
#include "siteupload.h"

#include "application.h"
#include "server/sites/access.h"
#include "server/sites/tree.h"
#include "server/sites/updates.h"
#include "server/store/sites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace server {

namespace {

/// An exclusive flock on a site's root directory while it lives; none for an empty path.
class SharedSiteLock {
public:
    explicit SharedSiteLock(const std::filesystem::path& root)
    {
        if (root.empty())
            return;
        m_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SharedSiteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SharedSiteLock(const SharedSiteLock&) = delete;
    SharedSiteLock& operator=(const SharedSiteLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

SiteUpload::SiteUpload(Application& app, UploadTarget opened, std::function<std::unique_ptr<SpoolFile>()> makeFile)
    : SpooledUpload(app, std::move(makeFile), opened.row.spaceLimit, siteRoot(app.paths(), opened.row).string())
    , m_opened(std::move(opened))
{
}

UploadRefusal SiteUpload::store(protocol::DosStamp stamp)
{
    // The data, its date and its sync go outside the lock, and the sync in a round with the
    // other uploads that finish meanwhile; only the bookkeeping and the rename take the lock.
    std::time_t modified = protocol::fromDosStamp(stamp);
    if (modified == -1)
        modified = m_app.now();
    if (!m_file->finish(modified, 0644, &m_app.syncGroup()))
        return UploadRefusal::Io;

    // The path is resolved again, as the site was when the upload opened: folders moved from
    // outside meanwhile are seen here as well as under the lock, which they do not wait for.
    std::optional<SitePath> site = openSiteTree(m_app.paths(), m_opened.row, m_opened.fenced);
    std::optional<SitePath::Place> place;
    if (site) {
        site->useNames(&m_app.names());
        place = site->file(m_opened.remote);
    }

    // The file an upload replaces is held open until the site's lock is given back: its last
    // close frees its blocks (with a discard on some mounts), which need not hold the site's commits.
    std::optional<DirHandle> replacedFile;
    Dir folder;
    {
        // The site's lock, where the site lies now: a move waited for is followed to its new place.
        std::optional<SiteRow> row;
        Application::SiteHold held;
        TreeStamp current;
        for (std::filesystem::path locked = siteRoot(m_app.paths(), m_opened.row);;) {
            held = m_app.holdSite(locked);
            current = m_app.treeStamp();
            row = m_app.readDatabase([&](Database& db) { return SiteStore(db).find(m_opened.row.userId); });
            if (!row)
                return UploadRefusal::Path;
            const auto root = siteRoot(m_app.paths(), *row);
            if (root == locked)
                break;
            held = {};
            locked = root;
        }
        // Under the lock only the target's folder is looked at again (other uploads into it
        // commit too), unless the site or its folders may have changed since the upload opened.
        if (place)
            place = m_opened.at == current ? site->again(*place) : std::nullopt;
        if (!place) {
            site = m_app.readDatabase([&](Database& db) {
                return openSiteTree(db, m_app.paths(), *row, m_opened.wholeDomain);
            });
            if (!site)
                return UploadRefusal::Path;
            site->useNames(&m_app.names());
            place = site->file(m_opened.remote);
        }
        if (!place || !place->parentExists || (place->exists() && !place->isFile()))
            return UploadRefusal::Path;

        // The file it replaces, as the space in use counts it: regular files only, links not.
        std::int64_t replaced = 0;
        if (place->exists()) {
            struct stat old {};
            const int oldFd = ::openat(place->entry.dir->fd(), place->entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (oldFd >= 0) {
                replacedFile.emplace(oldFd);
                if (::fstat(oldFd, &old) == 0 && S_ISREG(old.st_mode))
                    replaced = static_cast<std::int64_t>(old.st_size);
            }
        }
        SiteUsage& usage = m_app.siteUsage();
        // On a shared store other servers upload into the same site tree: its root is locked
        // across the check and the rename, and the space it uses counted afresh.
        const SharedSiteLock shared(row->spaceLimit > 0 && m_app.onPostgres() ? site->root() : std::filesystem::path());
        if (shared.held())
            usage.forget(site->root());
        if (row->spaceLimit > 0 && usage.inUse(site->root()) - replaced + m_file->size() > row->spaceLimit)
            return UploadRefusal::Quota;

        folder = place->entry.dir;
        int why = 0;
        const bool moved = m_app.names().change(folder->fd(), place->entry.name, [&] {
            const bool ok = m_file->moveTo(folder->fd(), place->entry.name);
            why = ok ? 0 : errno;
            return ok;
        });
        if (!moved) {
            // The member sees only "Write denied"; the sysop needs to know why.
            m_app.log().refused(row->userId, "upload " + m_opened.remote,
                                why == EXDEV ? "the spool and the sites are on different file systems: keep the data "
                                               "directory's spool and web folders on one mount"
                                             : std::string(std::strerror(why)));
            return UploadRefusal::Io;
        }
        usage.adjust(place->local, m_file->size() - replaced);
        m_app.log().change(row->userId, row->domain + "/" + row->siteDir, "upload", m_opened.remote);
        try {
            // Most uploads of a day find the date already set; the write is skipped then.
            const std::time_t now = m_app.now();
            if (row->updatedDate != dosToday(now))
                m_app.withDatabase([&](Database& db) { markSiteUpdated(db, row->userId, now); });
        } catch (const DatabaseError&) {
            // The file is in place; only the date of the last update is behind.
        }
    }
    // The new name is on disk only with its folder; uploads into the same folders share the sync.
    return m_app.syncGroup().sync(folder) ? UploadRefusal::None : UploadRefusal::Io;
}

} // namespace server
