// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/localpane.h"
#include "client/remotetreemodel.h"
#include "client/remotetreereader.h"
#include "client/sessionstate.h"

namespace client {
namespace {

using protocol::request::DirRequest;
using protocol::request::FilRequest;
using testing::listing;
using testing::siteRecord;

/// The reader on the scripted host, without a window.
class RemoteTreeTest : public ::testing::Test {
protected:
    // Gives each test the same starting point that a loop over cases gets by calling fresh()
    // again.
    RemoteTreeTest() { fresh(); }

    /// Nothing scripted, nothing read, for the next case of a table.
    void fresh()
    {
        // The old reader goes first, because it works on the host that the next line replaces.
        reader.reset();
        hostPtr = std::make_unique<host::testing::ScriptedHost>();
        state = {};
        state.site = siteRecord();
        state.config.set(protocol::LocalConfig::ShowHistoryTab, -1);
        tree.clear();
        history.clear();
        // Built last, from the new host and the state and tree shared with the test. Tests change
        // state after this and the reader sees it. The first hook records each history line with
        // its flag; the second is left empty.
        reader = std::make_unique<RemoteTreeReader>(
            *hostPtr, state, tree,
            RemoteTreeReader::Hooks{[this](const QString& text, bool show) { history.push_back({text, show}); }, {}});
    }

    /// Every entry as "level text path".
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const RemoteItem& it : tree.items())
            out.push_back(std::to_string(it.level) + ' ' + it.text.toStdString() + ' ' + it.path.toStdString());
        return out;
    }

    host::testing::ScriptedHost& host() { return *hostPtr; }
    // Held by pointer so that fresh() can swap in a host with no replies and no recorded calls.
    std::unique_ptr<host::testing::ScriptedHost> hostPtr;
    SessionState state;
    RemoteTreeModel tree;
    std::vector<std::pair<QString, bool>> history;
    // Declared last and therefore destroyed first, before the host, state and tree it works on.
    std::unique_ptr<RemoteTreeReader> reader;
};

TEST_F(RemoteTreeTest, OnlyNamesFollowedByATabAreDirectoriesEachWithItsSubtreeBeforeTheFiles)
{
    struct Case {
        std::string reply;
        std::vector<std::string> tree;
    };
    // In the first reply C has no TAB after it and is dropped; in the second it has one and
    // becomes a directory. A precedes B although the reply has them the other way round.
    const Case cases[] = {
        {"B\tA\tC",
         {"1 WWW.EXAMPLE.COM\\ANN ", "2 A \\A", "3 IN_A.HTM \\A\\IN_A.HTM", "2 B \\B", "3 SUB \\B\\SUB",
          "2 TOP.HTM \\TOP.HTM"}},
        {"B\tA\tC\t",
         {"1 WWW.EXAMPLE.COM\\ANN ", "2 A \\A", "3 IN_A.HTM \\A\\IN_A.HTM", "2 B \\B", "3 SUB \\B\\SUB", "2 C \\C",
          "2 TOP.HTM \\TOP.HTM"}},
    };
    for (const Case& c : cases) {
        fresh();
        host().reply(DirRequest("\\"), c.reply);
        host().reply(DirRequest("\\B\\"), "SUB\t");
        host().reply(FilRequest("\\"), listing({{"TOP.HTM", 10}}));
        host().reply(FilRequest("\\A\\"), listing({{"IN_A.HTM", 20}}));
        // Replaces the name set by siteRecord(). It becomes the text of the root, whose path is
        // empty, hence the space at the end of its expected line.
        state.site.set(protocol::UserSite::HostName, "WWW.EXAMPLE.COM\\ANN");
        reader->RefreshRemoteTree();
        EXPECT_EQ(shown(), c.tree) << c.reply;
        // 10 bytes from TOP.HTM and 20 from IN_A.HTM, so files in subdirectories count towards the
        // total.
        EXPECT_EQ(state.totalRemoteBytes, 30);
        EXPECT_EQ(history.front().first, QStringLiteral("Reading Web Directory www.example.com\\ann\\*.*"));
        EXPECT_TRUE(history.front().second); // the settings' default switches to the History tab
    }
}

TEST_F(RemoteTreeTest, FilesAreSortedAndDotEmptyAndCountedOutEntriesSkipped)
{
    protocol::DirectoryListing l = listing({{"ZED.HTM", 5}, {"ABC.GIF", 7}, {".", 0}, {"..", 0}, {"LATE.TXT", 9}});
    l.set(protocol::DirectoryListing::Count, 4); // LATE.TXT lies beyond the count
    // Overwrites one of the two dot entries with a name that starts with a NUL, so an empty name
    // is met within the count.
    l.setEntry(3, {std::string(1, '\0'), 0, 0, 0});
    host().reply(FilRequest("\\"), l);
    reader->RefreshRemoteTree();
    // The root and two files are left of the five listed entries.
    ASSERT_EQ(tree.count(), 3);
    EXPECT_EQ(tree.item(1).text, QStringLiteral("ABC.GIF"));
    EXPECT_EQ(tree.item(1).picture, Picture::Image);
    EXPECT_EQ(tree.item(1).date, QDate(1997, 1, 1));
    EXPECT_EQ(tree.item(1).time, QTime(12, 0, 0));
    EXPECT_EQ(tree.item(2).text, QStringLiteral("ZED.HTM"));
    // 5 plus 7 bytes; the 9 of LATE.TXT are left out of the total as well as of the tree.
    EXPECT_EQ(state.totalRemoteBytes, 12);
}

TEST_F(RemoteTreeTest, ProtectInAnyCaseGetsTheProtectedFolderPictures)
{
    // The name arrives in lower case, so only a comparison that ignores case can give it the
    // protected pictures.
    host().reply(DirRequest("\\"), "protect\tPUB\t");
    reader->RefreshRemoteTree();
    ASSERT_EQ(tree.count(), 3);
    EXPECT_EQ(tree.item(0).picture, Picture::Folder);
    EXPECT_TRUE(tree.item(0).expanded);
    EXPECT_EQ(tree.item(1).text, QStringLiteral("PUB")); // character-code order: upper case first
    EXPECT_EQ(tree.item(1).picture, Picture::Folder);
    EXPECT_EQ(tree.item(2).picture, Picture::ProtectedFolder);
    EXPECT_EQ(tree.item(2).openPicture, Picture::ProtectedFolderOpen);
}

TEST_F(RemoteTreeTest, DirectoriesTooDeepForTheDirRequestAreShownButNotRead)
{
    host().reply(DirRequest("\\"), "LONGNAM1\t");
    host().reply(DirRequest("\\LONGNAM1\\"), "LONGNAM2\t");
    host().reply(DirRequest("\\LONGNAM1\\LONGNAM2\\"), "LONGNAM3\t");
    reader->RefreshRemoteTree();
    const std::string deepest = DirRequest("\\LONGNAM1\\LONGNAM2\\LONGNAM3\\");
    // Makes sure that the request for the third level would really exceed 42 characters; otherwise
    // the loop below would prove nothing.
    ASSERT_GT(deepest.size(), 42u);
    // The root and all three directories are shown, the unread one included.
    EXPECT_EQ(tree.count(), 4);
    EXPECT_EQ(tree.item(3).path, QStringLiteral("\\LONGNAM1\\LONGNAM2\\LONGNAM3"));
    for (const std::string& r : host().requests()) {
        EXPECT_LE(r.size(), 42u) << r;
        // LONGNAM3 could occur only in a request for its own contents, so its absence shows that
        // neither its directories nor its files were asked for.
        EXPECT_EQ(r.find("LONGNAM3"), std::string::npos) << r;
    }
}

TEST_F(RemoteTreeTest, ListedNamesThatWouldLeaveTheirFolderAreNotShown)
{
    // Names with a separator or a drive colon, and the parent entry, are dropped one by one; GOOD
    // from the same reply is kept.
    host().reply(DirRequest("\\"), "..\tA\\B\tGOOD\tX:Y\t");
    host().reply(FilRequest("\\"), listing({{"..\\ESCAPE", 1}, {"OK.HTM", 2}, {"C:BAD", 3}}));
    reader->RefreshRemoteTree();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1 WWW.EXAMPLE.COM/ANN ", "2 GOOD \\GOOD", "2 OK.HTM \\OK.HTM"}));
    // The dropped names must not be followed either, so no request may contain them.
    for (const std::string& r : host().requests())
        EXPECT_EQ(r.find(".."), std::string::npos) << r;
}

TEST_F(RemoteTreeTest, AListingOfTheWrongLengthShowsNoFilesNotTheLastDirectorysFiles)
{
    host().reply(DirRequest("\\"), "A\tB\t");
    host().reply(FilRequest("\\A\\"), listing({{"A1.HTM", 1}}));
    // 100 bytes do not make a listing. A is read before B, so a listing left over from A would
    // show up as A1.HTM under B.
    host().reply(FilRequest("\\B\\"), std::string(100, 'x'));
    reader->RefreshRemoteTree();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1 WWW.EXAMPLE.COM/ANN ", "2 A \\A", "3 A1.HTM \\A\\A1.HTM", "2 B \\B"}));
}

TEST_F(RemoteTreeTest, AFlatSiteIsReadOneLevelDeepAndOneDirectoryOpensWhole)
{
    state.site.set(protocol::UserSite::SiteDir, "");
    // Set before the refresh, which looks at this flag to decide how deep to read.
    state.flatTree = true;
    host().reply(DirRequest("\\"), "SUB\t");
    host().reply(DirRequest("\\SUB\\"), "DEEP\t");
    host().reply(FilRequest("\\SUB\\DEEP\\"), listing({{"D.HTM", 1}}));
    reader->RefreshRemoteTree();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1 WWW.EXAMPLE.COM/ANN ", "2 SUB \\SUB"}));
    // A single sreadpkv call was made, so SUB is listed without being looked into.
    EXPECT_EQ(host().count("sreadpkv"), 1);

    // Names the directory for OpenSingleDirectory(), so it must be set before the call. Everything
    // below SUB is then read, down to the file in DEEP.
    state.openedSubdir = QStringLiteral("\\SUB");
    reader->OpenSingleDirectory();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1 WWW.EXAMPLE.COM/ANN ", "2 SUB \\SUB", "3 DEEP \\SUB\\DEEP",
                                                 "4 D.HTM \\SUB\\DEEP\\D.HTM"}));
}

TEST(PaneSorting, AHeadingSortsEachFolderFoldersFirstAndSubtreesStayWithTheirFolder)
{
    const auto file = [](const char* name, int level, int size, const char* path) {
        RemoteItem it;
        it.text = QString::fromLatin1(name);
        it.level = level;
        it.picture = Picture::OtherFile;
        it.size = size;
        it.path = QString::fromLatin1(path);
        return it;
    };
    // Starts from a file of size 0 and changes only the picture, which is what marks the entry as
    // a folder.
    const auto folder = [&](const char* name, int level, const char* path) {
        RemoteItem it = file(name, level, 0, path);
        it.picture = Picture::Folder;
        return it;
    };
    RemoteTreeModel model;
    // The entries go in as one batch, in the order a reader would deliver them: each folder
    // directly followed by its contents.
    model.beginBatch();
    model.append(folder("SITE", 1, ""));
    model.append(folder("B", 2, "\\B"));
    model.append(file("SMALL.HTM", 3, 5, "\\B\\SMALL.HTM"));
    model.append(file("BIG.HTM", 3, 500, "\\B\\BIG.HTM"));
    model.append(folder("A", 2, "\\A"));
    model.append(file("X.HTM", 2, 10, "\\X.HTM"));
    model.append(file("Y.HTM", 2, 90, "\\Y.HTM"));
    model.endBatch();
    const auto paths = [&model] {
        QStringList out;
        for (const RemoteItem& it : model.items())
            out << it.path;
        return out;
    };
    // Read order stands until a heading is chosen.
    EXPECT_EQ(paths(), (QStringList{"", "\\B", "\\B\\SMALL.HTM", "\\B\\BIG.HTM", "\\A", "\\X.HTM", "\\Y.HTM"}));
    // Size orders the files within each folder, 500 before 5 and 90 before 10. Folders stay ahead
    // of files and go by name, so A moves before B, and B takes its two files along.
    model.sort(SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(paths(), (QStringList{"", "\\A", "\\B", "\\B\\BIG.HTM", "\\B\\SMALL.HTM", "\\Y.HTM", "\\X.HTM"}));
    // Now the names decide: BIG before SMALL within B, and X before Y below the root.
    model.sort(NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(paths(), (QStringList{"", "\\A", "\\B", "\\B\\BIG.HTM", "\\B\\SMALL.HTM", "\\X.HTM", "\\Y.HTM"}));
    EXPECT_EQ(model.data(model.index(1, SizeColumn, model.indexOf(0))).toString(), QString()); // a folder has no size
    // Flat index 5 is X.HTM after the last sort, and a size this small is shown in bytes.
    EXPECT_EQ(model.data(model.indexOf(5).siblingAtColumn(SizeColumn)).toString(), QStringLiteral("10 bytes"));

    LocalPane pane;
    pane.setEntries({{"..", true, Picture::Folder}, {"zdir", true, Picture::Folder},
                     {"adir", true, Picture::Folder}, {"a.htm", false, Picture::OtherFile, 3000},
                     {"b.htm", false, Picture::OtherFile, 10}});
    // The parent entry stays on top and the folders remain in name order even though the sort is
    // descending; only the files follow their sizes.
    pane.sort(SizeColumn, Qt::DescendingOrder);
    QStringList names;
    for (const LocalEntry& e : pane.entries())
        names << e.name;
    EXPECT_EQ(names, (QStringList{"..", "adir", "zdir", "a.htm", "b.htm"}));
    // 3000 divided by 1024 is 2.93, shown with one decimal.
    EXPECT_EQ(pane.data(pane.index(3, SizeColumn)).toString(), QStringLiteral("2.9 KB"));
}

TEST(RemoteTreeModel, PresentsTheFlatEntriesAsATreeByLevel)
{
    RemoteTreeModel tree;
    // The levels alone define the tree: an entry belongs to the nearest earlier entry one level
    // up. A1 and A2 are thus children of A, while B and F.HTM return to the root.
    for (const auto& [text, level] : std::vector<std::pair<const char*, int>>{
             {"ROOT", 1}, {"A", 2}, {"A1", 3}, {"A2", 3}, {"B", 2}, {"F.HTM", 2}}) {
        RemoteItem item;
        item.text = QString::fromLatin1(text);
        item.level = level;
        tree.append(item);
    }
    const QModelIndex root = tree.index(0, 0);
    EXPECT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.rowCount(root), 3);
    const QModelIndex a = tree.index(0, 0, root);
    EXPECT_EQ(tree.rowCount(a), 2);
    EXPECT_EQ(tree.data(tree.index(1, 0, a)).toString(), QStringLiteral("A2"));
    // The row within the parent differs from the flat index: F.HTM is row 2 of the root but entry
    // 5 of the list.
    EXPECT_EQ(tree.flatIndex(tree.index(2, 0, root)), 5);
    EXPECT_EQ(tree.parent(tree.indexOf(3)), a);

    // Removing one entry takes its deeper followers along, so six entries become three: ROOT, B
    // and F.HTM.
    tree.removeAt(1); // A and its subtree
    EXPECT_EQ(tree.count(), 3);
    // The root index is fetched again, because a QModelIndex should not be kept across a change of
    // its model.
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 2);
    EXPECT_EQ(tree.item(2).text, QStringLiteral("F.HTM"));
    // F.HTM moved up to row 1 and flat index 2, so both numberings still agree after the removal.
    EXPECT_EQ(tree.flatIndex(tree.index(1, 0, tree.index(0, 0))), 2);
}

} // namespace
} // namespace client
