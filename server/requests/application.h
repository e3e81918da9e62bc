// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"
#include "serverlog.h"
#include "spoolreservations.h"
#include "treestamp.h"
#include "server/sites/syncgroup.h"
#include "server/sites/transfers.h"
#include "server/sites/usage.h"
#include "server/store/caller.h"
#include "server/store/database.h"
#include "server/store/paths.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace server {

/// The LOOMSITE server application on one data directory. Thread-safe: any number of sessions
/// may call it at once. Reads and downloads run side by side, each on a connection of its own;
/// writes, the opening and commit of uploads and administration take the application's lock
/// alone, on the main connection. Uploads and downloads stream outside it.
class Application {
public:
    using Clock = std::function<std::time_t()>;

    /// Opens (and on first use creates) the data directory.
    explicit Application(std::filesystem::path dataDir, Clock clock = {});
    /// database: where the store is ("" for the data directory's SQLite file, else a PostgreSQL
    /// connection string); the sites' files stay below the data directory.
    Application(std::filesystem::path dataDir, std::string_view database, Clock clock = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const Paths& paths() const { return m_paths; }
    std::time_t now() const;

    /// No request throws out of these four: whatever fails while one is served refuses it, and
    /// the reason goes to the server log.

    /// A read (record or text). The reply's bytes; "" refuses (unknown caller, no right, bad request).
    std::string read(std::string_view userId, std::string_view request);
    /// A write of a record or a text. The reply text; "" is the failure form, and then refusal,
    /// when given, may learn why in words for the user.
    std::string write(std::string_view userId, std::string_view request, std::string_view payload,
                      std::string* refusal = nullptr);
    /// Starts an upload (UL, GRPH); nothing when the request is refused before any byte moves.
    std::unique_ptr<Upload> upload(std::string_view userId, std::string_view request, UploadRefusal* why = nullptr);
    /// Opens a download (DL, GET_TPL, GET_HLP, GET_GRPH); nothing when refused or when there is no such file.
    std::unique_ptr<Download> download(std::string_view userId, std::string_view request);

    /// The account as the server knows it; nothing for an unknown User-ID.
    std::optional<Caller> caller(std::string_view userId);

    /// Runs work on the store under the application's lock (administration, first-start set-up).
    template <class F>
    auto withDatabase(F&& work)
    {
        const auto held = lock();
        return work(m_db);
    }

    /// Runs work under the application's lock on a request context with the sysop's rights and no
    /// account: the administration command's way to the functions the sysop's requests use.
    template <class F>
    auto administer(F&& work)
    {
        const auto held = lock();
        ++m_treeRequests;
        const Caller administrator{{}, true, {}};
        const protocol::ParsedRequest none;
        RequestContext ctx{m_db, m_paths, administrator, none, {}, now(), m_usage, m_names};
        return work(ctx);
    }

    /// The application's lock, for transfers that finish later under it; what other processes
    /// committed to the store meanwhile is seen from here on.
    std::unique_lock<std::shared_mutex> lock()
    {
        std::unique_lock held(m_mutex);
        m_db.beginWork();
        return held;
    }
    Database& database() { return m_db; }
    /// Where the store is: "" for the data directory's SQLite file, else a PostgreSQL address.
    const std::string& databaseLocation() const { return m_database; }
    /// Under the lock.
    TreeStamp treeStamp() { return {m_db.contentStamp(), m_treeRequests}; }
    /// The sites' space in use, under the same lock.
    SiteUsage& siteUsage() { return m_usage; }
    /// The folders' names without regard to case; from any thread.
    NameIndex& names() { return m_names; }
    /// Directory syncs shared by concurrent uploads; needs no lock.
    SyncGroup& syncGroup() { return m_syncGroup; }
    /// What unfinished uploads hold of each site's space; needs no lock.
    SpoolReservations& spooled() { return m_spooled; }
    ServerLog& log() { return m_log; }

private:
    /// A connection for one read, handed back when it goes; what was committed since its last
    /// use is seen.
    class Reader {
    public:
        Reader(Application& app);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        Database& db() { return *m_db; }

    private:
        Application& m_app;
        std::unique_ptr<Database> m_db;
    };

    std::optional<Caller> callerLocked(Database& db, std::string_view userId);
    std::string readLocked(std::string_view userId, std::string_view request);
    std::string writeLocked(std::string_view userId, std::string_view request, std::string_view payload,
                            std::string* refusal);
    std::unique_ptr<Upload> uploadLocked(std::string_view userId, std::string_view request, UploadRefusal* why);
    std::unique_ptr<Download> downloadLocked(std::string_view userId, std::string_view request);

    Paths m_paths;
    ServerLog m_log;
    Clock m_clock;
    std::string m_database;
    /// Shared by reads, alone for the rest.
    std::shared_mutex m_mutex;
    Database m_db;
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Database>> m_readers;
    SiteUsage m_usage;
    NameIndex m_names;
    std::uint64_t m_treeRequests = 0;
    SyncGroup m_syncGroup;
    SpoolReservations m_spooled;
};

} // namespace server
