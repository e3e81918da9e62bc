// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"
#include "serverlog.h"
#include "sitelocks.h"
#include "spoolreservations.h"
#include "treestamp.h"
#include "server/sites/syncgroup.h"
#include "server/sites/transfers.h"
#include "server/sites/usage.h"
#include "server/store/caller.h"
#include "server/store/database.h"
#include "server/store/paths.h"

#include <atomic>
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
/// may call it at once. Reads, downloads and the opening of uploads run side by side, each on a
/// connection of its own, and wait for no write. A change to a site's files (a write, an upload's
/// commit) holds that site's lock only; a change of what places every site (the configuration,
/// the tables, administration) holds the layout alone. The store orders the rest: on SQLite the
/// writes take turns on the main connection (its one writer), on PostgreSQL each has a
/// connection of its own and the database's transactions. Uploads and downloads stream outside
/// every lock.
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

    /// Runs work that may change the store (administration, first-start set-up, counted hits) on
    /// a writing connection; it waits for no read.
    template <class F>
    auto withDatabase(F&& work)
    {
        Writer writer(*this);
        struct Moved {
            std::atomic<std::uint64_t>& count;
            ~Moved() { ++count; }
        } moved{m_treeRequests};
        return work(writer.db());
    }

    /// Runs work that only reads the store on a connection of its own (a log-on's check): it
    /// waits for no write, nor for other reads.
    template <class F>
    auto readDatabase(F&& work)
    {
        Reader reader(*this);
        return work(reader.db());
    }

    /// Runs work with the layout held alone on a request context with the sysop's rights and no
    /// account: the administration command's way to the functions the sysop's requests use.
    template <class F>
    auto administer(F&& work)
    {
        std::unique_lock layout(m_layout);
        Writer writer(*this);
        struct Moved {
            std::atomic<std::uint64_t>& count;
            ~Moved() { ++count; }
        } moved{m_treeRequests};
        const Caller administrator{{}, true, {}};
        const protocol::ParsedRequest none;
        RequestContext ctx{writer.db(), m_paths, administrator, none, {}, now(), m_usage, m_names};
        return work(ctx);
    }

    /// What an upload's commit into one site holds: the layout shared and the site's lock.
    struct SiteHold {
        std::shared_lock<std::shared_mutex> layout;
        SiteLocks::Held site;
    };
    /// Waits until nothing else changes the files below root (a canonical site root).
    SiteHold holdSite(const std::filesystem::path& root)
    {
        SiteHold held{std::shared_lock(m_layout), {}};
        held.site = m_siteLocks.lock(root);
        return held;
    }
    /// A request or commit that moved or removed files or folders; after the change.
    void treeChanged() { ++m_treeRequests; }

    /// The main connection, unlocked: for what it tells of the store as opened (its schema).
    Database& database() { return m_db; }
    /// Where the store is: "" for the data directory's SQLite file, else a PostgreSQL address.
    const std::string& databaseLocation() const { return m_database; }
    bool onPostgres() const { return m_db.isPostgres(); }
    /// Moves with every change of the store and every request that moved files or folders: a
    /// path resolved after an equal stamp was taken still leads where it did (see TreeStamp).
    TreeStamp treeStamp();
    /// The sites' space in use; has a lock of its own.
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

    /// The store for one change: on SQLite the main connection, one writer at a time; on
    /// PostgreSQL a connection of the pool, beside the others.
    class Writer {
    public:
        Writer(Application& app);
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        Database& db() { return m_pooled ? m_pooled->db() : m_app.m_db; }

    private:
        Application& m_app;
        std::unique_lock<std::mutex> m_turn;
        std::optional<Reader> m_pooled;
    };

    std::optional<Caller> callerLocked(Database& db, std::string_view userId);
    std::string readLocked(std::string_view userId, std::string_view request);
    std::string writeLocked(std::string_view userId, std::string_view request, std::string_view payload,
                            std::string* refusal);
    std::unique_ptr<Upload> uploadLocked(std::string_view userId, std::string_view request, UploadRefusal* why);
    std::unique_ptr<Upload> openUpload(std::string_view userId, std::string_view request, UploadRefusal& why,
                                       std::filesystem::path& root);
    std::unique_ptr<Download> downloadLocked(std::string_view userId, std::string_view request);

    Paths m_paths;
    ServerLog m_log;
    Clock m_clock;
    std::string m_database;
    /// Held alone by what may move every site (the configuration, the tables, administration),
    /// shared by what changes one site's files; reads never take it.
    std::shared_mutex m_layout;
    SiteLocks m_siteLocks;
    /// SQLite's one writer: the turn of the main connection.
    std::mutex m_writer;
    Database m_db;
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Database>> m_readers;
    /// SQLite: a connection of its own that tells whether anything was committed since it was
    /// last asked, whichever connection or process committed it.
    std::mutex m_stampMutex;
    std::unique_ptr<Database> m_stampDb;
    std::atomic<std::int64_t> m_stampAsks{0};
    SiteUsage m_usage;
    NameIndex m_names;
    std::atomic<std::uint64_t> m_treeRequests{0};
    SyncGroup m_syncGroup;
    SpoolReservations m_spooled;
};

} // namespace server
