// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "accountnotice.h"
#include "clienthelpers.h"
#include "configtab.h"
#include "elidedbutton.h"
#include "infotab.h"
#include "localpane.h"
#include "panetree.h"
#include "passwordstab.h"
#include "remotetreemodel.h"
#include "remotetreereader.h"
#include "templatestab.h"
#include "transfer.h"
#include "treecopy.h"
#include "welcomeform.h"
#include "ui/namedwidget.h"
#include "ui/twips.h"

#include "host/callbackcontrol.h"
#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/events.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "protocol/trafficrecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace client {

// Runs the main window, from registering with the host to storing settings and history at the end.
// load reads the stored state and calls RefreshSession, which checks access and fills the remote
// pane. Reading the tree, transferring files and the larger tabs are separate objects; they share
// m_state with the form and reach it through hooks, so logging, tab changes and unloading stay
// here. Notifications from the host arrive at CallBack1_notified, directly or passed on. Many
// calls run a nested event loop in which the form can be unloaded, so callers test m_unloaded
// before they go on.
int transfersInFlightFromEnvironment()
{
    bool set = false;
    const int n = qEnvironmentVariableIntValue("LARKLOOM_TRANSFERS", &set);
    // A value that is unset, not a number or below 1 gives the default, and a larger one is
    // capped: "0" gives the default, "8" gives 8 and "100" gives 64.
    return set && n >= 1 ? std::min(n, 64) : MainFormOptions{}.transfersInFlight;
}

using protocol::LocalConfig;
using protocol::UserSite;
using ui::named;
using ui::twipsToPx;

namespace {


// Names both the application the session registers and the folder below the host's home directory
// that loomsiteDir returns, so a change would also move the local files.
const QString AppName = QStringLiteral("LOOMSITE");
const QString Caption = QStringLiteral("Larkloom");
// load and shutDown must use the same key, or the saved window placement is not found again.
const QString PlacementKey = QStringLiteral("mainform");
// Used for the margins in centredPage and again in the minimum size the constructor works out; the
// two have to agree or the frames would be clipped.
constexpr int CentredMargin = 4;
} // namespace

// The order of construction matters. Pages are added in the order of the tab index constants, the
// widgets of the Main tab exist before Transfer is given pointers to them, and Transfer exists
// before TreeCopy takes a reference to it.
MainForm::MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_kit(kit)
    , m_session(host, kit, AppName)
    , m_options(std::move(options))
    , m_remoteModel(std::make_unique<RemoteTreeModel>(&m_pictures))
    , m_localModel(std::make_unique<LocalPane>(&m_pictures))
{
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(Caption);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/larkloom.svg")));
    // Options left empty get their working defaults here, so the rest of the class can call
    // runModal and fileExists without testing them first.
    if (m_options.programFile.isEmpty())
        m_options.programFile = QCoreApplication::applicationFilePath();
    if (!m_options.runModal)
        m_options.runModal = [](QDialog& dialog) { return dialog.exec(); };
    if (!m_options.fileExists)
        m_options.fileExists = [](const QString& path) { return QFileInfo(path).isExecutable(); };

    m_callBack1 = new host::CallbackControl(QStringLiteral("CallBack1"), this);
    m_callBack2 = new host::CallbackControl(QStringLiteral("CallBack2"), this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("MhTab1"));
    auto* mainPage = new QWidget;
    buildMainTab(mainPage);
    m_tabs->addTab(mainPage, QStringLiteral("Main"));

    auto* historyPage = new QWidget;
    m_ssFrame3 = named<QGroupBox>(QStringLiteral("SSFrame3"), QString(), historyPage);
    m_historyList = new QListView(m_ssFrame3);
    m_historyList->setObjectName(QStringLiteral("HistoryList"));
    m_historyList->setModel(&m_history.model());
    m_historyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyList->setUniformItemSizes(true);
    m_tabs->addTab(historyPage, QStringLiteral("History"));
    // Sends lines that came too soon after the last ones stored. historyAdded starts it and
    // storeNewHistory stops it.
    m_historyStoreTimer = new QTimer(this);
    m_historyStoreTimer->setSingleShot(true);
    connect(m_historyStoreTimer, &QTimer::timeout, this, &MainForm::storeNewHistory);

    // The hooks look up the form's state when they are called, not now: localPath, for example,
    // gives the folder that is current at that moment.
    ConfigTab::Hooks configHooks;
    configHooks.accessCheck = [this] { return AccessCheck(); };
    configHooks.addHistory = [this](const QString& text) { AddHistory(text, false); };
    configHooks.selectTab = [this](int index) { selectTab(index); };
    configHooks.localPath = [this] { return m_state.localPath; };
    configHooks.focusWindow = [this] { activateWindow(); };
    m_configTab = new ConfigTab(m_host, m_kit, m_state, std::move(configHooks));
    m_tabs->addTab(centredPage(m_configTab), QStringLiteral("Config"));

    m_infoTab = new InfoTab;
    m_tabs->addTab(centredPage(m_infoTab), QStringLiteral("Info"));

    buildListTabs();

    RemoteTreeReader::Hooks readerHooks;
    readerHooks.addHistory = [this](const QString& text, bool show) { AddHistory(text, show); };
    // The window is shown and its pending events are run before the read begins, so the user does
    // not face an unpainted window meanwhile.
    readerHooks.beforeRefresh = [this] {
        show();
        QCoreApplication::processEvents();
    };
    m_reader = std::make_unique<RemoteTreeReader>(m_host, m_state, *m_remoteModel, std::move(readerHooks));

    Transfer::Hooks transferHooks;
    transferHooks.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
    transferHooks.addHistory = [this](const QString& text, bool show) { AddHistory(text, show); };
    transferHooks.addHistoryLines = [this](const QStringList& lines) { addHistoryLines(lines); };
    // Only a development build traces; a released one builds no trace text per file.
    if (ClientVersion() == QLatin1String("0.00"))
        transferHooks.debugLog = [this](const QString& text) { WriteDebugLog(text); };
    m_transfer = std::make_unique<Transfer>(m_host, m_state, m_callBack2,
                                            Transfer::Frame{m_ssFrame9, m_progress, m_fnameLabel, m_progressText},
                                            std::move(transferHooks));
    m_transfer->setInFlight(m_options.transfersInFlight);
    TreeCopy::Hooks copyHooks;
    copyHooks.addHistory = [this](const QString& text, bool show) { AddHistory(text, show); };
    copyHooks.makeRemoteCurrent = [this](int item) { makeRemoteCurrent(item); };
    copyHooks.remoteDirCaption = [this] { return m_remoteDir->text(); };
    copyHooks.mayDeleteFile = [this](const QString& file) { return mayDeleteFileInTheWay(file); };
    copyHooks.readAhead = m_options.treeReadAhead;
    m_treeCopy = std::make_unique<TreeCopy>(m_host, m_state, *m_remoteModel, *m_transfer, std::move(copyHooks));

    m_roots = localRoots();
    for (const QString& root : m_roots)
        m_localDrive->addItem(m_pictures.icon(Picture::Folder), root, root);

    // The window's floor is 7000 x 6255 twips; today's fonts need more for the fixed frames of the
    // Config, Info and About tabs, so the floor grows to hold them unclipped.
    const QSize frames =
        m_configTab->sizeHint().expandedTo(m_infoTab->sizeHint()).expandedTo(m_ssFrame5->sizeHint());
    // Margins on both sides, the tab widget's frame on both sides and 4 pixels to spare: with a
    // frame width of 2 this is 8 + 4 + 4 = 16.
    const int chrome = 2 * CentredMargin + 2 * m_tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    // So does its width for panes that show the name, the size and the date side by side.
    const int panes = std::max(m_ctTree1->widthForAllColumns(), m_ctTree2->widthForAllColumns());
    setMinimumSize(QSize(twipsToPx(7000), twipsToPx(6255))
                       .expandedTo(QSize(std::max(frames.width(), mainTabWidthFor(panes)) + chrome,
                                         frames.height() + chrome + m_tabs->tabBar()->sizeHint().height())));

    m_paneButtons = computePaneButtons(ButtonSide::Remote, {}, m_paneButtons);
    SetPaneButtons(ButtonSide::Remote);
    // Signals are connected last. Adding the first tab already changes the current index, and a
    // connected MhTab1_currentChanged would have run while the tab objects were still missing.
    connectControls();
}

MainForm::~MainForm()
{
    // shutDown takes the wait cursor back as well; this covers a form that is destroyed without
    // having been unloaded.
    setHourglass(false);
}

QWidget* MainForm::centredPage(QWidget* frame)
{
    // The frame keeps its size in the middle of the tab; a window too small for it scrolls.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder grows with the viewport, which gives the stretching rows and columns below some
    // space to share.
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(CentredMargin, CentredMargin, CentredMargin, CentredMargin);
    // The frame sits in the middle cell of a 3 x 3 grid. The outer rows and columns have equal
    // stretch and split the spare space evenly, while the fixed size policy keeps the frame at its
    // size hint.
    grid->addWidget(frame, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scroll->setWidget(holder);
    return scroll;
}

// Creates the widgets of the Main tab without a layout. Their places are not set here; the event
// filter on the page lets the form follow its changes, and layOutTab is called on a tab change.
void MainForm::buildMainTab(QWidget* page)
{
    m_ssFrame1 = new QFrame(page);
    m_ssFrame1->setObjectName(QStringLiteral("SSFrame1"));

    m_localDrive = new QComboBox(m_ssFrame1);
    m_localDrive->setObjectName(QStringLiteral("LocalDrive"));
    // Like the site's caption, a long folder path is drawn elided in the middle, not cut at both ends.
    m_localDirectory = new ElidedButton(QStringLiteral("LocalDirectory"), m_ssFrame1);
    m_localPathEdit = new QLineEdit(m_ssFrame1);
    m_localPathEdit->setObjectName(QStringLiteral("LocalPathEdit"));
    m_localPathEdit->setPlaceholderText(QStringLiteral("Type a folder and press Enter"));
    m_ctTree1 = new PaneTree(QStringLiteral("ctTree1"), QStringLiteral("1"), m_dragGate, m_ssFrame1);
    // Setting a model gives the view a new selection model, so this has to happen before
    // connectControls connects to the selection signals.
    m_ctTree1->setModel(m_localModel.get());
    m_ctTree1->showColumns();
    // A local folder is shown as a flat list, so the marks for opening branches and the
    // indentation are turned off.
    m_ctTree1->setRootIsDecorated(false);
    m_ctTree1->setItemsExpandable(false);
    m_ctTree1->setIndentation(0);
    m_ctTree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_fileList = new QListWidget(m_ssFrame1);
    m_fileList->setObjectName(QStringLiteral("FileList"));
    m_fileList->hide();

    m_ssFrame2 = new QFrame(m_ssFrame1);
    m_ssFrame2->setObjectName(QStringLiteral("SSFrame2"));
    m_transferBut = named<QPushButton>(QStringLiteral("transferBut"), QString(), m_ssFrame2);
    m_matchBut = named<QPushButton>(QStringLiteral("MatchBut"), QStringLiteral("&Match"), m_ssFrame2);
    m_delBut = named<QPushButton>(QStringLiteral("DelBut"), QString(), m_ssFrame2);
    m_editBut = named<QPushButton>(QStringLiteral("EditBut"), QStringLiteral("&Edit"), m_ssFrame2);
    m_renameBut = named<QPushButton>(QStringLiteral("RenameBut"), QString(), m_ssFrame2);
    m_showBut = named<QPushButton>(QStringLiteral("ShowBut"), QString(), m_ssFrame2);
    m_createDirBut = named<QPushButton>(QStringLiteral("CreateDirBut"), QString(), m_ssFrame2);
    m_helpBut = named<QPushButton>(QStringLiteral("HelpBut"), QStringLiteral("&Help"), m_ssFrame2);
    m_exitBut = named<QPushButton>(QStringLiteral("ExitBut"), QStringLiteral("E&xit"), m_ssFrame2);

    m_ssFrame9 = new QFrame(m_ssFrame1);
    m_ssFrame9->setObjectName(QStringLiteral("SSFrame9"));
    m_ssFrame9->setFrameShape(QFrame::StyledPanel);
    m_fnameLabel = new QLabel(m_ssFrame9);
    m_fnameLabel->setObjectName(QStringLiteral("FnameLabel"));
    m_fnameLabel->setAlignment(Qt::AlignCenter);
    m_fnameLabel->setWordWrap(true);
    m_progress = new QProgressBar(m_ssFrame9);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setRange(0, 100);
    m_progress->setOrientation(Qt::Vertical);
    m_progress->setTextVisible(false);
    m_progressText = new QLabel(m_ssFrame9);
    m_progressText->setObjectName(QStringLiteral("ProgressText"));
    m_progressText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_abortBut = named<QPushButton>(QStringLiteral("AbortBut"), QStringLiteral("&Abort"), m_ssFrame9);
    // The progress frame starts hidden, and endTransferWait hides it again after a transfer.
    m_ssFrame9->hide();

    m_remoteLabel = new QLabel(QStringLiteral("Web Site"), m_ssFrame1);
    m_remoteLabel->setObjectName(QStringLiteral("RemoteLabel"));
    m_remoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long site path is drawn elided in the middle, whole in its tooltip, never clipped.
    m_remoteDir = new ElidedButton(QStringLiteral("RemoteDir"), m_ssFrame1);
    m_ctTree2 = new PaneTree(QStringLiteral("ctTree2"), QStringLiteral("2"), m_dragGate, m_ssFrame1);
    m_ctTree2->setModel(m_remoteModel.get());
    m_ctTree2->showColumns();
    m_ctTree2->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ctTree2->setIndentation(16);

    page->installEventFilter(this);
}

// Adds the Templates, About and Passwords pages, in that order, after the four the constructor has
// added. The order fixes their tab indexes.
void MainForm::buildListTabs()
{
    auto* templatesPage = new QWidget;
    TemplatesTab::Hooks templateHooks;
    templateHooks.downloadFile = [this](const QString& request, const QString& label) {
        return DownloadFile(request, label, QString(), QString());
    };
    templateHooks.uploadFile = [this](const QString& remotePath, const QString& localFile) {
        return UploadFile(remotePath, localFile, QString(), QString());
    };
    templateHooks.pageUploaded = [this] {
        RefreshSession();
        // RefreshSession can end the program, for instance when access is refused, and after that
        // the tabs must be left alone.
        if (m_unloaded)
            return;
        selectTab(MainTab);
        m_ssFrame2->show();
        ResetCaption();
    };
    templateHooks.selectTab = [this](int index) { selectTab(index); };
    templateHooks.runModal = [this](QDialog& dialog) { return m_options.runModal(dialog); };
    m_templatesTab = new TemplatesTab(m_host, m_kit, m_state, std::move(templateHooks), templatesPage);
    m_tabs->addTab(templatesPage, QStringLiteral("Templates"));

    // Made without a parent; centredPage puts the frame in its holder, which then owns it. The
    // constructor also reads its size hint for the window's minimum size.
    m_ssFrame5 = named<QGroupBox>(QStringLiteral("SSFrame5"), QString(), nullptr);
    auto* picture = new QLabel(m_ssFrame5);
    picture->setObjectName(QStringLiteral("AboutPicture"));
    picture->setPixmap(QIcon(QStringLiteral(":/pictures/larkloom.svg")).pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("<b>Larkloom</b>"), m_ssFrame5);
    title->setObjectName(QStringLiteral("AboutTitle"));
    title->setAlignment(Qt::AlignCenter);
    m_versionLabel = new QLabel(m_ssFrame5);
    m_versionLabel->setObjectName(QStringLiteral("Label1"));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    auto* blurb = new QLabel(QStringLiteral("Your web site and your local disk, side by side."), m_ssFrame5);
    blurb->setObjectName(QStringLiteral("AboutText"));
    blurb->setAlignment(Qt::AlignCenter);
    auto* about = new QVBoxLayout(m_ssFrame5);
    about->setContentsMargins(24, 16, 24, 16);
    about->addWidget(picture);
    about->addWidget(title);
    about->addWidget(m_versionLabel);
    about->addWidget(blurb);
    m_tabs->addTab(centredPage(m_ssFrame5), QStringLiteral("About"));

    auto* passwordsPage = new QWidget;
    PasswordsTab::Hooks passwordHooks;
    passwordHooks.selectTab = [this](int index) { selectTab(index); };
    passwordHooks.runModal = [this](QDialog& dialog) { return m_options.runModal(dialog); };
    m_passwordsTab = new PasswordsTab(m_host, m_kit, m_state, std::move(passwordHooks), passwordsPage);
    m_tabs->addTab(passwordsPage, QStringLiteral("Passwords"));
    // Hidden, not left out, so that its index stays valid. AccessCheck shows the tab when the site
    // record allows passwords.
    m_tabs->setTabVisible(PasswordsTabIndex, false);

    // The pages listed here have no scroll area from centredPage to arrange them, so the form
    // watches their events itself.
    for (QWidget* page : {m_tabs->widget(HistoryTab), templatesPage, passwordsPage})
        page->installEventFilter(this);
}

// Connects every control once. The models must already be set on both panes, because the selection
// models used below come with them.
void MainForm::connectControls()
{
    connect(m_callBack1, &host::CallbackControl::notified, this, &MainForm::CallBack1_notified);
    connect(m_callBack2, &host::CallbackControl::notified, this, &MainForm::CallBack2_notified);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainForm::MhTab1_currentChanged);
    connect(m_abortBut, &QPushButton::clicked, this, &MainForm::AbortBut_clicked);
    connect(m_exitBut, &QPushButton::clicked, this, &MainForm::ExitBut_clicked);
    connect(m_helpBut, &QPushButton::clicked, this, &MainForm::HelpBut_clicked);
    connect(m_transferBut, &QPushButton::clicked, this, &MainForm::transferBut_clicked);
    connect(m_matchBut, &QPushButton::clicked, this, &MainForm::MatchBut_clicked);
    connect(m_delBut, &QPushButton::clicked, this, &MainForm::DelBut_clicked);
    connect(m_editBut, &QPushButton::clicked, this, &MainForm::EditBut_clicked);
    connect(m_renameBut, &QPushButton::clicked, this, &MainForm::RenameBut_clicked);
    connect(m_showBut, &QPushButton::clicked, this, &MainForm::ShowBut_clicked);
    connect(m_createDirBut, &QPushButton::clicked, this, &MainForm::CreateDirBut_clicked);
    connect(m_localDirectory, &QPushButton::clicked, this, &MainForm::LocalDirectory_clicked);
    connect(m_localDrive, &QComboBox::activated, this, &MainForm::LocalDrive_activated);
    connect(m_localPathEdit, &QLineEdit::returnPressed, this, &MainForm::LocalPathEdit_returnPressed);
    connect(m_ctTree1, &QAbstractItemView::doubleClicked, this, &MainForm::ctTree1_doubleClicked);
    connect(m_ctTree1, &PaneTree::buttonReleased, this, &MainForm::ctTree1_buttonReleased);
    connect(m_ctTree1, &PaneTree::dropReceived, this, &MainForm::ctTree1_dropReceived);
    connect(m_ctTree1, &PaneTree::keyboardEntered, this, &MainForm::ctTree1_keyboardEntered);
    m_ssFrame2->installEventFilter(this);
    for (const PaneTree* pane : {m_ctTree1, m_ctTree2}) {
        const Pane side = pane == m_ctTree1 ? Pane::Local : Pane::Remote;
        // While a copy or Match hides the column, its entries move on every file: the states are
        // set once it shows again.
        const auto follow = [this, side] {
            // The buttons describe the active pane, so moves in the other one leave them as they
            // are.
            if (m_state.activePane == side && !m_ssFrame2->isHidden())
                followPaneButtons();
        };
        // With extended selection the selected rows can change while the current entry stays, and
        // the reverse, so both signals are needed.
        connect(pane->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
        connect(pane->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
    }
    connect(m_ctTree1, &PaneTree::commandKey, this, &MainForm::ctTree1_commandKey);
    connect(m_remoteDir, &QPushButton::clicked, this, &MainForm::RemoteDir_clicked);
    connect(m_ctTree2, &QAbstractItemView::clicked, this, &MainForm::ctTree2_clicked);
    connect(m_ctTree2, &QAbstractItemView::doubleClicked, this, &MainForm::ctTree2_doubleClicked);
    connect(m_ctTree2, &PaneTree::buttonReleased, this, &MainForm::ctTree2_buttonReleased);
    connect(m_ctTree2, &PaneTree::dropReceived, this, &MainForm::ctTree2_dropReceived);
    connect(m_ctTree2, &PaneTree::keyboardEntered, this, &MainForm::ctTree2_keyboardEntered);
    connect(m_ctTree2, &PaneTree::commandKey, this, &MainForm::ctTree2_commandKey);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setObjectName(QStringLiteral("RefreshKey"));
    connect(refresh, &QShortcut::activated, this, &MainForm::refreshBothPanes);
    // The view forgets its open folders when the model is reset. Each opening and closing is
    // therefore noted in the model, from which syncTreeExpansion restores them.
    connect(m_ctTree2, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_remoteModel->setExpanded(m_remoteModel->flatIndex(index), true); });
    // A sort by a heading rebuilds the tree: the folders that were open and the current entry stay.
    connect(m_remoteModel.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_currentBeforeReset = currentRemote() >= 0 ? m_remoteModel->item(currentRemote()).path : QString(); });
    // The entry is found again by its path, because a sort gives it a different index. When the
    // path is no longer there, no entry is made current here.
    connect(m_remoteModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        syncTreeExpansion();
        for (int i = 0; i < m_remoteModel->count(); ++i) {
            if (m_remoteModel->item(i).path == m_currentBeforeReset) {
                m_ctTree2->setCurrentIndex(m_remoteModel->indexOf(i));
                break;
            }
        }
    });
    connect(m_ctTree2, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_remoteModel->setExpanded(m_remoteModel->flatIndex(index), false); });
}

// ---- start-up -------------------------------------------------------------------------------

QString MainForm::loomsiteDir() const
{
    // A home directory of "/home/web" gives "/home/web/LOOMSITE".
    return QDir(QString::fromStdString(m_host.homedir())).filePath(AppName);
}

QString MainForm::welcomeFile() const { return QDir(loomsiteDir()).filePath(QStringLiteral("LOOMSITE.TXT")); }

// Copies the welcome text out of the program's resources on the first run. A file that is already
// there stays untouched, with whatever the user has changed in it.
void MainForm::installWelcomeText()
{
    const QString target = welcomeFile();
    if (QFileInfo::exists(target))
        return;
    QDir().mkpath(loomsiteDir());
    QFile::copy(QStringLiteral(":/text/LOOMSITE.TXT"), target);
    // A file copied from Qt resources is read-only, so the owner's right to write has to be given
    // explicitly.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// Settings for a member whose stored record could not be read in full. load calls this after
// placing the window, so the size set at the end replaces the placed one.
void MainForm::setDefaults()
{
    LocalConfig& c = m_state.config;
    c.set(LocalConfig::LocalDirPath, loomsiteDir().toStdString());
    c.set(LocalConfig::Option0, 0);
    c.set(LocalConfig::Option2, -1);
    c.set(LocalConfig::Option4, -1);
    c.set(LocalConfig::Option6, 0);
    c.set(LocalConfig::ExpertOption, 0);
    c.set(LocalConfig::ShowHistoryTab, -1);
    c.set(LocalConfig::LastTemplate, "(None)");
    // A field is written only when defaultEditor finds a program; fileExists decides what counts
    // as present. The same holds for the two editors that follow.
    if (const QString e = defaultEditor(EditorKind::Html, m_options.fileExists); !e.isEmpty())
        c.set(LocalConfig::HtmlEditor, e.toStdString());
    if (const QString e = defaultEditor(EditorKind::Text, m_options.fileExists); !e.isEmpty())
        c.set(LocalConfig::TextEditor, e.toStdString());
    if (const QString e = defaultEditor(EditorKind::Graphic, m_options.fileExists); !e.isEmpty())
        c.set(LocalConfig::GraphicEditor, e.toStdString());
    // This height is below the minimum the constructor set, and Qt adjusts a resize to the
    // minimum, so the window opens at least 6255 twips high.
    resize(twipsToPx(7000), twipsToPx(5250));
}

// Brings the session up in a fixed order: registration, online check, window placement, settings,
// history, then the site itself. False means that the form has ended and the caller must not start
// the event loop.
bool MainForm::load()
{
    setHourglass(true);
    // Without a registration there is nothing to store or to unregister, so the form is only
    // marked as ended and shutDown is not run.
    if (!m_session.registerApp(m_callBack1)) {
        m_unloaded = true;
        setHourglass(false);
        return false;
    }
    // Set before the online check, so that a box it shows already has this window as owner and the
    // right title.
    m_kit.setOwner(this);
    m_kit.setDefaultTitle(Caption);
    m_kit.setHelpFile(QStringLiteral("LMHLP000.HLP"));
    m_versionLabel->setText(QStringLiteral("Worldgroup Client V.") + ClientVersion());

    if (!RequireOnline()) {
        unloadForm();
        return false;
    }
    setHourglass(true);

    m_session.placeWindow(*this, PlacementKey);

    QDir().mkpath(QDir(loomsiteDir()).filePath(QStringLiteral("TEMP")));
    installWelcomeText();
    m_state.flatTree = false;
    m_state.openedSubdir.clear();

    // Any answer other than a complete record, whether missing, short or refused, counts as no
    // stored settings.
    if (m_host.sreadpk(protocol::request::LocalConfig, m_state.config) != static_cast<int>(LocalConfig::size))
        setDefaults();
    // Set after the defaults as well, because shutDown writes the settings only with this flag: a
    // first run stores its defaults that way.
    m_state.configLoaded = true;

    m_state.localPath = QString::fromStdString(protocol::trim(m_state.config.get(LocalConfig::LocalDirPath)));
    syncLocalPane();
    setHourglass(true);

    // Restoring replaces the whole list, so it has to come before the first AddHistory. Only once
    // the flag below is set does historyAdded send lines to the store.
    m_history.restore(m_host.sreadpkv(protocol::request::History));
    m_historyRestored = true;
    holdHistory();
    // The guard releases the hold on every way out. RefreshSession takes a hold of its own inside
    // this one, and only the last release sends the lines, so the start-up lines go together.
    const auto release = qScopeGuard([this] { releaseHistory(); });
    AddHistory(QStringLiteral("Program Start"), false);

    RefreshSession();
    if (m_unloaded)
        return false;
    selectTab(MainTab);
    setHourglass(false);
    show();
    return true;
}

bool MainForm::RequireOnline()
{
    return m_session.requireOnline(ui::OnlineCheck::ConnectDefault);
}

// Reads the site record afresh and updates what depends on it. When it returns false the form has
// already been unloaded, and the caller has to return at once.
bool MainForm::AccessCheck()
{
    if (m_host.sreadpk(protocol::request::WebAccess, m_state.site) != static_cast<int>(UserSite::size)) {
        message(QStringLiteral("Sorry, you're not allowed to use Larkloom."), host::MsgStyle::Exclamation);
        unloadForm();
        return false;
    }
    // A blank site directory makes the tree flat, and RefreshSession then reads the whole tree
    // even when only some folders changed. Without a site the flag keeps its value.
    if (m_state.siteExists())
        m_state.flatTree = protocol::trim(m_state.site.get(UserSite::SiteDir)).empty();
    if (m_state.site.get(UserSite::PasswordsAllowed) != 0)
        m_tabs->setTabVisible(PasswordsTabIndex, true);
    // The space limit and the right to make directories may have changed with the record.
    followPaneButtons();
    return true;
}

// Checks access, takes a member without a site through the Config tab, shows account notices and
// then refills the remote pane. It returns nothing, so callers test m_unloaded to learn whether
// the program has ended.
void MainForm::RefreshSession()
{
    holdHistory();
    const auto release = qScopeGuard([this] { releaseHistory(); });
    ResetCaption();
    if (!AccessCheck())
        return;
    if (!m_state.siteExists()) {
        selectTab(ConfigTabIndex);
        show();
        setHourglass(false);
        WelcomeForm welcome(welcomeFile(), this);
        m_options.runModal(welcome);
        // The welcome dialog may already have led to another tab or to the end of the program, and
        // then nothing would end this wait. Otherwise the loop runs until MhTab1_currentChanged
        // sees another tab or shutDown quits it.
        if (!m_unloaded && m_tabs->currentIndex() == ConfigTabIndex) {
            QEventLoop wait;
            m_noSiteWait = &wait;
            wait.exec();
            // The loop lives on the stack, so the pointer must be cleared before the block ends.
            m_noSiteWait = nullptr;
        }
        if (m_unloaded)
            return;
        // The Config tab was left and there is still no site, so there is nothing to work on and
        // the program ends.
        if (!m_state.siteExists()) {
            unloadForm();
            return;
        }
    }

    const AccountNotice notice = accountNotice(m_state.site);
    // A notice either ends the session here or, for a site out of space, only warns and lets the
    // refresh go on.
    if (notice.endsSession) {
        message(notice.text, notice.style);
        unloadForm();
        return;
    }
    if (notice.kind == AccountNotice::Kind::OutOfSpace)
        message(notice.text, notice.style);

    // The captions follow the remote pane, and so does the direction the Copy button works in.
    m_state.activePane = Pane::Remote;
    SetPaneButtons(ButtonSide::Remote);
    // The converted name is put back into the record, so later readers see backslashes as well.
    // "web/shop" is shown as "WEB\SHOP", and RemotePathOf puts this caption in front of an entry's
    // path.
    std::string hostName = m_state.site.get(UserSite::HostName);
    std::replace(hostName.begin(), hostName.end(), '/', '\\');
    m_state.site.set(UserSite::HostName, hostName);
    m_remoteDir->setCaption(QString::fromStdString(protocol::trim(hostName)).toUpper());
    // Three ways to fill the pane: the one opened subfolder, only the folders named as changed or
    // made, or the whole tree. A partial refresh needs a tree with folders, so a flat one is read
    // in full.
    if (!m_state.openedSubdir.isEmpty()) {
        openSingleDirectory();
    } else if (m_refreshOnly && !m_state.flatTree) {
        m_reader->RefreshFolders(m_refreshOnly->changed, m_refreshOnly->made);
        syncTreeExpansion();
        if (m_remoteModel->count() > 0)
            m_ctTree2->setCurrentIndex(m_remoteModel->indexOf(0));
    } else {
        RefreshRemoteTree();
    }
}

// Reads the whole tree, then restores the view's open folders and makes the first entry current.
// An empty tree gets no current entry.
void MainForm::RefreshRemoteTree()
{
    m_reader->RefreshRemoteTree();
    syncTreeExpansion();
    if (m_remoteModel->count() > 0)
        m_ctTree2->setCurrentIndex(m_remoteModel->indexOf(0));
}

void MainForm::openSingleDirectory()
{
    m_reader->OpenSingleDirectory();
    syncTreeExpansion();
    m_ctTree2->setCurrentIndex(m_remoteModel->indexOf(0));
}

void MainForm::ReadRemoteDir(int level, const QString& path) { m_reader->ReadRemoteDir(level, path); }

// Opens in the view each folder the model marks as expanded. The view's expanded signal then sets
// the same mark again, which changes nothing.
void MainForm::syncTreeExpansion()
{
    for (int i = 0; i < m_remoteModel->count(); ++i) {
        if (m_remoteModel->item(i).expanded)
            m_ctTree2->expand(m_remoteModel->indexOf(i));
    }
}

// ---- shared operations ----------------------------------------------------------------------

void MainForm::AddHistory(const QString& text, bool showTab)
{
    if (showTab)
        m_tabs->setCurrentIndex(HistoryTab);
    // A single line goes through addLines too, so it shares the cached time stamp and the trimming
    // of the list.
    showHistoryRow(m_history.addLines(QStringList{text}));
    historyAdded();
}

void MainForm::addHistoryLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    showHistoryRow(m_history.addLines(lines));
    historyAdded();
}

// Lines reach the store as they are made, not only at exit, so that a session the server ends
// or a connection that drops keeps them. A copy logs a line per file: lines that come within a
// second of the last ones sent wait for the timer, as do those of a session refresh, which go at
// its end.
void MainForm::historyAdded()
{
    // Until the stored list has been read, and again during shutDown, new lines only collect in
    // the history and are not sent from here.
    if (!m_historyRestored)
        return;
    // With historyStoreMs at 1000, a line at 0 ms is sent at once, one at 200 ms starts the timer
    // and one at 600 ms finds it running; both go at about 1200 ms. The running timer is not
    // restarted, so a steady flow of lines cannot put off the store.
    if (m_historyHolds == 0 && (!m_historyStored.isValid() || m_historyStored.hasExpired(m_options.historyStoreMs)))
        storeNewHistory();
    else if (!m_historyStoreTimer->isActive())
        m_historyStoreTimer->start(m_options.historyStoreMs);
}

// Sends the lines not yet stored, if there are any. After one refusal it makes no further attempt
// in this run; the lines stay unsent until shutDown deals with them.
void MainForm::storeNewHistory()
{
    m_historyStoreTimer->stop();
    if (!m_historyRestored || m_historyAddRefused || !m_history.hasUnsent())
        return;
    m_historyStored.start();
    m_historyAddRefused = !sendUnsentHistory();
}

// True when there was nothing to send or the server answered. An empty answer counts as a refusal:
// the lines go back to the history as unsent, so that nothing is lost before shutDown tries again.
bool MainForm::sendUnsentHistory()
{
    const QStringList lines = m_history.takeUnsentLines();
    if (lines.isEmpty())
        return true;
    if (!m_host.swrtdpkv(protocol::request::HistoryAdd, synccore::History::tabText(lines)).empty())
        return true;
    m_history.returnUnsent(lines);
    return false;
}

// Ends one holdHistory. Holds are counted, so with two of them open the first release only lowers
// the count to 1 and the second one sends the lines.
void MainForm::releaseHistory()
{
    if (--m_historyHolds == 0)
        storeNewHistory();
}

void MainForm::showHistoryRow(int row)
{
    m_historyList->setCurrentIndex(m_history.model().index(row));
    // The list shows each line as it comes, but a copy logs a line per file: letting pending
    // events run a few dozen times a second keeps the window live without a pass per line.
    if (!m_historyPumped.isValid() || m_historyPumped.hasExpired(HistoryPumpMs)) {
        // Clicks are handled in here as well, so the user may abort a copy or close the window
        // before AddHistory returns.
        QCoreApplication::processEvents();
        m_historyPumped.start();
    }
}

bool MainForm::Confirm(const QString& question)
{
    // In expert mode the answer is yes without a question.
    if (m_state.expert())
        return true;
    return message(question, host::MsgStyle::YesNo + host::MsgStyle::Question) == host::MsgResult::Yes;
}

// Asks about one entry of a series. The caller keeps `all` between calls: with five files and Yes
// to All on the second, two questions appear and the other three pass unasked. No to All refuses
// the current entry and the rest. With `several` false a plain yes or no is asked and `all` stays
// unchanged.
bool MainForm::ConfirmEach(const QString& question, int& all, bool several)
{
    if (m_state.expert() || all == host::MsgResult::YesToAll)
        return true;
    if (all == host::MsgResult::NoToAll)
        return false;
    if (!several)
        return Confirm(question);
    const int answer = message(question, host::MsgStyle::YesNoToAll + host::MsgStyle::Question);
    if (answer == host::MsgResult::YesToAll || answer == host::MsgResult::NoToAll)
        all = answer;
    return answer == host::MsgResult::Yes || answer == host::MsgResult::YesToAll;
}

QString MainForm::ClientVersion() const { return client::ClientVersion(m_options.programFile); }

// Appends a line to the trace file, only in a version "0.00". The file lies in TEMP, which
// shutDown deletes, so a trace has to be copied before the program ends. A file that cannot be
// opened drops the line.
void MainForm::WriteDebugLog(const QString& text)
{
    if (ClientVersion() != QLatin1String("0.00"))
        return;
    QFile log(QDir(loomsiteDir()).filePath(QStringLiteral("TEMP/LOOMSITE.LOG")));
    if (log.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&log) << text << '\n';
}

// The site's caption followed by the path of the tree's current entry, or the caption alone when
// there is none. The index is looked up in the remote model, so the tree must be the remote pane.
QString MainForm::RemotePathOf(const PaneTree* tree) const
{
    const int i = m_remoteModel->flatIndex(tree->currentIndex());
    return m_remoteDir->text() + (i >= 0 ? m_remoteModel->item(i).path : QString());
}

bool MainForm::IsFolderItem(const PaneTree* tree) const
{
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid())
        return false;
    if (tree == m_ctTree2)
        return m_remoteModel->isFolder(m_remoteModel->flatIndex(current));
    // For a local entry the picture decides, not its directory flag.
    return isFolderPicture(m_localModel->entry(current.row()).picture);
}

int MainForm::SelectedCount(const PaneTree* tree) const
{
    // An entry counts as selected when any of its columns is. The button states ask on every move
    // of the current entry, so a selection of one block of rows is counted without a look at each.
    const QItemSelection selection = tree->selectionModel()->selection();
    // A range from row 3 to row 7 has height 5, however many columns it covers.
    if (selection.size() == 1)
        return selection.front().height();
    // Several ranges can touch the same row in different columns. Each row is entered by its first
    // column, so the set counts it once; an empty selection gives 0.
    QSet<QModelIndex> entries;
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            entries.insert(range.model()->index(row, 0, range.parent()));
    return static_cast<int>(entries.size());
}

void MainForm::ResetCaption() { setWindowTitle(Caption); }

// Open dialogs are closed first, so that their own event loops can return before the program
// quits.
void MainForm::EndProgram()
{
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->close();
    emit programEnded();
}

// Takes the wait cursor away before the box appears and does not bring it back; a caller with more
// work to do sets it again.
int MainForm::message(const QString& text, int style)
{
    setHourglass(false);
    return m_kit.msgbox(text, style, QString());
}

void MainForm::setHourglass(bool on) { m_session.setHourglass(on); }

// Qt sends no signal when the tab is already current, so the handler is called directly. Asking
// for the tab one is on therefore loads its page again.
void MainForm::selectTab(int index)
{
    if (m_tabs->currentIndex() == index)
        MhTab1_currentChanged(index);
    else
        m_tabs->setCurrentIndex(index);
}

// ---- tabs -----------------------------------------------------------------------------------

void MainForm::MhTab1_currentChanged(int index)
{
    // Entering the Config tab disables the others, so each change starts by enabling them all.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabEnabled(i, true);
    switch (index) {
    case ConfigTabIndex:
        enterConfigTab();
        break;
    case InfoTabIndex:
        enterInfoTab();
        break;
    case TemplatesTabIndex:
        m_templatesTab->load();
        break;
    case PasswordsTabIndex:
        m_passwordsTab->load();
        break;
    default:
        break;
    }
    layOutTab(index);
    // A member without a site is held in RefreshSession until the Config tab is left; this lets it
    // go on.
    if (m_noSiteWait && index != ConfigTabIndex)
        m_noSiteWait->quit();
}

// While this tab is open the others cannot be clicked. It is left through selectTab, and
// MhTab1_currentChanged then enables them again.
void MainForm::enterConfigTab()
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (i != ConfigTabIndex)
            m_tabs->setTabEnabled(i, false);
    }
    m_configTab->load();
}

void MainForm::enterInfoTab()
{
    // The user directory on the Config tab can be changed only while there is no site.
    m_configTab->setUserDirEnabled(!m_state.siteExists());
    if (m_state.siteExists()) {
        setHourglass(true);
        m_infoTab->showSite(m_state.site, m_state.totalRemoteBytes);
    }
    protocol::TrafficRecord traffic;
    // The counts are read at each visit. An incomplete answer leaves the labels as they were.
    if (m_host.sreadpk(protocol::request::Traffic, traffic) == static_cast<int>(protocol::TrafficRecord::size))
        m_infoTab->showTraffic(traffic);
    setHourglass(false);
}


// ---- notifications --------------------------------------------------------------------------

void MainForm::endTransferWait(bool reloadLocal)
{
    // Hidden first, so the full bar is set without a repaint nobody would see.
    m_ssFrame9->hide();
    m_progress->setValue(100);
    if (reloadLocal)
        LoadLocalPane(m_state.localPath);
}

void MainForm::CallBack1_notified(const QString& text)
{
    // Every branch below calls freeup exactly once, the last one for texts the form does not act
    // on. A new branch has to do the same.
    m_host.namdpk();
    // The transfer hears of each notification before the form acts on it, so a waiting transfer
    // learns of its end in the abort branch too.
    m_transfer->noteEnd(text);
    namespace event = protocol::event;
    const auto is = [&text](const char* name) { return text == QLatin1String(name); };
    if (ui::ProgramSession::endsSession(text)) {
        m_host.freeup();
        ui::ProgramSession::sayWhyTheSessionEnded(m_host, m_kit);
        unloadForm();
    } else if (ui::ProgramSession::isSessionNotice(text)) {
        m_host.freeup();
        AddHistory(text, false);
    } else if (is(event::DynapakReceived)) {
        // A received file changes the local folder, so the pane is read again. After a write,
        // accepted or denied, the local folder is the same and needs no reload.
        endTransferWait(true);
        m_host.freeup();
    } else if (is(event::WriteOk) || is(event::WriteDenied)) {
        m_host.freeup();
        endTransferWait(false);
    } else if (is(event::RequestAborted)) {
        m_host.freeup();
        endTransferWait(true);
        // A waiting transfer says itself whether it was aborted or failed, and why.
        if (!m_transfer->waiting())
            AddHistory(QStringLiteral("File Copy Aborted"), false);
    } else {
        m_host.freeup();
    }
}

// Hands the event to the first control, so that both controls end in CallBack1_notified.
void MainForm::CallBack2_notified(const QString& text) { m_host.passevt(m_callBack1, text.toStdString()); }

// ---- buttons --------------------------------------------------------------------------------

void MainForm::AbortBut_clicked() { m_state.aborted = true; }
void MainForm::ExitBut_clicked() { unloadForm(); }
void MainForm::HelpBut_clicked() { m_kit.helpOpen(3); }

// ---- shut-down ------------------------------------------------------------------------------

void MainForm::unloadForm()
{
    if (m_unloaded)
        return;
    // Tells closeEvent that the program itself is closing the window, so it does not ask about a
    // running copy.
    m_unloading = true;
    close();
    // Normally closeEvent has already shut down and this call returns at once; it matters when
    // close() did not get that far.
    shutDown();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    // The user closing the window while a copy runs: the copy ends first, as Abort ends it, so
    // that the site keeps its old file and the history says so before it is stored.
    if (!m_unloading && !m_unloaded && m_copying > 0) {
        event->ignore();
        // After a first yes the copy may take a while to stop. Further attempts to close are
        // ignored without asking again.
        if (!m_state.closing
            && message(QStringLiteral("A copy is running: abort it and exit?"),
                       host::MsgStyle::YesNo + host::MsgStyle::Question)
                == host::MsgResult::Yes) {
            // The window stays open for now: the last CopyScope to end sees this flag and unloads
            // the form.
            m_state.closing = true;
            m_state.aborted = true;
        }
        return;
    }
    shutDown();
    event->accept();
}

// Marks a copy as running for as long as the object lives, which is what closeEvent tests before
// it lets the window go.
MainForm::CopyScope::CopyScope(MainForm& form)
    : m_form(form)
{
    ++m_form.m_copying;
}

MainForm::CopyScope::~CopyScope()
{
    // Scopes may nest: with two open, the inner one lowers the count to 1 and does nothing more,
    // and the outer one reaches 0 and carries out a close the user asked for.
    if (--m_form.m_copying == 0 && m_form.m_state.closing)
        m_form.unloadForm();
}

// Ends the session once, whichever way it is reached: history, settings and placement are stored
// while the application is still registered, then it is unregistered and the end is announced.
void MainForm::shutDown()
{
    if (m_unloaded)
        return;
    // Set before anything else, because AddHistory below can run pending events, and a second
    // close from there must find the work already taken.
    m_unloaded = true;
    if (m_noSiteWait)
        m_noSiteWait->quit();
    setHourglass(false);

    m_kit.helpClose();
    // Settings never read in this run (an offline start) would overwrite the stored ones with blanks.
    if (m_state.configLoaded) {
        // The current folder is stored as the one that load opens next time.
        m_state.config.set(LocalConfig::LocalDirPath, m_state.localPath.toStdString());
        m_host.swrtdpkv(protocol::request::LocalConfig, m_state.config);
    }
    m_session.savePlacement(*this, PlacementKey);
    // The end's lines go after the store's like the others, not as the whole list: other sessions
    // of the member (lmsync, a second window, the daemon) may have added lines since the start.
    // A run that never read the list (an offline start) leaves the stored history as it was.
    m_historyStoreTimer->stop();
    // Clearing the flag keeps historyAdded from sending the two closing lines one by one. They go
    // below in a single request, along with others still waiting.
    const bool restored = m_historyRestored;
    m_historyRestored = false;
    AddHistory(QStringLiteral("Program End"), false);
    AddHistory(QString(90, u'='), false);
    // With an empty home directory the path would be relative, and the removal would hit a
    // LOOMSITE/TEMP below the working directory.
    if (!m_host.homedir().empty())
        QDir(QDir(loomsiteDir()).filePath(QStringLiteral("TEMP"))).removeRecursively();
    // A server without HISTORY_ADD refuses it: there the whole list is written back, as it always was.
    if (restored && !sendUnsentHistory()) {
        if (const auto text = m_history.textToStore())
            m_host.swrtdpkv(protocol::request::History, *text);
    }
    // The requests above need the registration, so it is given up only after them.
    m_session.unregister();
    EndProgram();
}

} // namespace client
