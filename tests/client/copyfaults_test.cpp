// SPDX-License-Identifier: MIT
// What a copy says when it cannot do what was asked, and what closing the window during one does.
#include "transferfixture.h"

#include "client/problemsummary.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>

namespace client::testing {
namespace {

using protocol::request::DownloadRequest;
using protocol::request::UploadRequest;

// Builds the expected reasons from the platform's own error text, so the comparisons hold whatever
// wording or language the C library uses for an errno value.
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file that can't be opened gives an empty array, the same as an empty file, so callers compare
// against non-empty content such as "keep me".
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds two things to the transfer fixture: the rows of the problem summary, captured while the
// dialog would be open, and the wording of the file-or-folder question. Tests put the disk or the
// host into a failing state, run the copy, then compare the captured rows and the history lines
// with the exact text expected.
class CopyFaultTest : public TransferFormTest {
protected:
    /// Collects what the summary window lists.
    void collectSummary()
    {
        // The hook stands in for running the dialog, so the rows are read while the summary still
        // exists. Dialogs of another type fail the cast and add nothing. Each row is kept as a
        // pair: column 0 is the path, column 1 the reason.
        m_onModal = [this](QDialog& dialog) {
            if (auto* summary = qobject_cast<ProblemSummary*>(&dialog))
                for (int i = 0; i < summary->list()->topLevelItemCount(); ++i)
                    listed.push_back(
                        {summary->list()->topLevelItem(i)->text(0), summary->list()->topLevelItem(i)->text(1)});
            return 0;
        };
    }
    QString questionFor(const QString& file) const
    {
        return QStringLiteral("The file %1 is where the folder should be.\nDelete the file and create the folder?")
            .arg(file);
    }
    // The hook appends and doesn't clear, so a test that copies more than once empties this before
    // each round; otherwise the rows of the earlier round would be compared again.
    CopyProblems listed;
};

// One at a time and in a batch take different paths through the copy; both must say the same.
constexpr int InFlight[] = {1, 32};

// ---- a local file where a folder goes -----------------------------------------------------------

TEST_F(CopyFaultTest, CreateDirOverALocalFileAsksFirstAndOnNoKeepsTheFile)
{
    for (const int answer : {host::MsgResult::No, host::MsgResult::Yes}) {
        const QString dir = local() + QStringLiteral("/web");
        // The No round leaves a file named NOTES and the Yes round a folder, so each round starts
        // from a removed directory.
        QDir(dir).removeRecursively();
        writeFile(dir + QStringLiteral("/NOTES"), "keep me");
        // The window of the previous round is destroyed before start() provides the next one, so
        // no state of the old window reaches this round.
        m_form.reset();
        start();
        selectLocal(dir, {});
        // The name is typed in lower case, while the question, the messages and the disk checks
        // use NOTES: the typed name has to become NOTES before it is held against the existing
        // file.
        m_kit.expectInput(QStringLiteral("Enter Directory to Create"), QStringLiteral("notes"));
        m_kit.expectMessage(questionFor(dir + QStringLiteral("/NOTES")), answer);
        // No leads to a second message saying the file was kept; Yes goes straight on to replacing
        // the file, so nothing more is expected there.
        if (answer == host::MsgResult::No)
            m_kit.expectMessage(QStringLiteral("Error Creating Local Directory ") + dir
                                + QStringLiteral("/NOTES\na file of that name is there and was kept"));
        m_form->CreateDirBut_clicked();

        EXPECT_TRUE(m_kit.done()) << answer;
        const QFileInfo made(dir + QStringLiteral("/NOTES"));
        if (answer == host::MsgResult::No) {
            EXPECT_TRUE(made.isFile());
            EXPECT_EQ(contentOf(made.filePath()), QByteArray("keep me"));
            // Expecting none here and one on the next line works because logged() matches from the
            // start of a history line: the error line also contains "Local Directory ", but
            // further in.
            EXPECT_EQ(logged(QStringLiteral("Local Directory ")), 0);
            EXPECT_EQ(logged(QStringLiteral("Error Creating Local Directory ") + dir + QStringLiteral("/NOTES")), 1);
        } else {
            EXPECT_TRUE(made.isDir());
            EXPECT_EQ(logged(QStringLiteral("Local Directory ") + dir + QStringLiteral("/NOTES Created")), 1);
        }
    }
}

// The same question reached through a download: the remote folder SUB needs a local folder where a
// file SUB already stands. No must skip the whole folder, Yes must replace the file and then fetch
// the content.
TEST_F(CopyFaultTest, AFolderDownloadOntoALocalFileAsksFirstAndOnNoCopiesNothingIntoIt)
{
    for (const int answer : {host::MsgResult::No, host::MsgResult::Yes}) {
        const QString dir = local() + QStringLiteral("/down");
        QDir(dir).removeRecursively();
        writeFile(dir + QStringLiteral("/SUB"), "keep me");
        remoteDirs("\\", {"SUB"});
        remoteFiles("\\SUB\\", {file("A.HTM")});
        m_form.reset();
        start();
        // The form's current local path and the listed pane are both set to the test directory,
        // since that is where the download has to land.
        m_form->state().localPath = dir;
        m_form->LoadLocalPane(dir);
        remoteCurrent(QStringLiteral("\\SUB"));
        m_kit.expectMessage(questionFor(dir + QStringLiteral("/SUB")), answer);
        listed.clear();
        collectSummary();
        m_form->CopySelection();

        EXPECT_TRUE(m_kit.done()) << answer;
        if (answer == host::MsgResult::No) {
            EXPECT_EQ(contentOf(dir + QStringLiteral("/SUB")), QByteArray("keep me"));
            EXPECT_EQ(m_host.count("readpk"), 0);
            // One row stands for the whole folder: A.HTM inside it gets no row of its own, because
            // the copy stops at the folder before any file is requested.
            const CopyProblems expected{
                {dir + QStringLiteral("/SUB"), QStringLiteral("the folder was not made: a file of that name is there "
                                                              "and was kept; nothing of it was copied")}};
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(logged(QStringLiteral("Error Creating Local Directory ") + dir + QStringLiteral("/SUB (")), 1);
        } else {
            EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/SUB")).isDir());
            // After Yes exactly one download is requested, with the local target inside the new
            // folder first and the remote path second.
            EXPECT_EQ(requestsOf("readpk"),
                      std::vector<std::string>{DownloadRequest((dir + QStringLiteral("/SUB/A.HTM")).toStdString(),
                                                               "\\SUB\\A.HTM")});
        }
    }
}

// ---- the local side fails -----------------------------------------------------------------------

// A link that leads to itself cannot be opened, not even by root.
TEST_F(CopyFaultTest, AnUnreadableLocalFileIsReportedWithTheSystemsReasonNotAsARefusal)
{
    for (const int inFlight : InFlight) {
        const QString dir = local() + QStringLiteral("/up");
        QDir(dir).removeRecursively();
        writeFile(dir + QStringLiteral("/a.htm"), "a");
        writeFile(dir + QStringLiteral("/b.htm"), "b");
        host::testing::TransferScript denied; // what the host answers for a file it cannot read
        denied.endEvent = "Write denied";
        m_host.nextTransfer(denied);
        m_form.reset();
        start();
        m_form->transfer().setInFlight(inFlight);
        selectLocal(dir, {QStringLiteral("a.htm"), QStringLiteral("b.htm")});
        // The swap comes after the selection, so the form holds a.htm as an ordinary file and
        // meets the bad link only when copying. The old file goes first because QFile::link
        // doesn't overwrite. The relative target a.htm resolves in the link's own directory, which
        // makes the link point to itself and opening it fail with ELOOP.
        QFile::remove(dir + QStringLiteral("/a.htm"));
        ASSERT_TRUE(QFile::link(QStringLiteral("a.htm"), dir + QStringLiteral("/a.htm")));
        listed.clear();
        collectSummary();
        m_form->CopySelection();

        const QString why = systemText(ELOOP);
        // Only a.htm is expected, so b.htm has to pass without a problem row although its
        // neighbour failed.
        const CopyProblems expected{{dir + QStringLiteral("/a.htm"), QStringLiteral("it cannot be read: ") + why}};
        EXPECT_EQ(listed, expected) << inFlight;
        EXPECT_EQ(logged(QStringLiteral("File Copy Failed: ") + dir + QStringLiteral("/a.htm cannot be read (") + why
                         + u')'),
                  1)
            << inFlight;
        // The host's answer was "Write denied", which on its own would read as a refusal by the
        // site; the local cause has to win over it.
        EXPECT_EQ(logged(QStringLiteral("Web Site Refused File ")), 0) << inFlight;
    }
}

// A folder that turned into a file after it was listed cannot be read as a folder, not even by root.
TEST_F(CopyFaultTest, AnUnreadableLocalFolderIsReportedAndNotCreatedEmptyOnTheSite)
{
    for (const int inFlight : InFlight) {
        const QString dir = local() + QStringLiteral("/up");
        QDir(dir).removeRecursively();
        writeFile(dir + QStringLiteral("/top/a.htm"), "a");
        m_form.reset();
        start();
        m_form->transfer().setInFlight(inFlight);
        selectLocal(dir, {QStringLiteral("top")});
        // The folder is selected while it still exists and then replaced by a file of the same
        // name, so reading it during the copy fails with ENOTDIR.
        QDir(dir + QStringLiteral("/top")).removeRecursively();
        writeFile(dir + QStringLiteral("/top"), "not a folder");
        listed.clear();
        collectSummary();
        m_form->CopySelection();

        const QString why = systemText(ENOTDIR);
        // Reading has to come before creating: a folder request sent first would leave an empty
        // folder on the site even though nothing could be copied into it.
        EXPECT_TRUE(recordPaths(protocol::request::Md).empty()) << inFlight;
        EXPECT_EQ(m_host.count("wrtdpk"), 0) << inFlight;
        const CopyProblems expected{{dir + QStringLiteral("/top"), QStringLiteral("the folder cannot be read: ") + why
                                                                       + QStringLiteral("; nothing of it was copied")}};
        EXPECT_EQ(listed, expected) << inFlight;
        EXPECT_EQ(logged(QStringLiteral("Error Reading Local Directory ") + dir + QStringLiteral("/top (") + why + u')'),
                  1)
            << inFlight;
        EXPECT_EQ(logged(QStringLiteral("Remote Directory ")), 0) << inFlight;
    }
}

// The local folder became a file after it was shown: nothing can be written into it, not even by root.
TEST_F(CopyFaultTest, ADownloadIntoAFolderThatCannotBeWrittenSaysWhyAndIsNoAbort)
{
    for (const int inFlight : InFlight) {
        const QString dir = local() + QStringLiteral("/down");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        remoteFiles("\\", {file("A.HTM")});
        host::testing::TransferScript failed; // what the host answers when it cannot write the file
        failed.endEvent = "Request aborted";
        m_host.nextTransfer(failed);
        m_form.reset();
        start();
        m_form->transfer().setInFlight(inFlight);
        m_form->state().localPath = dir;
        m_form->LoadLocalPane(dir);
        remoteCurrent(QStringLiteral("\\A.HTM"));
        // The target directory itself becomes a file after the pane has listed it. Opening A.HTM
        // below it then fails with ENOTDIR, because a parent in the path is no directory.
        QDir(dir).removeRecursively();
        writeFile(dir, "not a folder");
        listed.clear();
        collectSummary();
        m_form->CopySelection();

        const QString why = systemText(ENOTDIR);
        const QString target = dir + QStringLiteral("/A.HTM");
        const CopyProblems expected{{target, QStringLiteral("it cannot be written here: ") + why
                                                 + QStringLiteral("; the local file was left as it was")}};
        EXPECT_EQ(listed, expected) << inFlight;
        EXPECT_EQ(logged(QStringLiteral("File Copy Failed: ") + target + QStringLiteral(" cannot be written (") + why
                         + u')'),
                  1)
            << inFlight;
        // The transfer ended with "Request aborted", yet nobody pressed Abort, so the history must
        // give the write failure and not an abort.
        EXPECT_EQ(logged(QStringLiteral("File Copy Aborted")), 0) << inFlight;
    }
}

// Here the parent of SUB is a file, not SUB itself, so there is nothing to offer for deletion and
// no question is expected. Making the folder fails before any transfer starts, which is why no
// transfer result is scripted and no batch size is varied.
TEST_F(CopyFaultTest, AFolderDownloadIntoAFolderThatCannotBeWrittenSaysWhyAndDownloadsNothing)
{
    const QString dir = local() + QStringLiteral("/down");
    QDir().mkpath(dir);
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("A.HTM")});
    start();
    m_form->state().localPath = dir;
    m_form->LoadLocalPane(dir);
    remoteCurrent(QStringLiteral("\\SUB"));
    QDir(dir).removeRecursively();
    writeFile(dir, "not a folder");
    collectSummary();
    m_form->CopySelection();

    const QString why = systemText(ENOTDIR);
    EXPECT_EQ(m_host.count("readpk"), 0);
    const CopyProblems expected{{dir + QStringLiteral("/SUB"), QStringLiteral("the folder was not made: ") + why
                                                                   + QStringLiteral("; nothing of it was copied")}};
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(logged(QStringLiteral("Error Creating Local Directory ") + dir + QStringLiteral("/SUB (") + why + u')'), 1);
}

TEST_F(CopyFaultTest, AnAbortedUploadSaysSoInTheHistory)
{
    for (const int inFlight : InFlight) {
        writeFile(local() + QStringLiteral("/a.htm"), "a");
        // The callback runs in the middle of the transfer. It captures the fixture and looks up
        // m_form when called, because the window that exists now is replaced below before the copy
        // starts.
        auto slow = host::testing::TransferScript::interruptedBy([this] { m_form->AbortBut_clicked(); });
        m_host.nextTransfer(slow);
        m_form.reset();
        start();
        m_form->transfer().setInFlight(inFlight);
        selectLocal(local(), {QStringLiteral("a.htm")});
        m_form->CopySelection();

        ASSERT_EQ(m_host.count("abodpk"), 1) << inFlight;
        const QStringList lines = history();
        const qsizetype copy = lines.indexOf(QStringLiteral("File Copy From ") + local()
                                             + QStringLiteral("/a.htm To www.example.com\\alice\\"));
        // indexOf gives -1 when the line is absent, and mid(0) would then search the whole
        // history. With the copy line at index 4, the count covers index 5 onwards, so an abort
        // line from before this copy can't satisfy the check.
        ASSERT_GE(copy, 0) << inFlight;
        EXPECT_EQ(lines.mid(copy + 1).count(QStringLiteral("File Copy Aborted")), 1) << inFlight;
    }
}

// ---- the site's space limit ------------------------------------------------------------------

TEST_F(CopyFaultTest, ASpaceLimitThatTheRoundingHidesIsToldInExactFreeBytes)
{
    // The file has 70000 bytes and 65536 are free, so it is 4464 bytes too large. In megabytes the
    // use (199934464 bytes) and the limit (200000000 bytes) both round to 190.7, which would look
    // like no space at all or a contradiction; hence the exact free bytes. The file's 70000 / 1024
    // rounds to 68.4 KB.
    writeFile(local() + QStringLiteral("/big.htm"), QByteArray(70000, 'b'));
    m_site.set(protocol::UserSite::SpaceLimit, 200000000);
    m_site.set(protocol::UserSite::SpaceInUse, 200000000 - 65536);
    host::testing::TransferScript denied;
    denied.endEvent = "Write denied";
    m_host.nextTransfer(denied);
    start();
    selectLocal(local(), {QStringLiteral("big.htm")});
    collectSummary();
    m_form->CopySelection();

    const CopyProblems expected{{local() + QStringLiteral("/big.htm"),
                                 QStringLiteral("the site's space limit would be exceeded (190.7 MB in use of 190.7 MB, "
                                                "65536 bytes free; the file has 68.4 KB)")}};
    EXPECT_EQ(listed, expected);
}

// Where the screen is too narrow for the reason on one line, it wraps into a taller row.
TEST(ProblemSummaryWindow, ShowsItsLongestReasonWhole)
{
    const QString reason = QStringLiteral("the site's space limit would be exceeded (190.7 MB in use of 190.7 MB, "
                                          "65536 bytes free; the file has 68.4 KB)");
    ProblemSummary summary({{QStringLiteral("/home/ann/web/big.htm"), reason}});
    summary.show();
    // Pending layout events are handled first, so the row and column sizes read below are those of
    // the shown window.
    QCoreApplication::processEvents();
    QTreeWidget* list = summary.list();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    const int column = list->columnWidth(1);
    EXPECT_LE(list->columnWidth(0) + column, list->viewport()->width()) << "no part of it off to the side";
    // Measures the height the reason needs when wrapped at 12 pixels less than the column width;
    // the 10000 only leaves room to grow downwards. A row at least that tall shows every wrapped
    // line.
    const int text = list->fontMetrics().boundingRect(QRect(0, 0, column - 12, 10000), Qt::TextWordWrap, reason).height();
    EXPECT_GE(row.height(), text);
}

// ---- closing the window during a copy ---------------------------------------------------------

TEST_F(CopyFaultTest, ClosingDuringACopyAsksAndOnYesAbortsItAndStoresItsHistoryLineBeforeExit)
{
    for (const int inFlight : InFlight) {
        writeFile(local() + QStringLiteral("/a.htm"), "a");
        writeFile(local() + QStringLiteral("/b.htm"), "b");
        // Closing from inside the transfer makes sure a copy is running when the question comes.
        auto slow = host::testing::TransferScript::interruptedBy([this] { m_form->close(); });
        m_host.nextTransfer(slow);
        m_host.setWriteReply(protocol::request::HistoryAdd, "OK");
        m_form.reset();
        start();
        m_form->transfer().setInFlight(inFlight);
        selectLocal(local(), {QStringLiteral("a.htm"), QStringLiteral("b.htm")});
        m_kit.expectMessage(QStringLiteral("A copy is running: abort it and exit?"), host::MsgResult::Yes);
        bool ended = false;
        // Connected after start(), when the new window exists, and before the copy, since the
        // program ends while CopySelection() is still running.
        QObject::connect(m_form.get(), &MainForm::programEnded, [&ended] { ended = true; });
        m_form->CopySelection();

        EXPECT_TRUE(m_kit.done()) << inFlight;
        EXPECT_TRUE(m_form->unloaded()) << inFlight;
        EXPECT_TRUE(ended) << inFlight;
        const auto uploads = m_host.callsNamed("wrtdpk");
        ASSERT_FALSE(uploads.empty()) << inFlight;
        // A batch may abort several transfers, so the handles are gathered in a set and only the
        // first upload's handle is required to be among them.
        std::set<host::TransferHandle> aborted;
        for (const auto& c : m_host.callsNamed("abodpk"))
            aborted.insert(c.handle);
        EXPECT_TRUE(aborted.contains(uploads.front().handle)) << inFlight;
        // One at a time, b.htm must not be sent once a.htm is aborted. With 32 in flight both may
        // already have started, so the number isn't checked there.
        if (inFlight == 1) {
            EXPECT_EQ(uploads.size(), 1u) << "nothing more is started";
        }
        // The payloads are joined in the order they were sent, so comparing positions compares
        // times: the abort line has to be stored before the line that ends the program.
        std::string stored; // what the run added to the store, in order
        for (const auto& c : m_host.callsNamed("swrtdpkv"))
            if (c.request == protocol::request::HistoryAdd)
                stored += std::string(c.payload.begin(), c.payload.end()) + '\t';
        const std::size_t abortedLine = stored.find("File Copy Aborted");
        ASSERT_NE(abortedLine, std::string::npos) << inFlight;
        EXPECT_LT(abortedLine, stored.find("Program End")) << inFlight;
    }
}

// The counterpart with No: the close request is dropped, no abort is sent, and the upload that was
// interrupted by the question finishes without being requested a second time.
TEST_F(CopyFaultTest, ClosingDuringACopyAnsweredNoLetsTheCopyGoOnAndKeepsTheWindow)
{
    writeFile(local() + QStringLiteral("/a.htm"), "a");
    auto slow = host::testing::TransferScript::interruptedBy([this] { m_form->close(); });
    m_host.nextTransfer(slow);
    start();
    m_form->transfer().setInFlight(1);
    selectLocal(local(), {QStringLiteral("a.htm")});
    m_kit.expectMessage(QStringLiteral("A copy is running: abort it and exit?"), host::MsgResult::No);
    m_form->CopySelection();

    EXPECT_TRUE(m_kit.done());
    EXPECT_FALSE(m_form->unloaded());
    EXPECT_EQ(m_host.count("abodpk"), 0);
    EXPECT_EQ(logged(QStringLiteral("File Copy Aborted")), 0);
    EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest("\\a.htm")});
}

} // namespace
} // namespace client::testing
