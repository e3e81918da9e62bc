// SPDX-License-Identifier: MIT
#include "templatestab.h"

#include "sessionstate.h"
#include "tabcolumnsdelegate.h"
#include "templatefile.h"
#include "tplform.h"
#include "ui/namedwidget.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/fileinforecord.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace client {

using ui::named;

using protocol::LocalConfig;
using protocol::UserSite;

namespace {
// Takes the user from the server's list of templates to an uploaded home page. load() fills the
// list and m_catalog; Select then downloads the chosen template, has TPLForm ask its questions and
// write the page, and uploads the result. Transfers, the modal form and tab switches go through
// m_hooks, so the tab does not depend on the main window itself. The window can be closed while a
// transfer runs, so the shared state's closing flag is tested after each one.
constexpr int MainTabIndex = 0;

QString trimmed(const std::string& s) { return QString::fromStdString(protocol::trim(s)); }
} // namespace

TemplatesTab::TemplatesTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent)
    : QGroupBox(QStringLiteral("Available Templates"), parent)
    , m_host(host)
    , m_kit(kit)
    , m_state(state)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("SSFrame12"));
    m_templateList = named<QListWidget>(QStringLiteral("TemplateList"), this);
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it.
    m_templateList->setItemDelegate(new TabColumnsDelegate(m_templateList));
    m_tplSelectBut = named<QPushButton>(QStringLiteral("TPLSelectbut"), QStringLiteral("Select"), this);
    m_tplSelectBut->setEnabled(false);
    m_tplCancBut = named<QPushButton>(QStringLiteral("TPLCancBut"), QStringLiteral("Cancel"), this);
    m_lastTpl = named<QLabel>(QStringLiteral("LastTPL"), this);

    connect(m_templateList, &QListWidget::itemSelectionChanged, this, &TemplatesTab::TemplateList_selectionChanged);
    // A double click runs the same slot as the button, whatever the button's state, so the slot
    // checks the selection itself.
    connect(m_templateList, &QListWidget::itemDoubleClicked, this, &TemplatesTab::TPLSelectbut_clicked);
    connect(m_tplSelectBut, &QPushButton::clicked, this, &TemplatesTab::TPLSelectbut_clicked);
    connect(m_tplCancBut, &QPushButton::clicked, this, &TemplatesTab::TPLCancBut_clicked);
}

// Only builds the path; TPLSelectbut_clicked creates the directory before the download needs it.
QString TemplatesTab::tempDir() const
{
    return QDir(QString::fromStdString(m_host.homedir())).filePath(QStringLiteral("LOOMSITE/TEMP"));
}

QString TemplatesTab::templateFile() const { return QDir(tempDir()).filePath(QStringLiteral("TEMPLATE.TPL")); }
QString TemplatesTab::pageFile() const { return QDir(tempDir()).filePath(QStringLiteral("TEMPLATE.HTM")); }

// List and catalog are emptied before the read, so when it returns nothing no row or entry of an
// earlier visit remains to be chosen. The label comes from the settings and is set either way.
void TemplatesTab::load()
{
    m_templateList->clear();
    m_tplSelectBut->setEnabled(false);
    m_catalog = protocol::TemplateCatalog();
    if (m_host.sreadpk(protocol::request::Templates, m_catalog) > 0)
        m_templateList->addItems(templateListLines(m_catalog));
    m_lastTpl->setText(QStringLiteral("Last Template Used: ") + trimmed(m_state.config.get(LocalConfig::LastTemplate)));
}

void TemplatesTab::TemplateList_selectionChanged()
{
    m_tplSelectBut->setEnabled(!m_templateList->selectedItems().isEmpty());
}

void TemplatesTab::TPLSelectbut_clicked()
{
    const QList<QListWidgetItem*> chosen = m_templateList->selectedItems();
    if (chosen.isEmpty())
        return;
    // Undoes templateListLines: the text before the first TAB is the template's name.
    const QString name = chosen.front()->text().section(u'\t', 0, 0).trimmed();
    if (const auto entry = findTemplate(m_catalog, name))
        m_selected = *entry;

    // An older template file of the same size and time would pass for this one and be kept.
    QDir().mkpath(tempDir());
    QFile::remove(templateFile());
    m_hooks.downloadFile(QString::fromStdString(protocol::request::TemplateDownloadRequest(templateFile().toStdString(),
                                                                                           name.toStdString())),
                         name);
    // The window closing during the download has aborted it and unloads when it ends.
    if (m_state.closing)
        return;

    PageFacts facts;
    facts.userId = trimmed(m_state.site.get(UserSite::UserId));
    facts.email = trimmed(m_state.site.get(UserSite::Email));
    facts.hostName = trimmed(m_state.site.get(UserSite::HostName));
    facts.pageFileName = trimmed(m_catalog.get(protocol::TemplateCatalog::PageFileName));
    // Taken after the download and before the form opens, so the time spent answering is not
    // included.
    facts.now = QDateTime::currentDateTime();
    const QString remotePage = u'\\' + facts.pageFileName;
    TPLForm form(m_kit, templateFile(), m_selected.questionCount, facts, pageFile(), window());
    // The lambda holds remotePage by reference; this is valid because the form is a local declared
    // after it and is destroyed first.
    form.setSaveCheck([this, &remotePage] { return mayReplacePage(remotePage); });
    m_hooks.runModal(form);
    // Leaving the form without saving uploads nothing and keeps the last template's name as it
    // was.
    if (!form.templateSaved())
        return;

    m_hooks.uploadFile(remotePage, pageFile());
    if (m_state.closing)
        return;
    m_state.config.set(LocalConfig::LastTemplate, name.toStdString());
    m_hooks.pageUploaded();
    // The catalog's count decides whether to remind at all; the names shown come from the page
    // itself.
    if (m_selected.pictureCount > 0)
        pictureReminder();
}

// Asks only when the read returns exactly info.size, which is taken to mean that the page exists.
// With any other result the form may save without a question.
bool TemplatesTab::mayReplacePage(const QString& remotePage)
{
    protocol::FileInfoRecord info;
    if (m_host.sreadpk(protocol::request::InfRequest(remotePage.toStdString()), info) != static_cast<int>(info.size))
        return true;
    // No is the default button, so pressing Enter by habit does not replace the page. Any result
    // but Yes counts as a refusal.
    return m_kit.msgbox(QStringLiteral("Your web site already has the page ") + remotePage
                            + QStringLiteral(".\nReplace it with the page made from this template?"),
                        host::MsgStyle::YesNo + host::MsgStyle::Question + host::MsgStyle::DefaultButton2, QString())
        == host::MsgResult::Yes;
}

// Reads the local copy the form wrote, not the uploaded one. If it cannot be opened, or shows no
// picture from the site itself, the reminder appears without a list.
void TemplatesTab::pictureReminder()
{
    QFile page(pageFile());
    const QStringList pictures = page.open(QIODevice::ReadOnly) ? pagePictures(page.readAll()) : QStringList();
    QString text = QStringLiteral("Don't forget to upload the picture(s)");
    if (!pictures.isEmpty())
        text += QStringLiteral(":\n") + pictures.join(u'\n');
    m_kit.msgbox(text, host::MsgStyle::Information, QString());
}

void TemplatesTab::TPLCancBut_clicked() { m_hooks.selectTab(MainTabIndex); }

} // namespace client
