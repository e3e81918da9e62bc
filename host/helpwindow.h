// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class QKeyEvent;
class QTextBrowser;

namespace host {

/// The window that shows a program's help pages.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// The page shipped for a help file: "<name>.html", <name> being the help file's name in lower
    /// case without its extension, looked up next to the program, in its "help" folder, in the
    /// installed help folder (share/larkloom/help beside the program's bin/), then in the program's
    /// resources under ":/help/". A help file given by its absolute path is its own page, when
    /// it is there. "" when there is none.
    static QString findPage(const QString& helpFile, const QString& programDir);

    /// Shows a page, or a note that the help file has no page.
    void showPage(const QString& page, const QString& helpFile);

    QTextBrowser* browser() const { return m_browser; }

protected:
    /// Escape and Ctrl+W close the window, wherever the keyboard focus is in it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool closesOn(const QKeyEvent* event) const;

    QTextBrowser* m_browser;
};

} // namespace host
