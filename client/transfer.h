// SPDX-License-Identifier: MIT
#pragma once

#include "sync/core/copyproblem.h"
#include "sync/core/filestate.h"

#include "host/host.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace host {
class CallbackControl;
}

namespace client {

struct SessionState;

// The copy rules the window shares with lmsync.
using namespace synccore;

/// How one upload ended.
enum class UploadOutcome {
    Copied,    ///< the site stored the file
    UpToDate,  ///< the site's copy has the same size, date and time
    TooLong,   ///< the remote path is longer than the site accepts
    Refused,   ///< the site refused the file ("Write denied")
    Aborted,   ///< the user pressed Abort
};

/// Starts downloads and uploads and waits for them on the transfer frame. One at a time, the frame
/// is shown while the transfer runs and the window's notification dispatcher hides it at the end.
/// In a batch (beginBatch to endBatch), up to inFlight() run at once: each gets a callback control
/// of its own, so its end event names it, and the history lines of each file are written in the
/// order the files were started once the file and all before it have ended.
class Transfer {
public:
    /// What the transfer needs of the window.
    struct Hooks {
        std::function<void(const QString&)> setCaption;
        std::function<void(const QString&, bool)> addHistory;
        /// Lines of a batch at once; without it they go to addHistory one by one.
        std::function<void(const QStringList&)> addHistoryLines;
        std::function<void(const QString&)> debugLog;
    };
    /// The transfer frame and what it shows.
    struct Frame {
        QWidget* frame = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* fileName = nullptr;
        /// Percent, bytes, speed and time left; for a run of files also where the run is.
        QLabel* details = nullptr;
    };

    /// The longest remote path an upload is sent for.
    static constexpr int MaxUploadPath = synccore::MaxUploadPath;

    Transfer(host::Host& host, SessionState& state, host::CallbackControl* notify, Frame frame, Hooks hooks);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    /// Downloads as the request says; true unless aborted. A current local copy is skipped, and
    /// logged only when both shown texts are given.
    bool DownloadFile(const QString& request, const QString& labelName, const QString& shownFrom,
                      const QString& shownTo, std::int64_t size = -1);
    /// Uploads a local file; true unless aborted (a refused file is logged and is no abort).
    bool UploadFile(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                    const QString& shownTo);
    /// UploadFile with its outcome. A known remote state (from a listing of the folder) stands in
    /// for the INF request; an empty optional means the folder has no such file. A local state
    /// the caller has just read (an empty optional: no regular file) stands in for a new look.
    UploadOutcome upload(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                         const QString& shownTo, const std::optional<std::optional<FileState>>& known = {},
                         const std::optional<std::optional<FileState>>& localKnown = {});

    /// The copies of one operation: the frame counts its files and bytes until endRun.
    void beginRun(int files, std::int64_t bytes);
    void endRun()
    {
        m_run = {};
        m_captionDue = false;
    }

    /// Transfers at once in a batch; 1 runs a batch one at a time.
    void setInFlight(int n) { m_inFlight = std::max(n, 1); }
    int inFlight() const { return m_inFlight; }
    /// From here until endBatch, DownloadFile and upload return once the transfer has started.
    void beginBatch();
    /// Waits for every transfer of the batch and writes what is left of its history; false when
    /// the batch was aborted.
    bool endBatch();
    bool batching() const { return m_batching; }
    /// A history line in its place among the batch's files.
    void log(const QString& line);

    /// The remote folders (paths relative to the site root) an operation changed, and those it
    /// asked the site to create, which may have been there already.
    struct ChangedFolders {
        std::set<QString> changed;
        std::set<QString> made;
    };
    /// Notes a folder whose contents changed; uploads note theirs themselves.
    void noteFolderChanged(const QString& remoteFolder) { m_changedFolders.changed.insert(remoteFolder); }
    void noteFolderMade(const QString& remoteFolder) { m_changedFolders.made.insert(remoteFolder); }
    /// The folders noted since the last call: the refresh after a copy reads only these.
    ChangedFolders takeChangedFolders() { return std::exchange(m_changedFolders, {}); }

    /// Notes a file left alone, for the summary after the operation.
    void noteProblem(const QString& file, const QString& reason) { m_problems.push_back({file, reason}); }
    /// The files left alone since the last call, and why.
    CopyProblems takeProblems() { return std::exchange(m_problems, {}); }

    /// The dispatcher saw a transfer's end event.
    void noteEnd(const QString& event) { m_endEvent = event; }
    /// A transfer of one at a time is being waited for: its end is told in the history here,
    /// with what happened, rather than by the dispatcher.
    bool waiting() const { return m_waiting; }
    /// How long to wait for a cancelled transfer's end event before going on.
    void setAbortGrace(int milliseconds) { m_abortGraceMs = milliseconds; }

private:
    /// One file of a batch in start order: its history lines and, if it was sent, its transfer.
    struct Pending {
        QStringList lines;
        bool transfer = false;
        bool uploading = false;
        host::TransferHandle handle = 0;
        std::unique_ptr<host::CallbackControl> control;
        bool ended = false;
        bool cancelled = false;
        QString event;
        std::int64_t size = 0;
        QString localFile;
        QString remotePath;
        QString label;
    };
    bool startInBatch(std::unique_ptr<Pending> pending, const std::string& request);
    bool abortPending();
    bool waitForSlot();
    void transferEnded(Pending* pending, const QString& event);
    void flushBatch();
    void abortBatch();
    void showBatchProgress();
    void emitLines(const QStringList& lines);
    void flushReady();
    void setCaption(const QString& caption);
    void showCaption();
    void yield();
    void waitForEvents();
    void follow(host::TransferHandle handle, bool uploading, std::int64_t size);
    void showDetails(std::int64_t done, std::int64_t size);
    void fileEnded(std::int64_t size);
    void cancel(host::TransferHandle handle);
    void showFrame(const QString& fileName);
    void pacePainting();
    void resumePainting();
    bool frameVisible() const;
    QString refusalReason(const QString& remotePath, const QString& localFile);
    /// Notes why an upload that ended in "Write denied" was not stored; returns its history line.
    QString uploadRefused(const QString& remotePath, const QString& localFile);
    /// Notes why a download that ended in "Request aborted" was not stored; returns its history line.
    QString downloadFailed(const QString& localFile, const QString& label);

    host::Host& m_host;
    SessionState& m_state;
    host::CallbackControl* m_notify;
    Frame m_frame;
    Hooks m_hooks;
    QString m_endEvent;
    bool m_waiting = false;
    QTimer m_wake;
    QElapsedTimer m_shownAt; ///< since the progress bar last changed
    QTimer m_resume;           ///< lets the window paint again
    QPointer<QWidget> m_paused; ///< the widget whose painting waits, if any
    int m_abortGraceMs = 3000;
    CopyProblems m_problems;
    ChangedFolders m_changedFolders;
    struct Run {
        int files = 0;
        std::int64_t bytes = 0;
        int filesDone = 0;
        std::int64_t bytesDone = 0;
        std::int64_t moved = 0;
        double seconds = 0; ///< spent moving bytes, up to the current file
    };
    Run m_run;
    QElapsedTimer m_fileClock; ///< since the current file began to move
    QString m_batchFile;     ///< the file to name when the display is next due
    QElapsedTimer m_yielded; ///< since the events were last let through
    int m_inFlight = 16;
    bool m_batching = false;
    int m_running = 0; ///< transfers of the batch not yet ended
    bool m_abortHandled = false; ///< the Abort that is set has cancelled what ran
    std::deque<std::unique_ptr<Pending>> m_pending;
    QStringList m_ready;          ///< lines of a batch before any file still running
    QElapsedTimer m_readyFlushed; ///< since those lines last went out
    QString m_caption;            ///< the newest caption, shown at the display's pace
    bool m_captionDue = false;
    QElapsedTimer m_captionShown;
    std::vector<std::unique_ptr<host::CallbackControl>> m_spareControls;
};

} // namespace client
