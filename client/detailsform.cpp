// SPDX-License-Identifier: MIT
#include "detailsform.h"

#include "clienthelpers.h"
#include "remotetreemodel.h"

#include <QFileInfo>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

// Turns a local file or a remote tree entry into ready text and shows it in a window of five rows.
// Both functions here fill a DetailsRecord, and the form copies it into labels, so an open window
// does not follow later changes. A local record keeps folder at 0, so all its rows are shown.
DetailsRecord localDetails(const QString& localPath, const QString& name)
{
    const QString full = AddBS(localPath, LocalSep) + name;
    const QFileInfo info(full);
    const QDateTime stamp = info.lastModified();
    DetailsRecord d;
    // Local names are shown as they are on disk.
    d.fullName = full;
    d.name = name;
    d.date = shortDateText(stamp.date());
    d.time = longTimeText(stamp.time());
    d.size = DetailsForm::sizeText(info.size());
    return d;
}

DetailsRecord remoteDetails(const RemoteItem& item, bool folder, const QString& remoteDirCaption)
{
    DetailsRecord d;
    // The form only compares this with 0, so -1 simply means a folder.
    d.folder = folder ? -1 : 0;
    // Joined exactly as given; no separator is added between the caption and the path.
    d.fullName = remoteDirCaption + item.path;
    d.name = item.text.trimmed();
    d.date = shortDateText(item.date);
    d.time = longTimeText(item.time);
    d.size = DetailsForm::sizeText(item.size);
    return d;
}

DetailsForm::DetailsForm(const DetailsRecord& record, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DetailsForm"));
    setWindowTitle(QStringLiteral("File Details"));
    const std::array<const char*, 5> captions{"File Name", "Primary Name", "Date", "Time", "Size"};
    const std::array<QString, 5> values{record.fullName, record.name, record.date, record.time, record.size};
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        m_captions[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        m_captions[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_values[i] = new QLabel(values[i], this);
        m_values[i]->setObjectName(QStringLiteral("Value%1").arg(i + 1));
        m_values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(m_captions[i], static_cast<int>(i), 0);
        grid->addWidget(m_values[i], static_cast<int>(i), 1);
        // A folder has no date, time or size of its own.
        const bool shown = record.folder == 0 || i < 2;
        // For a folder only rows 0 and 1, the two names, stay visible. The hidden labels still
        // exist and hold their texts, so value(4) remains valid.
        m_captions[i]->setVisible(shown);
        m_values[i]->setVisible(shown);
    }
    grid->setColumnStretch(1, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseBut"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

// The blank stands where a minus sign would: 42 becomes " 42", 0 becomes " 0" and -1 stays "-1".
QString DetailsForm::sizeText(qint64 size) { return size < 0 ? QString::number(size) : u' ' + QString::number(size); }

} // namespace client
