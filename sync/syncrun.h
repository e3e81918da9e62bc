// SPDX-License-Identifier: MIT
#pragma once

#include "ignorerules.h"
#include "options.h"
#include "report.h"

#include "sync/core/filestate.h"
#include "sync/core/folderlisting.h"
#include "sync/core/history.h"
#include "sync/core/treewalk.h"

#include "host/callbackcontrol.h"
#include "host/host.h"
#include "protocol/usersite.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lmsync {

/// One run of a command on a host that is online: the copies by lmclient's rules (sync/core),
/// several transfers in flight, each action reported and written to the site's history.
class SyncRun {
public:
    SyncRun(host::Host& host, const Options& options, Report& report, IgnoreRules ignore);
    ~SyncRun();
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    /// Reads the account's site record; false (with the reason) when the site cannot be used.
    bool readSite(QString& error);

    /// The commands. `localDir` is absolute; `shownLocal` is how the user named it.
    void push(const QString& localDir, const QString& shownLocal, const QString& remoteFolder);
    void pull(const QString& remoteFolder, const QString& localDir, const QString& shownLocal);
    void list(const QString& remoteFolder);
    void info();

    /// The host gave up on the session during the run ("" when it did not).
    const QString& connectionLost() const { return m_lost; }
    /// The host's notices (a session made again, its end) arrive here.
    host::CallbackControl& control() { return m_control; }

private:
    struct Running;
    /// A site folder made ready before the walk reaches it.
    struct Prepared {
        enum class State { Listed, Missing, Created, NotCreated };
        State state = State::Listed;
        synccore::FolderListing listing;
        QString why; ///< the site's reason when it did not make the folder
    };
    void pushTree(const QString& localDir, const QString& remoteFolder);
    static QString siteFolder(const synccore::WalkFolder& folder);
    static bool isDosFolder(const synccore::WalkFolder& folder);
    /// Whether the site would make this missing folder for the account (never its root).
    bool mayCreate(const QString& folderPath) const;
    Prepared prepareFolder(const QString& folderPath);
    void prepareFolders(const QString& localDir, const QString& remoteFolder, synccore::TreeWalkHooks hooks,
                        synccore::LocalFolder& tree);
    void pushFile(const QString& localDir, const QString& relative, const QString& name,
                  const QString& remoteFolder, const std::optional<std::optional<synccore::FileState>>& known, const std::optional<synccore::FileState>& local);
    void deleteExtra(const QString& localDir, const QString& relative, const QString& remoteFolder,
                     const synccore::FolderListing& listing);
    void pullFolder(const QString& remoteFolder, const QString& localDir, const QString& relative);

    QString shownLocal(const QString& relative) const;
    QString caption() const;
    void refuse(const QString& local, const QString& remote, const QString& reason, std::int64_t bytes = 0);
    void fail(const QString& local, const QString& remote, const QString& reason);
    void history(const QString& line);
    void flushHistory();

    /// Starts a transfer once fewer than --jobs run; its end is handled in finish().
    void start(std::unique_ptr<Running> running, const std::string& request);
    void waitForSlot(int free);
    void finish(Running* running, const QString& event);
    void waitForAll();
    void noticed(const QString& text);

    host::Host& m_host;
    const Options& m_options;
    Report& m_report;
    IgnoreRules m_ignore;
    protocol::UserSite m_site;
    QString m_localTop;  ///< the local folder of the run, absolute
    QString m_shownTop;  ///< as the user named it
    synccore::History m_history;
    QStringList m_historyLines;
    QElapsedTimer m_historySent;
    host::CallbackControl m_control;
    std::vector<std::unique_ptr<Running>> m_running;
    int m_inFlight = 0;
    QString m_lost;
    std::map<QString, Prepared> m_prepared; ///< by site folder, until the walk reaches it
    QSet<QString> m_interrupted; ///< file names the host said were cut off, lower case
};

} // namespace lmsync
