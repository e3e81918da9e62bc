// SPDX-License-Identifier: MIT
#pragma once

#include "sync/core/copyproblem.h"
#include "draggate.h"
#include "elidedbutton.h"
#include "sync/core/history.h"
#include "localpane.h"
#include "panebuttons.h"
#include "pictureset.h"
#include "sessionstate.h"
#include "transfer.h"

#include "ui/programsession.h"

#include <QElapsedTimer>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDialog;
class QEventLoop;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace host {
class CallbackControl;
class DialogKit;
class Host;
} // namespace host

namespace client {

using namespace synccore;

class ConfigTab;
class InfoTab;
class PasswordsTab;
class TemplatesTab;
class PaneTree;
class RemoteTreeModel;
class RemoteTreeReader;
class TreeCopy;

/// What a test or the program may change about the window's surroundings.
struct MainFormOptions {
    /// The program file whose name carries the version; "" is the running program.
    QString programFile;
    /// Runs one of the program's own modal windows; "" runs QDialog::exec.
    std::function<int(QDialog&)> runModal;
    /// Whether a default editor exists; "" checks for an executable file.
    std::function<bool(const QString&)> fileExists;
    /// Transfers a copy keeps running at once (LARKLOOM_TRANSFERS in the program); 1 sends one
    /// file after the other.
    int transfersInFlight = 32;
    /// History lines made within this many milliseconds of the last ones sent to the store wait
    /// for the next sending; the store's writes stay few while a copy logs a line per file.
    int historyStoreMs = 1000;
    /// Entries of a local tree that its measuring before a copy keeps for the copy at most; a
    /// larger tree is read again folder by folder as the copy goes, so memory does not grow with it.
    std::size_t treeReadAhead = 50000;
};

/// The transfers at once that LARKLOOM_TRANSFERS asks for (1 to 64), else the default.
int transfersInFlightFromEnvironment();

/// The site client's main window `mainform`: the session with the server, the local and remote
/// panes with the button column, and the History, Config, Info, Templates, About and Passwords tabs.
class MainForm : public QWidget {
    Q_OBJECT
public:
    /// Tabs of MhTab1.
    enum Tab { MainTab = 0, HistoryTab = 1, ConfigTabIndex = 2, InfoTabIndex = 3, TemplatesTabIndex = 4, AboutTab = 5,
               PasswordsTabIndex = 6 };

    MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options = {}, QWidget* parent = nullptr);
    ~MainForm() override;

    /// The window load: the start-up sequence. False when the program ended during it.
    bool load();
    /// True once the window has been unloaded (the shut-down sequence has run or was never needed).
    bool unloaded() const { return m_unloaded; }
    /// Unloads the window: the shut-down sequence, then the program ends.
    void unloadForm();

    // The session and the shared operations the pages call.
    bool AccessCheck();
    bool RequireOnline();
    void RefreshSession();
    void RefreshRemoteTree();
    void ReadRemoteDir(int level, const QString& path);
    void AddHistory(const QString& text, bool showTab);
    /// Lines of a copy added at once, as AddHistory adds each.
    void addHistoryLines(const QStringList& lines);
    bool Confirm(const QString& question);
    /// Confirm for one item of several: the question also offers Yes to All and No to All, whose
    /// answer `all` keeps for the items after it.
    bool ConfirmEach(const QString& question, int& all, bool several);
    void WriteDebugLog(const QString& text);
    QString ClientVersion() const;
    QString RemotePathOf(const PaneTree* tree) const;
    bool IsFolderItem(const PaneTree* tree) const;
    int SelectedCount(const PaneTree* tree) const;
    void ResetCaption();
    void EndProgram();

    // The panes.
    void LoadLocalPane(const QString& path);
    void SetPaneButtons(ButtonSide side);
    /// SetPaneButtons for the active pane: the states follow its current entry, its selection
    /// and the site's space as soon as one of them changes.
    void followPaneButtons();
    void SnapshotSelection();
    /// The Copy action, also run by a drop of one pane's entries on the other.
    void CopySelection();
    /// The Match action: deletes remote files that have no local counterpart, then copies the
    /// local directory to the site.
    void MatchDirectories();
    /// One download or upload, waiting on the transfer frame; true unless aborted.
    bool DownloadFile(const QString& request, const QString& labelName, const QString& shownFrom,
                      const QString& shownTo);
    bool UploadFile(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                    const QString& shownTo);
    Transfer& transfer() { return *m_transfer; }

    SessionState& state() { return m_state; }
    History& history() { return m_history; }
    RemoteTreeModel& remoteTree() { return *m_remoteModel; }
    LocalPane& localPane() { return *m_localModel; }
    const std::vector<bool>& selectionFlags() const { return m_selectionFlags; }
    DragGate& dragGate() { return m_dragGate; }

    // Handlers, named after control and event.
    void CallBack1_notified(const QString& text);
    void CallBack2_notified(const QString& text);
    void MhTab1_currentChanged(int index);
    void AbortBut_clicked();
    void ExitBut_clicked();
    void HelpBut_clicked();
    void transferBut_clicked();
    void MatchBut_clicked();
    void DelBut_clicked();
    void EditBut_clicked();
    void RenameBut_clicked();
    void ShowBut_clicked();
    void CreateDirBut_clicked();
    void LocalDirectory_clicked();
    void LocalDrive_activated(int index);
    /// A typed local path: the pane goes there, or says that it does not exist.
    void LocalPathEdit_returnPressed();
    void ctTree1_doubleClicked(const QModelIndex& index);
    void ctTree1_buttonReleased(Qt::MouseButton button);
    void ctTree1_dropReceived(PaneTree* source, const QModelIndex& onto = {});
    void ctTree1_keyboardEntered();
    void ctTree1_commandKey(int key);
    void RemoteDir_clicked();
    void ctTree2_clicked(const QModelIndex& index);
    void ctTree2_doubleClicked(const QModelIndex& index);
    void ctTree2_buttonReleased(Qt::MouseButton button);
    void ctTree2_dropReceived(PaneTree* source, const QModelIndex& onto = {});
    void ctTree2_keyboardEntered();
    void ctTree2_commandKey(int key);
    /// F5: both panes read again.
    void refreshBothPanes();

signals:
    /// The program has ended (the last step of the unload).
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMainTab(QWidget* page);
    void buildListTabs();
    QWidget* centredPage(QWidget* frame);
    void connectControls();

    void shutDown();
    void setDefaults();
    void selectTab(int index);
    void enterConfigTab();
    void enterInfoTab();
    int message(const QString& text, int style);
    void setHourglass(bool on);
    void installWelcomeText();
    QString loomsiteDir() const;
    QString welcomeFile() const;
    void endTransferWait(bool reloadLocal);

    void syncLocalPane();
    void localDriveChange(const QString& root);
    void syncTreeExpansion();
    void flatTreeNavigation(int item);
    void openSingleDirectory();
    void ShowLocalDetails();
    /// The command keys of both panes: Delete and F2 press their buttons when enabled.
    bool buttonKey(int key);
    void ShowRemoteDetails();

    // Copying and the file operations of the button column.
    void copySelected();
    void copyToLocal();
    void copyToSite();
    /// RefreshSession after a copy to the site: of the tree, only the folders the copy changed
    /// are read again.
    void refreshAfterCopy();
    /// The files and bytes the copy about to start will move, for the frame.
    std::pair<int, std::int64_t> copyVolume();
    void matchDelete(int item);
    /// The summary of the files an operation left alone, when there are any.
    void showProblems(const CopyProblems& problems);
    int currentRemote() const;
    /// The local entries of the selection snapshot an operation acts on (".." is never one).
    int selectedEntryCount(const std::vector<LocalEntry>& entries) const;
    void makeRemoteCurrent(int item);
    void makeLocalCurrent(int row);
    void deleteRemote();
    /// What the Delete Directory question adds about the folder's contents.
    QString remoteFolderContents(int folder) const;
    void deleteLocal();
    void renameRemote(const QString& name);
    void renameLocal(const QString& name);
    void createRemoteDirectory(const QString& name);
    void createLocalDirectory(const QString& name);
    /// Asks whether the local file that stands where a folder goes may be deleted.
    bool mayDeleteFileInTheWay(const QString& file);
    QString applicationTitle() const;

    void layOut();
    void layOutTab(int index);
    void layOutMainTab(QWidget* page);
    /// The width of the Main tab's page whose panes are this wide.
    int mainTabWidthFor(int paneWidth) const;
    void layOutListTab(QWidget* page, QWidget* frame, QWidget* list, const std::vector<QWidget*>& buttons,
                       QWidget* leftLabel);

    host::Host& m_host;
    host::DialogKit& m_kit;
    ui::ProgramSession m_session;
    MainFormOptions m_options;
    SessionState m_state;
    History m_history;
    PictureSet m_pictures;
    DragGate m_dragGate;
    std::unique_ptr<RemoteTreeModel> m_remoteModel;
    std::unique_ptr<LocalPane> m_localModel;
    std::unique_ptr<RemoteTreeReader> m_reader;
    std::unique_ptr<Transfer> m_transfer;
    std::unique_ptr<TreeCopy> m_treeCopy;
    bool m_detailsOpen = false;
    PaneButtons m_paneButtons;
    std::vector<bool> m_selectionFlags;
    QStringList m_roots;
    QString m_currentBeforeReset; ///< the remote entry current when the tree was last rebuilt

    bool m_unloaded = false;
    bool m_unloading = false; ///< the program itself closes the window
    /// Copies under way (nested: a copy's transfers); closing the window meanwhile asks first.
    int m_copying = 0;
    /// Counts a copy for as long as it lives; the last one to end carries out an exit asked for
    /// meanwhile.
    class CopyScope {
    public:
        explicit CopyScope(MainForm& form);
        ~CopyScope();
        CopyScope(const CopyScope&) = delete;
        CopyScope& operator=(const CopyScope&) = delete;

    private:
        MainForm& m_form;
    };
    /// While set, RefreshSession reads only these folders of the tree.
    const Transfer::ChangedFolders* m_refreshOnly = nullptr;
    QEventLoop* m_noSiteWait = nullptr;

    host::CallbackControl* m_callBack1;
    host::CallbackControl* m_callBack2;
    QTabWidget* m_tabs;
    QFrame* m_ssFrame1;
    QComboBox* m_localDrive;
    QLineEdit* m_localPathEdit;
    ElidedButton* m_localDirectory;
    PaneTree* m_ctTree1;
    QListWidget* m_fileList;
    QFrame* m_ssFrame2;
    QPushButton* m_transferBut;
    QPushButton* m_matchBut;
    QPushButton* m_delBut;
    QPushButton* m_editBut;
    QPushButton* m_renameBut;
    QPushButton* m_showBut;
    QPushButton* m_createDirBut;
    QPushButton* m_helpBut;
    QPushButton* m_exitBut;
    QFrame* m_ssFrame9;
    QProgressBar* m_progress;
    QLabel* m_fnameLabel;
    QLabel* m_progressText;
    QPushButton* m_abortBut;
    QLabel* m_remoteLabel;
    ElidedButton* m_remoteDir;
    PaneTree* m_ctTree2;
    QGroupBox* m_ssFrame3;
    QListView* m_historyList;
    void showHistoryRow(int row);
    QElapsedTimer m_historyPumped; ///< since AddHistory last let pending events run
    static constexpr qint64 HistoryPumpMs = 30;
    /// Sends the lines not yet stored, or has them sent within the pace (see historyAdded()).
    void historyAdded();
    void storeNewHistory();
    /// Adds the unsent lines after what the store holds; false (the lines kept unsent) when refused.
    bool sendUnsentHistory();
    /// Holds the new lines of an action back until its end (or the pace's timer).
    void holdHistory() { ++m_historyHolds; }
    void releaseHistory();
    bool m_historyRestored = false; ///< the list holds what the store holds, so lines go after it
    int m_historyHolds = 0;
    bool m_historyAddRefused = false; ///< the rest of the run's lines wait for the exit
    QElapsedTimer m_historyStored; ///< since lines were last sent
    QTimer* m_historyStoreTimer;
    ConfigTab* m_configTab;
    InfoTab* m_infoTab;
    TemplatesTab* m_templatesTab;
    QGroupBox* m_ssFrame5;
    QLabel* m_versionLabel;
    PasswordsTab* m_passwordsTab;
};

} // namespace client
