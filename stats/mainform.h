// SPDX-License-Identifier: MIT
#pragma once

#include "layout.h"
#include "statdata.h"

#include "protocol/statrecord.h"
#include "ui/programsession.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QDialog;
class QEventLoop;
class QFrame;
class QPrinter;
class QPushButton;
class QShortcut;

namespace host {
class CallbackControl;
class DialogKit;
class Host;
} // namespace host

namespace stats {

class StatChart;

/// What a test or the program may change about the window's surroundings.
struct MainFormOptions {
    /// The program file whose name carries the version; "" is the running program.
    QString programFile;
    /// Runs one of the program's own modal windows; "" runs QDialog::exec.
    std::function<int(QDialog&)> runModal;
    /// Shows the print dialog for a printer; true when the user chose to print. "" is Qt's dialog.
    std::function<bool(QPrinter&)> runPrintDialog;
    /// Today; "" is the system's date.
    std::function<QDate()> today;
    /// Asks for a series colour in the format dialog; "" is Qt's colour dialog.
    std::function<QColor(const QColor&)> pickColour;
    /// How long the start-up waits for the chart definitions to arrive, in milliseconds.
    int definitionWaitMs = 30000;
};

/// The statistics viewer's main window `mainform`: three charts of the current statistics record
/// (hits, traffic, credits) and the button column.
class MainForm : public QWidget {
    Q_OBJECT
public:
    MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options = {}, QWidget* parent = nullptr);
    ~MainForm() override;

    /// The window load: the start-up sequence. False when the program ended during it.
    bool load();
    bool unloaded() const { return m_unloaded; }
    /// Closes the window, which ends the program.
    void unloadForm();

    bool privileged() const { return m_record.get(protocol::StatRecord::Privileged) != 0; }
    const protocol::StatRecord& record() const { return m_record; }
    const protocol::ChartSettings& settings() const { return m_settings; }
    StatChart& chart(ChartId id) const { return *m_charts[static_cast<std::size_t>(id)]; }
    /// The visible chart: hits first, then traffic, then credits; nothing before the first drawing.
    StatChart* visibleChart() const;
    /// The folder of the program's files below the host's home directory.
    QString programDir() const;
    /// The definition file of a chart in the program's folder, in whatever case it is there.
    QString definitionPath(ChartId id) const;
    QString ClientVersion() const;

    /// Draws a chart from the current record and shows it, hiding the other two.
    void DrawChart(ChartId id);
    /// Draws the visible chart again (after a scope or month change).
    void RedrawVisible();
    void LoadHostTable();

    // Handlers, named after control and event.
    void CallBack1_notified(const QString& text);
    void Aboutbut_clicked();
    void SelMonth_clicked();
    void GraphType_clicked();
    void HitsBut_clicked();
    void TrafficBut_clicked();
    void Credsbut_clicked();
    void PrintBut_clicked();
    void UpdServer_clicked();
    void SitesBut_clicked();
    void SaveBut_clicked();
    void ChartExitBut_clicked();
    void chart_formatRequested(ChartId id);
    /// The chart help file that a privileged start fetched (F1, or Help in a chart's menu).
    void chart_helpRequested();

signals:
    /// The program has ended (the last step of the unload).
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void applyLayout();
    void fetchDefinitions();
    void readDefinitions();
    void fetchHelpFile();
    void shutDown();
    int runModal(QDialog& dialog);

    host::Host& m_host;
    host::DialogKit& m_kit;
    MainFormOptions m_options;
    ui::ProgramSession m_session;
    protocol::StatRecord m_record;
    protocol::ChartSettings m_settings;
    /// What the record shows: the scope's request for the current year, and the year (0 = current).
    std::string m_scopeRequest;
    int m_year = 0;
    /// Stored at exit only when read at start-up or changed since: an offline or failed start
    /// never overwrites the user's choice with blanks.
    bool m_settingsKnown = false;
    QStringList m_hostDomains;
    bool m_unloaded = false;
    int m_pendingDefinitions = 0;
    QEventLoop* m_definitionWait = nullptr;

    host::CallbackControl* m_callBack1 = nullptr;
    QFrame* m_frame = nullptr;
    QFrame* m_butFrame = nullptr;
    std::array<StatChart*, 3> m_charts{};
    std::map<QString, QPushButton*> m_buttons;
    QShortcut* m_helpKey = nullptr;
};

} // namespace stats
