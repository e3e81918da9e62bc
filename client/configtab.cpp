// SPDX-License-Identifier: MIT
#include "configtab.h"

#include "sessionstate.h"
#include "ui/namedwidget.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace client {

using protocol::LocalConfig;
using protocol::UserSite;
using ui::named;

namespace {
// Shows the client's options and the site record in one frame and writes them back on Save. load
// copies the shared session state into the controls; SavBut_clicked goes the other way, sending
// the options first and the site record only when a field changed or no site exists yet. The
// server's reply is classified, and the outcome leads either to a history entry and a tab change
// or to a message with the typed values kept. The constructor leaves the controls empty, so load
// must run before a Save. The editor buttons share browse, which fills a box but stores nothing.
std::string upper(std::string_view s)
{
    std::string u(s);
    // toupper is undefined for negative values other than EOF, so each byte passes through
    // unsigned char.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

QString fieldText(const std::string& s) { return QString::fromStdString(protocol::trim(s)); }

// Checked is written as -1, while load accepts any nonzero value. A record holding 1 behind a
// checked box therefore counts as changed at the next Save.
std::int16_t checkValue(const QCheckBox* box) { return box->isChecked() ? std::int16_t{-1} : std::int16_t{0}; }



} // namespace

SaveReply classifySaveReply(std::string_view reply)
{
    const std::string u = upper(reply);
    if (u == "OK")
        return SaveReply::Ok;
    if (u == "BAD DIR NAME")
        return SaveReply::BadDirName;
    if (u == "DIR IN USE")
        return SaveReply::DirInUse;
    // The other answers must match whole; this one may have text around it. "ok" gives Ok, while
    // "OK 1" gives Unknown.
    if (u.find("SHORT DIR") != std::string::npos)
        return SaveReply::ShortDir;
    if (u == "NEW CREATED")
        return SaveReply::NewCreated;
    return SaveReply::Unknown;
}

QString saveReplyMessage(SaveReply reply)
{
    switch (reply) {
    case SaveReply::BadDirName:
        return QStringLiteral("The Directory You Entered Is Not Valid!\nPlease Try Another.");
    case SaveReply::DirInUse:
        return QStringLiteral("The Directory You Entered Is Already In Use!\nPlease Try Another.");
    case SaveReply::ShortDir:
        return QStringLiteral("The Name Of Directory You Entered Is Already To Short!\nPlease Try Another.");
    case SaveReply::Unknown:
        return QStringLiteral("An Unknown Error Occurd!\nPlease Notify Sysop");
    // SavBut_clicked returns for these two before it asks for a text. Without a default label,
    // compilers can warn when a new SaveReply value is not handled.
    case SaveReply::Ok:
    case SaveReply::NewCreated:
        break;
    }
    return {};
}

QLineEdit* ConfigTab::addLine(const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // The limit applies to setText as well, so one below the length of a stored value shortens
    // what load shows and what Save then writes.
    edit->setMaxLength(maxLength);
    return edit;
}

// The references must outlive the tab. The handlers call their hooks without testing them, and
// calling an empty std::function throws; only focusWindow may be left empty.
ConfigTab::ConfigTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent)
    : QGroupBox(parent)
    , m_host(host)
    , m_kit(kit)
    , m_state(state)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("SSFrame6"));

    auto* homePage = named<QGroupBox>(QStringLiteral("HomePageFrame"), QStringLiteral("Home Page"), this);
    m_domain = addLine(QStringLiteral("Domain"), 44);
    // load fills this box from HostName, and Save does not write that field.
    m_domain->setReadOnly(true);
    m_userDir = addLine(QStringLiteral("UserDir"), 8);
    m_email = addLine(QStringLiteral("EMailAddress"), 51);
    m_description = addLine(QStringLiteral("PageDescription"), 51);
    m_title = addLine(QStringLiteral("PageTitle"), 51);
    m_allowEmail = named<QCheckBox>(QStringLiteral("AllowEmail"), QStringLiteral("Let users send you Email from the Userlist  "), homePage);
    m_inUserlist = named<QCheckBox>(QStringLiteral("InUserlist"), QStringLiteral("Show your WEB page on the Userlist  "), homePage);
    m_inDirectory = named<QCheckBox>(QStringLiteral("InDirectory"), QStringLiteral("Show your WEB page in the Directory  "), homePage);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(4);
    form->addRow(QStringLiteral("Location on WEB Site:"), m_domain);
    form->addRow(QStringLiteral("Directory of Home Page:"), m_userDir);
    form->addRow(QStringLiteral("Your Email Address:"), m_email);
    form->addRow(QStringLiteral("Description of your page:"), m_description);
    form->addRow(QStringLiteral("Title of your page:"), m_title);
    auto* homeLayout = new QVBoxLayout(homePage);
    homeLayout->setSpacing(2);
    homeLayout->addLayout(form);
    homeLayout->addWidget(m_allowEmail);
    homeLayout->addWidget(m_inUserlist);
    homeLayout->addWidget(m_inDirectory);

    auto* userMode = named<QGroupBox>(QStringLiteral("UserModeFrame"), QStringLiteral("User Mode"), this);
    m_expertMode = named<QCheckBox>(QStringLiteral("ExpertMode"), QStringLiteral("Expert"), userMode);
    (new QVBoxLayout(userMode))->addWidget(m_expertMode);
    auto* historyTab = named<QGroupBox>(QStringLiteral("HistoryTabFrame"), QStringLiteral("History Tab"), this);
    m_showHistory = named<QCheckBox>(QStringLiteral("ShowHistory"), QStringLiteral("Show When Changed"), historyTab);
    (new QVBoxLayout(historyTab))->addWidget(m_showHistory);

    auto* editors = named<QGroupBox>(QStringLiteral("EditorsFrame"), QStringLiteral("Editors"), this);
    m_htmlEdt = addLine(QStringLiteral("HTML_Edt"), 180);
    m_graphEdt = addLine(QStringLiteral("Graph_Edt"), 180);
    m_textEdt = addLine(QStringLiteral("Text_Edt"), 180);
    m_selHtml = named<QPushButton>(QStringLiteral("SelHtml"), QStringLiteral("Browse"), editors);
    m_selGraph = named<QPushButton>(QStringLiteral("SelGraph"), QStringLiteral("Browse"), editors);
    m_selText = named<QPushButton>(QStringLiteral("SelText"), QStringLiteral("Browse"), editors);
    auto* grid = new QGridLayout(editors);
    grid->setVerticalSpacing(4);
    const std::array<std::tuple<const char*, QLineEdit*, QPushButton*>, 3> rows{{
        {"HTML Editor:", m_htmlEdt, m_selHtml},
        {"Graphic Editor:", m_graphEdt, m_selGraph},
        {"Text Editor:", m_textEdt, m_selText},
    }};
    int r = 0;
    for (const auto& [caption, edit, browse] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), editors), r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(browse, r, 2);
        ++r;
    }
    grid->setColumnMinimumWidth(1, 150);

    m_savBut = named<QPushButton>(QStringLiteral("SavBut"), QStringLiteral("Save"), this);
    m_cancBut = named<QPushButton>(QStringLiteral("Cancbut"), QStringLiteral("Cancel"), this);

    auto* options = new QVBoxLayout;
    options->addWidget(userMode);
    options->addWidget(historyTab);
    options->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addLayout(options);
    middle->addWidget(editors, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_savBut);
    buttons->addWidget(m_cancBut);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(homePage);
    layout->addLayout(middle);
    layout->addLayout(buttons);

    connect(m_savBut, &QPushButton::clicked, this, &ConfigTab::SavBut_clicked);
    connect(m_cancBut, &QPushButton::clicked, this, &ConfigTab::Cancbut_clicked);
    connect(m_selHtml, &QPushButton::clicked, this, &ConfigTab::SelHtml_clicked);
    connect(m_selGraph, &QPushButton::clicked, this, &ConfigTab::SelGraph_clicked);
    connect(m_selText, &QPushButton::clicked, this, &ConfigTab::SelText_clicked);
}

void ConfigTab::load()
{
    const UserSite& site = m_state.site;
    const LocalConfig& config = m_state.config;
    m_expertMode->setChecked(config.get(LocalConfig::ExpertOption) != 0);
    m_showHistory->setChecked(config.get(LocalConfig::ShowHistoryTab) != 0);
    m_htmlEdt->setText(fieldText(config.get(LocalConfig::HtmlEditor)));
    m_graphEdt->setText(fieldText(config.get(LocalConfig::GraphicEditor)));
    m_textEdt->setText(fieldText(config.get(LocalConfig::TextEditor)));
    m_domain->setText(fieldText(site.get(UserSite::HostName)));
    m_userDir->setText(fieldText(site.get(UserSite::SiteDir)));
    // The directory can be chosen only while there is no site and the record names none. fieldText
    // has trimmed the value, so a record holding only blanks counts as empty here.
    m_userDir->setEnabled(m_userDir->text().isEmpty() && !m_state.siteExists());
    m_email->setText(fieldText(site.get(UserSite::Email)));
    m_description->setText(fieldText(site.get(UserSite::Description)));
    m_title->setText(fieldText(site.get(UserSite::Title)));
    m_allowEmail->setChecked(site.get(UserSite::AllowEmailFlag) != 0);
    m_inUserlist->setChecked(site.get(UserSite::InUserlistFlag) != 0);
    m_inDirectory->setChecked(site.get(UserSite::InDirectoryFlag) != 0);
    // A listing that is not offered is hidden and disabled, but its check mark still comes from
    // the record above, so Save writes the stored choice back. The disabled state also decides
    // which marks survive a refused save.
    const bool userlist = site.get(UserSite::UserlistOffered) != 0;
    const bool directory = site.get(UserSite::DirectoryOffered) != 0;
    m_inUserlist->setEnabled(userlist);
    m_inUserlist->setVisible(userlist);
    m_inDirectory->setEnabled(directory);
    m_inDirectory->setVisible(directory);
}

void ConfigTab::setUserDirEnabled(bool enabled) { m_userDir->setEnabled(enabled); }

void ConfigTab::SavBut_clicked()
{
    // A copy, taken before the fields are overwritten: site below refers to the session's own
    // record and could not be compared with itself.
    const UserSite before = m_state.site;

    LocalConfig& config = m_state.config;
    config.set(LocalConfig::ExpertOption, checkValue(m_expertMode));
    config.set(LocalConfig::ShowHistoryTab, checkValue(m_showHistory));
    config.set(LocalConfig::HtmlEditor, m_htmlEdt->text().toStdString());
    config.set(LocalConfig::GraphicEditor, m_graphEdt->text().toStdString());
    config.set(LocalConfig::TextEditor, m_textEdt->text().toStdString());
    // The path comes from the main window at the moment of Save; no control on this tab holds it.
    config.set(LocalConfig::LocalDirPath, m_hooks.localPath().toStdString());
    // Sent before the home page fields are looked at, so a missing directory holds back the site
    // record but not the options.
    m_host.swrtdpkv(protocol::request::LocalConfig, config);

    // Returning here leaves the session's site record untouched. With an existing site an empty
    // box is let through.
    if (m_userDir->text().trimmed().isEmpty() && !m_state.siteExists()) {
        m_kit.msgbox(QStringLiteral("You must specify a directory"), host::MsgStyle::Exclamation, QString());
        return;
    }

    UserSite& site = m_state.site;
    site.set(UserSite::Title, m_title->text().toStdString());
    site.set(UserSite::Description, m_description->text().toStdString());
    site.set(UserSite::Email, m_email->text().toLower().toStdString());
    site.set(UserSite::AllowEmailFlag, checkValue(m_allowEmail));
    site.set(UserSite::InUserlistFlag, checkValue(m_inUserlist));
    site.set(UserSite::InDirectoryFlag, checkValue(m_inDirectory));
    // The change test below compares the normalised text: " home " becomes "HOME", so retyping a
    // stored HOME in lower case is no change.
    site.set(UserSite::SiteDir, m_userDir->text().trimmed().toUpper().toStdString());

    // The field is a generic parameter because text and flag fields yield different types.
    const auto changed = [&](auto field) { return site.get(field) != before.get(field); };
    const bool anyChanged = changed(UserSite::Title) || changed(UserSite::Description) || changed(UserSite::Email)
        || changed(UserSite::AllowEmailFlag) || changed(UserSite::InUserlistFlag)
        || changed(UserSite::InDirectoryFlag) || changed(UserSite::SiteDir);
    // An unchanged record still goes out while no site exists: after a failed attempt the session
    // may already hold the same directory, and the retry must reach the server.
    if (!anyChanged && m_state.siteExists()) {
        m_hooks.selectTab(0);
        return;
    }

    const std::string reply = m_host.swrtdpkv(protocol::request::WebAccess, site);
    // A false result ends the save before the reply is classified: no message, no history entry,
    // and this function does not change the tab.
    if (!m_hooks.accessCheck())
        return;
    const SaveReply outcome = classifySaveReply(reply);
    if (outcome == SaveReply::Ok) {
        m_hooks.addHistory(QStringLiteral("Configuration Changed"));
        m_hooks.selectTab(0);
        return;
    }
    if (outcome == SaveReply::NewCreated) {
        m_kit.msgbox(QStringLiteral("Congrats!\nYour Web Site Is Created"), host::MsgStyle::Information, QString());
        m_hooks.addHistory(QStringLiteral("Web Site Created"));
        m_hooks.selectTab(0);
        return;
    }
    m_kit.msgbox(saveReplyMessage(outcome), host::MsgStyle::Exclamation, QString());
    // The tab shows the record as the server keeps it, but what was typed stays for the next try.
    const QString dir = m_userDir->text();
    const QString email = m_email->text();
    const QString description = m_description->text();
    const QString title = m_title->text();
    const std::array<std::pair<QCheckBox*, bool>, 3> boxes{{{m_allowEmail, m_allowEmail->isChecked()},
                                                            {m_inUserlist, m_inUserlist->isChecked()},
                                                            {m_inDirectory, m_inDirectory->isChecked()}}};
    // load overwrites the controls, which is why the typed values were copied first. It also
    // settles anew which boxes are enabled, and the lines below depend on that.
    load();
    // A locked box keeps showing the record's directory, since the user could not correct typed
    // text there.
    if (m_userDir->isEnabled())
        m_userDir->setText(dir);
    m_email->setText(email);
    m_description->setText(description);
    m_title->setText(title);
    // A mark on a listing that is not offered is cleared here, whatever was ticked before.
    for (const auto& [box, checked] : boxes)
        box->setChecked(box->isEnabled() && checked);
    // The known refusals all concern the directory, so the cursor goes there; Unknown does not
    // tell which field to correct.
    if (m_userDir->isEnabled() && outcome != SaveReply::Unknown) {
        m_userDir->setFocus();
        m_userDir->selectAll();
    }
}

// Nothing is stored or reset: the edits stay in the controls until load runs again.
void ConfigTab::Cancbut_clicked() { m_hooks.selectTab(0); }

void ConfigTab::SelHtml_clicked() { browse(m_htmlEdt); }
void ConfigTab::SelGraph_clicked() { browse(m_graphEdt); }
void ConfigTab::SelText_clicked() { browse(m_textEdt); }

void ConfigTab::browse(QLineEdit* box)
{
    host::FileDialogRecord record;
    record.title = QStringLiteral("Browse");
    // Programs here are the files the user may run, whatever their names.
    record.filter = QStringLiteral("Programs|*");
    record.filterIndex = 1;
    record.flags = host::FileDialogRecord::ProgramsOnly;
    // "/usr/bin/gedit" opens the dialog in "/usr/bin". A bare name resolves against the current
    // folder, and an empty box leaves initialFolder at its default.
    if (const QString chosen = box->text().trimmed(); !chosen.isEmpty())
        record.initialFolder = QFileInfo(chosen).absolutePath();
    const int error = m_kit.fdlgopen(record, QStringLiteral("editors"));
    // A cancelled dialog leaves the box as it was and shows no message; other nonzero codes are
    // reported. The new path reaches the configuration only at Save.
    if (error == 0)
        box->setText(record.fileName.trimmed());
    else if (error != host::CancelError)
        m_kit.msgbox(QStringLiteral("Error while browsing: ") + QString::number(error), host::MsgStyle::Exclamation,
                     QStringLiteral("Browsing Error"));
    // Runs after success, cancel and error alike.
    if (m_hooks.focusWindow)
        m_hooks.focusWindow();
}

} // namespace client
