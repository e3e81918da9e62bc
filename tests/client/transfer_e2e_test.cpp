// SPDX-License-Identifier: MIT
// Copying and Match end to end: the window on the embedded host and on the network host, with real
// folders on both sides.
#include "client/localpane.h"
#include "client/mainform.h"
#include "client/panetree.h"
#include "client/problemsummary.h"
#include "client/remotetreemodel.h"
#include "client/sessionstate.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/nethost.h"
#include "host/testing/scripteddialogkit.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "protocol/wireframe.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/sites.h"
#include "support/daemonprocess.h"
#include "support/hostkinds.h"

#include <QSignalSpy>

#include <QDir>
#include <QFile>
#include <QEvent>
#include <QFrame>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace client::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with known content also
// proves that the file is there.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the folders on the way. A modified time of 0 means that the file keeps the time of
// writing.
void writeAll(const fs::path& p, const std::string& bytes, std::time_t modified = 0)
{
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes at the end of this statement. The time can be set only
    // after that, as a later flush would replace it.
    std::ofstream(p, std::ios::binary) << bytes;
    if (modified != 0) {
        const utimbuf times{modified, modified};
        ::utime(p.c_str(), &times);
    }
}

// Gives 0 for a path that cannot be read, which is far from the recent times the tests compare it
// with.
std::time_t mtime(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

/// Every regular file below a folder by its path relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root)
{
    // A map makes the comparison independent of the order in which the directory is walked.
    // Folders do not appear, so a test that cares about an empty one must check it separately.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = readAll(e.path());
    return files;
}

using larkloom::testing::HostKind;

// Each test runs the real window against a real site folder, once per kind of host. The usual
// order is local files, makeSite(), start(), then a copy. The outcome is read from the disk and
// from the history.
class TransferEndToEnd : public ::testing::TestWithParam<HostKind> {
protected:
    // The current directory is kept because it belongs to the whole process and must be put back
    // for the tests that follow.
    TransferEndToEnd()
        : m_cwd(QDir::currentPath())
    {
        m_settings.dataDir = root() / "server";
        m_settings.homeDir = root() / "home";
        m_settings.userId = "ALICE";
        fs::create_directories(localDir());
    }
    // The window goes first because it works on the host, then the host, then the maker it came
    // from. The current directory is restored before the temporary one is removed.
    ~TransferEndToEnd() override
    {
        m_form.reset();
        m_host.reset();
        m_hosts.reset();
        QDir::setCurrent(m_cwd);
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    fs::path localDir() const { return root() / "local"; }
    QString local() const { return QString::fromStdString(localDir().string()); }

    /// The host with a site for the user, the given space limit, and expert mode on.
    void makeSite(std::int64_t spaceLimit = 0)
    {
        // Must come first: the application it creates is handed to the host maker.
        prepareSite(spaceLimit);
        m_hosts = std::make_unique<larkloom::testing::HostMaker>(GetParam(), m_app, root());
        m_host = m_hosts->make(m_settings);
        ASSERT_TRUE(m_host);
        protocol::LocalConfig config;
        config.set(protocol::LocalConfig::ExpertOption, -1);
        config.set(protocol::LocalConfig::LocalDirPath, localDir().string());
        config.set(protocol::LocalConfig::LastTemplate, "(None)");
        // Stored through the host before the window exists, so that start() loads this
        // configuration.
        m_host->swrtdpkv(protocol::request::LocalConfig, config);
    }

    /// The application with the user's account and site, without a host yet.
    void prepareSite(std::int64_t spaceLimit = 0)
    {
        m_app = std::make_shared<server::Application>(m_settings.dataDir);
        // The owner's account is set up before the site row that names the same user.
        server::setUpOwner(*m_app, m_settings.userId);
        m_app->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.example.com";
            site.spaceLimit = spaceLimit;
            site.canCreateSubdirs = true;
            server::SiteStore(db).put(site);
            // The tests use this path to look at the site, and to put files there, without going
            // through the host.
            m_siteRoot = server::siteRoot(m_app->paths(), site);
            fs::create_directories(m_siteRoot);
        });
    }

    MainForm& start()
    {
        MainFormOptions options;
        // No dialog may block the test, so each one ends at once with 0. From a problem summary
        // the second column, the reason, is kept first.
        options.runModal = [this](QDialog& dialog) {
            if (auto* summary = qobject_cast<ProblemSummary*>(&dialog)) {
                for (int i = 0; i < summary->list()->topLevelItemCount(); ++i)
                    m_leftAlone << summary->list()->topLevelItem(i)->text(1);
            }
            return 0;
        };
        options.fileExists = [](const QString&) { return false; };
        // Read once here, so a test that wants another value has to set it before start().
        options.treeReadAhead = m_readAhead;
        m_form = std::make_unique<MainForm>(*m_host, m_kit, options);
        EXPECT_TRUE(m_form->load());
        return *m_form;
    }

    /// Copies every entry of a local directory to the site's root.
    void uploadAll(const QString& dir)
    {
        // The pane and the session state must name the same folder, or the selected rows and the
        // paths built from them would not belong together.
        m_form->state().localPath = dir;
        m_form->LoadLocalPane(dir);
        auto* list = m_form->findChild<PaneTree*>(QStringLiteral("ctTree1"));
        list->selectAll();
        auto* remote = m_form->findChild<PaneTree*>(QStringLiteral("ctTree2"));
        // Entry 0 of the remote tree is the root of the site, which makes it the target.
        remote->setCurrentIndex(m_form->remoteTree().indexOf(0));
        // The active pane decides the direction: Local makes the selection the source of an
        // upload.
        m_form->state().activePane = Pane::Local;
        m_form->CopySelection();
    }

    /// Copies the whole site into a new local folder; the folder.
    fs::path downloadAll()
    {
        // The folder lies beside the local one, so the downloaded files do not mix with those that
        // were uploaded.
        const fs::path into = root() / "copy";
        fs::create_directories(into);
        m_form->state().localPath = QString::fromStdString(into.string());
        // With the root as the current entry and the remote pane active, the same command copies
        // the whole site down.
        m_form->findChild<PaneTree*>(QStringLiteral("ctTree2"))->setCurrentIndex(m_form->remoteTree().indexOf(0));
        m_form->state().activePane = Pane::Remote;
        m_form->CopySelection();
        return into;
    }

    /// History lines added since the mark, without their dates.
    QStringList linesSince(qsizetype mark) const
    {
        QStringList texts;
        const QStringList lines = m_form->history().lines();
        // The first ": " ends the date, and later ones belong to the text. The colons within a
        // time do not count, having no blank after them.
        for (qsizetype i = mark; i < lines.size(); ++i)
            texts << lines[i].mid(lines[i].indexOf(QLatin1String(": ")) + 2);
        return texts;
    }
    static int count(const QStringList& lines, const QString& prefix)
    {
        // Compares the beginning only, so a prefix may be the kind of line alone or go on to the
        // path of one file.
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }

    void makeLocalTree()
    {
        // Two hours back, so that a file which was given the time of the copy instead of its own
        // is noticed. The offsets below give each file a different time.
        const std::time_t t = std::time(nullptr) - 7200;
        writeAll(localDir() / "index.htm", "<html>home</html>", t);
        writeAll(localDir() / "img" / "logo.gif", std::string(5000, 'g'), t + 1);
        writeAll(localDir() / "img" / "icons" / "a.gif", "icon", t + 3);
        writeAll(localDir() / "docs" / "readme.txt", "read me", t + 5);
    }

    // Declared first and therefore destroyed last, when nothing uses the folders below it any
    // more.
    QTemporaryDir m_dir;
    QString m_cwd;
    host::HostSettings m_settings;
    std::shared_ptr<server::Application> m_app;
    std::unique_ptr<larkloom::testing::HostMaker> m_hosts;
    std::unique_ptr<host::Host> m_host;
    host::testing::ScriptedDialogKit m_kit;
    std::unique_ptr<MainForm> m_form;
    fs::path m_siteRoot;
    QStringList m_leftAlone; ///< the reasons the summaries gave
    // Starts with the program's own default, so only a test that changes it runs with a smaller
    // limit.
    std::size_t m_readAhead = MainFormOptions{}.treeReadAhead;
};

TEST_P(TransferEndToEnd, UploadsANestedTreeThenSkipsItUntilAFileChanges)
{
    makeLocalTree();
    makeSite();
    start();

    uploadAll(local());
    // Local names in lower case arrive in upper case, for folders as well as files.
    const std::map<std::string, std::string> expected{
        {"INDEX.HTM", "<html>home</html>"},
        {"IMG/LOGO.GIF", std::string(5000, 'g')},
        {"IMG/ICONS/A.GIF", "icon"},
        {"DOCS/README.TXT", "read me"},
    };
    EXPECT_EQ(filesBelow(m_siteRoot), expected);

    // Taken before the second copy, so that the lines of the first are not counted.
    qsizetype mark = m_form->history().count();
    uploadAll(local());
    QStringList again = linesSince(mark);
    EXPECT_EQ(count(again, QStringLiteral("File Copy From ")), 0);
    // One line for each of the four files: an unchanged file is reported, not passed over
    // silently.
    EXPECT_EQ(count(again, QStringLiteral("Skipped ")), 4);

    // Only the time changes here, while size and bytes stay the same, so the time alone must be
    // enough to send the file again.
    const std::time_t touched = std::time(nullptr) - 60;
    const utimbuf times{touched, touched};
    ::utime((localDir() / "img" / "logo.gif").c_str(), &times);
    mark = m_form->history().count();
    uploadAll(local());
    again = linesSince(mark);
    ASSERT_EQ(count(again, QStringLiteral("File Copy From ")), 1);
    EXPECT_EQ(count(again, QStringLiteral("File Copy From ") + local() + QStringLiteral("/img/logo.gif")), 1);
    EXPECT_EQ(count(again, QStringLiteral("Skipped ")), 3);
}

// A tree larger than what its measuring keeps is read again folder by folder as the copy goes.
TEST_P(TransferEndToEnd, ATreeLargerThanTheReadAheadIsCopiedWholeAndSkippedAfter)
{
    makeLocalTree();
    makeSite();
    // Less than the four files of the tree, so the copy cannot live on what measuring kept. Set
    // before start(), which reads it.
    m_readAhead = 2;
    start();

    uploadAll(local());
    EXPECT_EQ(filesBelow(m_siteRoot).size(), 4u);
    // The deepest file is the one most easily lost when folders are read again on the way.
    EXPECT_EQ(filesBelow(m_siteRoot).at("IMG/ICONS/A.GIF"), "icon");
    const qsizetype mark = m_form->history().count();
    uploadAll(local());
    const QStringList again = linesSince(mark);
    // Deciding what to skip must work for entries that were read a second time, too.
    EXPECT_EQ(count(again, QStringLiteral("File Copy From ")), 0);
    EXPECT_EQ(count(again, QStringLiteral("Skipped ")), 4);
}

// A file whose path fits an upload (34 characters) but whose folder is past what a listing reaches
// would be stored and never shown: the client says why and sends nothing, and the site holds
// exactly what the tree lists and counts.
TEST_P(TransferEndToEnd, NoFileIsStoredThatTheTreeCannotShow)
{
    // The two folders differ by one letter: \AAAAAAAA\BBBBBBBB\CCC has 22 characters and is
    // listed, while the one ending in CCCC has 23 and is not.
    writeAll(localDir() / "aaaaaaaa" / "bbbbbbbb" / "ccc" / "shown.htm", "shown");
    writeAll(localDir() / "aaaaaaaa" / "bbbbbbbb" / "cccc" / "hidden.htm", "hidden, yet counted");
    makeSite();
    start();
    uploadAll(local());

    EXPECT_EQ(filesBelow(m_siteRoot), (std::map<std::string, std::string>{{"AAAAAAAA/BBBBBBBB/CCC/SHOWN.HTM", "shown"}}));
    // The folder must not be left behind either, as it would be an entry whose content cannot be
    // shown.
    EXPECT_FALSE(fs::exists(m_siteRoot / "AAAAAAAA" / "BBBBBBBB" / "CCCC"));
    QStringList listed;
    // The position is worked out from the address of the item because isFolder() wants an index.
    // The root has an empty path and is passed over.
    for (const RemoteItem& item : m_form->remoteTree().items())
        if (!item.path.isEmpty() && !m_form->remoteTree().isFolder(static_cast<int>(&item - &m_form->remoteTree().items()[0])))
            listed << item.path;
    EXPECT_EQ(listed, QStringList{QStringLiteral("\\AAAAAAAA\\BBBBBBBB\\CCC\\SHOWN.HTM")});
    // Five bytes are the word "shown". The refused file must not add to the sum.
    EXPECT_EQ(m_form->state().totalRemoteBytes, 5) << "the space used counts what the site holds";
    ASSERT_EQ(m_leftAlone.size(), 1) << m_leftAlone.join(u'|').toStdString();
    EXPECT_TRUE(m_leftAlone[0].startsWith(QStringLiteral("the site cannot list what is in the folder \\AAAAAAAA\\BBBBBBBB\\CCCC")))
        << m_leftAlone[0].toStdString();
}

// More files than a network session may move at once (the daemon refuses the rest): the host
// holds back what is over, and every file arrives, up and down, its line in the tree's order.
TEST_P(TransferEndToEnd, ABatchLargerThanASessionsTransfersArrivesWhole)
{
    // Three times the limit, so the host has to hold files back and start them as others finish.
    const int files = 3 * static_cast<int>(protocol::wire::maxTransfers);
    const std::time_t t = std::time(nullptr) - 7200;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < files; ++i) {
        // Counting from 100 keeps the names at three digits, so their order as text is also their
        // order as numbers.
        const std::string name = "f" + std::to_string(100 + i) + ".htm";
        // Length and letter vary, so bytes that end up in the wrong file are noticed: f100.htm has
        // 1000 times "a", f127.htm has 1027 times "b".
        const std::string bytes(static_cast<std::size_t>(1000 + i), static_cast<char>('a' + i % 26));
        writeAll(localDir() / "many" / name, bytes, t);
        expected["MANY/F" + std::to_string(100 + i) + ".HTM"] = bytes;
    }
    makeSite();
    start();
    const qsizetype mark = m_form->history().count();
    uploadAll(local());
    EXPECT_EQ(filesBelow(m_siteRoot), expected);
    QStringList copied;
    for (const QString& line : linesSince(mark))
        if (line.startsWith(QStringLiteral("File Copy From ")))
            copied << line;
    // An assertion, because the loop below reads one line for each file.
    ASSERT_EQ(copied.size(), files);
    // Transfers may finish in any order, but the history has to list them in the order of the
    // tree.
    for (int i = 0; i < files; ++i)
        EXPECT_TRUE(copied[i].contains(QStringLiteral("/many/f%1.htm").arg(100 + i))) << copied[i].toStdString();

    const fs::path into = downloadAll();
    EXPECT_EQ(filesBelow(into), expected);
}

TEST_P(TransferEndToEnd, DownloadsTheWholeSiteWithItsBytesDatesAndTimes)
{
    makeLocalTree();
    makeSite();
    start();
    uploadAll(local());

    const fs::path into = downloadAll();

    const auto site = filesBelow(m_siteRoot);
    EXPECT_EQ(filesBelow(into), site);
    for (const auto& [relative, bytes] : site) {
        const std::time_t there = mtime(m_siteRoot / relative);
        // The copy takes the time of the site's file, with two seconds allowed for rounding on the
        // way.
        EXPECT_LE(std::abs(static_cast<long>(mtime(into / relative) - there)), 2) << relative;
    }
    // The site kept the local times, so the copy carries them too.
    EXPECT_LE(std::abs(static_cast<long>(mtime(into / "IMG" / "LOGO.GIF") - mtime(localDir() / "img" / "logo.gif"))), 2);
}

TEST_P(TransferEndToEnd, MatchRemovesExactlyTheRemoteFilesWithoutALocalCounterpart)
{
    makeLocalTree();
    makeSite();
    start();
    uploadAll(local());
    // Written straight into the site folder, so the window does not know of these files until the
    // session is refreshed below.
    writeAll(m_siteRoot / "EXTRA.HTM", "extra");
    writeAll(m_siteRoot / "IMG" / "OLD.GIF", "old");
    // With its local file gone, the README.TXT uploaded before has to be removed as well.
    fs::remove(localDir() / "docs" / "readme.txt");
    // Without this the remote tree would still be the one from the upload, and the two extra files
    // would not be found.
    m_form->RefreshSession();

    m_form->state().localPath = local();
    m_form->LoadLocalPane(local());
    m_form->MatchDirectories();

    const std::map<std::string, std::string> expected{
        {"INDEX.HTM", "<html>home</html>"},
        {"IMG/LOGO.GIF", std::string(5000, 'g')},
        {"IMG/ICONS/A.GIF", "icon"},
    };
    // Two strangers and one orphan are gone, while files in the same folders that have a local
    // counterpart stay.
    EXPECT_EQ(filesBelow(m_siteRoot), expected);
    EXPECT_TRUE(fs::is_directory(m_siteRoot / "DOCS")); // directories are left
}

TEST_P(TransferEndToEnd, AnUploadOverTheSpaceLimitIsRefusedAndLeavesTheSite)
{
    makeSite(1000);
    // The old page has 14 bytes, the figure in the refusal below. The new one has 5000, which is
    // 4.9 KB and over the limit of 1000 by itself.
    writeAll(m_siteRoot / "BIG.HTM", "small old page");
    writeAll(localDir() / "big.htm", std::string(5000, 'b'));
    start();
    const qsizetype mark = m_form->history().count();
    uploadAll(local());

    // The old page must survive: it may be replaced only when the new one has been accepted.
    EXPECT_EQ(filesBelow(m_siteRoot), (std::map<std::string, std::string>{{"BIG.HTM", "small old page"}}));
    EXPECT_EQ(count(linesSince(mark), QStringLiteral("Web Site Refused File \\big.htm")), 1);
    EXPECT_EQ(m_leftAlone, QStringList{QStringLiteral(
                               "the site's space limit would be exceeded (14 bytes in use of 1000 bytes; the file has 4.9 KB)")});
}

// The site's refusals of a rename or a new directory reach the user with the site's reason after
// the usual text, through either host.
TEST_P(TransferEndToEnd, ARemoteRefusalShowsTheSitesReasonAfterTheMessage)
{
    // A row is one request the site must refuse. It is run through the same buttons and prompts a
    // user would meet.
    struct Case {
        const char* entry; ///< the remote entry current ("" is the root)
        bool rename;       ///< else create a directory
        const char* typed;
        const char* message; ///< with %1 for the RemoteDir caption
    };
    // Each kind of request fails once because the name is taken and once because it is not a DOS
    // name. The typed names come back in upper case in the messages.
    const Case cases[] = {
        {"\\A.HTM", true, "b.htm", "Error Renaming File %1\\A.HTM To B.HTM\na file or folder of that name already exists"},
        {"\\A.HTM", true, "a+b.htm",
         "Error Renaming File %1\\A.HTM To A+B.HTM\n\"A+B.HTM\" is not a DOS file name (up to 8 letters or digits, a "
         "period and up to 3 more)"},
        {"", false, "page", "Error Creating Remote Directory.\na file of that name is there"},
        {"", false, "a/b",
         "Error Creating Remote Directory.\n\"A/B\" is not a DOS directory name (up to 8 letters or digits, no period)"},
    };
    makeSite();
    writeAll(m_siteRoot / "A.HTM", "a");
    writeAll(m_siteRoot / "B.HTM", "b");
    writeAll(m_siteRoot / "PAGE", "p");
    start();
    // Taken from the window itself, so the expected text follows whatever caption it shows for the
    // remote side.
    const QString caption = m_form->findChild<QWidget*>(QStringLiteral("RemoteDir"))->property("text").toString();
    for (const Case& c : cases) {
        auto* remote = m_form->findChild<PaneTree*>(QStringLiteral("ctTree2"));
        const RemoteTreeModel& tree = m_form->remoteTree();
        // The entry is looked up by its path, so the rows do not depend on where the tree puts it.
        for (int i = 0; i < tree.count(); ++i)
            if (tree.item(i).path == QString::fromLatin1(c.entry))
                remote->setCurrentIndex(tree.indexOf(i));
        m_form->state().activePane = Pane::Remote;
        // Both replies are queued before the button is clicked: first the name that is typed, then
        // the message that answers it.
        m_kit.expectInput(c.rename ? QStringLiteral("Enter New File Name") : QStringLiteral("Enter Directory to Create"),
                          QString::fromLatin1(c.typed));
        const QString message = QString::fromLatin1(c.message);
        // Only a text with %1 goes through arg(), which would complain about a missing place
        // marker in the others.
        m_kit.expectMessage(message.contains(QLatin1String("%1")) ? message.arg(caption) : message);
        if (c.rename)
            m_form->RenameBut_clicked();
        else
            m_form->CreateDirBut_clicked();
        EXPECT_TRUE(m_kit.done()) << c.typed;
    }
    // Not one of the refused requests may have changed the site.
    EXPECT_EQ(filesBelow(m_siteRoot),
              (std::map<std::string, std::string>{{"A.HTM", "a"}, {"B.HTM", "b"}, {"PAGE", "p"}}));
}

/// Closes the window as the user does, once the transfer frame shows.
class CloseWhenShown : public QObject {
public:
    CloseWhenShown(QWidget* frame, QWidget* window)
        : m_window(window)
    {
        // The frame's events pass through this object first, which is how it learns of the moment
        // without help from the window.
        frame->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the first showing counts, or a later one would close the window a second time.
        if (event->type() == QEvent::Show && !m_done) {
            m_done = true;
            // The zero timer lets the show event finish and closes the window from the event loop.
            // With the window as the context, the call is dropped if the window is gone by then.
            QTimer::singleShot(0, m_window, [w = m_window] { w->close(); });
        }
        // Lets the event go on to the frame, since this object only watches.
        return false;
    }

private:
    QWidget* m_window;
    bool m_done = false;
};

/// The embedded host, holding each upload after its first chunk until it is cancelled, so that the
/// window is closed while the upload is surely under way.
class HoldingHost : public host::LocalHost {
public:
    // The base class receives a hook that points to this object before the object is complete. The
    // hook reads the flag only when a chunk has been written, which is after construction.
    HoldingHost(std::shared_ptr<server::Application> app, const host::HostSettings& settings)
        : LocalHost(std::move(app), settings, options(this))
    {
    }
    // The transfer is cancelled before the hold is released. The other way round, the upload could
    // run on for a while as if nothing had happened.
    void abodpk(host::TransferHandle handle) override
    {
        LocalHost::abodpk(handle);
        m_released = true;
    }

private:
    static host::LocalHostOptions options(HoldingHost* self)
    {
        host::LocalHostOptions o;
        // Small against the file of the test: 1 MiB makes 256 chunks, so most of the upload is
        // still to come when the first is held.
        o.chunkSize = 4096;
        o.afterChunk = [self](host::TransferHandle, std::int64_t) {
            // A limit of ten seconds, so that a cancel that does not come fails the test instead
            // of hanging it.
            const QDeadlineTimer limit(10000);
            while (!self->m_released && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            self->m_released = true; // held once at most
        };
        return o;
    }
    // Atomic because the hook waits for it while the cancelling call sets it from another thread.
    std::atomic<bool> m_released = false;
};

using EmbeddedEndToEnd = TransferEndToEnd;

TEST_P(EmbeddedEndToEnd, ClosingDuringAnUploadKeepsTheSitesOldFileAndLogsTheAbortBeforeTheEnd)
{
    // Only the site is prepared, because this test puts in its own host where makeSite() would
    // make an ordinary one. The configuration is therefore written here as well.
    prepareSite();
    m_host = std::make_unique<HoldingHost>(m_app, m_settings);
    protocol::LocalConfig config;
    config.set(protocol::LocalConfig::ExpertOption, -1);
    config.set(protocol::LocalConfig::LocalDirPath, localDir().string());
    config.set(protocol::LocalConfig::LastTemplate, "(None)");
    m_host->swrtdpkv(protocol::request::LocalConfig, config);
    writeAll(m_siteRoot / "BIG.HTM", "old page");
    writeAll(localDir() / "big.htm", std::string(1 << 20, 'b'));
    start();
    // One transfer at a time, so the held upload is the one that the closing window has to abort.
    m_form->transfer().setInFlight(1);
    m_kit.expectMessage(QStringLiteral("A copy is running: abort it and exit?"), host::MsgResult::Yes);
    // Created after start(), as the frame must exist, and kept alive during the copy, since its
    // event filter ends with it.
    CloseWhenShown closer(m_form->findChild<QWidget*>(QStringLiteral("SSFrame9")), m_form.get());
    uploadAll(local());

    EXPECT_TRUE(m_kit.done());
    EXPECT_TRUE(m_form->unloaded());
    // The upload was broken off after its first chunk, so a site that wrote straight into the old
    // file would fail here.
    EXPECT_EQ(readAll(m_siteRoot / "BIG.HTM"), "old page");
    const QStringList lines = linesSince(0);
    const qsizetype aborted = lines.indexOf(QStringLiteral("File Copy Aborted"));
    ASSERT_GE(aborted, 0);
    // The abort has to be logged while the history is still open. If the end line were absent,
    // indexOf() would give -1 and this would fail as well.
    EXPECT_LT(aborted, lines.indexOf(QStringLiteral("Program End")));
}

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Installed on the widget from outside, so the real widgets of the window are counted without
    // being subclassed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_P(TransferEndToEnd, AfterAFolderDownloadTheWindowPaintsAgainWithTheButtonsAndTheNewFolder)
{
    makeSite();
    writeAll(m_siteRoot / "PICS" / "P1.GIF", std::string(2000, 'a'));
    writeAll(m_siteRoot / "PICS" / "P2.GIF", std::string(3000, 'b'));
    writeAll(m_siteRoot / "PICS" / "OLD" / "A.TXT", "x");
    start();
    // The window must really be shown, because a hidden widget gets no paint events and does not
    // count as visible.
    m_form->show();
    auto* remote = m_form->findChild<PaneTree*>(QStringLiteral("ctTree2"));
    // Entry 0 is the root, so the only folder follows as entry 1. The check guards the selection
    // made with that number.
    ASSERT_EQ(m_form->remoteTree().item(1).path, QStringLiteral("\\PICS"));
    remote->setCurrentIndex(m_form->remoteTree().indexOf(1));
    m_form->state().activePane = Pane::Remote;
    m_form->CopySelection();

    EXPECT_EQ(readAll(localDir() / "PICS" / "OLD" / "A.TXT"), "x");
    auto* column = m_form->findChild<QFrame*>(QStringLiteral("SSFrame2"));
    EXPECT_TRUE(column->isVisible());
    const auto& entries = m_form->localPane().entries();
    // The new folder has to appear in the local pane without the user reading it again.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LocalEntry& e) { return e.name == QLatin1String("PICS"); }));
    // What the user sees: the column and a tab click are drawn again.
    PaintCounter columnPaints(column);
    auto* tabBar = m_form->findChild<QTabWidget*>(QStringLiteral("MhTab1"))->tabBar();
    PaintCounter tabPaints(tabBar);
    // update() only asks for a repaint, and the request is ignored while updates are switched off.
    // If the copy left them off, the counters would stay at 0.
    column->update();
    tabBar->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return columnPaints.paints > 0 && tabPaints.paints > 0; }, 2000));
}

// Only the network host has a connection to lose.
using NetworkEndToEnd = TransferEndToEnd;

TEST_P(NetworkEndToEnd, ALostConnectionEndsTheProgram)
{
    prepareSite();
    larkloom::testing::TestDaemon daemon(m_app);
    larkloom::testing::TestDaemon::setPassword(*m_app, "ALICE", "secret");
    // The host talks to the daemon through this relay, so the test can break the line while the
    // server itself keeps running. A pointer allows it to be removed in the middle of the test.
    auto relay = std::make_unique<larkloom::testing::TcpRelay>(daemon.port());
    m_settings.server = relay->server();
    m_settings.knownServersFile = root() / "known_servers";
    // Shared with the scripted log-on, so the test can still count the prompts after the host has
    // taken that object over.
    auto record = std::make_shared<larkloom::testing::ScriptedNetHostUi::Record>();
    m_host = std::make_unique<host::NetHost>(
        m_settings, std::make_unique<larkloom::testing::ScriptedNetHostUi>(
                        std::vector<host::LogOnEntry>{{"", 0, "ALICE", "secret"}}, true, record));
    start(); // the log-on dialog comes up from the check for being online
    EXPECT_EQ(record->prompts.size(), 1u);
    // Set up before the connection is lost, so that the signal cannot be missed.
    QSignalSpy ended(m_form.get(), &MainForm::programEnded);

    // Gone for good: the tries to connect again find nothing at the address.
    const std::string server = relay->server();
    // Queued before the relay goes, as the message comes up on its own once the tries have failed.
    // The address was copied above because the relay is no longer there to ask.
    m_kit.expectMessage(QString::fromStdString("The session with " + server
                                               + " ended and could not be made again: cannot connect: Connection refused"));
    relay.reset();
    // Waiting runs the event loop, in which the loss is noticed and the program ends.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(m_host->connected());
}

TEST_P(NetworkEndToEnd, ADroppedConnectionKeepsTheProgramAndItsHistory)
{
    prepareSite();
    larkloom::testing::TestDaemon daemon(m_app);
    larkloom::testing::TestDaemon::setPassword(*m_app, "ALICE", "secret");
    larkloom::testing::TcpRelay relay(daemon.port());
    m_settings.server = relay.server();
    m_settings.knownServersFile = root() / "known_servers";
    auto record = std::make_shared<larkloom::testing::ScriptedNetHostUi::Record>();
    m_host = std::make_unique<host::NetHost>(
        m_settings, std::make_unique<larkloom::testing::ScriptedNetHostUi>(
                        std::vector<host::LogOnEntry>{{"", 0, "ALICE", "secret"}}, true, record));
    start();
    QSignalSpy ended(m_form.get(), &MainForm::programEnded);
    const QStringList before = m_form->history().lines();

    // Cuts the open connection but leaves the relay in place, so the next try to connect succeeds.
    // This is the difference from the test above.
    relay.cut();
    const QString notice = QString::fromStdString(host::NetHost::reconnectedNotice(relay.server()));
    // Compares the end of the lines, as each begins with its date.
    const auto said = [&] {
        const QStringList lines = m_form->history().lines();
        return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(notice); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return said() > 0; }, 10000));
    // Waits a little longer after the first notice, so that a second one would be seen by the
    // count below.
    QTest::qWait(200);
    EXPECT_EQ(said(), 1);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(m_form->unloaded());
    EXPECT_TRUE(m_host->connected());
    // What was logged before the cut must still stand at the front, unchanged, with new lines only
    // added after it.
    EXPECT_EQ(m_form->history().lines().mid(0, before.size()), before);
    EXPECT_EQ(record->prompts.size(), 1u); // the password was not asked again
}

// The tests of this suite run once per host kind. The two suites below use the same fixture under
// another name, so that their tests can be given one kind only.
INSTANTIATE_TEST_SUITE_P(BothHosts, TransferEndToEnd, larkloom::testing::bothHosts, larkloom::testing::hostKindName);
// The holding host is an embedded one, so running its test for the network kind as well would only
// repeat it.
INSTANTIATE_TEST_SUITE_P(EmbeddedHost, EmbeddedEndToEnd, ::testing::Values(HostKind::Local), larkloom::testing::hostKindName);
INSTANTIATE_TEST_SUITE_P(NetworkHost, NetworkEndToEnd, ::testing::Values(HostKind::Net), larkloom::testing::hostKindName);

} // namespace
} // namespace client::testing
