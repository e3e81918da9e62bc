// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/elidedbutton.h"
#include "client/localpane.h"
#include "client/panetree.h"
#include "client/remotetreemodel.h"

#include "protocol/localconfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace client {
namespace {

using protocol::LocalConfig;
using protocol::UserSite;
namespace request = protocol::request;
using testing::ClientTest;
using testing::listing;
using testing::siteRecord;

/// A local directory tree to walk through: web/ with sub/, index.htm and logo.gif.
class LocalPaneTest : public ClientTest {
protected:
    // The base class goes first, since home and the scripted host are used right after it. The
    // local directory is scripted here, before a test calls started(), so that the window opens in
    // web.
    void SetUp() override
    {
        ClientTest::SetUp();
        web = home.filePath(QStringLiteral("web"));
        QDir(home.path()).mkpath(QStringLiteral("web/sub"));
        for (const char* name : {"index.htm", "logo.gif"}) {
            // Opening for writing is enough to create the file; it stays empty and is closed when
            // f goes out of scope.
            QFile f(QDir(web).filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        LocalConfig c;
        c.set(LocalConfig::LocalDirPath, web.toStdString());
        host().reply(request::LocalConfig, c);
    }

    // The local pane's rows from top to bottom, the ".." row included.
    QStringList names() const
    {
        QStringList out;
        for (const LocalEntry& e : form->localPane().entries())
            out << e.name;
        return out;
    }

    // Finds the entry by name and calls the window's handler directly, without a mouse event. A
    // name that is not listed fails the test and ends this helper, but not the test that called
    // it.
    void doubleClick(const QString& name)
    {
        const auto& entries = form->localPane().entries();
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const LocalEntry& e) { return e.name == name; });
        ASSERT_NE(it, entries.end()) << name.toStdString();
        // An entry's position is also its row: in web, "sub" is at position 1, after "..", and so
        // gives index(1).
        form->ctTree1_doubleClicked(form->localPane().index(static_cast<int>(it - entries.begin())));
    }

    QString web;
};

TEST_F(ClientTest, LongPaneCaptionsAreElidedInTheMiddleAndWholeInTheirTooltips)
{
    // The remote caption shows this address in capitals and with backslashes, as in the first case
    // below.
    scriptSite(siteRecord("www.example.com/USERS/MEMBERS/ANNABELLE"));
    const QString deep = home.filePath(QStringLiteral("Documents/web pages/members/annabelle"));
    ASSERT_TRUE(QDir().mkpath(deep));
    started();
    auto* edit = find<QLineEdit>("LocalPathEdit");
    // Typing the path and pressing Return takes the local pane there, which gives the second
    // caption a long text.
    edit->setText(deep);
    QTest::keyClick(edit, Qt::Key_Return);
    struct Case {
        const char* button;
        QString whole;
    };
    const Case cases[] = {
        {"RemoteDir", QStringLiteral("WWW.EXAMPLE.COM\\USERS\\MEMBERS\\ANNABELLE")},
        {"LocalDirectory", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* caption = find<ElidedButton>(c.button);
        // At 90 pixels neither path fits. Only shownText() is shortened; text() and the tooltip
        // must keep the whole path, or the user could no longer find out what was cut.
        caption->resize(90, caption->height());
        EXPECT_EQ(caption->text(), c.whole);
        EXPECT_EQ(caption->toolTip(), c.whole);
        const QString shown = caption->shownText();
        EXPECT_NE(shown, c.whole);
        // U+2026 is the ellipsis. With the first two and the last two characters still in place,
        // as in "WW" and "LE" for the site, the cut must be in the middle.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.whole.left(2))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.whole.right(2))) << shown.toStdString();
        // With room enough the whole path is back, so eliding has not changed the stored text.
        caption->resize(2000, caption->height());
        EXPECT_EQ(caption->shownText(), c.whole);
    }
}

TEST_F(ClientTest, AllThreeColumnsShowAtTheDefaultSizeAndASizeIsNotClipped)
{
    const QString web = home.filePath(QStringLiteral("web"));
    QDir().mkpath(web);
    QFile local(QDir(web).filePath(QStringLiteral("index.htm")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    // The local file has the same 1000 bytes as the listed remote one, so one expected size text
    // serves both panes.
    local.write(QByteArray(1000, 'x'));
    local.close();
    LocalConfig c;
    c.set(LocalConfig::LocalDirPath, web.toStdString());
    host().reply(request::LocalConfig, c);
    host().reply(request::FilRequest("\\"), listing({{"INDEX.HTM", 1000}}));
    started();
    // Column positions mean something only after layout, so the window is resized, shown and given
    // its pending events before anything is measured. The minimum size is the tightest case.
    form->resize(form->minimumSize());
    form->show();
    QCoreApplication::processEvents();
    for (const char* name : {"ctTree1", "ctTree2"}) {
        auto* pane = find<PaneTree>(name);
        // The file is the last row in both panes, but at different depths: at the top level in
        // ctTree1, and under the site's root, row 0, in ctTree2.
        const QModelIndex file = pane->model()->index(pane->model()->rowCount() - 1, 0,
                                                      std::string_view(name) == "ctTree2"
                                                          ? pane->model()->index(0, 0)
                                                          : QModelIndex());
        const QHeaderView* top = pane->header();
        // Column 2's left edge plus its width is its right edge, which must not lie beyond the
        // viewport.
        EXPECT_LE(top->sectionViewportPosition(2) + top->sectionSize(2), pane->viewport()->width())
            << name << ": the Modified column is in view";
        // A negative position would mean the pane is scrolled sideways, with the names partly out
        // of view.
        EXPECT_GE(top->sectionViewportPosition(0), 0) << name;
        EXPECT_EQ(file.siblingAtColumn(1).data().toString(), QStringLiteral("1000 bytes")) << name;
        // What the cells ask for, their margins included; the file's name beside its picture.
        const QFontMetrics metrics(pane->font());
        EXPECT_GE(pane->visualRect(file).width(),
                  pane->iconSize().width() + metrics.horizontalAdvance(QStringLiteral("INDEX.HTM")) + 8) << name;
        // The name column was measured above. The cast is needed because sizeHintForColumn is
        // public in QAbstractItemView but protected in QTreeView.
        for (int column = 1; column < 3; ++column)
            EXPECT_GE(top->sectionSize(column), static_cast<const QAbstractItemView*>(pane)->sizeHintForColumn(column)) << name << ", column " << column;
    }
}

TEST_F(ClientTest, ATypedLocalPathIsGoneToOrRefusedWhenItDoesNotExist)
{
    const QString there = home.filePath(QStringLiteral("typed/Here"));
    ASSERT_TRUE(QDir().mkpath(there));
    started();
    auto* edit = find<QLineEdit>("LocalPathEdit");
    edit->setText(there);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form->state().localPath, there);
    EXPECT_EQ(find<QPushButton>("LocalDirectory")->text(), there);

    // The message is scripted before Return is pressed, because the window asks the kit for it
    // while it handles the key.
    kit.expectMessage(QStringLiteral("The folder ") + there + QStringLiteral("/gone does not exist.\nType the path of an "
                                                                             "existing folder."));
    edit->setText(there + QStringLiteral("/gone"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(kit.done());
    // A refused path changes nothing: the pane stays in the last good folder and the edit field
    // goes back to it.
    EXPECT_EQ(form->state().localPath, there);
    EXPECT_EQ(edit->text(), there);
}

TEST_F(LocalPaneTest, ShowsDirectoriesFirstAndNavigatesDownAndUp)
{
    started();
    // The parent row comes first, then directories, then files.
    EXPECT_EQ(names(), (QStringList{QStringLiteral(".."), QStringLiteral("sub"), QStringLiteral("index.htm"),
                                    QStringLiteral("logo.gif")}));
    // The hidden list holds the same four entries as the visible tree.
    EXPECT_EQ(find<QListWidget>("FileList")->count(), 4);
    EXPECT_TRUE(find<QListWidget>("FileList")->isHidden());

    doubleClick(QStringLiteral("sub"));
    EXPECT_EQ(form->state().localPath, QDir(web).filePath(QStringLiteral("sub")));
    EXPECT_EQ(find<QPushButton>("LocalDirectory")->text(), form->state().localPath);
    // sub is empty, so the way up is its only row.
    EXPECT_EQ(names(), QStringList{QStringLiteral("..")});

    // Two steps up: from web/sub to web, then from web to the home directory that holds it.
    doubleClick(QStringLiteral(".."));
    doubleClick(QStringLiteral(".."));
    EXPECT_EQ(form->state().localPath, home.path());
    EXPECT_TRUE(names().contains(QStringLiteral("web")));
}

// The root of the temporary directory depends on the machine. Choosing the current root again is
// tested everywhere, the change to "/" only where the directory lies on some other root.
TEST_F(LocalPaneTest, TheDriveSelectorChangesOnlyToAnotherRoot)
{
    started();
    auto* drive = find<QComboBox>("LocalDrive");
    // findData gives -1 when there is no such entry, hence the check before slash is used as an
    // index.
    const int slash = drive->findData(QStringLiteral("/"));
    ASSERT_GE(slash, 0);
    const QString ownRoot = drive->currentData().toString();
    EXPECT_TRUE(web.startsWith(ownRoot));
    form->LocalDrive_activated(drive->currentIndex()); // the same root keeps the directory
    EXPECT_EQ(form->state().localPath, web);
    if (ownRoot != QLatin1String("/")) {
        form->LocalDrive_activated(slash);
        EXPECT_EQ(form->state().localPath, QStringLiteral("/"));
        // There is nothing above the root, so the parent row is absent.
        EXPECT_FALSE(names().contains(QStringLiteral("..")));
    }
}

TEST_F(LocalPaneTest, SelectingLocalEntriesMakesTheLocalPaneActive)
{
    started();
    auto* tree = find<PaneTree>("ctTree1");
    tree->setCurrentIndex(form->localPane().index(2)); // index.htm
    // Setting the current index sends no mouse event, so the release handler, after which the
    // active pane and the buttons are checked, is called by hand.
    form->ctTree1_buttonReleased(Qt::LeftButton);
    EXPECT_EQ(form->state().activePane, Pane::Local);
    EXPECT_EQ(find<QPushButton>("transferBut")->text(), QStringLiteral("&Copy ->"));
    EXPECT_TRUE(find<QPushButton>("EditBut")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("ShowBut")->isEnabled());

    // Select adds to the selection instead of replacing it, so index.htm in row 2 stays selected
    // beside logo.gif in row 3.
    tree->selectionModel()->select(form->localPane().index(3), QItemSelectionModel::Select);
    form->SnapshotSelection();
    // One flag for each row, in the pane's order: "..", sub, index.htm, logo.gif.
    EXPECT_EQ(form->selectionFlags(), (std::vector<bool>{false, false, true, true}));
    form->ctTree1_buttonReleased(Qt::LeftButton);
    EXPECT_FALSE(find<QPushButton>("EditBut")->isEnabled()); // two entries selected
}

using RemotePane = ClientTest;

TEST_F(RemotePane, TheRootCannotBeDeletedAFileCan)
{
    host().reply(request::FilRequest("\\"), listing({{"INDEX.HTM", 5}}));
    started();
    auto* tree = find<PaneTree>("ctTree2");
    // Flat index 0 is the site's root, which is current after start-up.
    EXPECT_EQ(form->remoteTree().flatIndex(tree->currentIndex()), 0);
    form->ctTree2_clicked(tree->currentIndex());
    EXPECT_FALSE(find<QPushButton>("DelBut")->isEnabled());
    EXPECT_EQ(form->RemotePathOf(tree), QStringLiteral("WWW.EXAMPLE.COM\\ANN"));
    // Flat index 1 is INDEX.HTM, the only item below the root.
    tree->setCurrentIndex(form->remoteTree().indexOf(1));
    form->ctTree2_clicked(tree->currentIndex());
    EXPECT_TRUE(find<QPushButton>("DelBut")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("EditBut")->isEnabled());
    EXPECT_EQ(form->RemotePathOf(tree), QStringLiteral("WWW.EXAMPLE.COM\\ANN\\INDEX.HTM"));
    EXPECT_FALSE(form->IsFolderItem(tree));
}

// Moves the current item without calling the click handler, so DelBut has to follow the current
// item itself and not just clicks.
TEST_F(RemotePane, DeleteIsNeverEnabledWhileTheRootIsCurrentHoweverItBecameCurrent)
{
    host().reply(request::FilRequest("\\"), listing({{"INDEX.HTM", 5}}));
    started();
    auto* tree = find<PaneTree>("ctTree2");
    auto* del = find<QPushButton>("DelBut");
    // Each way starts with a file current and DelBut enabled; otherwise a button that was disabled
    // all along would pass.
    const auto fileClicked = [&] {
        tree->setCurrentIndex(form->remoteTree().indexOf(1));
        form->ctTree2_clicked(tree->currentIndex());
        ASSERT_TRUE(del->isEnabled());
    };
    struct Way {
        const char* name;
        std::function<void()> makeRootCurrent;
    };
    const Way ways[] = {
        {"the keyboard moves to it", [&] { tree->setCurrentIndex(form->remoteTree().indexOf(0)); }},
        {"a refresh reads the tree again", [&] { form->refreshBothPanes(); }},
    };
    for (const Way& way : ways) {
        fileClicked();
        way.makeRootCurrent();
        // Makes sure the way really led to the root before the button is judged.
        ASSERT_EQ(form->remoteTree().flatIndex(tree->currentIndex()), 0) << way.name;
        EXPECT_FALSE(del->isEnabled()) << way.name;
        // Going back to the file, again without a click, must enable the button, so it is not
        // simply left disabled.
        tree->setCurrentIndex(form->remoteTree().indexOf(1));
        EXPECT_TRUE(del->isEnabled()) << way.name << ", then a file again";
    }
}

// The space flag comes from the site record, so the test changes the scripted record and checks
// that the buttons follow: first full, then freed by a deletion, then full again.
TEST_F(RemotePane, CreateDirFollowsTheSpaceAsSoonAsADeletionFreesIt)
{
    UserSite full = siteRecord();
    full.set(UserSite::OutOfSpaceFlag, 1);
    scriptSite(full);
    host().reply(request::FilRequest("\\"), listing({{"BIG.ZIP", 5000}}));
    host().replyWrite(request::Del, "OK");
    // This warning appears during start-up, so it is scripted before started().
    kit.expectMessage(QStringLiteral("You're Home Page Has Been Disabled, \nBecause it Exceeded The Space Limit. \n"
                                     "Please Delete Some Files Now!"));
    started();
    auto* tree = find<PaneTree>("ctTree2");
    tree->setCurrentIndex(form->remoteTree().indexOf(1));
    form->ctTree2_clicked(tree->currentIndex());
    auto* createDir = find<QPushButton>("CreateDirBut");
    ASSERT_FALSE(createDir->isEnabled());

    // The reply is swapped before the deletion, so that the site record read after it no longer
    // has the flag.
    host().setReply(request::WebAccess, siteRecord());
    kit.expectMessage(QStringLiteral("Delete File \nWWW.EXAMPLE.COM\\ANN\\BIG.ZIP?"), host::MsgResult::Yes);
    find<QPushButton>("DelBut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_TRUE(createDir->isEnabled()) << "without another click";

    // With the local pane active, transferBut copies to the site and therefore needs space there.
    form->ctTree1_buttonReleased(Qt::LeftButton); // the local pane
    host().setReply(request::WebAccess, full);
    // The check still returns true for a full site; what changes is that the copy button is
    // disabled.
    EXPECT_TRUE(form->AccessCheck());
    EXPECT_FALSE(find<QPushButton>("transferBut")->isEnabled()) << "Copy -> follows the space too";
}

// The counts cover the whole tree below the directory. SUB has A.HTM and B.HTM, and DEEP adds
// C.GIF: 3 files and 1 folder. DEEP alone holds 1 file, so the wording is singular, and EMPTY gets
// no second sentence.
TEST_F(RemotePane, DeletingANonEmptyDirectorySaysHowManyFilesAndFoldersGo)
{
    // Each name in a directory reply ends with a tab, so this one lists two directories.
    host().reply(request::DirRequest("\\"), "EMPTY\tSUB\t");
    host().reply(request::DirRequest("\\SUB\\"), "DEEP\t");
    host().reply(request::FilRequest("\\SUB\\"), listing({{"A.HTM", 1}, {"B.HTM", 2}}));
    host().reply(request::FilRequest("\\SUB\\DEEP\\"), listing({{"C.GIF", 3}}));
    started();
    host().clearCalls(); // start-up stores its history lines
    const struct {
        const char* path;
        const char* question;
    } cases[] = {
        {"\\SUB", "Delete Directory \nWWW.EXAMPLE.COM\\ANN\\SUB ?\nIt holds 3 files and 1 folder, which are deleted with it."},
        {"\\SUB\\DEEP", "Delete Directory \nWWW.EXAMPLE.COM\\ANN\\SUB\\DEEP ?\nIt holds 1 file, which is deleted with it."},
        {"\\EMPTY", "Delete Directory \nWWW.EXAMPLE.COM\\ANN\\EMPTY ?"},
    };
    auto* tree = find<PaneTree>("ctTree2");
    for (const auto& c : cases) {
        int at = -1;
        // The row is looked up by path, so the test does not depend on the order in which the tree
        // lists its items.
        for (int i = 0; i < form->remoteTree().count(); ++i)
            if (form->remoteTree().item(i).path == QLatin1String(c.path))
                at = i;
        ASSERT_GE(at, 0) << c.path;
        tree->setCurrentIndex(form->remoteTree().indexOf(at));
        form->ctTree2_clicked(tree->currentIndex());
        kit.expectMessage(QString::fromLatin1(c.question), host::MsgResult::No);
        find<QPushButton>("DelBut")->click();
        EXPECT_TRUE(kit.done()) << c.path;
    }
    // Each question was answered with No, so no write may have reached the host since the calls
    // were cleared.
    EXPECT_TRUE(host().callsNamed("swrtdpkv").empty()) << "No deletes nothing";
}

// The new folder's path, \AAAAAAAA\BBBBBBBB\CCCC\NEW, has 27 characters, or 26 without its leading
// backslash: either way more than the 22 the message allows. The refusal has to come before
// anything is written.
TEST_F(RemotePane, ADirectoryTheSiteCouldNotListIsRefusedBeforeItIsAskedFor)
{
    host().reply(request::DirRequest("\\"), "AAAAAAAA\t");
    host().reply(request::DirRequest("\\AAAAAAAA\\"), "BBBBBBBB\t");
    host().reply(request::DirRequest("\\AAAAAAAA\\BBBBBBBB\\"), "CCCC\t");
    started();
    auto* tree = find<PaneTree>("ctTree2");
    // Each directory holds just the next one, so the last item is the deepest.
    const int deep = form->remoteTree().count() - 1;
    ASSERT_EQ(form->remoteTree().item(deep).path, QStringLiteral("\\AAAAAAAA\\BBBBBBBB\\CCCC"));
    tree->setCurrentIndex(form->remoteTree().indexOf(deep));
    form->ctTree2_clicked(tree->currentIndex());
    // Drops the calls made during start-up, so that a write found at the end could only come from
    // the create button.
    host().clearCalls();
    // The name is typed in lower case and appears as NEW in the message.
    kit.expectInput(QStringLiteral("Enter Directory to Create"), QStringLiteral("new"));
    kit.expectMessage(QStringLiteral("The directory WWW.EXAMPLE.COM\\ANN\\AAAAAAAA\\BBBBBBBB\\CCCC\\NEW cannot be "
                                     "created: the site cannot list what is in the folder \\AAAAAAAA\\BBBBBBBB\\CCCC\\NEW "
                                     "(a folder's path there has at most 22 characters).\nCreate it higher up in the site."));
    find<QPushButton>("CreateDirBut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_TRUE(host().callsNamed("swrtdpkv").empty()) << "nothing is sent";
}

TEST_F(RemotePane, ClickingTheSiteNameExpandsEveryFolder)
{
    host().reply(request::DirRequest("\\"), "A\tB\t");
    host().reply(request::DirRequest("\\A\\"), "A1\t");
    started();
    auto* tree = find<PaneTree>("ctTree2");
    // The folder starts closed, so that finding it open later is due to the click.
    EXPECT_FALSE(tree->isExpanded(form->remoteTree().indexOf(1)));
    find<QPushButton>("RemoteDir")->click();
    // Goes over every item, so A1 inside A is checked as well as the top-level folders.
    for (int i = 0; i < form->remoteTree().count(); ++i)
        EXPECT_TRUE(tree->isExpanded(form->remoteTree().indexOf(i))) << i;
    EXPECT_TRUE(form->remoteTree().item(1).expanded); // the open picture follows
}

// A flat site shows its top level or one opened directory, never the whole tree. Double-clicking a
// directory opens it, and double-clicking the root goes back to the top level.
TEST_F(RemotePane, AFlatSiteOpensAndClosesOneDirectory)
{
    // The empty second argument gives the record that makes the window use the flat tree, as
    // flatTree confirms below.
    scriptSite(siteRecord("www.example.com", ""));
    host().reply(request::DirRequest("\\"), "SUB\tOTHER\t");
    host().reply(request::DirRequest("\\SUB\\"), "DEEP\t");
    host().reply(request::FilRequest("\\SUB\\"), listing({{"PAGE.HTM", 3}}));
    started();
    EXPECT_TRUE(form->state().flatTree);
    EXPECT_FALSE(find<QPushButton>("MatchBut")->isEnabled());
    // Only the top level is shown at first, so DEEP and PAGE.HTM are not counted. The directories
    // are sorted by name although the reply has SUB first, which puts SUB at index 2.
    ASSERT_EQ(form->remoteTree().count(), 3); // root, OTHER, SUB
    form->ctTree2_doubleClicked(form->remoteTree().indexOf(2));
    EXPECT_EQ(form->state().openedSubdir, QStringLiteral("\\SUB"));
    std::vector<std::pair<QString, int>> shown;
    for (const RemoteItem& it : form->remoteTree().items())
        shown.emplace_back(it.text, it.level);
    // Opening SUB takes its sibling OTHER out of the tree. SUB stays at level 2 under the root,
    // and its contents follow at level 3.
    const std::vector<std::pair<QString, int>> opened{
        {QStringLiteral("WWW.EXAMPLE.COM"), 1}, {QStringLiteral("SUB"), 2}, {QStringLiteral("DEEP"), 3},
        {QStringLiteral("PAGE.HTM"), 3}};
    EXPECT_EQ(shown, opened);
    // The total is that of PAGE.HTM, the one file in the opened directory.
    EXPECT_EQ(form->state().totalRemoteBytes, 3);
    EXPECT_EQ(form->remoteTree().flatIndex(find<PaneTree>("ctTree2")->currentIndex()), 0);

    form->ctTree2_doubleClicked(form->remoteTree().indexOf(1)); // the opened directory itself: nothing
    EXPECT_EQ(form->state().openedSubdir, QStringLiteral("\\SUB"));

    // Cleared so that front() below is the first request caused by the double click.
    host().clearCalls();
    form->ctTree2_doubleClicked(form->remoteTree().indexOf(0));
    EXPECT_TRUE(form->state().openedSubdir.isEmpty());
    EXPECT_EQ(host().requests().front(), request::WebAccess); // the session is refreshed
    // The root, OTHER and SUB again, as before SUB was opened.
    EXPECT_EQ(form->remoteTree().count(), 3);
}

// Each handler is given the pane the drag came from, and that pane decides the direction of the
// copy.
TEST_F(RemotePane, DroppingOnThePaneCopiesInTheDirectionOfTheDrag)
{
    started();
    auto* local = find<PaneTree>("ctTree1");
    auto* remote = find<PaneTree>("ctTree2");
    // Local entries dropped on the site: an upload, which ends by reading the site again.
    host().clearCalls();
    form->ctTree2_dropReceived(local);
    EXPECT_EQ(host().requests().front(), request::WebAccess);
    // Site entries dropped on the local pane: a download of the current root, here empty.
    kit.expectMessage(QStringLiteral("Directory Seems to be empty"));
    form->ctTree1_dropReceived(remote);
    // The drop makes the pane it came from the active one, and the button's arrow turns to match.
    EXPECT_EQ(form->state().activePane, Pane::Remote);
    EXPECT_EQ(find<QPushButton>("transferBut")->text(), QStringLiteral("<- &Copy"));
    host().clearCalls();
    form->ctTree1_dropReceived(local); // a pane's own entries are no drop
    EXPECT_TRUE(host().calls().empty());
}

} // namespace
} // namespace client
