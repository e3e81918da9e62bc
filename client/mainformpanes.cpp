// SPDX-License-Identifier: MIT
// The main window's two file panes and the button column that follows them.
#include "mainform.h"

#include "clienthelpers.h"
#include "localpane.h"
#include "panetree.h"
#include "remotetreemodel.h"
#include "remotetreereader.h"

#include "host/dialogkit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace client {

namespace {
// Keeps the panes, the path and drive boxes and the button column in step with m_state. Handlers
// for clicks, keys, drops and typed paths store a new folder in m_state.localPath or a new side in
// m_state.activePane, and LoadLocalPane or SetPaneButtons then shows it. The drop handlers end in
// CopySelection, which takes its direction from activePane, so that field has to be right before
// the call. A hidden m_ssFrame2 marks a copy or Match under way, and the keyboard handlers then
// change nothing.
const QString Highlighted = QStringLiteral("QPushButton { background-color: #0000ff; color: #ffffff; }");
} // namespace

// One systemListing call feeds both the plain list and the pane's model, so the two show the same
// state of the disk. m_state.localPath is not set here: a caller that moves to another folder has
// to store it too.
void MainForm::LoadLocalPane(const QString& path)
{
    setHourglass(true);
    m_fileList->clear();
    const std::vector<LocalEntry> listing = systemListing(path);
    for (const LocalEntry& e : listing)
        m_fileList->addItem(e.directory ? u'[' + e.name + u']' : e.name);
    m_localModel->setEntries(paneEntries(listing));
    m_localPathEdit->setText(path);
    setHourglass(false);
}

void MainForm::LocalPathEdit_returnPressed()
{
    QString typed = m_localPathEdit->text().trimmed();
    // "~/site" loses its first character and becomes the home path plus "/site"; a form such as
    // "~name" is not expanded and counts as a relative path.
    if (typed == u'~' || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    // A relative path starts from the pane's folder: with /home/a/b shown, "../c" leads to
    // /home/a/c.
    const QString path = QDir::cleanPath(QDir(m_state.localPath).absoluteFilePath(typed));
    // Empty input resolves to the pane's own folder, which would pass the isDir test, so it is
    // refused separately.
    if (typed.isEmpty() || !QFileInfo(path).isDir()) {
        message(QStringLiteral("The folder ") + (typed.isEmpty() ? QStringLiteral("\"\"") : typed)
                    + QStringLiteral(" does not exist.\nType the path of an existing folder."),
                host::MsgStyle::Exclamation);
        m_localPathEdit->setText(m_state.localPath);
        return;
    }
    m_state.localPath = path;
    m_state.activePane = Pane::Local;
    SetPaneButtons(ButtonSide::Local);
    syncLocalPane();
}

void MainForm::syncLocalPane()
{
    // The drive box is only being brought into line with the path, so its signals are held back
    // and nothing reacts as if the user had chosen a drive.
    const QSignalBlocker block(m_localDrive);
    const int at = m_localDrive->findData(rootOf(m_state.localPath, m_roots));
    // A root that is not in the box gives -1, and the box then keeps its choice.
    if (at >= 0)
        m_localDrive->setCurrentIndex(at);
    m_localDirectory->setCaption(m_state.localPath);
    LoadLocalPane(m_state.localPath);
}

// When the path already lies on the given root it is kept and only read again, which is what
// event() relies on to refill the pane.
void MainForm::localDriveChange(const QString& root)
{
    // Each root stands for a drive: a path on another root is left for that root itself.
    if (rootOf(m_state.localPath, m_roots) != root)
        m_state.localPath = root;
    m_localDirectory->setCaption(m_state.localPath);
    LoadLocalPane(m_state.localPath);
}

void MainForm::LocalDrive_activated(int index) { localDriveChange(m_localDrive->itemData(index).toString()); }

void MainForm::LocalDirectory_clicked()
{
    m_state.activePane = Pane::Local;
    SetPaneButtons(ButtonSide::Local);
}

// Coming back to the window reads the local folder again when the pane holds 0 or 1 entries; from
// 2 entries up, the list and its selection are left alone. The event still goes on to QWidget.
bool MainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && !m_unloaded && m_localModel->count() < 2
        && m_localDrive->currentIndex() >= 0)
        localDriveChange(m_localDrive->currentData().toString());
    return QWidget::event(event);
}

void MainForm::ctTree1_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const LocalEntry entry = m_localModel->entry(index.row());
    if (!isFolderPicture(entry.picture)) {
        ShowLocalDetails();
        return;
    }
    m_state.localPath = entry.name.contains(QLatin1String(".."))
        ? parentDirectory(m_state.localPath)
        : childDirectory(m_state.localPath, entry.name);
    m_localDirectory->setCaption(m_state.localPath);
    LoadLocalPane(m_state.localPath);
}

// Details open for the current row, not for the row under the mouse. A right release is not
// reported to m_dragGate, which PaneTree asks before it arms a drag.
void MainForm::ctTree1_buttonReleased(Qt::MouseButton button)
{
    m_state.activePane = Pane::Local;
    SetPaneButtons(ButtonSide::Local);
    if (button == Qt::RightButton) {
        if (m_ctTree1->currentRow() > -1 && !IsFolderItem(m_ctTree1))
            ShowLocalDetails();
    } else {
        m_dragGate.noteRelease();
    }
}

void MainForm::ctTree1_dropReceived(PaneTree* source, const QModelIndex&)
{
    if (!source || source->tag() != QLatin1String("2"))
        return;
    // The drag started on the remote pane, so the copy goes that way whatever pane was active.
    m_state.activePane = Pane::Remote;
    SetPaneButtons(ButtonSide::Remote);
    CopySelection();
}

void MainForm::ctTree1_keyboardEntered()
{
    // The pane the user works in with the keyboard is the active one, as a click makes it; a
    // copy under way keeps its direction.
    if (m_ssFrame2->isHidden())
        return;
    m_state.activePane = Pane::Local;
    SetPaneButtons(ButtonSide::Local);
}

void MainForm::ctTree2_keyboardEntered()
{
    if (m_ssFrame2->isHidden())
        return;
    m_state.activePane = Pane::Remote;
    SetPaneButtons(ButtonSide::Remote);
}

// The result says that the key belongs to a button, not that the button was clicked: Delete with
// m_delBut disabled still returns true, so the caller does not treat it as Enter.
bool MainForm::buttonKey(int key)
{
    QPushButton* button = key == Qt::Key_Delete ? m_delBut : key == Qt::Key_F2 ? m_renameBut : nullptr;
    if (!button)
        return false;
    if (button->isEnabled() && !m_ssFrame2->isHidden())
        button->click();
    return true;
}

// PaneTree sends Return, Enter, Backspace, Delete and F2. buttonKey takes the last two, so
// whatever is not Backspace here means Enter: it opens a folder and transfers a file.
void MainForm::ctTree1_commandKey(int key)
{
    if (buttonKey(key) || m_ssFrame2->isHidden())
        return;
    const QModelIndex current = m_ctTree1->currentIndex();
    if (key == Qt::Key_Backspace) {
        m_state.localPath = parentDirectory(m_state.localPath);
        m_localDirectory->setCaption(m_state.localPath);
        LoadLocalPane(m_state.localPath);
    } else if (current.isValid() && m_localModel->entry(current.row()).directory) {
        ctTree1_doubleClicked(current); // Enter opens the folder
    } else if (m_transferBut->isEnabled()) {
        m_transferBut->click();
    }
}

void MainForm::ctTree2_commandKey(int key)
{
    if (buttonKey(key) || m_ssFrame2->isHidden())
        return;
    const int current = currentRemote();
    if (key == Qt::Key_Backspace) {
        // Up: out of a single-directory view, else to the entry's folder.
        if (m_state.flatTree && !m_state.openedSubdir.isEmpty())
            flatTreeNavigation(0);
        else if (const QModelIndex parent = m_ctTree2->currentIndex().parent(); parent.isValid())
            makeRemoteCurrent(m_remoteModel->flatIndex(parent));
    } else if (current >= 0 && m_remoteModel->isFolder(current) && current > 0 && m_state.flatTree
               && m_state.openedSubdir.isEmpty()) {
        // Only a flat tree with no folder opened yet gets here, and never with the root, since
        // item 0 means going back.
        flatTreeNavigation(current);
    } else if (current >= 0 && m_remoteModel->isFolder(current)) {
        // For the root, a tree that is not flat or a folder already opened, Enter just expands or
        // collapses.
        const QModelIndex index = m_remoteModel->indexOf(current);
        m_ctTree2->setExpanded(index, !m_ctTree2->isExpanded(index));
    } else if (m_transferBut->isEnabled()) {
        m_transferBut->click();
    }
}

void MainForm::refreshBothPanes()
{
    if (m_ssFrame2->isHidden() || m_unloaded || m_tabs->currentIndex() != MainTab)
        return;
    LoadLocalPane(m_state.localPath);
    // m_unloaded can become true during the refresh, hence the second test.
    RefreshSession();
    if (!m_unloaded)
        selectTab(MainTab);
}

// Expands the folders by walking the tree in flat order, and leaves the last entry current.
void MainForm::RemoteDir_clicked()
{
    for (int i = 0; i < m_remoteModel->count(); ++i) {
        const QModelIndex index = m_remoteModel->indexOf(i);
        m_ctTree2->setCurrentIndex(index);
        if (m_remoteModel->isFolder(i))
            m_ctTree2->expand(index);
    }
}

void MainForm::ctTree2_clicked(const QModelIndex&)
{
    m_state.activePane = Pane::Remote;
    SetPaneButtons(ButtonSide::Remote);
}

void MainForm::ctTree2_doubleClicked(const QModelIndex& index)
{
    const int i = m_remoteModel->flatIndex(index);
    if (i < 0)
        return;
    if (!m_remoteModel->isFolder(i)) {
        ShowRemoteDetails();
        return;
    }
    flatTreeNavigation(i);
}

// Two moves exist: from the whole list into one folder (item above 0), and from that folder back
// (item 0). Any other combination returns without touching the window.
void MainForm::flatTreeNavigation(int item)
{
    if (!m_state.flatTree)
        return;
    if (m_state.openedSubdir.isEmpty() && item != 0) {
        m_state.openedSubdir = RemoteSep + m_remoteModel->item(item).text.trimmed().toUpper();
        openSingleDirectory();
    } else if (!m_state.openedSubdir.isEmpty() && item == 0) {
        // Cleared first, so that the refresh runs with no folder opened.
        m_state.openedSubdir.clear();
        RefreshSession();
        if (m_unloaded)
            return;
    } else {
        return;
    }
    selectTab(MainTab);
    m_ssFrame2->show();
    ResetCaption();
}

void MainForm::ctTree2_buttonReleased(Qt::MouseButton button)
{
    SetPaneButtons(ButtonSide::Remote);
    if (button == Qt::RightButton) {
        if (m_ctTree2->currentIndex().isValid() && !IsFolderItem(m_ctTree2))
            ShowRemoteDetails();
    } else {
        m_dragGate.noteRelease();
    }
}

// The folder has to become current before CopySelection, because copyToSite works out its target
// from the current remote entry. A drop on empty space gives a negative index and leaves that
// entry as it was.
void MainForm::ctTree2_dropReceived(PaneTree* source, const QModelIndex& onto)
{
    if (!source || source->tag() != QLatin1String("1"))
        return;
    // Dropped on a folder, the entries go into that folder; anywhere else, where Copy would put them.
    if (const int folder = m_remoteModel->flatIndex(onto); folder >= 0 && m_remoteModel->isFolder(folder))
        makeRemoteCurrent(folder);
    m_state.activePane = Pane::Local;
    SetPaneButtons(ButtonSide::Local);
    CopySelection();
}

// Collects the facts, lets computePaneButtons decide and applies the result. m_state.activePane is
// not changed here; callers that switch panes set it themselves.
void MainForm::SetPaneButtons(ButtonSide side)
{
    PaneFacts facts;
    facts.outOfSpace = m_state.outOfSpace();
    facts.canCreateSubdirs = m_state.canCreateSubdirs();
    facts.flatTree = m_state.flatTree;
    const PaneTree* tree = side == ButtonSide::Local ? m_ctTree1 : m_ctTree2;
    const QModelIndex current = tree->currentIndex();
    facts.entryCurrent = current.isValid();
    facts.selectedCount = SelectedCount(tree);
    if (facts.entryCurrent) {
        facts.currentIsFolder = IsFolderItem(tree);
        if (side == ButtonSide::Local) {
            facts.currentText = m_localModel->entry(current.row()).name;
        } else {
            const int i = m_remoteModel->flatIndex(current);
            facts.currentText = m_remoteModel->item(i).text;
            facts.currentIsRoot = i == 0;
        }
    }
    // The last result goes in as well, because some buttons keep their state while the pane has no
    // current entry.
    m_paneButtons = computePaneButtons(side, facts, m_paneButtons);
    const PaneButtons& b = m_paneButtons;
    // A style sheet set again repolishes the button even when it is the same.
    const auto highlight = [](QPushButton* button, bool on) {
        if (button->styleSheet() != (on ? Highlighted : QString()))
            button->setStyleSheet(on ? Highlighted : QString());
    };
    highlight(m_localDirectory, b.localHighlighted);
    highlight(m_remoteDir, !b.localHighlighted);
    m_transferBut->setText(b.transferCaption);
    m_delBut->setText(b.delCaption);
    m_renameBut->setText(b.renameCaption);
    m_showBut->setText(b.showCaption);
    m_createDirBut->setText(b.createDirCaption);
    m_transferBut->setEnabled(b.transferEnabled);
    m_matchBut->setEnabled(b.matchEnabled);
    m_delBut->setEnabled(b.delEnabled);
    m_editBut->setEnabled(b.editEnabled);
    m_renameBut->setEnabled(b.renameEnabled);
    m_showBut->setEnabled(b.showEnabled);
    m_createDirBut->setEnabled(b.createDirEnabled);
}

void MainForm::followPaneButtons()
{
    SetPaneButtons(m_state.activePane == Pane::Local ? ButtonSide::Local : ButtonSide::Remote);
}

// Holds one flag per local row, with the same index as the model's entries: 4 rows with rows 1 and
// 3 selected give false, true, false, true. The copy works from these flags, so selection changes
// made while it runs do not alter what is sent.
void MainForm::SnapshotSelection()
{
    m_selectionFlags.assign(static_cast<std::size_t>(m_localModel->count()), false);
    const QItemSelectionModel* selection = m_ctTree1->selectionModel();
    for (int i = 0; i < m_localModel->count(); ++i)
        m_selectionFlags[static_cast<std::size_t>(i)] = selection->rowIntersectsSelection(i, {});
}

} // namespace client
