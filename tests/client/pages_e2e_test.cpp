// SPDX-License-Identifier: MIT
// The Templates and Passwords tabs end to end: the window on the embedded host.
#include "client/mainform.h"
#include "client/remotetreemodel.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/testing/scripteddialogkit.h"
#include "server/admin/admincommand.h"
#include "server/requests/application.h"
#include "server/store/sites.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace client {
namespace {

namespace fs = std::filesystem;

// Runs the real window on an embedded host over a temporary data directory, so a test goes from a
// button click through the server to the stored result and back. The constructor stores ALICE's
// site before there is a window; start() then builds and loads one, and find() and listed() work
// only after that. Modal dialogs do not wait for a user: start() hands them to m_onModal, which a
// test sets before the click that opens one.
class PagesEndToEnd : public ::testing::Test {
protected:
    PagesEndToEnd()
        : m_cwd(QDir::currentPath())
    {
        // The host gets its settings when it is constructed, so the paths and the user are filled
        // in first.
        m_settings.dataDir = root() / "server";
        m_settings.homeDir = root() / "home";
        m_settings.userId = "ALICE";
        m_host = std::make_unique<host::LocalHost>(m_settings);
        EXPECT_EQ(m_host->error(), "");
        m_host->application()->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.example.com";
            // The first test expects this address in the mailto link of the page it creates.
            site.email = "alice@example.com";
            server::SiteStore(db).put(site);
            // Kept so that a test can read the published page straight from the disk instead of
            // asking the host for it.
            m_siteRoot = server::siteRoot(m_host->application()->paths(), site);
            fs::create_directories(m_siteRoot);
        });
    }
    ~PagesEndToEnd() override
    {
        // The window was built on *m_host, so it goes before the host does.
        m_form.reset();
        m_host.reset();
        // The current directory belongs to the whole process. It is put back here, before m_dir is
        // destroyed and removes the temporary tree.
        QDir::setCurrent(m_cwd);
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }

    MainForm& start()
    {
        MainFormOptions options;
        // The hook is read at each call, so a test can set or replace it after start(). The title
        // is recorded first, with or without a hook.
        options.runModal = [this](QDialog& dialog) {
            m_modals << dialog.windowTitle();
            if (m_onModal)
                m_onModal(dialog);
            return 0;
        };
        options.fileExists = [](const QString&) { return false; };
        m_form = std::make_unique<MainForm>(*m_host, m_kit, options);
        EXPECT_TRUE(m_form->load());
        return *m_form;
    }
    // Looks a widget up by its object name in the window start() made. It uses EXPECT_NE because
    // ASSERT_NE can only return from a void function.
    template <class T>
    T* find(const char* name) const
    {
        T* widget = m_form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void selectTab(int index) { find<QTabWidget>("MhTab1")->setCurrentIndex(index); }
    // Runs an admin command in this process on the fixture's data directory: {"template", "add"}
    // becomes {"--data", dir, "template", "add"}. Output on err fails the test even when the code
    // is 0.
    int admin(std::vector<std::string> args)
    {
        std::istringstream in;
        std::ostringstream out, err;
        server::admin::AdminIo io{in, out, err, false, m_settings.dataDir, {}};
        args.insert(args.begin(), {"--data", m_settings.dataDir.string()});
        const int code = server::admin::AdminCommand(io).run(std::move(args));
        EXPECT_EQ(err.str(), "");
        return code;
    }
    // The rows from top to bottom, with the tabs between their columns left in, so "CLUB\tOur
    // club\t1 Questions" is one entry.
    QStringList listed(const char* list) const
    {
        QStringList lines;
        auto* widget = find<QListWidget>(list);
        for (int i = 0; i < widget->count(); ++i)
            lines << widget->item(i)->text();
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_cwd;
    host::HostSettings m_settings;
    std::unique_ptr<host::LocalHost> m_host;
    host::testing::ScriptedDialogKit m_kit;
    std::unique_ptr<MainForm> m_form;
    QStringList m_modals;
    std::function<void(QDialog&)> m_onModal;
    fs::path m_siteRoot;
};

// PERSONAL has to be the first row because the test picks its template by row 0.
TEST_F(PagesEndToEnd, ABuiltInTemplateBecomesThePageOfTheSiteRoot)
{
    start();
    selectTab(MainForm::TemplatesTabIndex);
    const QStringList templates = listed("TemplateList");
    ASSERT_FALSE(templates.isEmpty());
    ASSERT_TRUE(templates.front().startsWith(QStringLiteral("PERSONAL\t"))) << templates.front().toStdString();

    // The counter goes up before it is used, so the first field gets Answer1, which is the text
    // looked for in the page's heading.
    m_onModal = [](QDialog& dialog) {
        int i = 0;
        for (auto* box : dialog.findChildren<QLineEdit*>(QStringLiteral("fldans")))
            box->setText(QStringLiteral("Answer%1").arg(++i));
        dialog.findChild<QPushButton*>(QStringLiteral("savbut"))->click();
    };
    find<QListWidget>("TemplateList")->setCurrentRow(0);
    find<QPushButton>("TPLSelectbut")->click();

    EXPECT_EQ(m_modals, QStringList{QStringLiteral("Create Your Home Page")});
    // Binary mode keeps the CR LF pairs as they are on the disk, which the line-end checks below
    // depend on.
    std::ifstream in(m_siteRoot / "INDEX.HTM", std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    const std::string html = page.str();
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("<h1>Answer1</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("mailto:alice@example.com"), std::string::npos);
    EXPECT_NE(html.find("(ALICE on the BBS)"), std::string::npos);
    EXPECT_EQ(html.find("_FULLNAME_"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</html>\r\n\r\n"));
    // With the first CR LF at 15, the first LF must be at 16; a bare LF before it would give a
    // smaller number. Only the first line end is tested.
    EXPECT_EQ(html.find("\n"), html.find("\r\n") + 1) << "CR LF line ends";

    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    bool shown = false;
    for (int i = 0; i < m_form->remoteTree().count(); ++i)
        shown = shown || m_form->remoteTree().item(i).path == QStringLiteral("\\INDEX.HTM");
    EXPECT_TRUE(shown) << "the refreshed tree shows the new page";
    EXPECT_TRUE(m_kit.done());
}

TEST_F(PagesEndToEnd, ATemplateTheSysopAddsIsOffered)
{
    const fs::path file = root() / "club.tpl";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the admin command reads it. Its single question gives the "1 Questions" of the list.
    std::ofstream(file) << "[questions]\nCLUB=Name of the club?\n[html]\n<h1>_CLUB_</h1>\n";
    ASSERT_EQ(admin({"template", "add", "CLUB", file.string(), "--title", "Our club"}), 0);
    start();
    selectTab(MainForm::TemplatesTabIndex);
    EXPECT_TRUE(listed("TemplateList").contains(QStringLiteral("CLUB\tOur club\t1 Questions")));
}

TEST_F(PagesEndToEnd, SavedPasswordsComeBackFromTheServer)
{
    start();
    ASSERT_TRUE(find<QTabWidget>("MhTab1")->isTabVisible(MainForm::PasswordsTabIndex));
    selectTab(MainForm::PasswordsTabIndex);
    EXPECT_TRUE(listed("PasswordList").isEmpty());
    const QStringList typed{QStringLiteral("secret.htm\tone"), QStringLiteral("private\tTwo"),
                            QStringLiteral("notes.txt\tthree")};
    for (const QString& line : typed) {
        // The line is captured by value because the hook stays in m_onModal after this pass of the
        // loop.
        m_onModal = [line](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("FnameBox"))->setText(line.section(u'\t', 0, 0));
            dialog.findChild<QLineEdit*>(QStringLiteral("PasswordBox"))->setText(line.section(u'\t', 1));
            dialog.findChild<QPushButton*>(QStringLiteral("SavBut"))->click();
        };
        find<QPushButton>("ProtAddbut")->click();
    }
    find<QPushButton>("ProtSavebut")->click();
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    EXPECT_TRUE(m_kit.done()) << "no warning: the server answered OK";

    selectTab(MainForm::PasswordsTabIndex);
    // What was typed in lower or mixed case comes back in capitals, in the order it was added:
    // "private\tTwo" is listed as "PRIVATE\tTWO".
    const QStringList expected{QStringLiteral("SECRET.HTM\tONE"), QStringLiteral("PRIVATE\tTWO"),
                               QStringLiteral("NOTES.TXT\tTHREE")};
    EXPECT_EQ(listed("PasswordList"), expected);

    // Row 1 is PRIVATE. It is deleted in the tab but not saved, so opening the tab again has to
    // show all three rows.
    find<QListWidget>("PasswordList")->setCurrentRow(1);
    find<QPushButton>("ProtDeletebut")->click();
    find<QPushButton>("ProtExit")->click();
    selectTab(MainForm::PasswordsTabIndex);
    EXPECT_EQ(listed("PasswordList"), expected) << "Exit keeps the server's list";
}

} // namespace
} // namespace client
