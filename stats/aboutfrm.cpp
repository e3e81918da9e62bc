// SPDX-License-Identifier: MIT
#include "aboutfrm.h"

#include "ui/namedwidget.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stats {

// Builds a modal dialog that stacks a picture, the version line, credit lines and an OK button.
// The version text is kept only in its label: the constructor puts the prefix and the given
// version there, and versionLine() reads the label back.
Aboutfrm::Aboutfrm(const QString& clientVersion, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Aboutfrm"));
    setWindowTitle(QStringLiteral("About..."));
    setModal(true);
    auto* picture = ui::named<QLabel>(QStringLiteral("Picture1"));
    // QIcon renders the SVG for the size asked for, so the picture isn't scaled from another
    // bitmap.
    picture->setPixmap(QIcon(QStringLiteral(":/stats/larkloomstats.svg")).pixmap(64, 64));
    picture->setAlignment(Qt::AlignHCenter);
    m_version = ui::named<QLabel>(QStringLiteral("Label1"), QStringLiteral("Worldgroup Client V") + clientVersion);
    auto* credits = ui::named<QLabel>(QStringLiteral("Label2"),
                                      QStringLiteral("Larkloom Statistics\nHits, kilobytes and credits per day "
                                                     "of the months you choose.\nCharts drawn with Qt Charts."));
    credits->setAlignment(Qt::AlignHCenter);
    m_version->setAlignment(Qt::AlignHCenter);
    auto* ok = ui::named<QPushButton>(QStringLiteral("OKBUT"), QStringLiteral("OK"));
    ok->setDefault(true);
    // The layout belongs to the dialog, so each widget added to it becomes the dialog's child and
    // is deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(m_version);
    layout->addWidget(credits);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &Aboutfrm::OKBUT_clicked);
}

QString Aboutfrm::versionLine() const { return m_version->text(); }

void Aboutfrm::OKBUT_clicked() { accept(); }

} // namespace stats
