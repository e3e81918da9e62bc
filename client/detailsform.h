// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;

namespace client {

/// What the details window shows of one local or remote entry.
struct DetailsRecord {
    qint16 folder = 0; ///< nonzero for a folder: only the names are shown
    QString fullName;
    QString name;
    QString date;
    QString time;
    QString size;
};

struct RemoteItem;

/// The details of a local entry named within its directory.
DetailsRecord localDetails(const QString& localPath, const QString& name);
/// The details of a remote tree entry; the full name is the RemoteDir caption and its path.
DetailsRecord remoteDetails(const RemoteItem& item, bool folder, const QString& remoteDirCaption);

/// The "File Details" window: full name, name, date, time and size of an entry.
class DetailsForm : public QDialog {
    Q_OBJECT
public:
    explicit DetailsForm(const DetailsRecord& record, QWidget* parent = nullptr);

    /// The value label of a row: 0 file name, 1 primary name, 2 date, 3 time, 4 size.
    QLabel* value(int row) const { return m_values.at(static_cast<std::size_t>(row)); }
    /// The caption label of a row.
    QLabel* caption(int row) const { return m_captions.at(static_cast<std::size_t>(row)); }

    /// The text a size is shown as: a number with the blank of its sign position.
    static QString sizeText(qint64 size);

private:
    std::array<QLabel*, 5> m_captions{};
    std::array<QLabel*, 5> m_values{};
};

} // namespace client
