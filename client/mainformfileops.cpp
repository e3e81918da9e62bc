// SPDX-License-Identifier: MIT
// The main window's delete, rename, create-directory, edit, browse and launch, and the details.
#include "mainform.h"

#include "clienthelpers.h"
#include "detailsform.h"
#include "fileoperations.h"
#include "localpane.h"
#include "panetree.h"
#include "remotetreemodel.h"

#include "sync/core/historytext.h"
#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"
#include "protocol/requests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace client {

// Carries out the button column's operations on the current or selected entries of the active
// pane, and opens the details windows. The handlers ask for a name or take a selection snapshot,
// then branch on `m_state.activePane` to a remote or a local worker. Remote workers send a request
// record through `m_host.swrtdpkv`, where an empty answer means failure. Local workers call
// helpers that return a reason text, where an empty text means success. Results go to the history
// and failures also to a message, after which the worker patches the tree model in place or has
// the pane read again. A server call or dialog can end with the window unloaded, so `m_unloaded`
// is tested before more window work.
QString MainForm::applicationTitle() const { return QStringLiteral("Larkloom"); }

// ---- delete ---------------------------------------------------------------------------------

void MainForm::DelBut_clicked()
{
    // Must come first: `deleteLocal` picks its rows from the flags this leaves in
    // `m_selectionFlags`, not from the live selection.
    SnapshotSelection();
    if (m_state.activePane == Pane::Remote)
        deleteRemote();
    else
        deleteLocal();
    if (!m_unloaded)
        ResetCaption();
}

void MainForm::deleteRemote()
{
    const int current = currentRemote();
    if (current < 0)
        return;
    // The root is the site itself; its entry is never deleted.
    if (current > 0) {
        const RemoteItem item = m_remoteModel->item(current);
        const QString f = RemotePathOf(m_ctTree2).trimmed();
        const auto record = protocol::FileInfoRecord::naming(item.path.toStdString());
        if (!m_remoteModel->isFolder(current)) {
            if (Confirm(QStringLiteral("Delete File \n") + f + u'?')) {
                if (!m_host.swrtdpkv(protocol::request::Del, record).empty()) {
                    m_state.totalRemoteBytes -= item.size;
                    m_remoteModel->removeAt(current);
                    AddHistory(historytext::fileDeleted(f), false);
                } else {
                    message(QStringLiteral("Error Deleting File ") + f, host::MsgStyle::Exclamation);
                    AddHistory(QStringLiteral("Error Deleting File ") + f.toLower() + QStringLiteral(" From Web Site"),
                               false);
                }
            }
        } else if (Confirm(QStringLiteral("Delete Directory \n") + f + QStringLiteral(" ?") + remoteFolderContents(current))) {
            if (!m_host.swrtdpkv(protocol::request::Rd, record).empty()) {
                AddHistory(historytext::directoryRemoved(f), false);
                RefreshSession();
                if (m_unloaded)
                    return;
                selectTab(MainTab);
            } else {
                message(QStringLiteral("Error Deleting Directory ") + f, host::MsgStyle::Exclamation);
                AddHistory(QStringLiteral("Error Deleting Directory ") + f.toLower() + QStringLiteral(" From Web Site"),
                           false);
            }
        }
    }
    // The space-limit state follows the deletion.
    AccessCheck();
}

QString MainForm::remoteFolderContents(int folder) const
{
    // A flat tree has not read what its closed top-level folders hold.
    if (m_state.flatTree && m_state.openedSubdir.isEmpty())
        return QStringLiteral("\nEverything in it is deleted with it.");
    const RemoteTreeModel::Contents in = m_remoteModel->contentsOf(folder);
    const auto counted = [](int n, const char* one, const char* many) {
        return QString::number(n) + u' ' + QLatin1StringView(n == 1 ? one : many);
    };
    QStringList parts;
    if (in.files > 0)
        parts << counted(in.files, "file", "files");
    if (in.folders > 0)
        parts << counted(in.folders, "folder", "folders");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("\nIt holds ") + parts.join(QLatin1StringView(" and "))
        + (in.files + in.folders == 1 ? QStringLiteral(", which is deleted with it.")
                                      : QStringLiteral(", which are deleted with it."));
}

// Deletes the flagged local entries one by one, asking for each unless an earlier answer covered
// the rest, and reads the pane again at the end even when the folder may not be deleted in.
void MainForm::deleteLocal()
{
    if (mayDeleteLocalIn(m_state.localPath)) {
        const QString dir = AddBS(m_state.localPath, LocalSep);
        CopyProblems failed;
        int tried = 0;
        // Lives outside the loop so that a Yes to All or No to All given for one entry still holds
        // for the next ones.
        int all = 0;
        const bool several = selectedEntryCount(m_localModel->entries()) > 1;
        // Runs from the last row up because `removeAt` shifts the rows below the removed one. With
        // rows 2 and 4 flagged, removing 4 first leaves the other entry at 2, where its flag still
        // points; the other way round it would have moved from 4 to 3.
        for (int i = m_localModel->count() - 1; i >= 0; --i) {
            // A row beyond the end of the snapshot counts as not selected.
            if (static_cast<std::size_t>(i) >= m_selectionFlags.size() || !m_selectionFlags[static_cast<std::size_t>(i)])
                continue;
            const LocalEntry entry = m_localModel->entry(i);
            if (entry.name.contains(QLatin1String("..")))
                continue;
            makeLocalCurrent(i);
            const QString p = dir + entry.name;
            const QString what = entry.directory ? QStringLiteral("Directory ") : QStringLiteral("File ");
            if (ConfirmEach(QStringLiteral("Delete ") + what + u'\n' + p + QStringLiteral(" ?"), all, several)) {
                // Counts confirmed entries only, so declined ones don't affect which kind of error
                // report follows.
                ++tried;
                const QString reason = entry.directory ? removeLocalTree(p) : removeLocalFile(p);
                if (reason.isEmpty()) {
                    m_localModel->removeAt(i);
                    AddHistory(what + p + QStringLiteral(" Removed From Local Drive"), false);
                } else {
                    AddHistory(QStringLiteral("Error Deleting ") + what + p + QStringLiteral(" From Local Drive"), false);
                    failed.push_back({p, reason});
                }
            }
            if (m_unloaded)
                return;
        }
        // A lone failed deletion gets a direct message with its reason. In other cases the list
        // goes to the summary: three confirmed with one failure gives `tried` 3 and a summary of
        // one entry, and a full success passes an empty list.
        if (tried == 1 && failed.size() == 1)
            message(QStringLiteral("Error Deleting ") + failed.front().file + u'\n' + failed.front().reason,
                    host::MsgStyle::Exclamation);
        else
            showProblems(failed);
    }
    LoadLocalPane(m_state.localPath);
}

// ---- rename ---------------------------------------------------------------------------------

void MainForm::RenameBut_clicked()
{
    SnapshotSelection();
    // Stays empty when the pane has no current entry, so the prompt then opens blank.
    QString current;
    if (m_state.activePane == Pane::Remote) {
        if (const int i = currentRemote(); i >= 0)
            current = m_remoteModel->item(i).text;
    } else if (const int row = m_ctTree1->currentRow(); row >= 0) {
        current = m_localModel->entry(row).name;
    }
    const QString answer = m_kit.inputbox(QStringLiteral("Enter New File Name"), applicationTitle(), current);
    // Site names are DOS names; local ones keep what was typed.
    if (m_state.activePane == Pane::Remote) {
        // An empty result, as from an empty answer, leaves the entry untouched.
        if (const QString name = fileNameFrom(answer); !name.isEmpty())
            renameRemote(name);
    } else if (const QString name = localNameFrom(answer); !name.isEmpty()) {
        renameLocal(name);
    }
    if (!m_unloaded)
        ResetCaption();
}

void MainForm::renameRemote(const QString& name)
{
    const int current = currentRemote();
    if (current <= 0 || m_remoteModel->isFolder(current))
        return;
    const QString oldPath = m_remoteModel->item(current).path.trimmed();
    const QString newPath = renamedRemotePath(oldPath, name);
    const auto record = protocol::RenameRecord::of(oldPath.toStdString(), newPath.toStdString());
    if (m_host.swrtdpkv(protocol::request::Ren, record).empty()) {
        const QString shown = m_remoteDir->text() + oldPath;
        const QString why = QString::fromStdString(m_host.refusal());
        message(QStringLiteral("Error Renaming File ") + shown + QStringLiteral(" To ") + name
                    + (why.isEmpty() ? QString() : u'\n' + why),
                host::MsgStyle::Exclamation);
        AddHistory(QStringLiteral("Error Renaming Remote File ") + shown.toLower() + QStringLiteral(" to ")
                       + name.toLower() + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'),
                   false);
        return;
    }
    AddHistory(QStringLiteral("Renamed Remote File ") + (m_remoteDir->text() + oldPath).toLower() + QStringLiteral(" to ")
                   + name.toLower(),
               false);
    m_remoteModel->setText(current, name.toUpper());
    // The entry now stands for the new name; later operations on it must not reach for the old one.
    m_remoteModel->setPath(current, newPath);
}

void MainForm::renameLocal(const QString& name)
{
    const int row = m_ctTree1->currentRow();
    if (row < 0)
        return;
    const QString dir = AddBS(m_state.localPath, LocalSep);
    const QString oldFull = StripBS(dir + m_localModel->entry(row).name, LocalSep);
    QString reason = localNameProblem(name);
    // The disk is touched only if the name itself passed; otherwise the first reason is kept and
    // reported.
    if (reason.isEmpty())
        reason = renameLocalEntry(oldFull, dir + name);
    if (!reason.isEmpty()) {
        message(QStringLiteral("Error Renaming Local File ") + oldFull + QStringLiteral(" To ") + name + u'\n' + reason,
                host::MsgStyle::Exclamation);
        AddHistory(QStringLiteral("Error Renaming Local File ") + oldFull + QStringLiteral(" To ") + name, false);
        return;
    }
    AddHistory(QStringLiteral("Renamed Local File ") + oldFull + QStringLiteral(" To ") + name, false);
    LoadLocalPane(m_state.localPath);
}

// ---- create directory -----------------------------------------------------------------------

void MainForm::CreateDirBut_clicked()
{
    // The name is checked the same way for both panes, before the active one is looked at. An
    // empty name ends the action silently, and one that is not DOS-style only brings the message.
    const DirectoryName d =
        directoryNameFrom(m_kit.inputbox(QStringLiteral("Enter Directory to Create"), applicationTitle(), QString()));
    if (!d.name.isEmpty()) {
        if (!d.dosStyle)
            message(QStringLiteral("DOS-Style Directory names only."), host::MsgStyle::Exclamation);
        else if (m_state.activePane == Pane::Remote)
            createRemoteDirectory(d.name);
        else
            createLocalDirectory(d.name);
    }
    if (!m_unloaded)
        ResetCaption();
}

void MainForm::createRemoteDirectory(const QString& name)
{
    const int current = currentRemote();
    if (current < 0)
        return;
    const QString path = newRemoteDirectory(m_remoteModel->item(current).path, !m_remoteModel->isFolder(current), name);
    if (const QString deep = unlistedFolderProblem(path); !deep.isEmpty()) {
        message(QStringLiteral("The directory ") + m_remoteDir->text() + path + QStringLiteral(" cannot be created: ")
                    + deep + QStringLiteral(".\nCreate it higher up in the site."),
                host::MsgStyle::Exclamation);
        return;
    }
    if (m_host.swrtdpkv(protocol::request::Md, protocol::FileInfoRecord::naming(path.toStdString())).empty()) {
        const QString why = QString::fromStdString(m_host.refusal());
        message(QStringLiteral("Error Creating Remote Directory.") + (why.isEmpty() ? QString() : u'\n' + why),
                host::MsgStyle::Exclamation);
        AddHistory(QStringLiteral("Error Creating Remote Directory ") + (m_remoteDir->text() + path).toLower()
                       + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'),
                   false);
        return;
    }
    AddHistory(QStringLiteral("Remote Directory ") + (m_remoteDir->text() + path).toLower() + QStringLiteral(" Created"),
               m_state.showHistoryTab());
    RefreshSession();
    if (!m_unloaded)
        selectTab(MainTab);
}

void MainForm::createLocalDirectory(const QString& name)
{
    const QString full = AddBS(m_state.localPath, LocalSep) + name;
    const QString path = StripBS(full, LocalSep);
    QString reason;
    if (const QFileInfo existing(path); (existing.exists() || existing.isSymLink()) && !existing.isDir()) {
        if (!mayDeleteFileInTheWay(path))
            reason = QStringLiteral("a file of that name is there and was kept");
        else
            reason = removeLocalFile(path);
    }
    if (reason.isEmpty())
        reason = makeLocalDirectory(path);
    if (!reason.isEmpty()) {
        message(QStringLiteral("Error Creating Local Directory ") + full + u'\n' + reason, host::MsgStyle::Exclamation);
        AddHistory(QStringLiteral("Error Creating Local Directory ") + full, false);
        return;
    }
    AddHistory(QStringLiteral("Local Directory ") + full + QStringLiteral(" Created"), false);
    LoadLocalPane(m_state.localPath);
}

bool MainForm::mayDeleteFileInTheWay(const QString& file)
{
    // Asked in expert mode too: the file would be lost, not copied over.
    return message(QStringLiteral("The file %1 is where the folder should be.\nDelete the file and create the folder?")
                       .arg(file),
                   host::MsgStyle::YesNo + host::MsgStyle::Question + host::MsgStyle::DefaultButton2)
        == host::MsgResult::Yes;
}

// ---- edit, browse, launch -------------------------------------------------------------------

void MainForm::EditBut_clicked()
{
    const int row = m_ctTree1->currentRow();
    if (row < 0)
        return;
    const QString name = m_localModel->entry(row).name;
    const QString editor = editorFor(name, m_state.config);
    const QString file = AddBS(m_state.localPath, LocalSep) + name;
    // With no editor chosen, the desktop's own application for the file's type edits it.
    if (editor.isEmpty() && m_kit.canOpenDocument(file)) {
        m_kit.openDocument(file);
        return;
    }
    // Reached with an empty `editor` only when the desktop can't open the file either. Both this
    // case and a configured editor that is not a file lead to the Config tab, where the choice can
    // be corrected.
    if (editor.isEmpty()) {
        message(QStringLiteral("Editor not Specified"), host::MsgStyle::Exclamation);
        selectTab(ConfigTabIndex);
        return;
    }
    if (!QFileInfo(editor).isFile()) {
        message(QStringLiteral("Editor not Found"), host::MsgStyle::Exclamation);
        selectTab(ConfigTabIndex);
        return;
    }
    // The file travels as an argument of its own: no name can change the command.
    m_kit.startProgram(editor, {file});
}

void MainForm::ShowBut_clicked()
{
    if (m_state.activePane == Pane::Remote) {
        const int current = currentRemote();
        if (current >= 0 && !m_remoteModel->isFolder(current)) {
            // An older server does not know the request and answers "": the domain is the address.
            const QString address =
                announcedAddress(browseAddress(RemotePathOf(m_ctTree2)), m_host.sreadpkv(protocol::request::SiteUrls));
            AddHistory(QStringLiteral("Showed: ") + address, false);
            m_host.gotourl(address.toStdString());
        }
    } else if (const int row = m_ctTree1->currentRow(); row >= 0) {
        const LocalEntry entry = m_localModel->entry(row);
        if (!entry.name.contains(QLatin1String("..")) && !entry.directory) {
            // Local names here are case-sensitive and use "/": the path is launched as it is.
            const QString path = AddBS(m_state.localPath, LocalSep) + entry.name;
            if (m_kit.canLaunch(path)) {
                AddHistory(QStringLiteral("Launched ") + path, false);
                m_kit.launch(path);
            }
        }
    }
    if (!m_unloaded)
        ResetCaption();
}

// ---- details --------------------------------------------------------------------------------

void MainForm::ShowLocalDetails()
{
    const int row = m_ctTree1->currentRow();
    if (m_detailsOpen || row < 0)
        return;
    DetailsForm form(localDetails(m_state.localPath, m_localModel->entry(row).name), this);
    // `runModal` returns only when the window closes, and events handled meanwhile could ask for
    // details again. The flag, shared with `ShowRemoteDetails`, turns such a request away, so at
    // most one details window is open across both panes.
    m_detailsOpen = true;
    m_options.runModal(form);
    m_detailsOpen = false;
}

void MainForm::ShowRemoteDetails()
{
    const int current = currentRemote();
    if (m_detailsOpen || current < 0)
        return;
    // The details are gathered before the window runs, so it shows the entry that was current when
    // it was opened.
    DetailsForm form(remoteDetails(m_remoteModel->item(current), m_remoteModel->isFolder(current), m_remoteDir->text()),
                     this);
    m_detailsOpen = true;
    m_options.runModal(form);
    m_detailsOpen = false;
}

} // namespace client
