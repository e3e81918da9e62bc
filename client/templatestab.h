// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/templatecatalog.h"

#include <QGroupBox>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QListWidget;
class QPushButton;

namespace host {
class DialogKit;
class Host;
} // namespace host

namespace client {

struct SessionState;

/// The Templates tab's frame: the server's templates, and Select, which asks a template's
/// questions, writes the page and uploads it to the site root.
class TemplatesTab : public QGroupBox {
    Q_OBJECT
public:
    /// What Select needs of the main window.
    struct Hooks {
        std::function<bool(const QString& request, const QString& label)> downloadFile;
        std::function<bool(const QString& remotePath, const QString& localFile)> uploadFile;
        /// After the upload: the session is read again and the Main tab shows the new page.
        std::function<void()> pageUploaded;
        std::function<void(int)> selectTab;
        std::function<int(QDialog&)> runModal;
    };

    TemplatesTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent = nullptr);

    /// Entering the tab: the list is read from the server.
    void load();

    const protocol::TemplateCatalog& catalog() const { return m_catalog; }
    const protocol::TemplateEntry& selectedTemplate() const { return m_selected; }
    /// The template work files below the client's home directory.
    QString templateFile() const;
    QString pageFile() const;

    QListWidget* list() const { return m_templateList; }
    QPushButton* selectButton() const { return m_tplSelectBut; }
    QPushButton* cancelButton() const { return m_tplCancBut; }
    QLabel* lastTemplateLabel() const { return m_lastTpl; }

    void TemplateList_selectionChanged();
    void TPLSelectbut_clicked();
    void TPLCancBut_clicked();

private:
    QString tempDir() const;
    bool mayReplacePage(const QString& remotePage);
    void pictureReminder();

    host::Host& m_host;
    host::DialogKit& m_kit;
    SessionState& m_state;
    Hooks m_hooks;
    protocol::TemplateCatalog m_catalog;
    protocol::TemplateEntry m_selected;

    QListWidget* m_templateList;
    QPushButton* m_tplSelectBut;
    QPushButton* m_tplCancBut;
    QLabel* m_lastTpl;
};

} // namespace client
