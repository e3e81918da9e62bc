// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace host {

class FileTransfer;

/// The host's own progress display for one transfer ("Transfer": the file name and a bar). Not
/// modal; it follows the transfer's counters and closes itself when the transfer ends.
class TransferProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit TransferProgressWindow(std::shared_ptr<const FileTransfer> transfer, QWidget* parent = nullptr);

    /// The percentage shown.
    int percent() const;
    /// The transfer it follows.
    int handle() const;

private:
    void refresh();

    std::shared_ptr<const FileTransfer> m_transfer;
    QLabel* m_name;
    QProgressBar* m_bar;
    QTimer* m_timer;
};

} // namespace host
