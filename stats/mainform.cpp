// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "aboutfrm.h"
#include "calendar.h"
#include "chartformatform.h"
#include "domainfrm.h"
#include "statchart.h"

#include "host/callbackcontrol.h"
#include "host/dialogkit.h"
#include "host/filetransfer.h"
#include "host/host.h"
#include "protocol/events.h"
#include "protocol/requests.h"
#include "ui/namedwidget.h"
#include "ui/programversion.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace stats {

namespace {

// Runs the statistics window: it registers with the host, fetches a statistics record and draws it
// as one of three charts. load drives the start, and each false return from it comes with
// programEnded. Afterwards the button handlers change the shared state (m_record, m_year,
// m_scopeRequest, m_settings) and redraw through DrawChart, which builds its grid from that state.
// Host notifications arrive in CallBack1_notified, which can end the session even while load is
// still waiting. Closing, the Exit button, a lost session and the destructor lead to shutDown,
// which does its work once.
const QString AppName = QStringLiteral("LOOMSTAT");
const QString Caption = QStringLiteral("Larkloom Statistics");
const QString PlacementKey = QStringLiteral("smainform");

QRect toPx(const QRect& twips)
{
    // Width and height are converted rather than right and bottom, because QRect::right() is left
    // + width - 1 and would make the result one unit off.
    return QRect(ui::twipsToPx(twips.left()), ui::twipsToPx(twips.top()), ui::twipsToPx(twips.width()),
                 ui::twipsToPx(twips.height()));
}

const char* fileNameOf(ChartId id)
{
    switch (id) {
    case ChartId::Hits: return "HITGRAPH.VTC";
    case ChartId::Traffic: return "BYTGRAPH.VTC";
    case ChartId::Credits: return "CRDGRAPH.VTC";
    }
    return "";
}

} // namespace

MainForm::MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_kit(kit)
    , m_options(std::move(options))
    , m_session(host, kit, AppName)
{
    // Empty options get working defaults here, so the handlers call them without testing.
    if (!m_options.runModal)
        m_options.runModal = [](QDialog& dialog) { return dialog.exec(); };
    if (!m_options.runPrintDialog)
        m_options.runPrintDialog = [this](QPrinter& printer) {
            QPrintDialog dialog(&printer, this);
            return dialog.exec() == QDialog::Accepted;
        };
    if (!m_options.today)
        m_options.today = [] { return QDate::currentDate(); };
    if (m_options.programFile.isEmpty())
        m_options.programFile = QCoreApplication::applicationFilePath();
    buildWindow();
}

MainForm::~MainForm()
{
    // A window destroyed without having been closed still stores its settings and unregisters.
    if (!m_unloaded)
        shutDown();
}

void MainForm::buildWindow()
{
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(Caption);
    m_callBack1 = new host::CallbackControl(QStringLiteral("CallBack1"), this);
    connect(m_callBack1, &host::CallbackControl::notified, this, &MainForm::CallBack1_notified);

    m_frame = ui::named<QFrame>(QStringLiteral("Frame"), this);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_butFrame = ui::named<QFrame>(QStringLiteral("ButFrame"), this);
    m_butFrame->setFrameShape(QFrame::StyledPanel);

    const std::array<QString, 3> chartNames{QStringLiteral("HitChart"), QStringLiteral("ByteChart"), QStringLiteral("CredChart")};
    const std::array<QString, 3> titles{QStringLiteral("Hits per day"), QStringLiteral("Traffic per day (kilobytes)"),
                                        QStringLiteral("Credits per day")};
    for (ChartId id : allCharts) {
        // The id's number picks the object name, the title and the slot in m_charts, so these
        // arrays must keep the order of ChartId.
        const auto i = static_cast<std::size_t>(id);
        auto* chart = new StatChart(id, chartNames[i], m_frame);
        ChartDefinition d = chart->definition();
        d.title = titles[i];
        chart->setDefinition(d);
        chart->hide();
        connect(chart, &StatChart::formatRequested, this, [this, id] { chart_formatRequested(id); });
        connect(chart, &StatChart::helpRequested, this, &MainForm::chart_helpRequested);
        m_charts[i] = chart;
    }

    const struct {
        const char* name;
        const char* caption;
        void (MainForm::*handler)();
    } buttons[] = {
        {"Aboutbut", "About", &MainForm::Aboutbut_clicked},
        {"SelMonth", "Months", &MainForm::SelMonth_clicked},
        {"GraphType", "Graph Type", &MainForm::GraphType_clicked},
        {"HitsBut", "Hits", &MainForm::HitsBut_clicked},
        {"TrafficBut", "Traffic", &MainForm::TrafficBut_clicked},
        {"Credsbut", "Credits", &MainForm::Credsbut_clicked},
        {"PrintBut", "Print", &MainForm::PrintBut_clicked},
        {"UpdServer", "Update", &MainForm::UpdServer_clicked},
        {"SitesBut", "Sites", &MainForm::SitesBut_clicked},
        {"SaveBut", "Save", &MainForm::SaveBut_clicked},
        {"ChartExitBut", "Exit", &MainForm::ChartExitBut_clicked},
    };
    for (const auto& b : buttons) {
        auto* button = ui::named<QPushButton>(QString::fromLatin1(b.name), QString::fromLatin1(b.caption), m_butFrame);
        connect(button, &QPushButton::clicked, this, b.handler);
        // applyLayout looks the buttons up by the names computeLayout returns, so a name changed
        // here must change there too.
        m_buttons[QString::fromLatin1(b.name)] = button;
    }
    // Both stay hidden until load knows whether the user is privileged.
    m_buttons[QStringLiteral("UpdServer")]->hide();
    m_buttons[QStringLiteral("SitesBut")]->hide();
    // Only a privileged start fetches the chart help, so only it has the key.
    m_helpKey = new QShortcut(QKeySequence::HelpContents, this);
    m_helpKey->setEnabled(false);
    connect(m_helpKey, &QShortcut::activated, this, &MainForm::chart_helpRequested);

    setMinimumSize(ui::twipsToPx(minimumWindowTwips.width()), ui::twipsToPx(minimumWindowTwips.height()));
    resize(ui::twipsToPx(12000), ui::twipsToPx(8400));
    // Qt holds back the resize event of a window not yet shown, so the first layout is done by
    // hand.
    applyLayout();
}

bool MainForm::load()
{
    m_session.setHourglass(true);
    MonthNames();
    if (!m_session.registerApp(m_callBack1)) {
        // Nothing is registered yet, so there is nothing to store or unregister; the flag makes a
        // later close or the destructor skip shutDown.
        m_unloaded = true;
        m_session.setHourglass(false);
        emit programEnded();
        return false;
    }
    m_kit.setOwner(this);
    m_kit.setDefaultTitle(Caption);
    if (!m_session.requireOnline(ui::OnlineCheck::ConnectDefault)) {
        unloadForm();
        return false;
    }
    m_session.placeWindow(*this, PlacementKey);

    m_scopeRequest = protocol::request::StatOwn;
    // A reply of any size other than a full record counts as a failure, and the start ends here.
    if (m_host.sreadpk(protocol::request::StatOwn, m_record) != static_cast<int>(protocol::StatRecord::size)) {
        m_session.setHourglass(false);
        m_kit.msgbox(QStringLiteral("Can't retrieve Statistics"), host::MsgStyle::Exclamation, QString());
        unloadForm();
        return false;
    }
    const bool privileged = this->privileged();
    m_buttons[QStringLiteral("UpdServer")]->setVisible(privileged);
    m_buttons[QStringLiteral("SitesBut")]->setVisible(privileged);
    // The privileged buttons change how many share the button frame, so all positions are computed
    // again.
    applyLayout();
    if (privileged)
        LoadHostTable();

    fetchDefinitions();
    // fetchDefinitions runs an event loop, in which the session may end or the window be shut
    // down; going on would use a session already unregistered.
    if (m_unloaded)
        return false;
    readDefinitions();

    // Comes after readDefinitions, so the user's stored chart type is the one that stays, whatever
    // the definition file set.
    if (m_host.sreadpk(protocol::request::ChartSettings, m_settings) == static_cast<int>(protocol::ChartSettings::size)) {
        for (ChartId id : allCharts)
            chart(id).setChartType(m_settings.get(chartTypeField(id)));
    } else {
        // Without stored settings the months are chosen from today's month, counted from 1: March
        // passes 3.
        setDefaultMonths(m_settings, m_options.today().month());
    }
    // From here on shutDown writes the settings back. A start that failed earlier leaves the flag
    // unset, so it cannot replace the server's settings with blank ones.
    m_settingsKnown = true;

    if (privileged) {
        fetchHelpFile();
        m_helpKey->setEnabled(true);
    }
    DrawChart(ChartId::Hits);
    m_session.setHourglass(false);
    show();
    return true;
}

QString MainForm::programDir() const
{
    return QDir(QString::fromStdString(m_host.homedir())).filePath(AppName);
}

QString MainForm::definitionPath(ChartId id) const
{
    const std::filesystem::path path = QDir(programDir()).filePath(QString::fromLatin1(fileNameOf(id))).toStdString();
    // Fetching, reading and uploading all take their path from here, so they agree on the name
    // counterpart gives the local file.
    return QString::fromStdString(host::FileTransfer::counterpart(path).string());
}

QString MainForm::ClientVersion() const { return ui::ClientVersion(m_options.programFile); }

// Everyone's charts take the stored definitions; each is fetched only when the server's copy
// differs from the local one, and the start-up waits for them before it reads the files.
void MainForm::fetchDefinitions()
{
    QDir().mkpath(programDir());
    for (ChartId id : allCharts) {
        const std::string request
            = protocol::request::ChartDownloadRequest(definitionPath(id).toStdString(), definitionName(id).toStdString());
        if (m_host.stsdpk(request) > 0)
            continue;
        // Only a request that got a handle is counted; counting a refused one would hold the start
        // until the timer fires.
        if (const host::TransferHandle handle = m_host.readpk(request, m_callBack1)) {
            ++m_pendingDefinitions;
            m_host.dspprg(handle);
        }
    }
    if (m_pendingDefinitions == 0)
        return;
    QEventLoop loop;
    // Points at a local variable and doubles as the sign that a wait is on. CallBack1_notified and
    // shutDown quit the loop through it, so it must be null again before this method returns.
    m_definitionWait = &loop;
    // Bounds the wait if a transfer never reports its end. The loop is the timer's context object,
    // so a late timer cannot reach a loop that is gone.
    QTimer::singleShot(m_options.definitionWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    m_definitionWait = nullptr;
    m_pendingDefinitions = 0;
}

void MainForm::readDefinitions()
{
    const bool privileged = this->privileged();
    for (ChartId id : allCharts) {
        StatChart& c = chart(id);
        c.readDefinitionFile(definitionPath(id));
        // Format changes and series selection are for privileged users; rotation is open to
        // everyone.
        c.setAllowUserChanges(privileged);
        c.setAllowSeriesSelection(privileged);
        c.setAllowDynamicRotation(true);
    }
}

void MainForm::fetchHelpFile()
{
    const std::string request = protocol::request::HelpDownloadRequest(QDir(programDir()).filePath(QStringLiteral("VTCH.HLP")).toStdString());
    if (m_host.stsdpk(request) > 0)
        return;
    // Nobody waits for this file: the definition wait is over by now, so the end of this transfer
    // does not touch the pending count.
    if (const host::TransferHandle handle = m_host.readpk(request, m_callBack1))
        m_host.dspprg(handle);
}

void MainForm::LoadHostTable() { m_hostDomains = hostDomains(m_host.sreadpkv(protocol::request::Hosts)); }

StatChart* MainForm::visibleChart() const
{
    // Tests isHidden and not isVisible, since isVisible is false for a chart whose window is
    // itself not shown. Null means that no chart has been drawn yet.
    for (ChartId id : allCharts)
        if (!chart(id).isHidden())
            return &chart(id);
    return nullptr;
}

void MainForm::DrawChart(ChartId id)
{
    for (ChartId other : allCharts)
        if (other != id)
            chart(other).hide();
    StatChart& c = chart(id);
    // The grid is built anew on each call, so a change of record, year or months shows after a
    // redraw without further steps.
    ChartGrid grid = buildGrid(m_record, id, m_settings);
    // m_year 0 stands for the current year and adds nothing; 2024 appends " 2024" to each column
    // label.
    if (m_year != 0)
        for (QString& label : grid.columnLabels)
            label += u' ' + QString::number(m_year);
    c.setGrid(grid);
    c.show();
}

void MainForm::RedrawVisible()
{
    if (StatChart* c = visibleChart())
        DrawChart(c->id());
}

void MainForm::CallBack1_notified(const QString& text)
{
    namespace event = protocol::event;
    // An aborted request counts as an end too, so a failed download does not keep the start
    // waiting.
    const bool transferEnd = text == QLatin1String(event::DynapakReceived) || text == QLatin1String(event::RequestAborted);
    m_host.freeup();
    if (ui::ProgramSession::endsSession(text)) {
        // Wakes fetchDefinitions first; load then finds m_unloaded set by unloadForm and gives up.
        if (m_definitionWait)
            m_definitionWait->quit();
        ui::ProgramSession::sayWhyTheSessionEnded(m_host, m_kit);
        unloadForm();
        return;
    }
    // The count goes down only while the start is waiting, so help and upload transfers leave it
    // alone. With three pending, the third end takes it from 1 to 0 and quits the loop.
    if (transferEnd && m_definitionWait && --m_pendingDefinitions <= 0)
        m_definitionWait->quit();
}

void MainForm::Aboutbut_clicked()
{
    Aboutfrm about(ClientVersion(), this);
    runModal(about);
}

void MainForm::SelMonth_clicked()
{
    Calendar calendar(m_settings, m_options.today().year(), m_year, this);
    runModal(calendar);
    // Applied without looking at the dialog's return code: the ticked months count however the
    // window was closed.
    calendar.applyTo(m_settings);
    m_settingsKnown = true;
    if (const int year = calendar.chosenYear(); year != m_year) {
        protocol::StatRecord record;
        // Asks for the scope now shown, in the new year. Record and year change together and only
        // on success; after a failure the old figures keep their old year, while the new month
        // choice still applies.
        if (m_host.sreadpk(protocol::request::StatForYear(m_scopeRequest, year), record)
            == static_cast<int>(protocol::StatRecord::size)) {
            m_record = record;
            m_year = year;
        } else {
            m_kit.msgbox(QStringLiteral("Can't retrieve Statistics"), host::MsgStyle::Exclamation, QString());
        }
    }
    RedrawVisible();
}

void MainForm::GraphType_clicked()
{
    StatChart* c = visibleChart();
    if (!c)
        return;
    // Changes the visible chart alone; each chart keeps a type of its own, which shutDown stores.
    c->setChartType(nextChartType(c->chartType()));
    m_settingsKnown = true;
}

void MainForm::HitsBut_clicked() { DrawChart(ChartId::Hits); }
void MainForm::TrafficBut_clicked() { DrawChart(ChartId::Traffic); }
void MainForm::Credsbut_clicked() { DrawChart(ChartId::Credits); }

void MainForm::PrintBut_clicked()
{
    StatChart* c = visibleChart();
    if (!c)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(c->definition().title);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!m_options.runPrintDialog(printer))
        return;
    if (!c->print(printer))
        m_kit.msgbox(QStringLiteral("Could not print the chart: the printer could not be started."),
                     host::MsgStyle::Exclamation, QString());
}

void MainForm::UpdServer_clicked()
{
    StatChart* c = visibleChart();
    if (!c || !privileged())
        return;
    const QString path = definitionPath(c->id());
    // The upload sends this same local file, so it must be written first; if that fails, nothing
    // is sent and the server's copy stays as it is.
    if (const QString error = c->writeDefinitionFile(path); !error.isEmpty()) {
        m_kit.msgbox(QStringLiteral("Could not save %1: %2").arg(path, error), host::MsgStyle::Exclamation, QString());
        return;
    }
    const host::TransferHandle handle = m_host.wrtdpk(protocol::request::GraphUploadRequest(definitionName(c->id()).toStdString()),
                                                      -1, path.toStdString(), m_callBack1);
    m_host.dspprg(handle);
}

void MainForm::SitesBut_clicked()
{
    DomainFrm scope(m_host, m_kit, m_hostDomains, m_year, this);
    runModal(scope);
    // No result means cancelled or failed, and the old scope stays. Otherwise record, request and
    // caption are replaced together, so a later change of year in SelMonth_clicked asks for the
    // scope shown. m_year needs no change, as the dialog fetched for that year.
    if (const auto& result = scope.result()) {
        m_record = result->record;
        m_scopeRequest = result->request;
        setWindowTitle(result->caption);
    }
    RedrawVisible();
}

void MainForm::SaveBut_clicked()
{
    StatChart* c = visibleChart();
    if (!c)
        return;
    host::FileDialogRecord record;
    record.title = QStringLiteral("Save Graph");
    record.fileName = QStringLiteral("untitled.bmp");
    record.filter = QStringLiteral("Image file (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf|PNG image (*.PNG)|*.png|"
                                   "SVG drawing (*.SVG)|*.svg|CSV (the days and values shown) (*.CSV)|*.csv");
    record.filterIndex = 0;
    record.initialFolder.clear();
    record.flags = host::FileDialogRecord::ConfirmOverwrite + host::FileDialogRecord::ConfirmCreate;
    if (m_kit.fdlgsave(record, QStringLiteral("qrgform")) != 0)
        return;
    // The dialog confirmed the name as typed; one the extension makes anew may already be there.
    const QString path = withFilterExtension(record.fileName, record.filter, record.filterIndex);
    // Asked only when the extension changed the name and that file exists; any answer but Yes
    // leaves the file untouched.
    if (path != record.fileName && QFileInfo::exists(path)
        && m_kit.msgbox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path),
                        host::MsgStyle::YesNo + host::MsgStyle::Exclamation + host::MsgStyle::DefaultButton2, QString())
               != host::MsgResult::Yes)
        return;
    // The picture format follows this name. The dialog's own title is used only if the path is
    // unchanged: should "may" have become "may.png", the title must be "may.png" as well.
    const QString title = path != record.fileName || record.fileTitle.isEmpty() ? QFileInfo(path).fileName() : record.fileTitle;
    if (const QString error = c->writePicture(path, pictureFormatFor(title)); !error.isEmpty())
        m_kit.msgbox(QStringLiteral("Could not save %1: %2").arg(path, error), host::MsgStyle::Exclamation, QString());
}

void MainForm::ChartExitBut_clicked() { unloadForm(); }

void MainForm::chart_formatRequested(ChartId id)
{
    StatChart& c = chart(id);
    if (!c.allowUserChanges())
        return;
    ChartFormatForm form(c.definition(), m_options.pickColour, this);
    if (runModal(form) != QDialog::Accepted)
        return;
    // Changes the chart in this window only. shutDown stores just its type; the rest is kept when
    // UpdServer_clicked writes and uploads the definition.
    c.setDefinition(form.definition());
    m_settingsKnown = true;
}

void MainForm::chart_helpRequested()
{
    // The help file is fetched for privileged users only, so others have nothing to open.
    if (!privileged())
        return;
    constexpr int HelpContents = 3;
    m_kit.setHelpFile(QDir(programDir()).filePath(QStringLiteral("VTCH.HLP")));
    m_kit.helpOpen(HelpContents);
}

int MainForm::runModal(QDialog& dialog) { return m_options.runModal(dialog); }

void MainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!isMinimized())
        applyLayout();
}

void MainForm::applyLayout()
{
    const MainLayout l = computeLayout(QSize(static_cast<int>(ui::pxToTwips(width())), static_cast<int>(ui::pxToTwips(height()))),
                                       privileged());
    m_frame->setGeometry(toPx(l.frame));
    // The three charts share one rectangle; DrawChart hides the other two, and switching needs no
    // new layout.
    for (StatChart* c : m_charts)
        c->setGeometry(toPx(l.chart));
    m_butFrame->setGeometry(toPx(l.butFrame));
    for (const auto& b : l.buttons)
        m_buttons[b.name]->setGeometry(toPx(b.rect));
}

void MainForm::unloadForm()
{
    if (m_unloaded)
        return;
    // close() reaches shutDown through closeEvent. The call after it covers a close that sent no
    // event, and otherwise returns at once.
    close();
    shutDown();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
}

void MainForm::shutDown()
{
    if (m_unloaded)
        return;
    // Set before anything else, because closing dialogs or a nested close can lead back here.
    m_unloaded = true;
    // Lets a start still waiting in fetchDefinitions return to load.
    if (m_definitionWait)
        m_definitionWait->quit();
    m_session.setHourglass(false);
    // Must come before unregister, while the host still knows this program. The chart types live
    // in the charts until now and are copied into the settings for this write.
    if (m_settingsKnown) {
        for (ChartId id : allCharts)
            m_settings.set(chartTypeField(id), static_cast<std::int16_t>(chart(id).chartType()));
        m_host.swrtdpkv(protocol::request::ChartSettings, m_settings);
    }
    m_session.savePlacement(*this, PlacementKey);
    m_session.unregister();
    // Closes dialogs still open over the window, so their modal loops can return before the owner
    // hears that the program has ended.
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->close();
    emit programEnded();
}

} // namespace stats
