// SPDX-License-Identifier: MIT
#include "transfer.h"

#include "clienthelpers.h"
#include "sessionstate.h"
#include "transferprogress.h"

#include "sync/core/historytext.h"

#include "host/callbackcontrol.h"
#include "host/filetransfer.h"
#include "protocol/events.h"
#include "protocol/progressrecord.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <sys/stat.h>

namespace client {

namespace {
// How often a waiting transfer looks at its progress when no event wakes it.
constexpr int PollMs = 20;
// The shortest time between two values shown on the progress bar.
constexpr qint64 ProgressStepMs = 40;
constexpr qint64 YieldStepMs = 5;
// How long the window's painting may wait while transfers follow each other.
constexpr int PaintStepMs = 40;

bool both(const QString& a, const QString& b) { return !a.isEmpty() && !b.isEmpty(); }
} // namespace

Transfer::Transfer(host::Host& host, SessionState& state, host::CallbackControl* notify, Frame frame, Hooks hooks)
    : m_host(host)
    , m_state(state)
    , m_notify(notify)
    , m_frame(frame)
    , m_hooks(std::move(hooks))
{
    m_wake.setInterval(PollMs);
    m_resume.setSingleShot(true);
    m_resume.setInterval(PaintStepMs);
    QObject::connect(&m_resume, &QTimer::timeout, [this] { resumePainting(); });
}

Transfer::~Transfer() { resumePainting(); }

void Transfer::pacePainting()
{
    // A copy of many small files shows and hides the frame for each one, and each showing
    // repainted the window. What the window holds paints what is current every few tens of
    // milliseconds instead; input (Abort) is handled as before. The pause is on the widget below
    // the window, never on the window itself: a window whose painting is switched off and on
    // while repaints are pending stops painting until it is resized.
    QWidget* content = m_frame.frame;
    while (content && content->parentWidget() && !content->parentWidget()->isWindow())
        content = content->parentWidget();
    if (!content || content->isWindow() || m_paused || !content->updatesEnabled())
        return;
    content->setUpdatesEnabled(false);
    m_paused = content;
    m_resume.start();
}

void Transfer::resumePainting()
{
    m_resume.stop();
    if (m_paused)
        m_paused->setUpdatesEnabled(true);
    m_paused.clear();
}

void Transfer::yield()
{
    showCaption();
    QCoreApplication::processEvents();
}

void Transfer::setCaption(const QString& caption)
{
    // A run of skipped files names each one; the title follows at the display's pace.
    if (!m_hooks.setCaption)
        return;
    m_caption = caption;
    m_captionDue = true;
    if (!m_captionShown.isValid() || m_captionShown.hasExpired(ProgressStepMs))
        showCaption();
}

void Transfer::showCaption()
{
    if (!m_captionDue)
        return;
    m_captionDue = false;
    m_hooks.setCaption(m_caption);
    m_captionShown.start();
}

void Transfer::emitLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (m_hooks.addHistoryLines) {
        m_hooks.addHistoryLines(lines);
        return;
    }
    for (const QString& line : lines)
        m_hooks.addHistory(line, false);
}

void Transfer::flushReady()
{
    emitLines(m_ready);
    m_ready.clear();
    m_readyFlushed.start();
}

void Transfer::waitForEvents()
{
    // Sleeps until an event arrives (a transfer's end is one) or the timer calls for a poll.
    if (!m_wake.isActive())
        m_wake.start();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool Transfer::frameVisible() const { return m_frame.frame && !m_frame.frame->isHidden(); }

void Transfer::showFrame(const QString& fileName)
{
    pacePainting();
    // Filled in while still hidden: a visible progress bar repaints at once on every new value.
    if (m_frame.progress)
        m_frame.progress->setValue(0);
    if (m_frame.fileName)
        m_frame.fileName->setText(QString::fromStdString(host::Host::fnpart(fileName.toStdString())).toLower());
    if (m_frame.details)
        m_frame.details->clear();
    m_fileClock.start();
    if (m_frame.frame)
        m_frame.frame->show();
    m_shownAt.start();
}

void Transfer::beginRun(int files, std::int64_t bytes)
{
    m_run = {};
    m_run.files = files;
    m_run.bytes = bytes;
}

void Transfer::fileEnded(std::int64_t size)
{
    ++m_run.filesDone;
    m_run.bytesDone += std::max<std::int64_t>(size, 0);
}

void Transfer::showDetails(std::int64_t done, std::int64_t size)
{
    if (!m_frame.details)
        return;
    TransferFacts f;
    f.fileDone = done;
    f.fileTotal = std::max<std::int64_t>(size, 0);
    const double fileSeconds = m_fileClock.isValid() ? static_cast<double>(m_fileClock.elapsed()) / 1000.0 : 0;
    const bool run = m_run.files > 1;
    f.seconds = run ? m_run.seconds + fileSeconds : fileSeconds;
    f.moved = run ? m_run.moved + done : done;
    f.filesDone = m_run.filesDone;
    f.filesTotal = m_run.files;
    f.runDone = m_run.bytesDone + done;
    f.runTotal = m_run.bytes;
    m_frame.details->setText(progressText(f));
}

void Transfer::follow(host::TransferHandle handle, bool uploading, std::int64_t size)
{
    protocol::ProgressRecord progress;
    std::int32_t total = 0;
    std::int32_t done = 0;
    auto poll = [&] {
        const std::int32_t lastTotal = total;
        const std::int32_t lastDone = done;
        m_host.prgdpk(handle, progress);
        total = progress.get(protocol::ProgressRecord::Total);
        done = progress.get(protocol::ProgressRecord::Done);
        return total != lastTotal || done != lastDone;
    };

    // The start: until the host knows the size.
    do {
        yield();
        if (!poll() && total < 1 && frameVisible())
            waitForEvents();
    } while (total < 1 && frameVisible());

    int shown = 0;
    do {
        yield();
        const bool moved = poll();
        if ((uploading && total != 0) || total > 0) {
            const int p = total > 0 ? static_cast<int>(static_cast<std::int64_t>(done) * 100 / total) : 0;
            // Each new value repaints the bar there and then; a few per second are enough to see.
            if (m_shownAt.hasExpired(ProgressStepMs) && (p != shown || m_frame.details)) {
                shown = p;
                if (m_frame.progress)
                    m_frame.progress->setValue(std::clamp(p, 0, 100));
                // The host counts in larger units for very large files; the file's size says bytes.
                const std::int64_t bytes = size > 0 && total > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(total) * static_cast<double>(size))
                                                                 : done;
                showDetails(bytes, size > 0 ? size : total);
                m_shownAt.start();
            }
        }
        if (!moved && done < total && frameVisible() && !m_state.aborted)
            waitForEvents();
    } while (done < total && frameVisible() && !m_state.aborted);
    m_wake.stop();
    m_run.seconds += m_fileClock.isValid() ? static_cast<double>(m_fileClock.elapsed()) / 1000.0 : 0;
    m_run.moved += size > 0 ? (m_state.aborted ? 0 : size) : std::max<std::int64_t>(done, 0);
}

void Transfer::cancel(host::TransferHandle handle)
{
    m_host.abodpk(handle);
    // The cancelled transfer still reports its end. Left pending, that event would end the wait of
    // the next transfer, which then counts as done while it still runs.
    const QDeadlineTimer grace(m_abortGraceMs);
    while (frameVisible() && !grace.hasExpired())
        waitForEvents();
    m_wake.stop();
}

bool Transfer::DownloadFile(const QString& request, const QString& labelName, const QString& shownFrom,
                            const QString& shownTo, std::int64_t size)
{
    // The window is closing: what ran is aborted and nothing more is started.
    if (m_state.closing)
        return false;
    setCaption(shownFrom);
    // In a batch an Abort pressed between two files stops the batch; alone, the next file starts
    // afresh.
    if (abortPending())
        return false;
    m_state.aborted = false;
    const std::string text = request.toStdString();
    if (m_host.stsdpk(text) > 0) {
        if (both(shownFrom, shownTo))
            log(historytext::skipped(shownFrom));
        fileEnded(size);
        return true;
    }
    if (m_batching) {
        auto pending = std::make_unique<Pending>();
        if (both(shownFrom, shownTo))
            pending->lines << historytext::fileCopy(shownFrom, shownTo);
        pending->size = size;
        pending->label = labelName;
        pending->localFile = QString::fromStdString(host::FileTransfer::localFileOf(text));
        return startInBatch(std::move(pending), text);
    }
    showCaption();
    if (both(shownFrom, shownTo))
        m_hooks.addHistory(historytext::fileCopy(shownFrom, shownTo), false);
    m_endEvent.clear();
    const host::TransferHandle handle = m_host.readpk(text, m_notify);
    showFrame(labelName);
    m_waiting = true;
    follow(handle, false, size);
    fileEnded(size);
    if (m_state.aborted) {
        cancel(handle);
        // An Abort that came after the end changes nothing: the file is there.
        if (m_endEvent != QLatin1String(protocol::event::DynapakReceived))
            m_hooks.addHistory(QStringLiteral("File Copy Aborted"), false);
    } else if (m_endEvent == QLatin1String(protocol::event::RequestAborted)) {
        m_hooks.addHistory(downloadFailed(QString::fromStdString(host::FileTransfer::localFileOf(text)), labelName),
                           false);
    }
    m_waiting = false;
    return !m_state.aborted;
}

bool Transfer::UploadFile(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                          const QString& shownTo)
{
    return upload(remotePath, localFile, shownFrom, shownTo) != UploadOutcome::Aborted;
}

QString Transfer::refusalReason(const QString& remotePath, const QString& localFile)
{
    if (const QString problem = remotePathProblem(remotePath); !problem.isEmpty())
        return problem;
    // The site says only no; the space figures say whether the limit was the cause.
    protocol::UserSite site;
    const auto local = localFileState(localFile);
    if (local && m_host.sreadpk(protocol::request::WebAccess, site) == static_cast<int>(site.size)) {
        if (const QString why = spaceLimitReason(site.get(protocol::UserSite::SpaceInUse),
                                                 site.get(protocol::UserSite::SpaceLimit), local->size);
            !why.isEmpty())
            return why;
    }
    return SiteRefused;
}

QString Transfer::uploadRefused(const QString& remotePath, const QString& localFile)
{
    // The host ends an upload it could not read with "Write denied" too: the site never saw it.
    if (const QString why = localReadProblem(localFile); !why.isEmpty()) {
        noteProblem(localFile, QStringLiteral("it cannot be read: ") + why);
        return historytext::unreadableFile(localFile, why);
    }
    noteProblem(localFile, refusalReason(remotePath, localFile));
    return historytext::siteRefusedFile(remotePath);
}

QString Transfer::downloadFailed(const QString& localFile, const QString& label)
{
    if (const QString why = localWriteProblem(localFile); !localFile.isEmpty() && !why.isEmpty()) {
        noteProblem(localFile, QStringLiteral("it cannot be written here: ") + why
                                   + QStringLiteral("; the local file was left as it was"));
        return QStringLiteral("File Copy Failed: ") + localFile + QStringLiteral(" cannot be written (") + why + u')';
    }
    noteProblem(label, QStringLiteral("the download failed; the local file was left as it was"));
    return QStringLiteral("File Copy Failed: ") + (localFile.isEmpty() ? label : localFile)
        + QStringLiteral(" (the download did not complete)");
}

UploadOutcome Transfer::upload(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                               const QString& shownTo, const std::optional<std::optional<FileState>>& known,
                               const std::optional<std::optional<FileState>>& localKnown)
{
    if (m_state.closing)
        return UploadOutcome::Aborted;
    setCaption(shownFrom);
    // A run of up-to-date files starts no transfer that would see an Abort: look for one here.
    if (abortPending())
        return UploadOutcome::Aborted;
    if (m_hooks.debugLog)
        m_hooks.debugLog(QStringLiteral("Size: ") + QString::number(remotePath.size()));
    const std::optional<FileState> localState = localKnown ? *localKnown : localFileState(localFile);
    if (const auto refused = uploadRefusal(remotePath)) {
        log(refused->historyLine);
        noteProblem(localFile, refused->reason);
        fileEnded(localState ? localState->size : 0);
        return UploadOutcome::TooLong;
    }

    const std::string remote = remotePath.toStdString();
    std::optional<FileState> there;
    if (known) {
        there = *known;
    } else {
        protocol::FileInfoRecord info;
        if (m_host.sreadpk(protocol::request::InfRequest(remote), info) == static_cast<int>(info.size))
            there = remoteFileState(info);
    }
    if (upToDate(localState, there)) {
        log(historytext::skipped(shownFrom));
        fileEnded(there->size);
        return UploadOutcome::UpToDate;
    }

    const std::string request = protocol::request::UploadRequest(remote);
    noteFolderChanged(QString::fromStdString(protocol::remoteParent(remote)));
    if (m_hooks.debugLog)
        m_hooks.debugLog(QString::fromStdString(request) + u' ' + localFile);
    if (m_batching) {
        if (abortPending())
            return UploadOutcome::Aborted;
        auto pending = std::make_unique<Pending>();
        if (!shownFrom.isEmpty())
            pending->lines << historytext::fileCopy(shownFrom, shownTo);
        pending->uploading = true;
        pending->size = localState ? localState->size : 0;
        pending->localFile = localFile;
        pending->remotePath = remotePath;
        pending->label = localFile;
        return startInBatch(std::move(pending), request) ? UploadOutcome::Copied : UploadOutcome::Aborted;
    }
    showCaption();
    if (!shownFrom.isEmpty())
        m_hooks.addHistory(historytext::fileCopy(shownFrom, shownTo), false);
    m_endEvent.clear();
    const host::TransferHandle handle = m_host.wrtdpk(request, -1, localFile.toStdString(), m_notify);
    m_state.aborted = false;
    showFrame(localFile);
    const std::int64_t size = localState ? localState->size : -1;
    m_waiting = true;
    follow(handle, true, size);
    fileEnded(size);
    if (m_state.aborted) {
        cancel(handle);
        m_waiting = false;
        // The line before said the copy began; this one says it did not end in a new file (an
        // Abort that came after the end changes nothing).
        if (m_endEvent != QLatin1String(protocol::event::WriteOk))
            m_hooks.addHistory(QStringLiteral("File Copy Aborted"), false);
        return UploadOutcome::Aborted;
    }
    m_waiting = false;
    if (m_endEvent == QLatin1String(protocol::event::WriteDenied)) {
        m_hooks.addHistory(uploadRefused(remotePath, localFile), false);
        return UploadOutcome::Refused;
    }
    return UploadOutcome::Copied;
}

void Transfer::log(const QString& line)
{
    if (!m_batching) {
        m_hooks.addHistory(line, false);
        return;
    }
    // Lines behind a running file wait for it; the others go out in groups, a few dozen times a
    // second, so that a run of skipped files does not cost the list a pass per line.
    if (m_pending.empty()) {
        m_ready << line;
        if (!m_readyFlushed.isValid() || m_readyFlushed.hasExpired(ProgressStepMs))
            flushReady();
        return;
    }
    if (!m_pending.back()->transfer) {
        m_pending.back()->lines << line;
        return;
    }
    auto entry = std::make_unique<Pending>();
    entry->lines << line;
    entry->ended = true;
    m_pending.push_back(std::move(entry));
}

void Transfer::beginBatch()
{
    if (m_batching || m_inFlight <= 1)
        return;
    m_batching = true;
    m_running = 0;
    m_state.aborted = false;
    showFrame(QString());
}

// An Abort pressed between two files of a batch cancels what runs and ends the caller's loop;
// one already acted on is over, and the next file starts afresh, as one at a time.
bool Transfer::abortPending()
{
    if (!m_batching || !m_state.aborted)
        return false;
    if (m_abortHandled) {
        m_abortHandled = false;
        m_state.aborted = false;
        return false;
    }
    abortBatch();
    return true;
}

bool Transfer::endBatch()
{
    if (!m_batching)
        return true;
    while (m_running > 0) {
        if (m_state.aborted) {
            abortBatch();
            break;
        }
        waitForEvents();
        showBatchProgress();
    }
    flushBatch();
    m_wake.stop();
    // The batch's time joins the run's, as a file's does when it ends (the clock ran since the start).
    m_run.seconds += m_fileClock.isValid() ? static_cast<double>(m_fileClock.elapsed()) / 1000.0 : 0;
    m_fileClock.invalidate();
    m_batching = false;
    m_captionDue = false;
    m_abortHandled = false;
    if (m_frame.frame)
        m_frame.frame->hide();
    if (m_frame.progress)
        m_frame.progress->setValue(100);
    return !m_state.aborted;
}

bool Transfer::waitForSlot()
{
    // Between files of a batch the events go through often enough for Abort and painting, not
    // for every file: a pass over them costs more than starting a small file's transfer.
    if (!m_yielded.isValid() || m_yielded.hasExpired(YieldStepMs)) {
        m_yielded.start();
        yield();
    }
    while (!m_state.aborted && m_running >= m_inFlight) {
        waitForEvents();
        showBatchProgress();
    }
    if (m_state.aborted) {
        abortBatch();
        return false;
    }
    return true;
}

bool Transfer::startInBatch(std::unique_ptr<Pending> pending, const std::string& request)
{
    if (!waitForSlot())
        return false;
    flushReady();
    if (m_spareControls.empty()) {
        pending->control = std::make_unique<host::CallbackControl>(QStringLiteral("CallBack2"));
    } else {
        pending->control = std::move(m_spareControls.back());
        m_spareControls.pop_back();
    }
    Pending* raw = pending.get();
    QObject::connect(pending->control.get(), &host::CallbackControl::notified, pending->control.get(),
                     [this, raw](const QString& event) { transferEnded(raw, event); });
    pending->transfer = true;
    m_pending.push_back(std::move(pending));
    ++m_running;
    raw->handle = raw->uploading ? m_host.wrtdpk(request, -1, raw->localFile.toStdString(), raw->control.get())
                                 : m_host.readpk(request, raw->control.get());
    // Named at the display's pace: a new text lays the frame out again.
    m_batchFile = raw->label;
    showBatchProgress();
    return true;
}

void Transfer::transferEnded(Pending* pending, const QString& event)
{
    if (pending->ended)
        return;
    pending->ended = true;
    pending->event = event;
    --m_running;
    m_host.namdpk();
    m_host.freeup();
    flushBatch();
}

void Transfer::flushBatch()
{
    // Lines go out in start order: a file's only once it and every file before it have ended.
    QStringList out = std::exchange(m_ready, {});
    m_readyFlushed.start();
    while (!m_pending.empty() && m_pending.front()->ended) {
        std::unique_ptr<Pending> p = std::move(m_pending.front());
        m_pending.pop_front();
        out << p->lines;
        if (!p->transfer)
            continue;
        bool moved = !p->cancelled;
        if (p->cancelled) {
            out << QStringLiteral("File Copy Aborted");
        } else if (p->uploading) {
            if (p->event == QLatin1String(protocol::event::WriteDenied)) {
                out << uploadRefused(p->remotePath, p->localFile);
                moved = false;
            }
        } else if (p->event == QLatin1String(protocol::event::RequestAborted)) {
            out << downloadFailed(p->localFile, p->label);
            moved = false;
        }
        // The speed shown counts what went over, not the files found up to date.
        if (moved)
            m_run.moved += std::max<std::int64_t>(p->size, 0);
        fileEnded(p->size);
        if (!p->control)
            continue;
        // A control whose transfer never reported its end may still hear from it: not reused.
        QObject::disconnect(p->control.get(), &host::CallbackControl::notified, nullptr, nullptr);
        if (p->event.isEmpty())
            p->control.release()->deleteLater();
        else
            m_spareControls.push_back(std::move(p->control));
    }
    emitLines(out);
}

void Transfer::abortBatch()
{
    for (const auto& p : m_pending)
        if (p->transfer && !p->ended) {
            p->cancelled = true;
            m_host.abodpk(p->handle);
        }
    // Every cancelled transfer still reports its end; none may be left to end a later wait.
    const QDeadlineTimer grace(m_abortGraceMs);
    while (m_running > 0 && !grace.hasExpired())
        waitForEvents();
    for (const auto& p : m_pending)
        if (p->transfer && !p->ended) {
            p->ended = true;
            --m_running;
        }
    flushBatch();
    m_wake.stop();
    m_abortHandled = true;
}

// Hosts report a transfer's progress when asked, which the display does at its own pace.
void Transfer::showBatchProgress()
{
    if (!m_shownAt.hasExpired(ProgressStepMs))
        return;
    m_shownAt.start();
    if (m_frame.fileName && !m_batchFile.isEmpty())
        m_frame.fileName->setText(QString::fromStdString(host::Host::fnpart(std::exchange(m_batchFile, {}).toStdString())).toLower());
    std::int64_t done = 0;
    std::int64_t size = 0;
    protocol::ProgressRecord progress;
    for (const auto& p : m_pending) {
        if (!p->transfer || p->ended)
            continue;
        m_host.prgdpk(p->handle, progress);
        const std::int64_t total = progress.get(protocol::ProgressRecord::Total);
        const std::int64_t moved = progress.get(protocol::ProgressRecord::Done);
        // The host counts in larger units for very large files; the file's size says bytes.
        done += p->size > 0 && total > 0 ? static_cast<std::int64_t>(static_cast<double>(moved) / static_cast<double>(total) * static_cast<double>(p->size)) : moved;
        size += std::max<std::int64_t>(p->size, 0);
    }
    if (m_frame.progress) {
        int percent = 0;
        if (m_run.bytes > 0)
            percent = static_cast<int>((m_run.bytesDone + done) * 100 / m_run.bytes);
        else if (m_run.files > 0)
            percent = m_run.filesDone * 100 / m_run.files;
        m_frame.progress->setValue(std::clamp(percent, 0, 100));
    }
    showDetails(done, size);
}

} // namespace client
