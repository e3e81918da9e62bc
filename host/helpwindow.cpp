// SPDX-License-Identifier: MIT
#include "helpwindow.h"

#include "larkloom/suite.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace host {

// Shows help pages in a window of its own, with a Close button under the browser. A caller
// resolves a help file with findPage() and hands the result to showPage(), which loads the page or
// puts a note in its place. Key presses arrive by two ways, the event filter on the browser and
// the window's own keyPressEvent(), and both ask closesOn() whether to close.
HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("helpWindow"));
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(true);
    // Keys meant for the browser pass eventFilter() first, so closing does not depend on which
    // keys the browser leaves unhandled.
    m_browser->installEventFilter(this);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("helpClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    layout->addLayout(buttons);
    resize(640, 480);
}

bool HelpWindow::closesOn(const QKeyEvent* event) const
{
    // Escape closes with any modifier held, while W needs Ctrl alone: Ctrl+Shift+W does not close.
    return event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The type test has to come first, since the cast is valid for key events alone.
    if (event->type() == QEvent::KeyPress && closesOn(static_cast<QKeyEvent*>(event))) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (closesOn(event)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString HelpWindow::findPage(const QString& helpFile, const QString& programDir)
{
    // A help file named by its path is one the program fetched itself: it is the page.
    if (QFileInfo(helpFile).isAbsolute())
        return QFileInfo(helpFile).isFile() ? QDir::cleanPath(helpFile) : QString();
    // Drops the folder and the last extension: "docs/VTCH.HLP" gives "vtch", "a.b.hlp" gives
    // "a.b".
    const QString name = QFileInfo(helpFile).completeBaseName().toLower();
    if (name.isEmpty())
        return {};
    const QString file = name + QLatin1String(".html");
    const QString installed = programDir + QLatin1Char('/') + QLatin1String(larkloom::helpDirFromPrograms) + QLatin1Char('/');
    // The first file found wins, so a page on disk takes precedence over the one built into the
    // resources.
    for (const QString& candidate : {programDir + QLatin1Char('/') + file, programDir + QLatin1String("/help/") + file,
                                     installed + file, QStringLiteral(":/help/") + file})
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    return {};
}

void HelpWindow::showPage(const QString& page, const QString& helpFile)
{
    if (page.isEmpty()) {
        m_browser->setPlainText(tr("No help is available: %1 was not found.").arg(helpFile));
        return;
    }
    // A fetched help file keeps its own name (VTCH.HLP) and is an HTML page all the same.
    m_browser->setSource(page.startsWith(QLatin1Char(':')) ? QUrl(QLatin1String("qrc") + page) : QUrl::fromLocalFile(page),
                         QTextDocument::HtmlResource);
}

} // namespace host
