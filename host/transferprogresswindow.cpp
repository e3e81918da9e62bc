// SPDX-License-Identifier: MIT
#include "transferprogresswindow.h"

#include "filetransfer.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace host {

// Shows one transfer's progress by polling it rather than being told of changes. A 100 ms timer
// runs refresh(), which reads the transfer's counters, moves the bar and closes the window once
// the transfer has ended. Closing also deletes the window, so whoever keeps a pointer to it needs
// one that notices, such as QPointer. The shared pointer keeps the transfer alive as long as the
// window.
TransferProgressWindow::TransferProgressWindow(std::shared_ptr<const FileTransfer> transfer, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_transfer(std::move(transfer))
    , m_name(new QLabel(QString::fromStdString(m_transfer->fileName()), this))
    , m_bar(new QProgressBar(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TransferProgress"));
    setWindowTitle(QStringLiteral("Transfer"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_name->setObjectName(QStringLiteral("FileName"));
    m_bar->setObjectName(QStringLiteral("Bar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    setMinimumWidth(300);

    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TransferProgressWindow::refresh);
    m_timer->start();
    refresh();
}

int TransferProgressWindow::percent() const { return m_bar->value(); }

int TransferProgressWindow::handle() const { return m_transfer->handle(); }

void TransferProgressWindow::refresh()
{
    const std::int64_t total = m_transfer->total();
    const std::int64_t done = m_transfer->done();
    // A total of 0 leaves the bar as it is and avoids a division by zero. Multiplying first keeps
    // the integer result useful: 50 of 200 gives 5000 / 200 = 25.
    if (total > 0)
        m_bar->setValue(static_cast<int>(done * 100 / total));
    if (m_transfer->ended()) {
        m_timer->stop();
        close();
    }
}

} // namespace host
