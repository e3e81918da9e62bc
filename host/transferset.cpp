// SPDX-License-Identifier: MIT
#include "transferset.h"

#include "callbackcontrol.h"
#include "transferprogresswindow.h"

#include "protocol/events.h"

#include <QApplication>

namespace host {

namespace {

// Transfers whose records are kept for prgdpk after they ended.
constexpr std::size_t keptTransfers = 32;

} // namespace

// Queued calls run on the thread this object belongs to, which is the one that constructs the set.
TransferSet::TransferSet()
    : m_events(std::make_unique<QObject>())
{
}

TransferSet::~TransferSet() { stop(); }

void TransferSet::stop()
{
    // Cancelling before the join means that transfers still waiting for a thread skip their work
    // and end at once.
    cancelAll();
    // Each job posts its end event to m_events, so all threads must be finished before that object
    // goes.
    m_pool.join();
    // Destroying the receiver discards the end events still queued for it, so deliverEnd() does
    // not run for them.
    m_events.reset();
    // A window that has already closed and been deleted left a null pointer here, and deleting
    // null does nothing.
    for (const auto& window : m_progressWindows)
        delete window.data();
    m_progressWindows.clear();
}

TransferHandle TransferSet::start(bool upload, std::string keyword, std::string fileName, CallbackControl* notify,
                                  Work work)
{
    pruneEnded();
    // stop() leaves no receiver behind; a transfer started after it needs a new one.
    if (!m_events)
        m_events = std::make_unique<QObject>();
    // Incremented before use, so the first handle is 1.
    const TransferHandle handle = ++m_lastHandle;
    auto transfer = std::make_shared<FileTransfer>(handle, upload, std::move(keyword), std::move(fileName));
    m_transfers[handle] = transfer;
    // The job shares ownership of the transfer, so it stays valid whatever happens to the map
    // entry. The control is held weakly: if it is destroyed meanwhile, the pointer turns null and
    // deliverEnd() skips it.
    m_pool.post([this, transfer, target = QPointer<CallbackControl>(notify), work = std::move(work)] {
        std::string event;
        try {
            // One cancelled while it waited for a thread never starts.
            event = transfer->cancelled()
                        ? std::string(transfer->isUpload() ? protocol::event::WriteDenied : protocol::event::RequestAborted)
                        : work(*transfer);
        } catch (...) {
            // A thread must not end on an exception; a broken transfer is a refused one.
            event = std::string(transfer->isUpload() ? protocol::event::WriteDenied : protocol::event::RequestAborted);
        }
        // Exactly one end event, delivered on the GUI thread.
        QMetaObject::invokeMethod(
            m_events.get(), [this, transfer, target, event] { deliverEnd(transfer, target, event); },
            Qt::QueuedConnection);
    });
    return handle;
}

void TransferSet::deliverEnd(const std::shared_ptr<FileTransfer>& transfer, QPointer<CallbackControl> notify,
                             const std::string& event)
{
    // Only these two events count as success; any other text the work returns ends the transfer as
    // failed.
    transfer->finish(event == protocol::event::WriteOk || event == protocol::event::DynapakReceived);
    for (const auto& window : m_progressWindows)
        if (auto* w = qobject_cast<TransferProgressWindow*>(window.data()); w && w->handle() == transfer->handle())
            w->close();
    if (notify) {
        // Set before the event is delivered, so that a handler can already read message() for this
        // transfer.
        m_message = transfer->keyword();
        notify->deliver(QString::fromStdString(event));
    }
}

void TransferSet::pruneEnded()
{
    // The map is ordered by handle, so the oldest ended transfers go first and running ones are
    // passed over. With 35 entries, all ended, three are erased and 32 stay; the new transfer is
    // added after that.
    for (auto it = m_transfers.begin(); it != m_transfers.end() && m_transfers.size() > keptTransfers;)
        it = it->second->ended() ? m_transfers.erase(it) : std::next(it);
    std::erase_if(m_progressWindows, [](const QPointer<QWidget>& w) { return w.isNull(); });
}

void TransferSet::progress(TransferHandle handle, protocol::ProgressRecord& record) const
{
    std::int64_t total = 0;
    std::int64_t done = 0;
    // An unknown or already pruned handle is no error: total and done stay 0.
    if (const auto it = m_transfers.find(handle); it != m_transfers.end()) {
        done = it->second->done();
        total = it->second->total();
    }
    const auto [shownTotal, shownDone] = FileTransfer::reported(total, done);
    record.set(protocol::ProgressRecord::Total, shownTotal);
    record.set(protocol::ProgressRecord::Done, shownDone);
}

void TransferSet::cancel(TransferHandle handle)
{
    // Cancelling a handle that is no longer known does nothing.
    if (const auto it = m_transfers.find(handle); it != m_transfers.end())
        it->second->cancel();
}

void TransferSet::cancelAll()
{
    for (auto& [handle, transfer] : m_transfers)
        transfer->cancel();
}

void TransferSet::showProgress(TransferHandle handle)
{
    // Widgets need a QApplication; under a plain QCoreApplication the request is ignored.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const auto it = m_transfers.find(handle);
    if (it == m_transfers.end() || it->second->ended())
        return;
    auto* window = new TransferProgressWindow(it->second);
    window->show();
    // The window has no parent and deletes itself on closing; the list only watches it, for
    // deliverEnd() and stop().
    m_progressWindows.emplace_back(window);
}

} // namespace host
