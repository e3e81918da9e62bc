// SPDX-License-Identifier: MIT
#include "syncrun.h"

#include "sync/core/copyproblem.h"
#include "sync/core/historytext.h"
#include "sync/core/localcounterpart.h"
#include "sync/core/localfolder.h"
#include "sync/core/matchrules.h"
#include "sync/core/paths.h"
#include "sync/core/treewalk.h"

#include "protocol/directorylisting.h"
#include "protocol/events.h"
#include "protocol/fileinforecord.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "protocol/trafficrecord.h"
#include "ui/dostexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lmsync {

using synccore::FileState;
namespace historytext = synccore::historytext;

namespace {

// History lines go to the site at most this often, and at the end of the run.
constexpr qint64 HistoryPaceMs = 1000;

// Cuts separators off the end of a site folder, "\DOCS\" to "\DOCS", as requests and messages name
// a folder without one. The size test keeps the root: "\" stays "\" and does not become an empty
// path.
QString withoutTrailing(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(synccore::RemoteSep))
        folder.chop(1);
    return folder;
}

// Reads the bytes as UTF-8 and turns them to upper case, the form in which site paths are
// compared, reported and used as keys here.
QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

} // namespace

/// A transfer in flight and what its end reports.
struct SyncRun::Running {
    // Carries this transfer's own events to finish(). It lives as long as the entry in m_running,
    // so that entry must not be destroyed while one of its signals is being handled.
    std::unique_ptr<host::CallbackControl> control;
    // Kept so that the destructor can give up a transfer that has not ended.
    host::TransferHandle handle = 0;
    bool uploading = true;
    // Set once by finish(). The entry itself stays in m_running until waitForSlot() removes it.
    bool ended = false;
    // Prepared before the start; when the transfer does not end well, finish() uses only its paths
    // and size and reports a refusal or failure instead.
    Action action;       ///< the copy it reports when it ends well
    QString localFile;   ///< absolute
    QString remotePath;
};

// The control made here hears about the session as a whole; each transfer gets a control of its
// own in start().
SyncRun::SyncRun(host::Host& host, const Options& options, Report& report, IgnoreRules ignore)
    : m_host(host)
    , m_options(options)
    , m_report(report)
    , m_ignore(std::move(ignore))
    , m_control(QStringLiteral("CallBack1"))
{
    // The control is also the context object, so the connection goes when the control does.
    QObject::connect(&m_control, &host::CallbackControl::notified, &m_control, [this](const QString& text) { noticed(text); });
}

// Gives up the transfers still in flight. Those that ended are left alone, as their handles no
// longer stand for anything running.
SyncRun::~SyncRun()
{
    for (const auto& r : m_running)
        if (!r->ended)
            m_host.abodpk(r->handle);
}

// Handles the session's events, which may arrive whenever the event loop runs, also in the middle
// of waitForSlot(). It starts and stops nothing itself: it sets m_lost and m_interrupted, which
// the walks and finish() look at afterwards.
void SyncRun::noticed(const QString& text)
{
    m_host.freeup();
    if (text == QLatin1String(protocol::event::ConnectionDown) || text == QLatin1String(protocol::event::SessionShutdown)) {
        const std::string why = m_host.startError();
        // A non-empty m_lost is the sign that the session is gone, and the loops test only for
        // that. The event's own text is therefore the fallback when the host gives no reason.
        m_lost = why.empty() ? text : QString::fromStdString(why);
    } else if (text.startsWith(QLatin1String(protocol::event::InterruptedPrefix))) {
        // Told before the transfer's own end: that end is then the drop's, not the site's refusal.
        const QString rest = text.mid(static_cast<qsizetype>(std::strlen(protocol::event::InterruptedPrefix)));
        // Takes the file name from between the prefix and " was interrupted": "INDEX.HTM was
        // interrupted" gives "index.htm". Without that phrase indexOf() gives -1 and left() keeps
        // the whole rest. Lower case matches the name finish() looks up; the folder is not part of
        // it.
        m_interrupted.insert(rest.left(rest.indexOf(QLatin1String(" was interrupted"))).toLower());
    }
    // Goes to stderr, so the report's own output stays free of these lines.
    if (m_options.verbose && !m_options.json && text != QLatin1String(protocol::event::ConnectionDown)) {
        std::fprintf(stderr, "lmsync: %s\n", text.toUtf8().constData());
    }
}

// Fills m_site, from which caption(), mayCreate() and info() take their figures, so it has to
// succeed before them. A record counts as read only when the reply has its full size.
bool SyncRun::readSite(QString& error)
{
    if (m_host.sreadpk(protocol::request::WebAccess, m_site) != static_cast<int>(m_site.size)) {
        const std::string why = m_host.refusal();
        error = why.empty() ? QStringLiteral("the site of this account cannot be read (is there one? lmclient creates it)")
                            : QString::fromStdString(why);
        return false;
    }
    using protocol::UserSite;
    // The first condition that holds gives the message, so a missing site is named before anything
    // about its folder or its access.
    if (m_site.get(UserSite::SiteExists) == 0)
        error = QStringLiteral("this account has no site yet: create it in lmclient (the Config tab), then run again");
    else if (m_site.get(UserSite::DirMissingFlag) != 0)
        error = QStringLiteral("the folder of this site is missing on the server: tell the system operator");
    else if (m_site.get(UserSite::LostAccessFlag) != 0)
        error = QStringLiteral("this site has been disabled: ask the system operator to update the account");
    else if (m_site.get(UserSite::ServiceDownFlag) != 0)
        error = QStringLiteral("Larkloom is not available at the moment: tell the system operator");
    // The result rests on error alone: the caller must pass in an empty string, or a good site is
    // taken for a bad one.
    return error.isEmpty();
}

// Gives the site's name in the form that goes before a site path: a host name "site/joe" becomes
// "SITE\JOE", and with "\DOCS" after it "SITE\JOE\DOCS". The result has no separator added at its
// end, as the paths bring their own at the front.
QString SyncRun::caption() const
{
    std::string hostName = protocol::trim(m_site.get(protocol::UserSite::HostName));
    std::replace(hostName.begin(), hostName.end(), '/', '\\');
    return upper(hostName);
}

// Puts a path relative to the top of the run behind the name the user typed: "www" and
// "docs/a.htm" give "www/docs/a.htm".
QString SyncRun::shownLocal(const QString& relative) const
{
    if (relative.isEmpty())
        return m_shownTop;
    // A top typed with its slash, such as "./" or "/", does not get a second one.
    return m_shownTop.endsWith(u'/') ? m_shownTop + relative : m_shownTop + u'/' + relative;
}

// Collects a line for the site's History and stores the collected ones when the last store is old
// enough. No timer does this: a line held back waits for the next call or for the flushHistory()
// that ends push() and pull().
void SyncRun::history(const QString& line)
{
    // A dry run writes nothing to the site, and its history is no exception.
    if (m_options.dryRun)
        return;
    // The history keeps only its newest lines; an unchanged tree of many files logs far more
    // than that between two stores.
    if (m_historyLines.size() >= synccore::History::HistoryLimit)
        m_historyLines.removeFirst();
    // The new line goes in before the time is checked, so a store made now includes it. The first
    // line of a run is stored at once, as the clock has not been started yet.
    m_historyLines << line;
    // Each store rewrites the kept lines: once a second is soon enough for the History tab of a
    // window open beside, and a run of thousands of files costs a few writes.
    if (!m_historySent.isValid() || m_historySent.hasExpired(HistoryPaceMs))
        flushHistory();
}

// Hands the collected lines to m_history and sends what that says is still unsent. With no lines
// waiting it makes no request, so an extra call costs nothing.
void SyncRun::flushHistory()
{
    if (m_historyLines.isEmpty())
        return;
    // Started before the write, so the pace is counted from one store's beginning to the next.
    m_historySent.start();
    // The exchange leaves m_historyLines empty, so that these lines are not handed over a second
    // time by the next flush.
    m_history.addLines(std::exchange(m_historyLines, {}));
    if (const auto text = m_history.takeUnsent())
        m_host.swrtdpkv(protocol::request::HistoryAdd, *text);
}

// Reports something left uncopied because a rule here or the site does not take it, whereas fail()
// is for what was tried or needed and went wrong. The size is passed on where the caller knows it.
void SyncRun::refuse(const QString& local, const QString& remote, const QString& reason, std::int64_t bytes)
{
    Action a;
    a.kind = Action::Kind::Refuse;
    a.local = local;
    a.remote = remote;
    a.reason = reason;
    a.bytes = bytes;
    a.dryRun = m_options.dryRun;
    m_report.action(a);
}

// Reports an error with 0 bytes, as nothing arrived. It writes no history line; callers that want
// one add it themselves.
void SyncRun::fail(const QString& local, const QString& remote, const QString& reason)
{
    Action a;
    a.kind = Action::Kind::Fail;
    a.local = local;
    a.remote = remote;
    a.reason = reason;
    a.dryRun = m_options.dryRun;
    m_report.action(a);
}

// ---- transfers

void SyncRun::waitForSlot(int free)
{
    // The host's end events come through the event loop; a timer wakes it now and then for the
    // progress line.
    QTimer wake;
    // WaitForMoreEvents sleeps until something happens, so without this timer a long transfer with
    // no events would leave the loop asleep. It fires five times a second.
    wake.start(200);
    // The argument is the number of transfers that may remain in flight, not the number of slots
    // wanted: with 3 jobs start() passes 2, and the loop ends once 2 or fewer are running.
    // finish() lowers the count from inside processEvents().
    while (m_inFlight > free)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Ended transfers are destroyed here and not in finish(), which runs inside a signal of the
    // very control that would be deleted.
    std::erase_if(m_running, [](const std::unique_ptr<Running>& r) { return r->ended; });
}

// Ends when no transfer is in flight and each has been reported. It has to come before the last
// flushHistory(), since finish() can still add history lines.
void SyncRun::waitForAll() { waitForSlot(0); }

// Blocks until a slot is free and then returns with the transfer under way; its result comes later
// through finish(). While it waits, other transfers end and session events arrive, so m_lost may
// have changed by the time it returns.
void SyncRun::start(std::unique_ptr<Running> running, const std::string& request)
{
    // Leaves room for exactly one more. The number of jobs must be at least 1: with 0 the limit
    // would be -1, which the count in flight never gets down to.
    waitForSlot(m_options.jobs - 1);
    // Stays valid after the move below, and when m_running grows, because only the owning pointers
    // move and not the object they point to.
    Running* raw = running.get();
    raw->control = std::make_unique<host::CallbackControl>(QStringLiteral("CallBack2"));
    QObject::connect(raw->control.get(), &host::CallbackControl::notified, raw->control.get(),
                     [this, raw](const QString& event) { finish(raw, event); });
    // The entry is owned and counted before the request goes out, so an end event finds the count
    // already raised, however early it comes.
    m_running.push_back(std::move(running));
    ++m_inFlight;
    m_report.starting(raw->action.remote);
    // An upload hands the local file over separately, while for a download pullFolder() has put
    // the local path into the request text. The handle is needed only if the run is given up.
    raw->handle = raw->uploading ? m_host.wrtdpk(request, -1, raw->localFile.toStdString(), raw->control.get())
                                 : m_host.readpk(request, raw->control.get());
}

// Turns the event that ends a transfer into one reported action. For an upload that was not
// written the causes are tried in turn: the local file could not be read, the connection dropped,
// and only then a refusal by the site.
void SyncRun::finish(Running* r, const QString& event)
{
    // A later event for the same transfer must not lower m_inFlight again or report the file
    // twice.
    if (r->ended)
        return;
    r->ended = true;
    --m_inFlight;
    m_host.namdpk();
    m_host.freeup();
    if (r->uploading) {
        if (event == QLatin1String(protocol::event::WriteOk)) {
            m_report.action(r->action);
            return;
        }
        // The host ends an upload it could not read with "Write denied" too: the site never saw it.
        if (const QString why = synccore::localReadProblem(r->localFile); !why.isEmpty()) {
            history(historytext::unreadableFile(r->localFile, why));
            fail(r->action.local, r->action.remote, QStringLiteral("it cannot be read: ") + why);
            return;
        }
        // Brought to lower case to match what noticed() puts into m_interrupted.
        const QString fileName = QFileInfo(r->localFile).fileName().toLower();
        // Any one of these signs means the site did not judge the file: the session is lost, the
        // event is something other than a denial, or the file was named as interrupted. Then it is
        // a failure that another run can mend, not a refusal.
        if (!m_lost.isEmpty() || event != QLatin1String(protocol::event::WriteDenied) || m_interrupted.contains(fileName)) {
            fail(r->action.local, r->action.remote,
                 QStringLiteral("the copy was interrupted when the connection dropped; the site keeps its old file "
                                "(run lmsync again to copy it)"));
            return;
        }
        history(historytext::siteRefusedFile(r->remotePath));
        // The general reason stands unless the figures read next show that the space limit
        // explains the refusal.
        QString reason = synccore::SiteRefused;
        // A record of its own, because m_site holds the space in use as it was when readSite()
        // ran, and the uploads since then have changed it.
        protocol::UserSite site;
        if (m_host.sreadpk(protocol::request::WebAccess, site) == static_cast<int>(site.size)) {
            if (const QString why = synccore::spaceLimitReason(site.get(protocol::UserSite::SpaceInUse),
                                                               site.get(protocol::UserSite::SpaceLimit), r->action.bytes);
                !why.isEmpty())
                reason = why;
        }
        refuse(r->action.local, r->action.remote, reason, r->action.bytes);
        return;
    }
    if (event == QLatin1String(protocol::event::DynapakReceived)) {
        m_report.action(r->action);
        return;
    }
    // Asked only to explain the failure: the download is reported as failed whether or not a local
    // cause is found.
    const QString why = synccore::localWriteProblem(r->localFile);
    fail(r->action.local, r->action.remote,
         why.isEmpty() ? QStringLiteral("the download failed; the local file was left as it was")
                       : QStringLiteral("it cannot be written here: ") + why + QStringLiteral("; the local file was left as it was"));
}

// ---- push

void SyncRun::push(const QString& localDir, const QString& shownLocalDir, const QString& remoteFolder)
{
    // pushTree() cuts this prefix off absolute paths to show them under m_shownTop, so both are
    // set before the walk.
    m_localTop = localDir;
    m_shownTop = shownLocalDir;
    // The count reads the tree an extra time, so it is left out when no progress line is shown.
    if (m_report.showsProgress()) {
        // On a terminal the progress line shows the whole: the tree is counted first.
        synccore::LocalFolder counted;
        const auto measured = synccore::measureLocalFolder(localDir, 0, counted);
        m_report.expect(measured.volume.files, measured.volume.bytes);
    }
    // Returns while the last uploads may still be running. They are waited for next, and the
    // history is flushed after that so that it includes what they reported.
    pushTree(localDir, remoteFolder);
    waitForAll();
    flushHistory();
}

// Makes two passes over the same tree: prepareFolders() gets listings and makes folders ahead,
// then the walk below copies. In the walk the enter hook sets folderPath, listing and fresh, and
// the file and filesDone hooks read them, so they hold only for the folder entered last.
void SyncRun::pushTree(const QString& localDir, const QString& remoteFolder)
{
    // The walk is the window's; what differs is said here: names left out, a folder made only
    // when the site does not list it, a folder's name checked before anything goes into it.
    synccore::TreeWalkHooks hooks;
    // Once the session is lost, going on would only give a failure for each remaining file.
    hooks.proceed = [this] { return m_lost.isEmpty(); };
    hooks.join = [](const QString& a, const QString& b) { return QDir(a).filePath(b); };
    hooks.leaveOut = [this](const QString& sub, bool folder) { return m_ignore.ignored(sub, folder); };
    // Works on absolute paths beginning with m_localTop: with the top "/home/www",
    // "/home/www/docs/a.htm" leaves "/docs/a.htm", and without its first slash that goes to
    // shownLocal(). The top itself leaves nothing and is shown as typed.
    const auto shownOf = [this](const QString& local) {
        const QString below = local.mid(m_localTop.size()); // "" or "/sub/name"
        return below.isEmpty() ? m_shownTop : shownLocal(below.mid(1));
    };
    hooks.problem = [this, shownOf](const QString& local, const QString& reason) {
        refuse(shownOf(local), QString(), reason);
    };
    hooks.unreadable = [this, shownOf](const QString& dir, int error) {
        const QString why = synccore::systemError(error);
        history(historytext::readLocalDirectoryError(dir, why));
        fail(shownOf(dir), QString(), QStringLiteral("the folder cannot be read: ") + why + QStringLiteral("; nothing of it was copied"));
    };
    // Read once: the folders looked at to be made ready are the ones then copied.
    synccore::LocalFolder tree = synccore::readLocalFolder(localDir);
    // The hooks are passed by value, so the silent ones put in there do not replace these. The
    // tree is passed by reference and comes back with the folders that were read.
    prepareFolders(localDir, remoteFolder, hooks, tree);
    synccore::FolderListing listing;
    // True when the entered folder held nothing on the site before this run: it was just made, or
    // a dry run would make it. Its files are then known to be absent without asking.
    bool fresh = false;
    QString folderPath; // the site's folder, "\" between names and at the end
    hooks.enter = [&](const synccore::WalkFolder& folder, const synccore::LocalFolder&) {
        folderPath = siteFolder(folder);
        const QString shownDir = shownLocal(folder.sub);
        // Tested before the folder is looked up or made. Returning false keeps the walk out of it,
        // which is what the message promises.
        if (!isDosFolder(folder)) {
            refuse(shownDir, withoutTrailing(folderPath),
                   synccore::remotePathProblem(withoutTrailing(folderPath)) + QStringLiteral("; nothing of it was copied"));
            return false;
        }
        Prepared ready;
        // The entry is taken out of m_prepared when used. What is left after the walk was
        // therefore not reached, and a second local folder with the same site path is asked for
        // anew, when the first one may already have filled it.
        if (const auto it = m_prepared.find(folderPath); it != m_prepared.end()) {
            ready = std::move(it->second);
            m_prepared.erase(it);
        } else {
            ready = prepareFolder(folderPath);
        }
        listing = std::move(ready.listing);
        fresh = ready.state != Prepared::State::Listed;
        switch (ready.state) {
        case Prepared::State::Listed:
            return true;
        case Prepared::State::Created:
            // Written on arrival and not when the folder was made ahead, so that the history shows
            // it next to the files that go into it.
            history(historytext::remoteDirectoryCreated(caption() + withoutTrailing(folderPath)));
            return true;
        case Prepared::State::NotCreated:
            fail(shownDir, withoutTrailing(folderPath),
                 QStringLiteral("the site did not create the folder")
                     + (ready.why.isEmpty() ? QString() : QStringLiteral(": ") + ready.why)
                     + QStringLiteral("; nothing of it was copied"));
            return false;
        case Prepared::State::Missing:
            break;
        }
        // The root cannot be made, so a root that is not listed is an error and not a folder to
        // create.
        if (folderPath == QStringLiteral("\\")) {
            fail(shownDir, folderPath, QStringLiteral("the site did not list its root folder"));
            return false;
        }
        if (m_site.get(protocol::UserSite::CanCreateSubdirs) == 0) {
            history(QStringLiteral("Error Creating Directory (access denied)"));
            refuse(shownDir, withoutTrailing(folderPath),
                   QStringLiteral("the site does not let this account create folders; nothing of it was copied"));
            return false;
        }
        return true; // a dry run: it would be made
    };
    hooks.file = [&](const synccore::WalkFolder& folder, synccore::LocalFolder::Entry& entry, const std::string&) {
        // Two levels of optional: an empty outer one means the listing cannot tell, and pushFile()
        // asks the site; an outer one holding an empty inner one means the file is known not to be
        // there. A fresh folder gives the second.
        const auto known = fresh ? std::optional<std::optional<FileState>>(std::optional<FileState>())
                                 : listing.state(entry.name);
        // The path below the top, with "/" between names: "a.htm" at the top, "docs/a.htm" in a
        // subfolder.
        const QString sub = folder.sub.isEmpty() ? entry.name : folder.sub + u'/' + entry.name;
        pushFile(folder.localDir, sub, entry.name, folderPath, known, entry.state);
        return m_lost.isEmpty();
    };
    // Comes after the folder's files have been gone through. A fresh folder has nothing on the
    // site that could be extra, and its listing is of no use.
    hooks.filesDone = [&](const synccore::WalkFolder& folder, const synccore::LocalFolder&) {
        if (m_options.deleteExtra && !fresh)
            deleteExtra(folder.localDir, folder.sub, folderPath, listing);
    };
    synccore::walkLocalTree(localDir, QString(), remoteFolder.toStdString(), hooks, &tree);
    // Folders made ahead that the walk did not reach (the session was given up, the tree changed)
    // are on the site all the same.
    for (const auto& [path, ready] : std::exchange(m_prepared, {}))
        if (ready.state == Prepared::State::Created)
            history(historytext::remoteDirectoryCreated(caption() + withoutTrailing(path)));
}

// Gives the one spelling used as key in m_prepared, "\docs" as "\DOCS\". Both passes must build it
// here, or the walk would not find what was prepared.
QString SyncRun::siteFolder(const synccore::WalkFolder& folder)
{
    QString path = upper(folder.remoteDir);
    if (!path.endsWith(synccore::RemoteSep))
        path += synccore::RemoteSep;
    return path;
}

// Looks at the last name only, "old" in "docs/old", because the walk got here through parents that
// passed the same test. The top is exempt: its local name does not become part of the site path.
bool SyncRun::isDosFolder(const synccore::WalkFolder& folder)
{
    return folder.sub.isEmpty() || synccore::isDosName(folder.sub.section(u'/', -1));
}

// The root is ruled out as it is either there or cannot be made; for other folders the account's
// right decides.
bool SyncRun::mayCreate(const QString& folderPath) const
{
    return folderPath != QStringLiteral("\\") && m_site.get(protocol::UserSite::CanCreateSubdirs) != 0;
}

// Lists the folder and makes it if need be, but reports nothing: the caller may be working far
// ahead of the walk, and the enter hook turns the state into messages when the walk arrives.
SyncRun::Prepared SyncRun::prepareFolder(const QString& folderPath)
{
    // A folder the site does not list is not there yet; it is made only where the account may.
    Prepared ready;
    ready.listing = synccore::listFolder(m_host, folderPath);
    if (ready.listing.read())
        return ready;
    ready.state = Prepared::State::Missing;
    // Missing covers three cases: the root, an account that may not create folders, and a dry run.
    // The enter hook tells them apart again.
    if (!mayCreate(folderPath) || m_options.dryRun)
        return ready;
    const std::string path = withoutTrailing(folderPath).toStdString();
    // An empty reply means the folder was not made. The request names the folder without its last
    // separator.
    if (m_host.swrtdpkv(protocol::request::Md, protocol::FileInfoRecord::naming(path)).empty()) {
        ready.state = Prepared::State::NotCreated;
        // Taken now and kept with the folder, because by the time the walk reports it the host
        // will have handled other requests.
        ready.why = QString::fromStdString(m_host.refusal());
        return ready;
    }
    ready.state = Prepared::State::Created;
    return ready;
}

void SyncRun::prepareFolders(const QString& localDir, const QString& remoteFolder, synccore::TreeWalkHooks hooks,
                             synccore::LocalFolder& tree)
{
    // Each folder's listing, and its making, is a round trip in which no transfer starts; asked
    // before the first upload they cost the session little, and between folders the uploads keep
    // going. Bounded, so that a large tree does not hold all its folders and listings at once.
    constexpr std::size_t maxFolders = 1000;
    // Limits two counts separately: the local entries collected by the walk, and the files in the
    // site's listings gathered by the loop after it.
    constexpr std::size_t maxFiles = 20000;
    std::vector<QString> folders;
    std::size_t entries = 0;
    // Problems are kept quiet in this pass, as the real walk meets them again and would report
    // them twice.
    hooks.problem = [](const QString&, const QString&) {};
    hooks.unreadable = [](const QString&, int) {};
    // The counts are looked at before going on, not while a folder is added, so the last one may
    // pass the limit: at 19,999 entries a folder of 500 is still taken, and the walk stops at
    // 20,499.
    hooks.proceed = [&] { return m_lost.isEmpty() && folders.size() < maxFolders && entries < maxFiles; };
    hooks.enter = [&](const synccore::WalkFolder& folder, const synccore::LocalFolder& read) {
        if (!isDosFolder(folder))
            return false;
        folders.push_back(siteFolder(folder));
        entries += read.entries.size();
        return true;
    };
    hooks.file = [](const synccore::WalkFolder&, synccore::LocalFolder::Entry&, const std::string&) { return false; };
    // No deletions in this pass; pushTree() does them folder by folder once it has the listing.
    hooks.filesDone = nullptr;
    // Keeps the folders read in the tree, so that pushTree()'s walk can use them without reading
    // the disk again.
    hooks.keepRead = true;
    synccore::walkLocalTree(localDir, QString(), remoteFolder.toStdString(), hooks, &tree);
    std::size_t files = 0;
    std::vector<QString> closed; // folders the walk will not go into, nor below them
    // Parents come before their subfolders, as the walk entered them in that order. So a folder is
    // made before the one inside it, and a closed parent is known before its children come up.
    for (const QString& path : folders) {
        // Stopping early loses nothing: a folder not prepared here is asked for by the enter hook
        // when the walk gets to it.
        if (!m_lost.isEmpty() || files >= maxFiles)
            return;
        // The same site folder twice (names that differ in case only) is asked for when reached.
        if (m_prepared.contains(path)
            || std::any_of(closed.begin(), closed.end(), [&](const QString& c) { return path.startsWith(c); }))
            continue;
        // One or two requests to the site: the listing, and the making of the folder if it is not
        // listed and may be made.
        Prepared ready = prepareFolder(path);
        files += ready.listing.files().size();
        // Tells whether the walk will go into the folder. In a dry run a missing folder that could
        // be made counts as open, because the walk goes on below it to show what would be copied.
        const bool open = ready.state == Prepared::State::Listed || ready.state == Prepared::State::Created
                          || (ready.state == Prepared::State::Missing && m_options.dryRun && mayCreate(path));
        // The path ends in a separator, so as a prefix "\DOCS\" shuts out "\DOCS\OLD\" but not
        // "\DOCS2\".
        if (!open)
            closed.push_back(path);
        // Closed folders are stored too, so the enter hook can report why without asking the site
        // a second time.
        m_prepared.emplace(path, std::move(ready));
    }
}

// Settles one file: the name and path are judged first, with no request to the site, then the
// local state, then the state on the site. Only a file that passes these and is not up to date is
// started; the other ways out each report one action.
void SyncRun::pushFile(const QString& localDir, const QString& relative, const QString& name,
                       const QString& remoteFolder, const std::optional<std::optional<FileState>>& known,
                       const std::optional<FileState>& local)
{
    const QString shown = shownLocal(relative);
    const QString localFile = QDir(localDir).filePath(name);
    // Empty when no site path can be formed from the name, so the refusal has no remote path to
    // show.
    const auto remoteText = protocol::remotePathFor(remoteFolder.toStdString(), name.toStdString());
    if (!remoteText) {
        refuse(shown, QString(), synccore::UnsafeName);
        return;
    }
    const QString remote = upper(*remoteText);
    // The refusals below come before the test for a missing local state, so they need a size even
    // when the file could not be looked at.
    const std::int64_t size = local ? local->size : 0;
    if (const auto refused = synccore::uploadRefusal(remote)) {
        history(refused->historyLine);
        refuse(shown, remote, refused->reason, size);
        return;
    }
    if (const QString bad = synccore::remotePathProblem(remote); !bad.isEmpty()) {
        // Not sent, as the site takes DOS names only; the History tab says so as it does for the window.
        history(historytext::siteRefusedFile(remote));
        refuse(shown, remote, bad, size);
        return;
    }
    if (!local) {
        // The folder was read earlier, so the file may have vanished since; when no cause is found
        // for the failed look, that is the reason given.
        const QString why = synccore::localReadProblem(localFile);
        fail(shown, remote, QStringLiteral("it cannot be read: ") + (why.isEmpty() ? QStringLiteral("it is gone") : why));
        return;
    }
    // Stays empty when the site does not have the file.
    std::optional<FileState> there;
    if (known) {
        there = *known;
    } else {
        protocol::FileInfoRecord info;
        // Needed only when the listing could not tell, as it costs a round trip for this one file.
        // A reply shorter than the record leaves the state empty.
        if (m_host.sreadpk(protocol::request::InfRequest(remote.toStdString()), info) == static_cast<int>(info.size))
            there = synccore::remoteFileState(info);
    }
    // The window's shown texts: the local file and the site's folder, in lower case.
    const QString shownFrom = localFile.toLower();
    // The folder brings its own separators: "SITE\JOE" and "\DOCS\" become "site\joe\docs\".
    const QString shownTo = (caption() + remoteFolder).toLower();
    Action a;
    a.local = shown;
    a.remote = remote;
    a.bytes = size;
    a.dryRun = m_options.dryRun;
    if (synccore::upToDate(local, there)) {
        a.kind = Action::Kind::Skip;
        history(historytext::skipped(shownFrom));
        m_report.action(a);
        return;
    }
    a.kind = Action::Kind::Copy;
    // The last way out before anything is sent: a dry run has made the same checks and comparisons
    // as a real one.
    if (m_options.dryRun) {
        m_report.action(a);
        return;
    }
    history(historytext::fileCopy(shownFrom, shownTo));
    auto running = std::make_unique<Running>();
    // Not reported yet: finish() does that when the site has confirmed the write.
    running->action = a;
    running->localFile = localFile;
    running->remotePath = remote;
    running->uploading = true;
    start(std::move(running), protocol::request::UploadRequest(remote.toStdString()));
}

// Removes from the site what the local folder no longer has. Names the ignore rules leave out are
// kept, and a name is looked up on the disk again before it is deleted.
void SyncRun::deleteExtra(const QString& localDir, const QString& relative, const QString& remoteFolder,
                          const synccore::FolderListing& listing)
{
    // Deletes one file or folder and reports it. The request is made at once and answered before
    // the next, outside the limit on jobs, so uploads may still be running beside it.
    const auto remove = [&](const QString& remote, bool folder) {
        Action a;
        a.kind = Action::Kind::Delete;
        a.remote = remote;
        a.dryRun = m_options.dryRun;
        // A dry run skips the request and its history line but still reports the action.
        if (!m_options.dryRun) {
            const std::string path = remote.toStdString();
            const auto request = folder ? protocol::request::Rd : protocol::request::Del;
            if (m_host.swrtdpkv(request, protocol::FileInfoRecord::naming(path)).empty()) {
                history(folder ? QStringLiteral("Error Deleting Directory ") + (caption() + remote).toLower()
                                     + QStringLiteral(" From Web Site")
                               : historytext::fileDeleteError(caption() + remote));
                const std::string why = m_host.refusal();
                fail(QString(), remote, QStringLiteral("the site did not delete it")
                                            + (why.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(why)));
                return;
            }
            history(folder ? historytext::directoryRemoved(caption() + remote) : historytext::fileDeleted(caption() + remote));
        }
        m_report.action(a);
    };
    // The ignore rules work on paths from the top of the run, so the name is put behind the
    // folder's relative path.
    const auto relOf = [&](const QString& name) { return relative.isEmpty() ? name : relative + u'/' + name; };
    if (!listing.complete()) {
        fail(shownLocal(relative), withoutTrailing(remoteFolder),
             QStringLiteral("the site's listing of the folder is incomplete, so nothing in it was deleted"));
    } else {
        for (const auto& [key, file] : listing.files()) {
            // Left-out names are kept on the site, as they are kept out of the copy.
            if (m_ignore.ignored(relOf(file.name), false) || !synccore::missingLocally(localDir, file.name))
                continue;
            remove(upper(protocol::remoteJoin(remoteFolder.toStdString(), file.name.toStdString())), false);
        }
    }
    // Match leaves folders alone; --delete takes a folder the local tree lacks with what is in it.
    for (const QString& name : synccore::listSubfolders(m_host, remoteFolder)) {
        if (m_ignore.ignored(relOf(name), true) || !synccore::missingLocally(localDir, name))
            continue;
        remove(upper(protocol::remoteJoin(remoteFolder.toStdString(), name.toStdString())), true);
    }
}

// ---- pull

void SyncRun::pull(const QString& remoteFolder, const QString& localDir, const QString& shownLocalDir)
{
    m_localTop = localDir;
    m_shownTop = shownLocalDir;
    // One history line stands for the whole pull; the files copied or skipped get none of their
    // own.
    history(historytext::directoryCopy((caption() + withoutTrailing(remoteFolder)).toLower(), localDir.toLower()));
    // Returns with the last downloads perhaps still in flight, hence the wait before the final
    // flush.
    pullFolder(remoteFolder, localDir, QString());
    waitForAll();
    flushHistory();
}

// Copies one site folder and then calls itself for each subfolder. Starting a download waits only
// for a slot, so files of several folders may be in flight together.
void SyncRun::pullFolder(const QString& remoteFolder, const QString& localDir, const QString& relative)
{
    if (!m_lost.isEmpty())
        return;
    const QString shownDir = shownLocal(relative);
    const QFileInfo there(localDir);
    // In a dry run the folder is not made, and the listing below is compared with whatever is
    // there.
    if (!there.isDir() && !m_options.dryRun) {
        // exists() follows links and is false for a link that leads nowhere, so such a link is
        // tested for by itself. A link to a folder passes isDir() above and is used as a folder.
        if (there.exists() || there.isSymLink()) {
            fail(shownDir, withoutTrailing(remoteFolder),
                 QStringLiteral("a file of that name is there and was kept; nothing of the folder was copied"));
            return;
        }
        // The mode is narrowed by the user's umask. EEXIST is let through, for a folder that
        // appeared after the check above.
        if (::mkdir(QFile::encodeName(localDir).constData(), 0777) != 0 && errno != EEXIST) {
            fail(shownDir, withoutTrailing(remoteFolder),
                 QStringLiteral("the folder was not made: ") + synccore::systemError(errno)
                     + QStringLiteral("; nothing of it was copied"));
            return;
        }
    }
    const synccore::FolderListing listing = synccore::listFolder(m_host, remoteFolder);
    if (!listing.read()) {
        fail(shownDir, withoutTrailing(remoteFolder), QStringLiteral("the site did not list the folder"));
        return;
    }
    const auto relOf = [&](const QString& name) { return relative.isEmpty() ? name : relative + u'/' + name; };
    for (const auto& [key, file] : listing.files()) {
        const QString rel = relOf(file.name);
        const QString remote = upper(protocol::remoteJoin(remoteFolder.toStdString(), file.name.toStdString()));
        // Tested before anything is reported, so a left-out name gives no action at all, not even
        // a skip.
        if (m_ignore.ignored(rel, false))
            continue;
        // Empty when the site's name cannot be used as a local one; nothing is then written for
        // it.
        const auto local = synccore::localCounterpart(localDir, file.name);
        if (!local) {
            refuse(shownLocal(rel), remote, synccore::UnsafeName, file.state.size);
            continue;
        }
        Action a;
        a.local = shownLocal(rel);
        a.remote = remote;
        a.bytes = file.state.size;
        a.dryRun = m_options.dryRun;
        if (synccore::upToDate(synccore::localFileState(*local), file.state)) {
            a.kind = Action::Kind::Skip;
            m_report.action(a);
            continue;
        }
        // The local path becomes part of the request text, so one with a double quote in it is
        // refused. This comes after the comparison: such a file that is already up to date is
        // simply skipped.
        if (local->contains(u'"')) {
            refuse(a.local, remote, synccore::QuotedName, file.state.size);
            continue;
        }
        a.kind = Action::Kind::Copy;
        if (m_options.dryRun) {
            m_report.action(a);
            continue;
        }
        auto running = std::make_unique<Running>();
        running->action = a;
        running->localFile = *local;
        running->remotePath = remote;
        running->uploading = false;
        start(std::move(running), protocol::request::DownloadRequest(local->toStdString(), remote.toStdString()));
        // start() runs the event loop while it waits for a slot, so the connection may have
        // dropped during the call.
        if (!m_lost.isEmpty())
            return;
    }
    // Read after the files of this folder have been started, in a request of its own.
    for (const QString& name : synccore::listSubfolders(m_host, remoteFolder)) {
        if (m_ignore.ignored(relOf(name), true))
            continue;
        const auto local = synccore::localCounterpart(localDir, name);
        if (!local) {
            refuse(shownLocal(relOf(name)), QString(), synccore::UnsafeName);
            continue;
        }
        // The separator is added because folders are passed on with one: "\DOCS\" and "old" give
        // "\DOCS\OLD\". The local path is the counterpart found, while the shown path uses the
        // site's name.
        pullFolder(upper(protocol::remoteJoin(remoteFolder.toStdString(), name.toStdString())) + synccore::RemoteSep,
                   *local, relOf(name));
    }
}

// ---- ls and info

void SyncRun::list(const QString& remoteFolder)
{
    const synccore::FolderListing listing = synccore::listFolder(m_host, remoteFolder);
    if (!listing.read()) {
        fail(QString(), withoutTrailing(remoteFolder), QStringLiteral("the site did not list the folder"));
        return;
    }
    for (const QString& name : synccore::listSubfolders(m_host, remoteFolder)) {
        if (m_options.json) {
            QJsonObject o;
            o.insert(QStringLiteral("name"), name);
            o.insert(QStringLiteral("folder"), true);
            m_report.line(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        } else {
            // The width of 31 spans the two columns of a file's line, 10 for the size, 2 spaces
            // and 19 for the date, so that names line up. The name is filled in last, so a "%1"
            // inside it is not taken for a place to fill.
            m_report.line(QStringLiteral("%1  %2\\").arg(QStringLiteral("<DIR>"), 31).arg(name));
        }
    }
    for (const auto& [key, file] : listing.files()) {
        const QDateTime when(ui::DosDateToDate(file.state.stamp.date), ui::DosTimeToTime(file.state.stamp.time));
        // A stamp that is no valid date gives an empty string: blank in the table, "" in the JSON.
        const QString stamp = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
        if (m_options.json) {
            QJsonObject o;
            o.insert(QStringLiteral("name"), file.name);
            o.insert(QStringLiteral("folder"), false);
            // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
            o.insert(QStringLiteral("bytes"), static_cast<double>(file.state.size));
            o.insert(QStringLiteral("modified"), stamp);
            m_report.line(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        } else {
            // The date format gives 19 characters, the width of its column, and an empty date is
            // padded to the same width.
            m_report.line(QStringLiteral("%1  %2  %3").arg(file.state.size, 10).arg(stamp, 19).arg(file.name));
        }
    }
}

void SyncRun::info()
{
    using protocol::UserSite;
    protocol::TrafficRecord traffic;
    // The traffic is an extra: when it cannot be read, the site's own figures are still shown.
    const bool haveTraffic = m_host.sreadpk(protocol::request::Traffic, traffic) == static_cast<int>(traffic.size);
    // Kept as read, for the test for 0 further down.
    const auto limit = m_site.get(UserSite::SpaceLimit);
    struct Row {
        const char* key;
        const char* caption;
        double value;
    };
    // The order here is the order of the printed lines. The keys are what scripts see in the JSON,
    // so changing one breaks them, while a caption can change freely.
    std::vector<Row> rows{
        {"space_used", "Space Used:", static_cast<double>(m_site.get(UserSite::SpaceInUse))},
        {"space_limit", "Max. Space:", static_cast<double>(limit)},
        {"credits_per_block", "Credits Per Block:", static_cast<double>(m_site.get(UserSite::SiteCreditsPerBlock))},
        {"block_size", "Block Size (Bytes):", static_cast<double>(m_site.get(UserSite::SiteBlockSize))},
        {"credits_per_hit", "Credits Per Hit:", static_cast<double>(m_site.get(UserSite::SiteCreditsPerHit))},
        {"free_bytes_per_month", "Free Bytes Per Month:", static_cast<double>(m_site.get(UserSite::SiteFreeBytes))},
        {"free_hits_per_month", "Free Hits Per Month:", static_cast<double>(m_site.get(UserSite::SiteFreeHits))},
        {"protected_hit_credits", "Per Protected Hit:", static_cast<double>(m_site.get(UserSite::ProtectedHitCredits))},
        {"protected_byte_credits", "Per Protected Byte:", static_cast<double>(m_site.get(UserSite::ProtectedByteCredits))},
    };
    if (haveTraffic) {
        using protocol::TrafficRecord;
        const std::vector<Row> counts{
            {"hits_total", "Total # of Hits:", static_cast<double>(traffic.get(TrafficRecord::TotHits))},
            {"hits_today", "Hits Today:", static_cast<double>(traffic.get(TrafficRecord::HitsToday))},
            {"hits_this_month", "Hits This Month:", static_cast<double>(traffic.get(TrafficRecord::HitsThisMonth))},
            {"bytes_total", "Total # of Bytes:", static_cast<double>(traffic.get(TrafficRecord::TotBytes))},
            {"bytes_today", "Bytes Today:", static_cast<double>(traffic.get(TrafficRecord::BytesToday))},
            {"bytes_this_month", "Bytes This Month:", static_cast<double>(traffic.get(TrafficRecord::BytesThisMonth))},
        };
        rows.insert(rows.end(), counts.begin(), counts.end());
    }
    // Without the traffic its keys are simply absent, so a script must test for them. A space
    // limit of 0 stays 0 here, whereas the text form says "Unlimited".
    if (m_options.json) {
        QJsonObject o;
        o.insert(QStringLiteral("site"), caption());
        for (const Row& r : rows)
            o.insert(QLatin1String(r.key), r.value);
        o.insert(QStringLiteral("passwords_allowed"), m_site.get(UserSite::PasswordsAllowed) != 0);
        m_report.line(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return;
    }
    m_report.line(QStringLiteral("Site: ") + caption());
    for (const Row& r : rows) {
        // Back to a whole number, so that large counts are not printed with an exponent.
        QString value = QString::number(static_cast<qint64>(r.value));
        if (QLatin1String(r.key) == QLatin1String("space_limit") && limit == 0)
            value = QStringLiteral("Unlimited");
        // A negative width pads on the right. The longest caption, "Free Bytes Per Month:", has 21
        // characters, so 22 keeps the values in one column.
        m_report.line(QStringLiteral("%1 %2").arg(QLatin1String(r.caption), -22).arg(value));
    }
    m_report.line(QStringLiteral("%1 %2").arg(QStringLiteral("Protected Files:"), -22)
                      .arg(m_site.get(UserSite::PasswordsAllowed) != 0 ? QStringLiteral("Allowed") : QStringLiteral("Not allowed")));
    // Only the text form says so, after the rows that could be filled.
    if (!haveTraffic)
        m_report.line(QStringLiteral("(the site's traffic could not be read)"));
}

} // namespace lmsync
