// SPDX-License-Identifier: MIT
// lmsync run as a process, as a shell or a build pipeline runs it: on the embedded host of a data
// directory and on a daemon on loopback.
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/sites.h"
#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace lmsync::testing {
namespace {

namespace fs = std::filesystem;
using larkloom::testing::HostKind;
using larkloom::testing::TcpRelay;
using larkloom::testing::TestDaemon;

// The exit code stays -1 when the process crashed or had to be killed, so it matches none of the
// codes the tests expect. Empty lines are left out of `out`.
struct Outcome {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Each test gets a fresh data directory with the owner ALICE, one site and a local folder "site".
// run() starts the program on it, and the tests then check what it printed, the site's files on
// disk, the history read through m_app and the host calls in the trace file. With HostKind::Net
// the program talks to a daemon that shares m_app; otherwise it is given the same data directory
// through its environment.
class Lmsync : public ::testing::TestWithParam<HostKind> {
protected:
    // The user, the password, the site row and the site's folder are all in place before a daemon
    // starts.
    Lmsync()
        : m_app(std::make_shared<server::Application>(root() / "server"))
    {
        server::setUpOwner(*m_app, "ALICE");
        TestDaemon::setPassword(*m_app, "ALICE", "secret");
        // The row is kept in m_site because remote() works out the site's folder from it.
        m_app->withDatabase([&](server::Database& db) {
            m_site.userId = "ALICE";
            m_site.siteDir = "ALICE";
            m_site.domain = "www.example.com";
            server::SiteStore(db).put(m_site);
            fs::create_directories(server::siteRoot(m_app->paths(), m_site));
        });
        fs::create_directories(local());
        writePassword("secret");
        // m_daemon stays null for the embedded host, and run() takes that as the sign to add no
        // connection options.
        if (GetParam() == HostKind::Net)
            m_daemon = std::make_unique<TestDaemon>(m_app);
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    fs::path local() const { return root() / "site"; }
    fs::path remote() const { return server::siteRoot(m_app->paths(), m_site); }
    fs::path traceFile() const { return root() / "trace.log"; }

    // Replaces the whole file, so a test can change what the next run logs on with while the
    // account keeps its password. Only the owner may read the file.
    void writePassword(const std::string& password)
    {
        const fs::path file = root() / "password";
        std::ofstream(file) << password << '\n';
        ::chmod(file.c_str(), 0600);
    }

    // Every file gets the same time, also when it is written again, so a changed file must differ
    // in size for a push to notice it. The stream is closed at the end of its statement, before
    // the stamp is set; a later write would move the time.
    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        // A stamp the DOS date of the site can hold exactly (two-second steps).
        const utimbuf stamp{1700000000, 1700000000};
        ::utime(file.c_str(), &stamp);
    }

    /// Runs lmsync with the host of the test's kind; on the daemon the first run trusts it.
    Outcome run(QStringList arguments, bool trustNew = true)
    {
        QProcess p;
        // Starts from the environment of the test run, then points each setting into the temporary
        // folder, so that neither the settings nor the known servers of whoever runs the tests are
        // touched.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LARKLOOM_CONFIG_FILE"), QString::fromStdString((root() / "no-host.conf").string()));
        // The folder m_app was opened on, so files and history written by an embedded run can be
        // checked from the test.
        env.insert(QStringLiteral("LARKLOOM_DATA_DIR"), QString::fromStdString((root() / "server").string()));
        env.insert(QStringLiteral("LARKLOOM_HOME_DIR"), QString::fromStdString((root() / "home").string()));
        env.insert(QStringLiteral("LARKLOOM_USER_ID"), QStringLiteral("ALICE"));
        env.insert(QStringLiteral("LARKLOOM_KNOWN_SERVERS"), QString::fromStdString((root() / "known_servers").string()));
        env.insert(QStringLiteral("LARKLOOM_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("LARKLOOM_TRACE_FILE"), QString::fromStdString(traceFile().string()));
        // A server or password file set in the surrounding environment would otherwise choose
        // another host or log-on than the test means.
        env.remove(QStringLiteral("LARKLOOM_SERVER"));
        env.remove(QStringLiteral("LMSYNC_PASSWORD_FILE"));
        if (m_daemon) {
            // Named as a script names it, from the folder it runs in.
            const QString password = QStringLiteral("password");
            // m_server, when set, puts a relay's address in place of the daemon's own.
            QStringList global{QStringLiteral("--server"),
                               QString::fromStdString(m_server.empty() ? m_daemon->server() : m_server),
                               QStringLiteral("--user"), QStringLiteral("ALICE")};
            if (m_passwordFromEnvironment)
                env.insert(QStringLiteral("LMSYNC_PASSWORD_FILE"), password);
            else
                global << QStringLiteral("--password-file") << password;
            if (trustNew)
                global << QStringLiteral("--trust-new");
            // The connection options go in front of the subcommand and its arguments.
            arguments = global + arguments;
        }
        p.setProcessEnvironment(env);
        // Relative arguments start here: "site" is local(), and "password" is the file
        // writePassword() makes.
        p.setWorkingDirectory(QString::fromStdString(root().string()));
        // No terminal: the plain lines, and no password asked for.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(LMSYNC_PROGRAM), arguments);
        Outcome o;
        // False after two minutes, and also when the program could not be started. The wait after
        // the kill lets the process end before the QProcess is destroyed.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "lmsync did not end";
            return o;
        }
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    /// The requests of the host calls traced since the last call, as "call request".
    std::vector<std::string> takeTrace()
    {
        // The first field of a trace line is passed over and the next two are kept; lines with
        // fewer than three fields are dropped.
        std::vector<std::string> calls;
        std::ifstream in(traceFile());
        for (std::string line; std::getline(in, line);) {
            const auto parts = protocol::splitTabs(line);
            if (parts.size() >= 3)
                calls.push_back(parts[1] + " " + parts[2]);
        }
        in.close();
        // Removing the file makes the next call see only later runs. With no trace file the loop
        // reads nothing and the removal does nothing, so the result is empty.
        fs::remove(traceFile());
        return calls;
    }
    /// The calls of one kind ("wrtdpk") or whose request holds a text (":FIL;").
    static long count(const std::vector<std::string>& calls, const std::string& text)
    {
        // The blank added to a call's name makes it match whole: "wrtdpk" counts "wrtdpk x" but
        // not "wrtdpkx x". A text starting with a colon may stand anywhere in the line.
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return text.starts_with(':') ? c.find(text) != std::string::npos : c.starts_with(text + " ");
        });
    }

    // Cuts each line after its first ": ", which ends the date and time, so "<date>: Skipped f"
    // gives "Skipped f" and the tests need not know when a line was written. A line without it is
    // kept whole.
    std::vector<std::string> historyTexts() const
    {
        std::vector<std::string> out;
        for (const std::string& l : protocol::splitTabs(m_app->read("ALICE", protocol::request::History)))
            out.push_back(l.find(": ") == std::string::npos ? l : l.substr(l.find(": ") + 2));
        return out;
    }
    // Compares whole lines, so the expected text must be complete, without the date.
    bool historyHas(const std::string& line) const
    {
        const auto h = historyTexts();
        return std::find(h.begin(), h.end(), line) != h.end();
    }

    // True only for a whole line. The closing line of a run ends in its duration, so the tests
    // compare the start of that one instead.
    static bool has(const Outcome& o, const QString& line) { return o.out.contains(line); }

    // Declared first because m_app's initialiser already calls root(). Members go in reverse
    // order, so the daemon and the application are gone before the folder is deleted.
    QTemporaryDir m_dir;
    std::shared_ptr<server::Application> m_app;
    server::SiteRow m_site;
    std::unique_ptr<TestDaemon> m_daemon;
    std::string m_server; ///< another address of the daemon than its own
    // Makes run() name the password file in LMSYNC_PASSWORD_FILE instead of with --password-file.
    bool m_passwordFromEnvironment = false;
};

// Three pushes of the same tree: the first sends everything, the second nothing, and the third
// just the one file that changed.
TEST_P(Lmsync, APushCopiesTheTreeAndAnUnchangedPushSendsNothingWithOneListingPerFolder)
{
    write(local() / "index.htm", "<p>home</p>");
    write(local() / "docs" / "a.htm", std::string(4096, 'a'));
    write(local() / "docs" / "sub" / "b.htm", "b");

    const Outcome first = run({QStringLiteral("push"), QStringLiteral("site")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(has(first, QStringLiteral("copied  \\DOCS\\A.HTM  4096"))) << first.out.join(u'\n').toStdString();
    // 11 bytes of index.htm, 4096 of a.htm and 1 of b.htm make 4108.
    EXPECT_TRUE(first.out.last().startsWith(QStringLiteral("3 copied, 0 skipped, 0 refused, 0 deleted, 4108 bytes in ")))
        << first.out.last().toStdString();
    EXPECT_TRUE(fs::exists(remote() / "DOCS" / "SUB" / "B.HTM"));
    // The history shows the local path in lower case, the random part of the temporary folder's
    // name included, so the whole path is lowered here.
    const std::string shownFrom = QString::fromStdString((local() / "docs" / "a.htm").string()).toLower().toStdString();
    EXPECT_TRUE(historyHas("File Copy From " + shownFrom + " To www.example.com\\alice\\docs\\"));
    // Drops the calls of the first push, so the counts below belong to the second alone.
    takeTrace();

    const Outcome again = run({QStringLiteral("push"), QStringLiteral("site")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(has(again, QStringLiteral("skipped \\DOCS\\A.HTM (up to date)")));
    EXPECT_TRUE(again.out.last().startsWith(QStringLiteral("0 copied, 3 skipped, 0 refused, 0 deleted, 0 bytes in ")));
    const auto calls = takeTrace();
    // An unchanged push may upload nothing, ask about no single file and make no folder. Its
    // folder listings, for the top, docs and docs\sub, have to be enough to decide that all is up
    // to date.
    EXPECT_EQ(count(calls, "wrtdpk"), 0);
    EXPECT_EQ(count(calls, ":INF;"), 0);
    EXPECT_EQ(count(calls, ":FIL;"), 3) << "one listing for each of the three folders";
    EXPECT_EQ(count(calls, ":MD;"), 0);
    EXPECT_TRUE(historyHas("Skipped " + shownFrom + " (Already up to date)"));

    // The stamp is the same as before, so the size, 5000 against 4096, is what tells the file from
    // the site's copy.
    write(local() / "docs" / "a.htm", std::string(5000, 'b'));
    const Outcome changed = run({QStringLiteral("push"), QStringLiteral("site")});
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    EXPECT_TRUE(has(changed, QStringLiteral("copied  \\DOCS\\A.HTM  5000"))) << changed.out.join(u'\n').toStdString();
    EXPECT_EQ(count(takeTrace(), "wrtdpk"), 1);
    EXPECT_EQ(fs::file_size(remote() / "DOCS" / "A.HTM"), 5000u);
}

TEST_P(Lmsync, AFirstPushListsAndMakesItsFoldersBeforeTheFirstUploadAndLogsThemInWalkOrder)
{
    write(local() / "index.htm", "i");
    write(local() / "docs" / "a.htm", "a");
    write(local() / "docs" / "sub" / "b.htm", "b");
    write(local() / "more" / "c.htm", "c");

    const Outcome dry = run({QStringLiteral("push"), QStringLiteral("--dry-run"), QStringLiteral("site")});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // Also empties the trace, so the counts after the real push do not include the listings of the
    // dry run.
    EXPECT_EQ(count(takeTrace(), ":MD;"), 0);
    EXPECT_FALSE(fs::exists(remote() / "DOCS"));

    const Outcome o = run({QStringLiteral("push"), QStringLiteral("site")});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(fs::exists(remote() / "DOCS" / "SUB" / "B.HTM"));
    EXPECT_TRUE(fs::exists(remote() / "MORE" / "C.HTM"));
    const auto calls = takeTrace();
    // Four folders are listed: the top, docs, docs\sub and more. Only three are made, because the
    // fixture already created the site's own folder.
    EXPECT_EQ(count(calls, ":FIL;"), 4) << "each folder listed once";
    EXPECT_EQ(count(calls, ":MD;"), 3);
    // Searched from the end, so this is the last listing or folder creation of the run.
    const auto lastFolderCall = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
        return c.find(":FIL;") != std::string::npos || c.find(":MD;") != std::string::npos;
    });
    const auto firstUpload = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("wrtdpk "); });
    // Without an upload the comparison below would be against the end of the list and prove
    // nothing.
    ASSERT_NE(firstUpload, calls.end());
    // Turns the reverse iterator into an index from the front: with ten calls and the last folder
    // call at index 6, rend() minus the iterator is 7, less one is 6.
    EXPECT_LT(calls.rend() - lastFolderCall - 1, firstUpload - calls.begin()) << "no folder's requests between the uploads";

    // The history tells it as the walk goes: a folder's making just before its files.
    const auto h = historyTexts();
    const auto at = [&](const std::string& line) { return std::find(h.begin(), h.end(), line) - h.begin(); };
    // Stops after " To ", so the line is found by its source file whatever the destination's
    // spelling.
    const auto copyOf = [&](const fs::path& file) {
        return "File Copy From " + QString::fromStdString(file.string()).toLower().toStdString() + " To ";
    };
    const auto copied = [&](const fs::path& file) {
        return std::find_if(h.begin(), h.end(), [&](const std::string& l) { return l.starts_with(copyOf(file)); }) - h.begin();
    };
    const auto made = [&](const std::string& folder) { return at("Remote Directory www.example.com\\alice\\" + folder + " Created"); };
    // The expected order: a folder's own files, then each sub-folder with all it holds, docs
    // before more.
    const long order[] = {copied(local() / "index.htm"), made("docs"), copied(local() / "docs" / "a.htm"), made("docs\\sub"),
                          copied(local() / "docs" / "sub" / "b.htm"), made("more"), copied(local() / "more" / "c.htm")};
    // A line that was not found has the position h.size(). In the last place that would still look
    // sorted, so every position is checked first.
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_LT(order[i], static_cast<long>(h.size())) << i;
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
}

// After the first push one file and one folder are removed locally; keep.htm stays on both sides
// and must outlive the real deletion.
TEST_P(Lmsync, DeleteUnderDryRunChangesNothingAndForRealEachDeletionIsInTheHistory)
{
    write(local() / "keep.htm", "k");
    write(local() / "old.htm", "o");
    write(local() / "olddir" / "x.htm", "x");
    ASSERT_EQ(run({QStringLiteral("push"), QStringLiteral("site")}).exitCode, 0);
    fs::remove(local() / "old.htm");
    fs::remove_all(local() / "olddir");
    // Taken after the push, so the dry run is compared with a history that already has entries.
    const auto before = historyTexts();

    const Outcome dry = run({QStringLiteral("push"), QStringLiteral("--delete"), QStringLiteral("--dry-run"), QStringLiteral("site")});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(has(dry, QStringLiteral("would delete \\OLD.HTM"))) << dry.out.join(u'\n').toStdString();
    // The folder is reported by its own name. The check on X.HTM below shows that what is inside
    // was left alone too.
    EXPECT_TRUE(has(dry, QStringLiteral("would delete \\OLDDIR")));
    EXPECT_TRUE(fs::exists(remote() / "OLD.HTM"));
    EXPECT_TRUE(fs::exists(remote() / "OLDDIR" / "X.HTM"));
    EXPECT_EQ(historyTexts(), before) << "a dry run writes no history";

    // The same command without --dry-run: the lines now say "deleted", the files are gone and each
    // removal has its own history entry.
    const Outcome real = run({QStringLiteral("push"), QStringLiteral("--delete"), QStringLiteral("site")});
    ASSERT_EQ(real.exitCode, 0) << real.err.toStdString();
    EXPECT_TRUE(has(real, QStringLiteral("deleted \\OLD.HTM")));
    EXPECT_TRUE(has(real, QStringLiteral("deleted \\OLDDIR")));
    EXPECT_FALSE(fs::exists(remote() / "OLD.HTM"));
    EXPECT_FALSE(fs::exists(remote() / "OLDDIR"));
    EXPECT_TRUE(fs::exists(remote() / "KEEP.HTM"));
    EXPECT_TRUE(historyHas("File www.example.com\\alice\\old.htm Deleted From Web Site"));
    EXPECT_TRUE(historyHas("Directory www.example.com\\alice\\olddir Removed From Web Site"));
}

TEST_P(Lmsync, RefusedNamesAreListedWithTheirReasonsAndTheRunEndsWithOne)
{
    // `path` is relative to the local folder. `reason` need only be the beginning of what is
    // printed after the name, since the lines are compared by their start.
    struct Case {
        const char* path;
        const char* reason;
    };
    // The second path is one character too long: 9 + 9 + 4 + 13 = 35 against the limit of 34. The
    // third is a folder, refused as a whole because of what lies below it.
    const Case cases[] = {
        {"long-name.html", "\"LONG-NAME.HTML\" is not a DOS name"},
        {"abcdefgh/abcdefgh/abc/abcdefgh.htm", "its path on the site (\\ABCDEFGH\\ABCDEFGH\\ABC\\ABCDEFGH.HTM) is longer than 34 characters"},
        {"abcdefgh/abcdefgh/abcdefgh", "the site cannot list what is in the folder \\ABCDEFGH\\ABCDEFGH\\ABCDEFGH"},
        {"two.dots.htm", "\"TWO.DOTS.HTM\" is not a DOS name"},
    };
    // A case without an extension is a folder, which comes into being with the file deep.htm
    // written in it below.
    for (const Case& c : cases)
        if (fs::path(c.path).has_extension())
            write(local() / c.path, "x");
    write(local() / "abcdefgh" / "abcdefgh" / "abcdefgh" / "deep.htm", "x");
    write(local() / "good.htm", "g");

    const Outcome o = run({QStringLiteral("push"), QStringLiteral("site")});
    // One refusal is enough for the exit code 1, yet it does not stop the run: good.htm must still
    // arrive.
    EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
    for (const Case& c : cases) {
        // The local path is printed the way it was given on the command line, so it begins with
        // "site/" and not with the temporary folder.
        const QString prefix = QStringLiteral("refused site/%1: %2").arg(QLatin1String(c.path), QString::fromUtf8(c.reason));
        EXPECT_TRUE(std::any_of(o.out.begin(), o.out.end(), [&](const QString& l) { return l.startsWith(prefix); }))
            << c.path << "\n" << o.out.join(u'\n').toStdString();
    }
    EXPECT_TRUE(fs::exists(remote() / "GOOD.HTM"));
    EXPECT_FALSE(fs::exists(remote() / "ABCDEFGH" / "ABCDEFGH" / "ABC" / "ABCDEFGH.HTM"));
    EXPECT_FALSE(fs::exists(remote() / "ABCDEFGH" / "ABCDEFGH" / "ABCDEFGH"));
    // The history has different texts for the two kinds of refusal: one for a path that is too
    // long, another for a name the site does not take.
    EXPECT_TRUE(historyHas("Skipping File \\abcdefgh\\abcdefgh\\abc\\abcdefgh.htm. Path to long"));
    EXPECT_TRUE(historyHas("Web Site Refused File \\long-name.html"));
}

// Of the four local files only a.htm may be reported. The pattern *.txt in the ignore file leaves
// out skip.txt, --exclude leaves out drafts, and the ignore file itself is not copied.
TEST_P(Lmsync, JsonOutputIsOneObjectPerActionAndASummary)
{
    write(local() / "a.htm", "aaaa");
    write(local() / "skip.txt", "left out");
    write(local() / ".lmsyncignore", "# comments are fine\n*.txt\n");
    write(local() / "drafts" / "d.htm", "d");
    const Outcome o = run({QStringLiteral("--json"), QStringLiteral("push"), QStringLiteral("--exclude"), QStringLiteral("drafts/"),
                           QStringLiteral("site")});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // One line for the copy and one for the summary: files left out get no object of their own.
    ASSERT_EQ(o.out.size(), 2) << o.out.join(u'\n').toStdString();
    QJsonParseError error{};
    const QJsonObject copy = QJsonDocument::fromJson(o.out[0].toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(copy.value(QStringLiteral("action")).toString(), QStringLiteral("copy"));
    EXPECT_EQ(copy.value(QStringLiteral("remote")).toString(), QStringLiteral("\\A.HTM"));
    EXPECT_EQ(copy.value(QStringLiteral("local")).toString(), QStringLiteral("site/a.htm"));
    EXPECT_EQ(copy.value(QStringLiteral("bytes")).toInt(), 4);
    // The default is true, so a missing "dry_run" fails the check instead of passing as false.
    EXPECT_FALSE(copy.value(QStringLiteral("dry_run")).toBool(true));
    const QJsonObject summary = QJsonDocument::fromJson(o.out[1].toUtf8(), &error).object().value(QStringLiteral("summary")).toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(summary.value(QStringLiteral("copied")).toInt(), 1);
    // For the same reason the default is -1: a missing "failed" must not read as 0.
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(-1), 0);
    EXPECT_EQ(summary.value(QStringLiteral("bytes")).toInt(), 4);
    EXPECT_TRUE(summary.contains(QStringLiteral("seconds")));
    EXPECT_FALSE(fs::exists(remote() / "SKIP.TXT"));
    EXPECT_FALSE(fs::exists(remote() / "DRAFTS"));
}

// A push first fills the site, then its folder docs is pulled twice into a new local folder.
TEST_P(Lmsync, APullCopiesTheSiteFolderAndAnUnchangedPullSkipsEveryFile)
{
    write(local() / "docs" / "a.htm", "aaa");
    write(local() / "docs" / "sub" / "b.htm", "bb");
    ASSERT_EQ(run({QStringLiteral("push"), QStringLiteral("site")}).exitCode, 0);
    const Outcome pulled = run({QStringLiteral("pull"), QStringLiteral("/docs"), QStringLiteral("copy")});
    ASSERT_EQ(pulled.exitCode, 0) << pulled.err.toStdString() << pulled.out.join(u'\n').toStdString();
    // The contents of docs land directly in "copy", without a folder DOCS between, and under the
    // site's upper-case names.
    EXPECT_EQ(fs::file_size(root() / "copy" / "A.HTM"), 3u);
    EXPECT_EQ(fs::file_size(root() / "copy" / "SUB" / "B.HTM"), 2u);
    const Outcome again = run({QStringLiteral("pull"), QStringLiteral("/docs"), QStringLiteral("copy")});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.last().startsWith(QStringLiteral("0 copied, 2 skipped"))) << again.out.join(u'\n').toStdString();

    // The ignore file of the local folder keeps a folder of the site out of the copy.
    write(root() / "fresh" / ".lmsyncignore", "SUB/\n");
    // The folder is named without its leading slash here, and the same files must come. "fresh"
    // already exists at this point, made when its ignore file was written.
    const Outcome ignoring = run({QStringLiteral("pull"), QStringLiteral("docs"), QStringLiteral("fresh")});
    ASSERT_EQ(ignoring.exitCode, 0) << ignoring.err.toStdString();
    EXPECT_TRUE(fs::exists(root() / "fresh" / "A.HTM"));
    EXPECT_FALSE(fs::exists(root() / "fresh" / "SUB"));
}

// Runs every test of the fixture once for each kind in bothHosts, so nothing in those tests may
// assume that m_daemon is set.
INSTANTIATE_TEST_SUITE_P(BothHosts, Lmsync, larkloom::testing::bothHosts, larkloom::testing::hostKindName);

// A fixture of its own, so that its tests can be instantiated with the daemon alone. They use
// m_daemon without checking it.
class LmsyncOnTheDaemon : public Lmsync {};

TEST_P(LmsyncOnTheDaemon, AWrongPasswordEndsWithThreeAfterOneFailedLogOn)
{
    // Only the file changes. The account keeps the password set in the constructor, so the log-on
    // must fail.
    writePassword("not the password");
    const Outcome o = run({QStringLiteral("info")});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_TRUE(o.err.contains(QStringLiteral("cannot log on"))) << o.err.toStdString();
    // The line is waited for before the log is copied, as the count would otherwise depend on
    // timing. Exactly one failure means the program did not try the same password again.
    ASSERT_TRUE(m_daemon->waitForLog("failed log-on"));
    const auto log = m_daemon->log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("failed log-on") != std::string::npos; }), 1);
}

TEST_P(LmsyncOnTheDaemon, AnUnknownServerIsRefusedWithItsFingerprintUnlessTrustNewIsGiven)
{
    // Without --trust-new and with no known server yet, the run must end with the same code as a
    // failed log-on, 3, and show both the fingerprint and the option to use.
    const Outcome refused = run({QStringLiteral("info")}, false);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--trust-new"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("fingerprint"))) << refused.err.toStdString();
    // The file may be missing or empty; what matters is that the refused server was not recorded.
    EXPECT_FALSE(fs::exists(root() / "known_servers") && fs::file_size(root() / "known_servers") > 0);
    const auto log = m_daemon->log();
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("log-on") != std::string::npos; }))
        << "the password never left for an unknown server";

    // This run records the server, which is why the next one succeeds without --trust-new. That
    // last run also covers the password file named by the environment.
    EXPECT_EQ(run({QStringLiteral("info")}, true).exitCode, 0);
    m_passwordFromEnvironment = true;
    const Outcome known = run({QStringLiteral("info")}, false);
    EXPECT_EQ(known.exitCode, 0) << known.err.toStdString();
    EXPECT_TRUE(known.out.contains(QStringLiteral("Site: WWW.EXAMPLE.COM\\ALICE"))) << known.out.join(u'\n').toStdString();
}

TEST_P(LmsyncOnTheDaemon, ASessionCutDuringTheRunIsMadeAgainAndTheCopyCompletes)
{
    for (int i = 0; i < 5; ++i)
        write(local() / ("page" + std::to_string(i) + ".htm"), std::string(1000, 'p'));
    // The program connects to the relay, which passes the traffic on to the daemon and can cut it.
    // The relay must live until the run has ended.
    TcpRelay relay(m_daemon->port());
    m_server = relay.server();
    // Mid-way through the first folder's listing, which is asked again on the new session.
    relay.cutAfter(4000);
    const Outcome o = run({QStringLiteral("-v"), QStringLiteral("push"), QStringLiteral("site")});
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString() << o.out.join(u'\n').toStdString();
    // The exit code alone would also be 0 if no cut had happened; this message shows that the
    // session really was made again. It names the relay, the address the program was given.
    EXPECT_TRUE(o.err.contains(QStringLiteral("Connected again to ") + QString::fromStdString(relay.server()))) << o.err.toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(fs::exists(remote() / ("PAGE" + std::to_string(i) + ".HTM"))) << i;
}

// Gives just the network kind, so the constructor always starts a daemon for these tests.
INSTANTIATE_TEST_SUITE_P(Network, LmsyncOnTheDaemon, ::testing::Values(HostKind::Net), larkloom::testing::hostKindName);

} // namespace
} // namespace lmsync::testing
