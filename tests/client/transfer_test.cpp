// SPDX-License-Identifier: MIT
// Copying both ways and Match, on the scripted host and dialog kit.
#include "transferfixture.h"

#include "sync/core/localcounterpart.h"
#include "client/matchpreview.h"
#include "client/problemsummary.h"
#include "client/transfer.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QTreeWidget>
#include <QFocusEvent>
#include <QTest>

#include <set>

namespace client::testing {
namespace {

using protocol::request::DownloadRequest;
using protocol::request::InfRequest;
using protocol::request::UploadRequest;

// Gives the UTF-8 text that the request builders and the recorded calls are compared in.
std::string s(const QString& text) { return text.toStdString(); }

// ---- the active pane ---------------------------------------------------------------------------

struct KeyboardPaneCase {
    // Becomes the last part of the test's name through the generator at INSTANTIATE_TEST_SUITE_P,
    // so it must be unique in the suite and hold just letters, digits and underscores, as
    // GoogleTest demands.
    const char* name;
    bool toLocal;  ///< the user turns to the local pane (else to the remote one)
    bool byFocus;  ///< by taking the focus there (else by a key pressed in it)
};

// Joins the form fixture to the case parameter, so each case runs on a form and host of its own.
class KeyboardPaneTest : public TransferFormTest, public ::testing::WithParamInterface<KeyboardPaneCase> {};

// Sets the wrong pane active by hand, sends one keyboard event to the other pane and then presses
// Copy. The direction of the copy tells which pane the form held active: wrtdpk is an upload from
// the local pane, readpk a download from the remote one.
TEST_P(KeyboardPaneTest, CopyGoesFromThePaneTheUserTurnedToWithTheKeyboard)
{
    const KeyboardPaneCase c = GetParam();
    writeFile(local() + QStringLiteral("/page.htm"), "local");
    // Upper case here and lower case on the local side keep the two names apart; the upload
    // expected below carries the local spelling.
    remoteFiles("\\", {file("PAGE.HTM")});
    start();
    PaneTree* localTree = tree("ctTree1");
    PaneTree* remoteTree = tree("ctTree2");
    // Both panes have a current entry; the other pane is the active one.
    const LocalPane& pane = m_form->localPane();
    localTree->setCurrentIndex(pane.index(pane.count() - 1));
    // Entry 0 is the root, so 1 is the one file.
    remoteTree->setCurrentIndex(m_form->remoteTree().indexOf(1));
    // Starting from the opposite pane is what gives the test its force. In KeyInLocal the state
    // says Remote, so if the key press did not switch it, Copy would send readpk instead of
    // wrtdpk.
    m_form->state().activePane = c.toLocal ? Pane::Remote : Pane::Local;

    PaneTree* target = c.toLocal ? localTree : remoteTree;
    if (c.byFocus) {
        // The event is built and delivered directly, so the result does not depend on whether the
        // test's window can really get the focus. sendEvent returns after delivery, which is why
        // an event on the stack will do.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(target, &focus);
    } else {
        // End goes to the last row, which is already the current one in both trees. The key
        // therefore turns to the pane without choosing another entry to copy.
        QTest::keyClick(target, Qt::Key_End);
    }
    m_form->transferBut_clicked();

    if (c.toLocal) {
        EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest("\\page.htm")});
        EXPECT_EQ(m_host.count("readpk"), 0);
    } else {
        EXPECT_EQ(m_host.count("wrtdpk"), 0);
        EXPECT_EQ(m_host.count("readpk"), 1);
    }
}

// Crosses both directions with both ways of turning to a pane, since a key press and a focus
// change reach the form as different events.
INSTANTIATE_TEST_SUITE_P(Cases, KeyboardPaneTest,
                         ::testing::Values(KeyboardPaneCase{"KeyInLocal", true, false},
                                           KeyboardPaneCase{"FocusToLocal", true, true},
                                           KeyboardPaneCase{"KeyInRemote", false, false},
                                           KeyboardPaneCase{"FocusToRemote", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Calls the drop handler with the index under the drop and looks at the remote path of the upload.
// A folder takes the file into itself; a file or an empty spot falls back to the target Copy would
// use. For a drop on \SUB\X.HTM that is the root, not the file's own folder \SUB.
TEST_F(TransferFormTest, ADropOnARemoteFolderCopiesIntoItAndElsewhereWhereCopyWould)
{
    writeFile(local() + QStringLiteral("/page.htm"), "p");
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("X.HTM")});
    struct Case {
        const char* name;
        const char* ontoPath; ///< the entry under the drop; nullptr: none
        const char* upload;
    };
    const std::vector<Case> cases{
        {"OnAFolder", "\\SUB", "\\SUB\\page.htm"},
        {"OnAFile", "\\SUB\\X.HTM", "\\page.htm"},
        {"OnNoRow", nullptr, "\\page.htm"},
    };
    start();
    for (const Case& c : cases) {
        // The rounds share one form and host, so the record is emptied for requestsOf to show this
        // drop alone.
        m_host.clearCalls();
        remoteCurrent(QString()); // the root: Copy would go there
        selectLocal(local(), {QStringLiteral("page.htm")});
        // Stays invalid when ontoPath is null, because the loop's condition then fails at once. An
        // invalid index is how Qt says that no row is meant.
        QModelIndex onto;
        for (int i = 0; c.ontoPath && i < m_form->remoteTree().count(); ++i) {
            if (m_form->remoteTree().item(i).path == QString::fromLatin1(c.ontoPath))
                onto = m_form->remoteTree().indexOf(i);
        }
        m_form->ctTree2_dropReceived(tree("ctTree1"), onto);
        EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest(c.upload)}) << c.name;
    }
}

// After a copy to the site only the folders it changed are read again: the folder a file went
// into, and for a new folder the folder that lists it. The tree comes out as a full reading of
// the same site would have it, and the folders the user had open stay open.
TEST_F(TransferFormTest, TheRefreshAfterACopyReadsOnlyTheFoldersItChanged)
{
    writeFile(local() + QStringLiteral("/page.htm"), "p");
    writeFile(local() + QStringLiteral("/new/n.htm"), "n");
    remoteDirs("\\", {"A", "B"});
    remoteFiles("\\", {file("ROOT.HTM", 5)});
    remoteFiles("\\A\\", {file("A1.HTM", 10)});
    remoteDirs("\\B\\", {"C"});
    remoteFiles("\\B\\", {file("B1.HTM", 20)});
    remoteFiles("\\B\\C\\", {file("C1.HTM", 30)});
    start();
    // Looks the path up anew at each call, since a refresh can add entries and shift the positions
    // of those after them. Returns -1 when the path is not in the tree.
    const auto entry = [&](const char* path) {
        for (int i = 0; i < m_form->remoteTree().count(); ++i)
            if (m_form->remoteTree().item(i).path == QLatin1String(path))
                return i;
        return -1;
    };
    // Flattens the tree to one line for each entry with level, path and size, in tree order.
    // Comparing two such lists catches a wrong place or a stale size as well as a missing entry.
    const auto shape = [&] {
        std::vector<std::string> out;
        for (const RemoteItem& item : m_form->remoteTree().items())
            out.push_back(std::to_string(item.level) + ' ' + s(item.path) + ' ' + std::to_string(item.size));
        return out;
    };
    // Picks the directory and file listing requests out of the recorded calls in the order they
    // were sent, so uploads and other requests do not disturb the comparison.
    const auto listings = [&] {
        std::vector<std::string> out;
        for (const auto& c : m_host.calls())
            if (c.request.starts_with(protocol::request::Dir) || c.request.starts_with(protocol::request::Fil))
                out.push_back(c.request);
        return out;
    };
    struct Case {
        const char* name;
        const char* into;
        const char* entry;
        // The listing requests expected, in order. A request for a folder that did not change,
        // such as \B\, would make the lists differ.
        std::vector<std::string> read;
    };
    const std::vector<Case> cases{
        {"AFileIntoAFolder", "\\A", "page.htm",
         {protocol::request::DirRequest("\\A\\"), protocol::request::FilRequest("\\A\\")}},
        // The copy itself lists the new folder once, to see what is up to date there.
        {"ANewFolder", "", "new",
         {protocol::request::FilRequest("\\new\\"), protocol::request::DirRequest("\\"),
          protocol::request::DirRequest("\\NEW\\"), protocol::request::FilRequest("\\NEW\\"),
          protocol::request::FilRequest("\\")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The site as it is after the copy.
        if (std::string_view(c.name) == "AFileIntoAFolder") {
            // The reply has to be in place before the copy, because the refresh that reads it runs
            // inside CopySelection. Entries are numbered from 1, and Count must agree with the
            // number of entries set.
            protocol::DirectoryListing a;
            a.set(protocol::DirectoryListing::Count, 2);
            a.setEntry(1, file("A1.HTM", 10));
            a.setEntry(2, file("PAGE.HTM", 1));
            m_host.setReply(protocol::request::FilRequest("\\A\\"), a);
        } else {
            // A directory reply is the plain names, each followed by a tab, the last one too.
            m_host.setReply(protocol::request::DirRequest("\\"), "A\tB\tNEW\t");
            remoteFiles("\\NEW\\", {file("N.HTM", 1)});
        }
        // A full reading closes every folder; the user opens one.
        tree("ctTree2")->expand(m_form->remoteTree().indexOf(entry("\\B")));
        // Makes sure the folder really was open beforehand; otherwise the check after the copy
        // would prove nothing about keeping it open. It is opened in each round because the
        // RefreshSession that ends a round closes it.
        ASSERT_TRUE(m_form->remoteTree().item(entry("\\B")).expanded);
        // Comes after the expanding and before the copy, so that the requests counted are those of
        // the copy and its refresh.
        m_host.clearCalls();
        remoteCurrent(QString::fromLatin1(c.into));
        selectLocal(local(), {QString::fromLatin1(c.entry)});
        m_form->CopySelection();
        EXPECT_EQ(listings(), c.read);
        EXPECT_TRUE(m_form->remoteTree().item(entry("\\B")).expanded);
        // Taken before RefreshSession, which builds the tree anew from full listings. The partial
        // refresh must have reached the same entries, sizes and byte total by itself.
        const std::vector<std::string> partial = shape();
        const std::int64_t bytes = m_form->state().totalRemoteBytes;
        m_form->RefreshSession();
        EXPECT_EQ(partial, shape());
        EXPECT_EQ(bytes, m_form->state().totalRemoteBytes);
    }
    // Equal trees alone would also pass if both readings had missed the new files, so their
    // presence is checked on its own.
    EXPECT_NE(entry("\\NEW\\N.HTM"), -1);
    EXPECT_NE(entry("\\A\\PAGE.HTM"), -1);
}

// A folder's listing holds at most 752 files, the first by name; when it comes back full, the
// page after its last name is asked for. A site that does not page still answers for the files its
// listing names and for those before its last name; only the files after it are asked about one by one.
TEST_F(TransferFormTest, AFullListingIsReadOnByPages)
{
    const std::time_t modified = std::time(nullptr) - 3600;
    // The local files and the remote entries get their times from the same value, so they stay
    // equal even though a DOS time counts in steps of two seconds.
    const protocol::DosStamp stamp = protocol::toDosStamp(modified);
    writeFile(local() + QStringLiteral("/big/absent.htm"), QByteArray(7, 'a'), modified);
    writeFile(local() + QStringLiteral("/big/listed.htm"), QByteArray(7, 'l'), modified);
    writeFile(local() + QStringLiteral("/big/zlast.htm"), QByteArray(7, 'z'), modified);
    protocol::DirectoryListing full;
    // A count equal to the capacity is what marks the listing as full and makes the client ask for
    // more.
    full.set(protocol::DirectoryListing::Count, static_cast<std::int16_t>(protocol::DirectoryListing::capacity));
    full.setEntry(1, protocol::FileEntry{"LISTED.HTM", 7, stamp.date, stamp.time});
    // Fills the remaining places with F2.HTM, F3.HTM and so on, all of which sort before
    // LISTED.HTM.
    for (std::size_t i = 2; i <= protocol::DirectoryListing::capacity; ++i)
        full.setEntry(i, file("F" + std::to_string(i) + ".HTM"));
    // This name stands in the first entry of the record, not the last. The page request must
    // therefore be built from the greatest name, not from whichever entry comes at the end.
    const std::string lastListed = "LISTED.HTM"; // the last by name
    protocol::DirectoryListing rest;
    rest.set(protocol::DirectoryListing::Count, 1);
    rest.setEntry(1, protocol::FileEntry{"ZLAST.HTM", 7, stamp.date, stamp.time});

    struct Case {
        const char* name;
        // Whether the site understands the request for the next page; if not, it sends the full
        // first page again.
        bool pages;
        // The files asked about one by one.
        std::vector<std::string> inf;
        std::vector<std::string> uploads;
    };
    // With paging, the second page shows zlast.htm with 7 bytes and the same stamp, so it is
    // neither asked about nor sent. Without it, zlast.htm costs one Inf request, which has no
    // scripted answer, and so it is uploaded. In both cases absent.htm is sent with no question
    // and listed.htm is left alone.
    const std::vector<Case> cases{
        {"SiteGivesTheNextPage", true, {}, {UploadRequest("\\big\\absent.htm")}},
        {"SiteGivesTheSamePageAgain", false, {InfRequest("\\big\\zlast.htm")},
         {UploadRequest("\\big\\absent.htm"), UploadRequest("\\big\\zlast.htm")}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.setReply(protocol::request::FilRequest("\\big\\"), full);
        m_host.setReply(protocol::request::FilAfterRequest("\\big\\", lastListed), c.pages ? rest : full);
        m_host.clearCalls();
        remoteCurrent(QString());
        selectLocal(local(), {QStringLiteral("big")});
        m_form->CopySelection();

        // sreadpk carries listings as well as file queries, so the queries are sorted out by their
        // prefix.
        std::vector<std::string> asked;
        for (const std::string& r : requestsOf("sreadpk"))
            if (r.starts_with(protocol::request::Inf))
                asked.push_back(r);
        EXPECT_EQ(asked, c.inf);
        EXPECT_EQ(requestsOf("wrtdpk"), c.uploads);
    }
}

// Walks through the pane keys in one session, where each step starts from what the last one left:
// page.htm is copied, then offered for renaming, then deleted. The steps cannot be reordered
// freely.
TEST_F(TransferFormTest, PaneKeysOpenGoUpCopyDeleteAndRename)
{
    writeFile(local() + QStringLiteral("/sub/inner.htm"), "i");
    writeFile(local() + QStringLiteral("/page.htm"), "p");
    remoteFiles("\\", {file("A.HTM")});
    start();
    PaneTree* localTree = tree("ctTree1");
    // Finds the row by name at each use. Opening a folder, deleting or refreshing changes the
    // list, so an index kept from an earlier step could point at another entry or at none.
    const auto localRow = [this](const QString& name) {
        const LocalPane& pane = m_form->localPane();
        for (int i = 0; i < pane.count(); ++i)
            if (pane.entry(i).name == name)
                return pane.index(i);
        return QModelIndex();
    };

    localTree->setCurrentIndex(localRow(QStringLiteral("sub")));
    QTest::keyClick(localTree, Qt::Key_Return);
    EXPECT_EQ(m_form->state().localPath, local() + QStringLiteral("/sub"));
    QTest::keyClick(localTree, Qt::Key_Backspace);
    EXPECT_EQ(m_form->state().localPath, local());

    localTree->setCurrentIndex(localRow(QStringLiteral("page.htm")));
    QTest::keyClick(localTree, Qt::Key_Return);
    EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest("\\page.htm")});

    // The answer has to be queued before the key is pressed, because the input box opens and
    // closes within the key press. With this answer the file keeps its name, which the delete step
    // below relies on.
    m_kit.expectInput(QStringLiteral("Enter New File Name"), QString());
    localTree->setCurrentIndex(localRow(QStringLiteral("page.htm")));
    QTest::keyClick(localTree, Qt::Key_F2);
    EXPECT_TRUE(m_kit.done());

    localTree->setCurrentIndex(localRow(QStringLiteral("page.htm")));
    QTest::keyClick(localTree, Qt::Key_Delete); // expert: no question
    EXPECT_FALSE(QFileInfo::exists(local() + QStringLiteral("/page.htm")));

    PaneTree* remoteTree = tree("ctTree2");
    remoteTree->setCurrentIndex(m_form->remoteTree().indexOf(1));
    // Qt has separate key codes for Return and for Enter on the keypad, so the second is tried
    // here while the local pane above gets the first.
    QTest::keyClick(remoteTree, Qt::Key_Enter, Qt::KeypadModifier);
    // A download request names the local target first and the remote file second.
    EXPECT_EQ(requestsOf("readpk"), std::vector<std::string>{DownloadRequest(s(local() + QStringLiteral("/A.HTM")), "\\A.HTM")});

    // F5 reads both panes again.
    m_host.clearCalls();
    writeFile(local() + QStringLiteral("/later.htm"), "l");
    // The shortcut is found by its object name and its signal is emitted directly, since Qt hands
    // real shortcut keys just to an active window.
    auto* refresh = m_form->findChild<QShortcut*>(QStringLiteral("RefreshKey"));
    ASSERT_NE(refresh, nullptr);
    emit refresh->activated();
    // The remote pane shows its reading by new requests, the local pane by the file written a
    // moment ago.
    EXPECT_GT(m_host.count("sreadpk"), 0);
    EXPECT_TRUE(localRow(QStringLiteral("later.htm")).isValid());
}

// ---- uploads of single files ------------------------------------------------------------------

TEST_F(TransferFormTest, UploadSendsRemotePathsUpTo34CharactersAndSkipsLongerOnes)
{
    // "\" and the name: 34 characters, then 35.
    const QString fits = QString(29, u'a') + QStringLiteral(".htm");
    // Counting the leading backslash and the four characters of ".htm", this path has 1 + 30 + 4 =
    // 35 characters, one over the limit, while the other has 1 + 29 + 4 = 34.
    const QString tooLong = QString(30, u'b') + QStringLiteral(".htm");
    writeFile(local() + u'/' + fits, "x");
    writeFile(local() + u'/' + tooLong, "y");
    start();
    selectLocal(local(), {fits, tooLong});
    m_form->CopySelection();

    // The long name must not reach the host at all, and skipping it must not stop the file that
    // fits.
    EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest(s(u'\\' + fits))});
    EXPECT_EQ(logged(QStringLiteral("Skipping File \\") + tooLong + QStringLiteral(". Path to long")), 1);
    EXPECT_EQ(logged(QStringLiteral("File Copy From ") + local() + u'/' + fits), 1);
}

struct UpToDateCase {
    const char* name;
    // Added to the local size of 100 bytes to give the remote size.
    std::int32_t sizeDelta;
    // Added to the local file's time to give the remote stamp.
    int secondsDelta;
    // When false, the query for the remote file gets no scripted reply, which stands for a file
    // not on the site.
    bool infAnswers;
    bool skipped;
};

class UpToDateTest : public TransferFormTest, public ::testing::WithParamInterface<UpToDateCase> {};

// Describes the remote file in an Inf reply that differs from the local one in at most one
// respect, then copies. A skipped file must leave a "Skipped" line and no wrtdpk; a sent one must
// leave a copy line and one wrtdpk.
TEST_P(UpToDateTest, UploadIsSkippedOnlyWhenSizeDateAndTimeAllMatch)
{
    const UpToDateCase c = GetParam();
    const std::time_t modified = std::time(nullptr) - 3600;
    const QString file = local() + QStringLiteral("/page.htm");
    writeFile(file, QByteArray(100, 'p'), modified);

    protocol::FileInfoRecord info;
    // The shift is made before the conversion, so a carry into the next hour or day comes out
    // right in both words of the stamp.
    const protocol::DosStamp stamp = protocol::toDosStamp(modified + c.secondsDelta);
    info.set(protocol::FileInfoRecord::Size, 100 + c.sizeDelta);
    info.setWord(protocol::FileInfoRecord::Date, stamp.date);
    info.setWord(protocol::FileInfoRecord::Time, stamp.time);
    if (c.infAnswers)
        m_host.reply(InfRequest("\\page.htm"), info);
    start();
    selectLocal(local(), {QStringLiteral("page.htm")});
    m_form->CopySelection();

    const QString skippedLine = QStringLiteral("Skipped ") + file + QStringLiteral(" (Already up to date)");
    EXPECT_EQ(logged(skippedLine), c.skipped ? 1 : 0);
    EXPECT_EQ(m_host.count("wrtdpk"), c.skipped ? 0 : 1);
    EXPECT_EQ(logged(QStringLiteral("File Copy From ")), c.skipped ? 0 : 1);
}

// In the two time cases the remote file is later than the local one, and the upload still goes
// out: the comparison is for equality, not for which is newer. A shift of 60 seconds is well above
// the two-second step of DOS times, and 86400 seconds are one day.
INSTANTIATE_TEST_SUITE_P(Cases, UpToDateTest,
                         ::testing::Values(UpToDateCase{"Same", 0, 0, true, true},
                                           UpToDateCase{"OtherTimeOfDay", 0, 60, true, false},
                                           UpToDateCase{"OtherDay", 0, 86400, true, false},
                                           UpToDateCase{"OtherSize", 1, 0, true, false},
                                           UpToDateCase{"NoRemoteFile", 0, 0, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Files that are up to date start no transfer; an Abort pressed among them still ends the run.
TEST_F(TransferFormTest, AbortAmongUpToDateFilesEndsTheRun)
{
    const std::time_t modified = std::time(nullptr) - 3600;
    const protocol::DosStamp stamp = protocol::toDosStamp(modified);
    protocol::FileInfoRecord info;
    info.set(protocol::FileInfoRecord::Size, 10);
    info.setWord(protocol::FileInfoRecord::Date, stamp.date);
    info.setWord(protocol::FileInfoRecord::Time, stamp.time);
    for (const char* name : {"p0.htm", "p1.htm"}) {
        writeFile(local() + u'/' + QLatin1String(name), QByteArray(10, 'p'), modified);
        m_host.reply(InfRequest(std::string("\\") + name), info);
    }
    start();
    Transfer& t = m_form->transfer();
    // Passes the local path twice, as the file to send and as the name to show for it.
    const auto copy = [&](const char* name) {
        const QString file = local() + u'/' + QLatin1String(name);
        return t.upload(QStringLiteral("\\") + QLatin1String(name), file, file, QStringLiteral("www.example.com\\alice\\"));
    };
    // Both uploads must lie between beginBatch and endBatch: the abort pressed after the first has
    // to be remembered within the batch until the second asks.
    t.beginBatch();
    EXPECT_EQ(copy("p0.htm"), UploadOutcome::UpToDate);
    m_form->AbortBut_clicked();
    // p1.htm is just as up to date as p0.htm, so getting Aborted here instead of UpToDate shows
    // that the pending abort takes precedence.
    EXPECT_EQ(copy("p1.htm"), UploadOutcome::Aborted);
    t.endBatch();
    EXPECT_EQ(logged(QStringLiteral("Skipped ")), 1);
    EXPECT_EQ(m_host.count("wrtdpk"), 0);
}

TEST_F(TransferFormTest, WriteDeniedIsLoggedAsRefusedAndTheTreeCopyGoesOn)
{
    writeFile(local() + QStringLiteral("/top/a.htm"), "a");
    writeFile(local() + QStringLiteral("/top/b.htm"), "b");
    host::testing::TransferScript denied;
    denied.endEvent = "Write denied";
    // The script serves one transfer, the first one sent, which is a.htm. b.htm then runs normally
    // and shows that a refusal does not end the folder's copy.
    m_host.nextTransfer(denied);
    start();
    selectLocal(local(), {QStringLiteral("top")});
    m_form->CopySelection();

    EXPECT_EQ(requestsOf("wrtdpk"),
              (std::vector<std::string>{UploadRequest("\\top\\a.htm"), UploadRequest("\\top\\b.htm")}));
    EXPECT_EQ(logged(QStringLiteral("Web Site Refused File \\top\\a.htm")), 1);
    EXPECT_EQ(logged(QStringLiteral("Web Site Refused File \\top\\b.htm")), 0);
}

// Gives the copy one file refused by the host, one skipped for its length and one that works, then
// reads the summary dialog while it is open. The first two must appear there with their reasons.
TEST_F(TransferFormTest, EveryFileACopyLeavesAloneIsListedWithItsReasonInOneSummary)
{
    const QString dir = local() + QStringLiteral("/up");
    const QString longName = QString(30, u'b') + QStringLiteral(".htm");
    writeFile(dir + QStringLiteral("/newer name.html"), "n");
    writeFile(dir + u'/' + longName, "l");
    writeFile(dir + QStringLiteral("/ok.htm"), "o");
    host::testing::TransferScript denied;
    denied.endEvent = "Write denied";
    // The long name is never sent, so it does not use up this script. The refusal falls on "newer
    // name.html", the first file that reaches the host.
    m_host.nextTransfer(denied);
    start();
    selectLocal(dir, {QStringLiteral("newer name.html"), longName, QStringLiteral("ok.htm")});
    CopyProblems listed;
    // Runs while a dialog is open, which is the time to read its rows: column 0 holds the local
    // path and column 1 the reason. Other dialogs pass through with the result 0.
    m_onModal = [&](QDialog& dialog) {
        if (auto* summary = qobject_cast<ProblemSummary*>(&dialog)) {
            for (int i = 0; i < summary->list()->topLevelItemCount(); ++i)
                listed.push_back({summary->list()->topLevelItem(i)->text(0), summary->list()->topLevelItem(i)->text(1)});
        }
        return 0;
    };
    m_form->CopySelection();

    EXPECT_EQ(m_modal.count(QStringLiteral("Files Left Alone")), 1);
    // The long name comes first here although it was selected second. For the refused file the
    // reason comes from the name itself, which has a space, too many letters and a four-letter
    // extension; the host's own words were just "Write denied".
    const CopyProblems expected{
        {dir + u'/' + longName, QStringLiteral("its path on the site (\\") + longName
                                    + QStringLiteral(") is longer than 34 characters")},
        {dir + QStringLiteral("/newer name.html"),
         QStringLiteral("\"newer name.html\" is not a DOS name (up to 8 letters or digits, a period and up to 3 more)")},
    };
    EXPECT_EQ(listed, expected);
    // The file that was copied and the up-to-date ones are not listed; the history still has its lines.
    EXPECT_EQ(logged(QStringLiteral("Web Site Refused File \\newer name.html")), 1);
}

// Queues one answer for three files. That single answer must settle the whole selection: with
// YesToAll all three are sent, with NoToAll none.
TEST_F(TransferFormTest, YesToAllAndNoToAllAreAskedOnceForASelection)
{
    for (const int answer : {host::MsgResult::YesToAll, host::MsgResult::NoToAll}) {
        writeFile(local() + QStringLiteral("/a.htm"), "a");
        writeFile(local() + QStringLiteral("/b.htm"), "b");
        writeFile(local() + QStringLiteral("/c.htm"), "c");
        // The old form goes before the setting is changed, so that the next start() builds one
        // that works as a non-expert from the beginning.
        m_form.reset();
        setExpert(false);
        start();
        selectLocal(local(), {QStringLiteral("a.htm"), QStringLiteral("b.htm"), QStringLiteral("c.htm")});
        m_kit.expectMessage(QStringLiteral("Copy File \n") + local() + QStringLiteral("/a.htm\n To \n")
                                + QString::fromLatin1(Caption) + QStringLiteral("\\ ?"),
                            answer);
        m_form->CopySelection();

        EXPECT_TRUE(m_kit.done());
        const host::testing::Prompt& asked = m_kit.prompts().back();
        // The style shows that the question offered the "to all" buttons, which it does because
        // more than one item is selected.
        EXPECT_EQ(asked.style, host::MsgStyle::YesNoToAll + host::MsgStyle::Question);
        EXPECT_EQ(m_host.count("wrtdpk"), answer == host::MsgResult::YesToAll ? 3 : 0);
    }
}

TEST_F(TransferFormTest, ASingleItemIsAskedWithYesAndNoOnly)
{
    writeFile(local() + QStringLiteral("/a.htm"), "a");
    setExpert(false);
    start();
    selectLocal(local(), {QStringLiteral("a.htm")});
    m_kit.expectMessage(QStringLiteral("Copy File \n") + local() + QStringLiteral("/a.htm\n To \n")
                            + QString::fromLatin1(Caption) + QStringLiteral("\\ ?"),
                        host::MsgResult::Yes);
    m_form->CopySelection();
    // With one item there is nothing for "to all" to cover, so the question has the plain Yes and
    // No style.
    EXPECT_EQ(m_kit.prompts().back().style, host::MsgStyle::YesNo + host::MsgStyle::Question);
    EXPECT_EQ(m_host.count("wrtdpk"), 1);
}

// Selects ".." together with a real file inside a subfolder. Were the parent entry treated as a
// folder to copy, a directory would be made on the site and the files above would be sent along.
TEST_F(TransferFormTest, TheParentEntryIsNeverUploaded)
{
    writeFile(local() + QStringLiteral("/sub/a.htm"), "a");
    start();
    const QString sub = local() + QStringLiteral("/sub");
    selectLocal(sub, {QStringLiteral(".."), QStringLiteral("a.htm")});
    // Checks that the parent entry really stands in the list; without it the test would pass for
    // the wrong reason.
    ASSERT_EQ(m_form->localPane().entry(0).name, QStringLiteral(".."));
    m_form->CopySelection();

    EXPECT_EQ(requestsOf("wrtdpk"), std::vector<std::string>{UploadRequest("\\a.htm")});
    EXPECT_TRUE(recordPaths(protocol::request::Md).empty());
}

// Abort drops the rest of the files in the current folder, here b.htm, but not the subdirectories
// already noted. They are copied after the files, so \top\a\c.htm still goes out.
TEST_F(TransferFormTest, AbortCancelsTheRunningUploadAndStillCopiesTheSubdirectoriesFound)
{
    writeFile(local() + QStringLiteral("/top/a.htm"), "a");
    writeFile(local() + QStringLiteral("/top/b.htm"), "b");
    // Listed by name: the directory "a" is found before a.htm, whose upload is aborted.
    writeFile(local() + QStringLiteral("/top/a/c.htm"), "c");
    auto slow = host::testing::TransferScript::interruptedBy([this] { m_form->AbortBut_clicked(); });
    m_host.nextTransfer(slow);
    start();
    // One upload at a time keeps b.htm from having started when Abort is pressed during a.htm.
    m_form->transfer().setInFlight(1);
    selectLocal(local(), {QStringLiteral("top")});
    m_form->CopySelection();

    const auto aborts = m_host.callsNamed("abodpk");
    ASSERT_EQ(aborts.size(), 1u);
    // The handle ties the cancellation to the upload that was running, not to the later one.
    EXPECT_EQ(aborts[0].handle, m_host.callsNamed("wrtdpk").front().handle);
    EXPECT_EQ(requestsOf("wrtdpk"),
              (std::vector<std::string>{UploadRequest("\\top\\a.htm"), UploadRequest("\\top\\a\\c.htm")}));
    // The folder itself is made before its subdirectory, and the subdirectory is made even after
    // the abort.
    EXPECT_EQ(recordPaths(protocol::request::Md), (std::vector<std::string>{"\\top", "\\top\\a"}));
}

// Cancels a first upload and follows it with a long second one, so that the end event of the first
// arrives while the second runs. The event must be told apart by its transfer, or the second would
// be taken for finished too early.
TEST_F(TransferFormTest, TheLateEndOfACancelledUploadDoesNotEndTheNextOne)
{
    writeFile(local() + QStringLiteral("/top/a.htm"), "a");
    writeFile(local() + QStringLiteral("/top/a/c.htm"), "c");
    auto slow = host::testing::TransferScript::interruptedBy([this] { m_form->AbortBut_clicked(); });
    m_host.nextTransfer(slow);
    // The next upload runs long enough for the cancelled one's end event to arrive meanwhile.
    host::testing::TransferScript next = slow;
    // The copied script would press Abort again during the second upload, so its hook is taken
    // out.
    next.onStep = nullptr;
    next.steps.clear();
    // Each step is a pair of total and bytes done, and a progress poll is what moves the transfer
    // on. 5000 steps make the second upload last for at least that many polls.
    for (int done = 1; done <= 5000; ++done)
        next.steps.emplace_back(5000, done);
    // Scripts are used in the order they are queued: the interrupted one for a.htm, this one for
    // c.htm.
    m_host.nextTransfer(next);
    start();
    m_form->transfer().setAbortGrace(5000); // the late event comes within a millisecond
    m_form->transfer().setInFlight(1);
    selectLocal(local(), {QStringLiteral("top")});
    m_form->CopySelection();

    const auto uploads = m_host.callsNamed("wrtdpk");
    ASSERT_EQ(uploads.size(), 2u);
    int polls = 0;
    // Counts the polls that carry the second upload's handle, since those of the first one are
    // recorded under the same call name.
    for (const auto& c : m_host.callsNamed("prgdpk"))
        polls += c.handle == uploads[1].handle ? 1 : 0;
    EXPECT_GE(polls, 5000); // followed to its end, not cut short by the first upload's event
    EXPECT_EQ(logged(QStringLiteral("Web Site Refused File ")), 0);
}

// A full batch of uploads in flight when Abort is pressed: every one of them is cancelled, no
// further file of the folder is sent, the history names them in the order of the folder, and the
// subdirectory already found is still copied, as one at a time.
TEST_F(TransferFormTest, AbortWithAFullBatchInFlightCancelsThemAll)
{
    // Takes the form's default instead of a fixed number, so the test follows when that default is
    // changed.
    const int full = MainFormOptions{}.transfersInFlight;
    const auto count = static_cast<std::size_t>(full);
    QStringList names;
    // The loop runs to full inclusive and so makes one file more than fits in flight; that last
    // one must never be sent. Two digits with a leading zero keep the order by name the same as
    // the order by number, as f2 would sort after f10.
    for (int i = 0; i <= full; ++i)
        names << QStringLiteral("f%1.htm").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& n : names)
        writeFile(local() + QStringLiteral("/top/") + n, "x");
    // Listed by name: the directory "a" is found before the files.
    writeFile(local() + QStringLiteral("/top/a/c.htm"), "c");
    // Queues one script for each place in the batch. All of them are still unfinished when the
    // first one presses Abort at its step 1, so there is a full batch to cancel.
    for (int i = 0; i < full; ++i) {
        host::testing::TransferScript slow;
        slow.steps = {{100, 10}, {100, 50}, {100, 100}};
        if (i == 0)
            slow.onStep = [this](int step) {
                if (step == 1)
                    m_form->AbortBut_clicked();
            };
        m_host.nextTransfer(slow);
    }
    start();
    // Stops here if the form does not use the default, as the number of scripts and the expected
    // lists are built on it.
    ASSERT_EQ(m_form->transfer().inFlight(), full);
    selectLocal(local(), {QStringLiteral("top")});
    m_form->CopySelection();

    const auto uploads = m_host.callsNamed("wrtdpk");
    // The batch and then c.htm from the subdirectory; the history is printed on failure to show
    // what else was sent.
    ASSERT_EQ(uploads.size(), count + 1) << history().join(u'\n').toStdString();
    std::vector<std::string> expected;
    for (int i = 0; i < full; ++i)
        expected.push_back(UploadRequest("\\top\\" + s(names[i])));
    expected.push_back(UploadRequest("\\top\\a\\c.htm"));
    EXPECT_EQ(requestsOf("wrtdpk"), expected) << "the file after them is never sent";
    // Sets are compared because the order in which the uploads are cancelled does not matter, just
    // that it is exactly those in flight.
    std::set<host::TransferHandle> aborted;
    for (const auto& c : m_host.callsNamed("abodpk"))
        aborted.insert(c.handle);
    std::set<host::TransferHandle> running;
    for (int i = 0; i < full; ++i)
        running.insert(uploads[static_cast<std::size_t>(i)].handle);
    EXPECT_EQ(aborted, running);

    QStringList copies;
    // Keeps the first four words, which for a copy line end with the source path. The checks below
    // can then look at how the text ends without the "To" part in the way.
    for (const QString& line : history())
        if (line.startsWith(QLatin1String("File Copy From ")) || line.startsWith(QLatin1String("Remote Directory ")))
            copies << line.section(u' ', 0, 3);
    // One line for the folder top, one for each file in flight, one for the subdirectory and one
    // for c.htm. With 4 in flight that would be 1 + 4 + 1 + 1 = 7.
    ASSERT_EQ(copies.size(), full + 3) << copies.join(u'\n').toStdString();
    EXPECT_TRUE(copies[0].startsWith(QLatin1String("Remote Directory")));
    for (int i = 0; i < full; ++i)
        EXPECT_TRUE(copies[i + 1].endsWith(names[i])) << copies[i + 1].toStdString();
    // The subdirectory was found before the files, yet its lines follow theirs, since
    // subdirectories wait until the folder's own files are done.
    EXPECT_TRUE(copies[count + 1].startsWith(QLatin1String("Remote Directory")));
    EXPECT_TRUE(copies[count + 2].endsWith(QLatin1String("c.htm")));
    EXPECT_EQ(logged(QStringLiteral("Web Site Refused File ")), 0) << "a cancelled file is no refusal";
}

// Files in flight end in any order; their history lines keep the order of the folder, each
// file's refusal right after its own copy line, as one at a time writes them.
TEST_F(TransferFormTest, HistoryKeepsTheFolderOrderWhenLaterFilesEndFirst)
{
    writeFile(local() + QStringLiteral("/top/a.htm"), "a");
    writeFile(local() + QStringLiteral("/top/b.htm"), "b");
    writeFile(local() + QStringLiteral("/top/c.htm"), "c");
    // Five steps keep a.htm running while b.htm and c.htm, which have no script of their own, can
    // end first. Its refusal is thus known last but must be written in second place.
    host::testing::TransferScript slowRefused;
    slowRefused.steps = {{100, 10}, {100, 20}, {100, 30}, {100, 40}, {100, 100}};
    slowRefused.endEvent = "Write denied";
    m_host.nextTransfer(slowRefused);
    start();
    selectLocal(local(), {QStringLiteral("top")});
    m_form->CopySelection();

    QStringList lines;
    for (const QString& line : history())
        if (line.startsWith(QLatin1String("File Copy From ")) || line.startsWith(QLatin1String("Web Site Refused")))
            lines << line;
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("File Copy From ")) && lines[0].contains(QLatin1String("a.htm")));
    EXPECT_EQ(lines[1], QStringLiteral("Web Site Refused File \\top\\a.htm"));
    EXPECT_TRUE(lines[2].contains(QLatin1String("b.htm")));
    EXPECT_TRUE(lines[3].contains(QLatin1String("c.htm")));
    // The one dialog is the closing summary, so the refusal opened none of its own.
    EXPECT_EQ(m_modal.size(), 1u) << "the refusal is in the summary";
}

// ---- downloads --------------------------------------------------------------------------------

struct CurrentCopyCase {
    const char* name;
    // Copies the folder \SUB instead of the single file in it.
    bool wholeFolder;
};

class CurrentCopyTest : public TransferFormTest, public ::testing::WithParamInterface<CurrentCopyCase> {};

// Scripts a positive status for the download and expects that readpk is never called. The file
// counts as up to date in both cases, but the skipped line is written just when the file was
// chosen by itself.
TEST_P(CurrentCopyTest, APositiveStatusSkipsTheDownloadAndOnlyASingleFileCopyLogsIt)
{
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("A.HTM")});
    const bool folder = GetParam().wholeFolder;
    // A folder copy keeps the folder's name below the local one, while a single file lands
    // directly in the local folder. The path has to be exact, because the scripted status is tied
    // to the whole request with its local target.
    const QString target = folder ? local() + QStringLiteral("/SUB/A.HTM") : local() + QStringLiteral("/A.HTM");
    m_host.status(DownloadRequest(s(target), "\\SUB\\A.HTM"), 1);
    start();
    remoteCurrent(folder ? QStringLiteral("\\SUB") : QStringLiteral("\\SUB\\A.HTM"));
    m_form->CopySelection();

    EXPECT_EQ(m_host.count("stsdpk"), 1);
    EXPECT_EQ(m_host.count("readpk"), 0);
    // The history shows the remote path in lower case, although the site lists it in upper case.
    EXPECT_EQ(logged(QStringLiteral("Skipped www.example.com\\alice\\sub\\a.htm (Already up to date)")), folder ? 0 : 1);
    EXPECT_EQ(logged(QStringLiteral("File Copy From ")), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentCopyTest,
                         ::testing::Values(CurrentCopyCase{"SingleFile", false}, CurrentCopyCase{"Folder", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// With the root current, Copy takes the site folder by folder. The order is part of the check: the
// files of SUB come before those of the root.
TEST_F(TransferFormTest, CopyingTheRootDownloadsTheWholeSite)
{
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\", {file("A.HTM")});
    remoteFiles("\\SUB\\", {file("B.GIF")});
    start();
    remoteCurrent(QString());
    m_form->CopySelection();

    EXPECT_EQ(requestsOf("readpk"),
              (std::vector<std::string>{DownloadRequest(s(local() + QStringLiteral("/SUB/B.GIF")), "\\SUB\\B.GIF"),
                                        DownloadRequest(s(local() + QStringLiteral("/A.HTM")), "\\A.HTM")}));
    EXPECT_TRUE(QFileInfo(local() + QStringLiteral("/SUB")).isDir());
    EXPECT_EQ(logged(QStringLiteral("Directory Copy From www.example.com\\alice\\ To ") + local() + u'/'), 1);
}

// The site has a file elsewhere, so it is the chosen folder that counts as empty, not the site.
// The user gets a message, and no download is tried.
TEST_F(TransferFormTest, CopyingAnEmptyFolderSaysSo)
{
    remoteDirs("\\", {"EMPTY"});
    remoteFiles("\\", {file("A.HTM")});
    start();
    remoteCurrent(QStringLiteral("\\EMPTY"));
    m_kit.expectMessage(QStringLiteral("Directory Seems to be empty"));
    m_form->CopySelection();
    EXPECT_EQ(m_host.count("readpk"), 0);
}

// The request must name the existing a.htm. On a file system that tells letter cases apart,
// writing to A.HTM would leave two files side by side.
TEST_F(TransferFormTest, ADownloadWritesOverTheLocalFileOfAnotherLetterCase)
{
    remoteFiles("\\", {file("A.HTM")});
    writeFile(local() + QStringLiteral("/a.htm"), "old");
    start();
    remoteCurrent(QStringLiteral("\\A.HTM"));
    m_form->CopySelection();
    EXPECT_EQ(requestsOf("readpk"),
              std::vector<std::string>{DownloadRequest(s(local() + QStringLiteral("/a.htm")), "\\A.HTM")});
}

// Checks the mapping function alone, without form or host, on a folder that QTemporaryDir removes
// at the end.
TEST(LocalCounterpart, FindsExistingNamesInAnyCaseAndNeverLeavesTheFolder)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir().mkpath(base + QStringLiteral("/sub"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(base + QStringLiteral("/sub/page.htm")).open(QIODevice::WriteOnly);
    struct Case {
        const char* remote;
        // The path expected below the base folder; nullopt means that the remote path is turned
        // down.
        std::optional<QString> local;
    };
    // Each part of the path takes the local spelling where a match exists and the remote spelling
    // where none does, so \sub\NEW.HTM becomes sub/NEW.HTM. The targets need not exist. A part
    // that is "..", or that holds a slash or a colon, gives nullopt, since on a local file system
    // it could lead out of the base folder.
    const std::vector<Case> cases{
        {"\\SUB\\PAGE.HTM", base + QStringLiteral("/sub/page.htm")},
        {"\\sub\\NEW.HTM", base + QStringLiteral("/sub/NEW.HTM")},
        {"\\NEW\\X.HTM", base + QStringLiteral("/NEW/X.HTM")},
        {"PAGE.HTM", base + QStringLiteral("/PAGE.HTM")},
        {"\\..\\X.HTM", std::nullopt},
        {"\\SUB\\..\\..\\X.HTM", std::nullopt},
        {"\\SUB/../X.HTM", std::nullopt},
        {"\\C:X.HTM", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localCounterpart(base, QString::fromLatin1(c.remote)), c.local) << c.remote;
}

// ---- Match ------------------------------------------------------------------------------------

struct MatchCase {
    const char* name;
    bool expert;
    // The files present on the local side; those of the five remote files not named here are
    // missing.
    QStringList localNames;
    // Whether the preview with its question is expected to open.
    bool asks;
    // The answer to the preview. Without a preview it just tells, for a non-expert, whether the
    // copying stage and its questions are reached.
    bool answerYes;
    std::vector<std::string> deleted;
};

class MatchTest : public TransferFormTest, public ::testing::WithParamInterface<MatchCase> {};

// Sets up five remote files and some of their local counterparts, answers the preview as the case
// says and compares what is deleted, what the preview showed and what the history holds. An expert
// missing 1 of 6 entries is not asked; one missing 3 of 6 is.
TEST_P(MatchTest, AsksUnlessExpertWithFewerThanAThirdMissing)
{
    const MatchCase c = GetParam();
    // Six entries: the root and five files; local names are lower case.
    remoteFiles("\\", {file("A.HTM"), file("B.HTM"), file("C.HTM"), file("D.HTM"), file("E.HTM")});
    for (const QString& n : c.localNames)
        writeFile(local() + u'/' + n, "x");
    setExpert(c.expert);
    start();
    const int missing = 5 - static_cast<int>(c.localNames.size());
    QStringList previewed;
    // Collects the rows into previewed for the check after the run. If the preview opens
    // unexpectedly, or fails to open, that list gives it away, since the checks in here run just
    // when it does open.
    m_onModal = [&](QDialog& dialog) {
        auto* preview = qobject_cast<MatchPreview*>(&dialog);
        if (!preview)
            return 0;
        EXPECT_TRUE(preview->findChild<QLabel*>(QStringLiteral("MatchQuestion"))->text().startsWith(
            QStringLiteral("Matching the Local And Remote Directories Means\n%1 Remote Files Will Be Deleted.\n\n"
                           "Are You Sure You Want That?")
                .arg(missing)));
        for (int i = 0; i < preview->list()->count(); ++i)
            previewed << preview->list()->item(i)->text();
        return c.answerYes ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    };
    // After the deletions Match goes on to copy the local files, and a non-expert is asked about
    // each of them. No to each keeps the copying out of this test. When the preview is turned down
    // no such question is expected, because the whole Match ends there.
    if (!c.expert && c.answerYes) {
        for (const QString& n : c.localNames)
            m_kit.expectMessage(QStringLiteral("Copy File \n") + local() + u'/' + n + QStringLiteral("\n To \n")
                                    + QString::fromLatin1(Caption) + QStringLiteral("\\ ?"),
                                host::MsgResult::No);
    }
    // One reply serves the deletions by their common prefix, whichever files the case removes.
    m_host.replyWritePrefix(protocol::request::Del, "OK");
    m_form->MatchDirectories();

    EXPECT_EQ(recordPaths(protocol::request::Del), c.deleted);
    EXPECT_TRUE(m_kit.done());
    QStringList shownMissing;
    // Works out the missing names separately from the deleted list, as a rejected preview shows
    // names that are then not deleted. Letter case is ignored, so B.HTM and c.Htm count as
    // present.
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        if (!c.localNames.contains(QString::fromLatin1(name).toLower() + QStringLiteral(".htm"), Qt::CaseInsensitive))
            shownMissing << QString::fromLatin1(Caption) + u'\\' + QString::fromLatin1(name) + QStringLiteral(".HTM");
    }
    EXPECT_EQ(previewed, c.asks ? shownMissing : QStringList());
    // Each deletion has its line.
    const QStringList lines = history();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) { return l.endsWith(QLatin1String(" Deleted From Web Site")); }),
              static_cast<std::ptrdiff_t>(c.deleted.size()));
    // The history writes the path in lower case, so \E.HTM from the request is looked for as
    // \e.htm.
    for (const std::string& d : c.deleted)
        EXPECT_EQ(logged(QStringLiteral("File ") + QString::fromLatin1(Caption).toLower()
                         + QString::fromStdString(d).toLower() + QStringLiteral(" Deleted From Web Site")),
                  1);
}

TEST_F(TransferFormTest, AFileUntickedInMatchsPreviewIsKeptAndTheOthersGo)
{
    remoteFiles("\\", {file("A.HTM"), file("B.HTM"), file("C.HTM")});
    m_host.replyWritePrefix(protocol::request::Del, "OK");
    setExpert(false);
    start();
    // Starts as false, so the check at the end also fails if the preview never opened.
    bool columnHidden = false;
    m_onModal = [&](QDialog& dialog) {
        auto* preview = qobject_cast<MatchPreview*>(&dialog);
        if (!preview)
            return 0;
        // The comparison's frame stands in the button column's place.
        columnHidden = m_form->findChild<QWidget*>(QStringLiteral("SSFrame2"))->isHidden();
        EXPECT_EQ(preview->list()->count(), 3);
        preview->list()->item(1)->setCheckState(Qt::Unchecked);
        return static_cast<int>(QDialog::Accepted);
    };
    m_form->MatchDirectories();

    EXPECT_TRUE(columnHidden);
    EXPECT_EQ(recordPaths(protocol::request::Del), (std::vector<std::string>{"\\A.HTM", "\\C.HTM"}));
    EXPECT_EQ(logged(QStringLiteral("File www.example.com\\alice\\b.htm")), 0);
    // isHidden tells whether the widget itself was hidden, whether or not its window is on the
    // screen, so it suits a form that may not be shown.
    EXPECT_FALSE(m_form->findChild<QWidget*>(QStringLiteral("SSFrame2"))->isHidden());
}

// NoviceSaysNo expects no deletion at all, although the preview lists E.HTM. NothingMissing opens
// no preview even for a non-expert, as there is nothing to delete.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    ::testing::Values(
        MatchCase{"NoviceIsAsked", false, {"a.htm", "b.htm", "c.htm", "d.htm"}, true, true, {"\\E.HTM"}},
        MatchCase{"NoviceSaysNo", false, {"a.htm", "b.htm", "c.htm", "d.htm"}, true, false, {}},
        MatchCase{"ExpertFewMissing", true, {"a.htm", "b.htm", "c.htm", "d.htm"}, false, true, {"\\E.HTM"}},
        MatchCase{"ExpertManyMissing", true, {"a.htm", "b.htm"}, true, true, {"\\C.HTM", "\\D.HTM", "\\E.HTM"}},
        MatchCase{"NothingMissing", false, {"a.htm", "B.HTM", "c.Htm", "d.htm", "e.htm"}, false, true, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TransferFormTest, MatchUploadsIntoTheRootWhateverEntryTheComparisonEndedOn)
{
    // The root has no files, so the passes end on a file inside SUB.
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("X.HTM")});
    // Matches \SUB\X.HTM apart from the letter case, so the comparison finds nothing to delete.
    writeFile(local() + QStringLiteral("/sub/x.htm"), "x");
    writeFile(local() + QStringLiteral("/index.htm"), "i");
    start();
    m_form->MatchDirectories();

    EXPECT_TRUE(recordPaths(protocol::request::Del).empty());
    EXPECT_EQ(recordPaths(protocol::request::Md), std::vector<std::string>{"\\sub"});
    // Both paths start at the root. Had the entry where the comparison ended been taken as the
    // target, they would lie below \SUB. The subdirectory's file goes before index.htm here.
    EXPECT_EQ(requestsOf("wrtdpk"),
              (std::vector<std::string>{UploadRequest("\\sub\\x.htm"), UploadRequest("\\index.htm")}));
}

} // namespace
} // namespace client::testing
