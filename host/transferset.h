// SPDX-License-Identifier: MIT
#pragma once

#include "host/filetransfer.h"
#include "host/host.h"
#include "host/workerpool.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace host {

/// The running and recently ended transfers of a host, each on a thread of a pool. The end event
/// of each reaches its callback control on the thread that made the set (the GUI thread), exactly
/// once; the destructor cancels and joins every transfer, and undelivered events die with it.
class TransferSet {
public:
    /// The transfer's work on its thread; returns the end event's text.
    using Work = std::function<std::string(FileTransfer&)>;

    TransferSet();
    ~TransferSet();
    TransferSet(const TransferSet&) = delete;
    TransferSet& operator=(const TransferSet&) = delete;

    /// Starts a transfer; returns its handle.
    TransferHandle start(bool upload, std::string keyword, std::string fileName, CallbackControl* notify, Work work);

    void progress(TransferHandle handle, protocol::ProgressRecord& record) const;
    void cancel(TransferHandle handle);
    /// Cancels every running transfer (the session is gone).
    void cancelAll();
    /// Cancels every transfer and waits for its end; their end events are never delivered.
    void stop();
    /// Shows the progress window of a running transfer.
    void showProgress(TransferHandle handle);

    /// The name of the message delivered last (the transfer's keyword), until clearMessage().
    const std::string& message() const { return m_message; }
    void clearMessage() { m_message.clear(); }

private:

    void deliverEnd(const std::shared_ptr<FileTransfer>& transfer, QPointer<CallbackControl> notify,
                    const std::string& event);
    void pruneEnded();

    TransferHandle m_lastHandle = 0;
    std::map<TransferHandle, std::shared_ptr<FileTransfer>> m_transfers;
    std::vector<QPointer<QWidget>> m_progressWindows;
    std::string m_message;
    // Queued end events are posted to this object; it goes first in the destructor, and with it
    // every event not yet delivered.
    std::unique_ptr<QObject> m_events;
    // Last: its threads end before anything they use goes.
    WorkerPool m_pool;
};

} // namespace host
