// SPDX-License-Identifier: MIT
#include "application.h"

#include "accounthandlers.h"
#include "filehandlers.h"
#include "stathandlers.h"
#include "server/sites/spoolfile.h"
#include "replies.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include "protocol/asciicase.h"
#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"
#include "protocol/tablist.h"
#include "protocol/usersite.h"
#include "protocol/webconfig.h"

#include "protocol/parsedrequest.h"


#include <algorithm>
#include <cctype>

namespace server {

namespace {

using Handler = std::string (*)(RequestContext&);

// Both strings must match for a row to apply, so a keyword listed under "ul" isn't found under
// "u". The text in read and write decides nothing beyond which handler runs; rights are left to
// the handler, which gets the caller in its context.
struct Route {
    std::string_view qualifier;
    std::string_view keyword;
    Handler read;
    Handler write;
};

// Every request the programs send, by qualifier and keyword. A missing handler is the failure form.
constexpr Route routes[] = {
    {"u", "WEB_ACCESS", handlers::webAccessRead, handlers::webAccessWrite},
    {"ul", "WEB_LOCALCNF", handlers::userItemRead, handlers::userItemWrite},
    {"ul", "HISTORY", handlers::userItemRead, handlers::userItemWrite},
    {"ul", "HISTORY_ADD", nullptr, handlers::historyAdd},
    {"u", "DIR", handlers::dirRead, nullptr},
    {"u", "FIL", handlers::filRead, nullptr},
    {"u", "INF", handlers::infRead, nullptr},
    {"u", "DEL", nullptr, handlers::deleteFile},
    {"u", "RD", nullptr, handlers::removeDir},
    {"u", "MD", nullptr, handlers::makeDir},
    {"u", "REN", nullptr, handlers::renameFile},
    {"u", "WEB_STAT1", handlers::traffic, nullptr},
    {"u", "WEB_TPL", handlers::templatesRead, nullptr},
    {"u", "PASSWORD", handlers::passwordRead, handlers::passwordWrite},
    {"u", "WEB_STAT", handlers::statOwn, nullptr},
    {"u", "WEB_STAT2", handlers::statDomain, nullptr},
    {"u", "WEB_STAT3", handlers::statUser, nullptr},
    {"u", "HOSTS", handlers::hostsRead, handlers::hostsWrite},
    {"u", "USRDIRS", handlers::userDirsRead, handlers::userDirsWrite},
    {"u", "WEB_CONFIG", handlers::webConfigRead, handlers::webConfigWrite},
    {"u", "USRLST", handlers::userListRead, nullptr},
    {"u", "SYSUSR", handlers::sysUserRead, handlers::sysUserWrite},
    {"u", "USRDEL", nullptr, handlers::userDelete},
    {"u", "NEXTUSR", handlers::nextUser, nullptr},
    {"u", "PREVUSR", handlers::prevUser, nullptr},
    {"u", "DOMSITES", handlers::domainSitesRead, nullptr},
    {"u", "SITEURLS", handlers::siteAddressesRead, nullptr},
};

// Scans the table in order and returns a pointer into it, valid for the whole run because the
// table is static. A request for HISTORY with qualifier "u" gives null, since that keyword stands
// only under "ul".
const Route* findRoute(const protocol::ParsedRequest& r)
{
    for (const Route& route : routes)
        if (route.qualifier == r.qualifier && route.keyword == r.keyword)
            return &route;
    return nullptr;
}

// The common gate of reads, writes, uploads and downloads: text that doesn't parse, isn't a server
// request or names another application yields nothing, and the callers turn that into their
// refusal.
std::optional<protocol::ParsedRequest> parseServerRequest(std::string_view text)
{
    auto parsed = protocol::parseRequest(text);
    if (!parsed || parsed->kind != protocol::ParsedRequest::Kind::Server || parsed->app != "LOOMSITE")
        return std::nullopt;
    return parsed;
}


// Runs while m_paths is initialised, so the folders exist before the log and the database, which
// are built from these paths, are opened.
Paths prepare(std::filesystem::path dataDir)
{
    Paths p{std::move(dataDir)};
    // The mode is set just on a folder created here: 0750 gives the owner full access, the group
    // reading and entering, others nothing. An existing data directory keeps the mode it has.
    if (!std::filesystem::exists(p.dataDir)) {
        std::filesystem::create_directories(p.dataDir);
        std::filesystem::permissions(p.dataDir, std::filesystem::perms(0750));
    }
    std::filesystem::create_directories(p.webRoot());
    std::filesystem::create_directories(p.spool());
    // What uploads of a crashed process left; a live process's files are locked and stay.
    SpoolFile::sweep(p.spool());
    return p;
}

// Describes a write for the log line, and through its user also tells writeLocked which site to
// lock.
struct Change {
    std::string what;
    std::string path;
    std::string user; ///< whose site it changes
};

template <class R>
std::string recordText(const R& r, protocol::TextField f)
{
    return protocol::trim(protocol::CleanReply(r.get(f)));
}

// Starts from the caller as the user concerned, then lets SYSUSR and USRDEL replace it with the
// user named in the payload. A payload that can't be assigned leaves the path empty or the user as
// the caller; refusing it is left to the handler.
Change describeChange(const protocol::ParsedRequest& r, const std::string& caller, std::string_view payload)
{
    Change c{r.keyword, {}, caller};
    if (r.keyword == "DEL" || r.keyword == "RD" || r.keyword == "MD") {
        c.what = r.keyword == "DEL" ? "delete" : r.keyword == "RD" ? "remove folder" : "make folder";
        if (protocol::FileInfoRecord f; f.assign(payload))
            c.path = recordText(f, protocol::FileInfoRecord::Path);
    } else if (r.keyword == "REN") {
        c.what = "rename";
        if (protocol::RenameRecord n; n.assign(payload))
            c.path = recordText(n, protocol::RenameRecord::OldPath) + " -> " + recordText(n, protocol::RenameRecord::NewPath);
    } else if (r.keyword == "WEB_ACCESS") {
        c.what = "site record";
    } else if (r.keyword == "PASSWORD") {
        c.what = "protected files";
    } else if (r.keyword == "SYSUSR") {
        c.what = "site record";
        if (protocol::UserSite u; u.assign(payload))
            c.user = recordText(u, protocol::UserSite::UserId);
    } else if (r.keyword == "USRDEL") {
        c.what = "delete site";
        c.user = protocol::trim(protocol::CleanReply(payload));
    } else {
        // The tables and the configuration belong to no site.
        c.what = r.keyword == "HOSTS" ? "multi-homing hosts" : r.keyword == "USRDIRS" ? "user directories" : "configuration";
        c.user.clear();
    }
    // With no path to log, a change to someone else's site names that user instead: caller ANNA
    // sending USRDEL for BOB gets the path "user BOB". A change to the caller's own site gets no
    // such text.
    if (c.user != caller && !c.user.empty() && c.path.empty())
        c.path = "user " + c.user;
    return c;
}

// "domain/DIR" of a user's site; "" for none.
std::string siteText(Database& db, const std::string& userId)
{
    if (userId.empty())
        return {};
    const auto row = SiteStore(db).find(userId);
    return row ? row->domain + "/" + row->siteDir : std::string();
}

// Where a user's site lies now; empty for none.
std::filesystem::path storedRoot(Database& db, const Paths& paths, const std::string& userId)
{
    if (userId.empty())
        return {};
    const auto row = SiteStore(db).find(userId);
    return row ? siteRoot(paths, *row) : std::filesystem::path();
}

// Where a sysop's SYSUSR would place the site it names; empty for any other request.
std::filesystem::path requestedRoot(Database& db, const Paths& paths, const protocol::ParsedRequest& r,
                                    std::string_view payload)
{
    // Builds a row that isn't stored, just to compute its folder, so that writeLocked can lock the
    // destination before the handler changes anything.
    protocol::UserSite sent;
    if (r.keyword != "SYSUSR" || !sent.assign(payload))
        return {};
    SiteRow row;
    row.domain = protocol::toLower(recordText(sent, protocol::UserSite::SiteDomain));
    // A record without a domain means the configured default site. The domain is lowered and the
    // directory raised in case, so "Shop.Example" and "anna" give the same root as "shop.example"
    // and "ANNA".
    if (row.domain.empty())
        row.domain = protocol::toLower(protocol::trim(loadConfig(db).get(protocol::WebConfig::DefaultSite)));
    row.siteDir = protocol::toUpper(recordText(sent, protocol::UserSite::SiteDir));
    return siteRoot(paths, row);
}

} // namespace

Application::Application(std::filesystem::path dataDir, Clock clock)
    : Application(std::move(dataDir), {}, std::move(clock))
{
}

// The members are initialised in the order the class declares them: the paths first, then the log
// and the database that need them. Moving m_paths below either would hand them an unset path.
Application::Application(std::filesystem::path dataDir, std::string_view database, Clock clock)
    : m_paths(prepare(std::move(dataDir)))
    , m_log(m_paths.log())
    , m_clock(std::move(clock))
    , m_database(database)
    , m_db(database, m_paths.database())
{
    if (const auto& copy = m_db.keptBeforeMigration(); !copy.empty())
        m_log.note("the store's schema was brought up to date; the store as it was is kept in " + copy.string());
    else if (m_db.migratedFrom() > 0 && m_db.isPostgres())
        m_log.note("the store's schema was brought up to date from version " + std::to_string(m_db.migratedFrom())
                   + "; no copy is kept of a PostgreSQL store: take one with pg_dump before an upgrade");
}

// Takes an idle connection if there is one and opens another if not, so the pool grows to the
// largest number of readers that were active together.
Application::Reader::Reader(Application& app)
    : m_app(app)
{
    {
        // The mutex covers just the pool itself. It is released before a new connection is opened,
        // so a slow opening doesn't hold up other readers.
        std::lock_guard held(app.m_readersMutex);
        if (!app.m_readers.empty()) {
            m_db = std::move(app.m_readers.back());
            app.m_readers.pop_back();
        }
    }
    if (!m_db)
        m_db = std::make_unique<Database>(app.m_database, app.m_paths.database());
    // Needed for reused and new connections alike. If it throws, the destructor doesn't run, and
    // the connection is closed with m_db instead of going back to the pool.
    m_db->beginWork();
}

Application::Reader::~Reader()
{
    std::lock_guard held(m_app.m_readersMutex);
    m_app.m_readers.push_back(std::move(m_db));
}

// On PostgreSQL the writer borrows a connection from the readers' pool and m_turn stays empty. On
// SQLite it holds m_writer until it is destroyed; the mutex isn't recursive, so a thread that has
// a Writer must not make a second one.
Application::Writer::Writer(Application& app)
    : m_app(app)
{
    if (app.m_db.isPostgres()) {
        m_pooled.emplace(app);
        return;
    }
    m_turn = std::unique_lock(app.m_writer);
    app.m_db.beginWork();
}

TreeStamp Application::treeStamp()
{
    // Taken before what it guards is read: a count taken after a change's end, a store's state
    // as of now. PostgreSQL cannot tell of other servers' commits, so its stamps never match.
    const std::uint64_t requests = m_treeRequests;
    // Each call raises the counter, so two stamps differ even when nothing happened: the first two
    // asks give 1 and 2 in the first place.
    if (m_db.isPostgres())
        return {{++m_stampAsks, 0}, requests};
    // One connection serves all stamps, so the mutex covers its opening on first use as well as
    // the question put to it.
    std::lock_guard held(m_stampMutex);
    if (!m_stampDb)
        m_stampDb = std::make_unique<Database>(m_database, m_paths.database());
    m_stampDb->beginWork();
    return {m_stampDb->contentStamp(), requests};
}

Application::~Application() = default;

std::time_t Application::now() const { return m_clock ? m_clock() : std::time(nullptr); }

std::optional<Caller> Application::caller(std::string_view userId)
{
    Reader reader(*this);
    return callerLocked(reader.db(), userId);
}

std::optional<Caller> Application::callerLocked(Database& db, std::string_view userId)
{
    return AccountStore(db).find(userId);
}

namespace {

// Runs one request; anything it throws refuses it (the failure form) and is logged.
template <class F>
auto guarded(ServerLog& log, std::string_view userId, std::string_view request, F&& serve) -> decltype(serve())
{
    // Handlers are tried in order, so the database's own error type has to come before
    // std::exception for its extra flag to reach the log.
    try {
        return serve();
    } catch (const DatabaseError& e) {
        log.refused(userId, request, e.what(), true);
    } catch (const std::exception& e) {
        log.refused(userId, request, e.what());
    } catch (...) {
        log.refused(userId, request, "unknown failure");
    }
    // The empty value of whatever serve returns: "" for a reply, null for an upload or download,
    // and a value that counts as failure for the upload's prepare step.
    return {};
}

} // namespace

std::string Application::read(std::string_view userId, std::string_view request)
{
    return guarded(m_log, userId, request, [&] { return readLocked(userId, request); });
}

std::string Application::write(std::string_view userId, std::string_view request, std::string_view payload,
                               std::string* refusal)
{
    return guarded(m_log, userId, request, [&] { return writeLocked(userId, request, payload, refusal); });
}

std::unique_ptr<Upload> Application::upload(std::string_view userId, std::string_view request, UploadRefusal* why)
{
    auto upload = guarded(m_log, userId, request, [&] { return uploadLocked(userId, request, why); });
    // Preparing runs in a guard of its own, after uploadLocked has let go of its store connection.
    // A throw and a plain failure end alike: the upload is dropped and the reason becomes Io.
    if (upload && !guarded(m_log, userId, request, [&] { return upload->prepare(); })) {
        upload.reset();
        if (why)
            *why = UploadRefusal::Io;
        return nullptr;
    }
    // When uploadLocked throws, it never reaches the line that stores its reason, so *why still
    // holds what the caller put there. Callers should therefore start it at None, which becomes Io
    // here.
    if (!upload && why && *why == UploadRefusal::None)
        *why = UploadRefusal::Io;
    return upload;
}

std::unique_ptr<Download> Application::download(std::string_view userId, std::string_view request)
{
    return guarded(m_log, userId, request, [&] { return downloadLocked(userId, request); });
}

// The request and its route are checked before a connection is taken, so a malformed or unknown
// request costs the store nothing. The account lookup and the handler then share one connection.
std::string Application::readLocked(std::string_view userId, std::string_view request)
{
    const auto parsed = parseServerRequest(request);
    if (!parsed)
        return {};
    const Route* route = findRoute(*parsed);
    if (!route || !route->read)
        return {};
    Reader reader(*this);
    const auto who = callerLocked(reader.db(), userId);
    if (!who)
        return {};
    RequestContext ctx{reader.db(), m_paths, *who, *parsed, {}, now(), m_usage, m_names, nullptr};
    return route->read(ctx);
}

std::string Application::writeLocked(std::string_view userId, std::string_view request, std::string_view payload,
                                     std::string* refusal)
{
    const auto parsed = parseServerRequest(request);
    if (!parsed)
        return {};
    const Route* route = findRoute(*parsed);
    if (!route || !route->write)
        return {};
    // The programs' own settings and history ("ul") are no change to a site: the store orders them.
    if (parsed->qualifier != "u") {
        // These writes take neither the layout nor a site lock, don't move m_treeRequests and
        // aren't entered in the log as changes.
        Writer writer(*this);
        const auto who = callerLocked(writer.db(), userId);
        if (!who)
            return {};
        RequestContext ctx{writer.db(), m_paths, *who, *parsed, payload, now(), m_usage, m_names, refusal};
        return route->write(ctx);
    }
    // Worked out before any lock is taken, because the user it finds decides which site gets
    // locked.
    const Change change = describeChange(*parsed, std::string(userId), payload);
    // A member's own site, or the one a sysop's request names, is locked for its files; what may
    // place every site anew holds the layout alone. Locks come before the store's turn.
    const bool ofOneSite = parsed->keyword == "DEL" || parsed->keyword == "RD" || parsed->keyword == "MD"
        || parsed->keyword == "REN" || parsed->keyword == "WEB_ACCESS" || parsed->keyword == "PASSWORD"
        || parsed->keyword == "SYSUSR" || parsed->keyword == "USRDEL";
    // Declared before the Writer so that they are destroyed after it: the store's turn ends first,
    // then the site's lock, then the layout.
    std::shared_lock<std::shared_mutex> shared;
    std::unique_lock<std::shared_mutex> alone;
    SiteLocks::Held site;
    if (ofOneSite) {
        shared = std::shared_lock(m_layout);
        // A SYSUSR or USRDEL that names no user falls back to the caller's own site, so there is
        // still an owner to look up.
        const std::string owner = change.user.empty() ? std::string(userId) : change.user;
        // Gives the site's present root and, for SYSUSR, the one it would move to; both get
        // locked. The Reader lives just for the call, so no connection is held while a lock is
        // awaited.
        auto roots = [&] {
            Reader reader(*this);
            return std::pair(storedRoot(reader.db(), m_paths, owner), requestedRoot(reader.db(), m_paths, *parsed, payload));
        };
        // The site may move while its lock is awaited; then the lock of where it went is taken.
        for (int tries = 0;; ++tries) {
            // Say the root is A when read, and another request moves the site to B while A's lock
            // is awaited. The second look gives B, A is released, and the next round locks B. The
            // loop takes at most four locks, tries 0 to 3.
            const auto where = roots();
            site = m_siteLocks.lock(where.first, where.second);
            if (tries == 3 || roots() == where)
                break;
            // Let go before the next round, so that this thread doesn't hold one site while
            // waiting for another.
            site.release();
        }
    } else {
        alone = std::unique_lock(m_layout);
    }
    Writer writer(*this);
    // Counting in a destructor covers refusals and exceptions too, since a handler may have moved
    // files before it failed. It is declared after the Writer, so the count moves while the locks
    // are still held.
    struct Moved {
        std::atomic<std::uint64_t>& count;
        ~Moved() { ++count; }
    } moved{m_treeRequests};
    const auto who = callerLocked(writer.db(), userId);
    if (!who)
        return {};
    RequestContext ctx{writer.db(), m_paths, *who, *parsed, payload, now(), m_usage, m_names, refusal};
    // Read before the handler runs, because USRDEL may take the row away. For a site that SYSUSR
    // creates the name is empty here and is looked up again afterwards for the log.
    const std::string siteName = siteText(writer.db(), change.user);
    std::string reply = route->write(ctx);
    if (reply == reply::Ok || reply == reply::NewCreated)
        m_log.change(who->userId, siteName.empty() ? siteText(writer.db(), change.user) : siteName, change.what,
                     change.path);
    return reply;
}

std::unique_ptr<Upload> Application::uploadLocked(std::string_view userId, std::string_view request, UploadRefusal* why)
{
    UploadRefusal refusal = UploadRefusal::None;
    std::filesystem::path root;
    auto upload = openUpload(userId, request, refusal, root);
    // A site the sysop moves is gone from its old folder a moment before its row names the new
    // one: an upload that meets that moment waits for the move's lock and is opened again.
    std::error_code missing;
    // Retries just when a target was resolved but its folder is missing; an empty root means the
    // request failed earlier. The error_code overload keeps a file system error from throwing.
    if (!upload && refusal == UploadRefusal::Path && !root.empty() && !std::filesystem::exists(root, missing)) {
        { const SiteHold moving = holdSite(root); }
        upload = openUpload(userId, request, refusal, root);
    }
    if (why)
        *why = refusal;
    return upload;
}

// Sets root once a site upload has a target, whether or not opening it succeeds, so that
// uploadLocked can tell a folder on the move from other refusals.
std::unique_ptr<Upload> Application::openUpload(std::string_view userId, std::string_view request, UploadRefusal& why,
                                                std::filesystem::path& root)
{
    why = UploadRefusal::None;
    root.clear();
    const auto parsed = parseServerRequest(request);
    if (!parsed || parsed->qualifier != "uf" || (parsed->keyword != "UL" && parsed->keyword != "GRPH")) {
        why = UploadRefusal::Name;
        return nullptr;
    }
    // Taken before the store is asked and the path resolved: whatever moves folders from here on
    // shows at the commit, which holds the site's lock.
    const TreeStamp at = treeStamp();
    std::optional<UploadTarget> target;
    {
        // The scope hands the connection back before the site upload is opened. A chart upload is
        // opened inside it and returns with root still empty, so it is never retried.
        Reader reader(*this);
        const auto who = callerLocked(reader.db(), userId);
        if (!who) {
            why = UploadRefusal::Rights;
            return nullptr;
        }
        RequestContext ctx{reader.db(), m_paths, *who, *parsed, {}, now(), m_usage, m_names, nullptr};
        if (parsed->keyword == "GRPH")
            return handlers::openChartUpload(ctx, *this, &why);
        target = handlers::uploadTarget(ctx, &why);
        if (!target)
            return nullptr;
        target->at = at;
    }
    // Must come before the next line, which moves the target away.
    root = siteRoot(m_paths, target->row);
    return handlers::openSiteUpload(*this, std::move(*target), &why);
}

// Downloads are picked by this keyword list, not by the route table. The context and its
// connection last until the return, so what openDownload gives back must not rely on them while
// streaming.
std::unique_ptr<Download> Application::downloadLocked(std::string_view userId, std::string_view request)
{
    const auto parsed = parseServerRequest(request);
    if (!parsed || parsed->qualifier != "uf")
        return nullptr;
    if (parsed->keyword != "DL" && parsed->keyword != "GET_TPL" && parsed->keyword != "GET_HLP"
        && parsed->keyword != "GET_GRPH")
        return nullptr;
    Reader reader(*this);
    const auto who = callerLocked(reader.db(), userId);
    if (!who)
        return nullptr;
    RequestContext ctx{reader.db(), m_paths, *who, *parsed, {}, now(), m_usage, m_names, nullptr};
    return handlers::openDownload(ctx);
}

} // namespace server
