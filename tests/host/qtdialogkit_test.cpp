// SPDX-License-Identifier: MIT
#include "host/filefilter.h"
#include "host/helpwindow.h"
#include "host/placementrecord.h"
#include "host/qtdialogkit.h"
#include "host/testing/scriptedhost.h"
#include "host/userdirectory.h"
#include "larkloom/suite.h"
#include "protocol/requests.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using host::FileDialogRecord;
using host::QtDialogKit;
using host::testing::ScriptedHost;
namespace MsgResult = host::MsgResult;
namespace MsgStyle = host::MsgStyle;

namespace {

// Answers the modal dialogs a kit call opens, in order, from the event loop that call runs.
class DialogDriver {
public:
    // Queues a step for the next dialog of type Dialog. A modal widget of another type makes the
    // step return false, so it stays at the front of the queue and is tried again on the next
    // tick. Since the cast follows inheritance, then<QDialog> also accepts a subclass of QDialog.
    template <class Dialog>
    DialogDriver& then(std::function<void(Dialog*)> step)
    {
        m_steps.push_back([step](QWidget* w) {
            auto* d = qobject_cast<Dialog*>(w);
            if (d == nullptr)
                return false;
            step(d);
            return true;
        });
        return *this;
    }

    // Polls with a timer because the kit's call blocks in the dialog's own event loop, and the
    // test can act only from inside that loop. The driver must therefore exist, with its steps
    // queued, before the kit is called.
    DialogDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // An empty queue returns early, so a finished driver that is still in scope does not
            // interfere with a later one in the same test. The m_last check stops a dialog that
            // was just answered from using up the next step while it is still closing.
            if (m_steps.empty() || modal == nullptr || modal == m_last || !modal->isVisible())
                return;
            // The step is removed only after it has run to its end, so a step has to leave its
            // dialog closed or closing; nothing else here would end the modal loop.
            if (m_steps.front()(modal)) {
                m_last = modal;
                m_steps.pop_front();
            }
        });
        m_timer.start(5);
    }

    bool done() const { return m_steps.empty(); }

private:
    std::deque<std::function<bool(QWidget*)>> m_steps;
    // A QPointer becomes null when the dialog is destroyed, so a new dialog created at the same
    // address is not mistaken for the one already answered.
    QPointer<QWidget> m_last;
    // Declared last so that it is destroyed first: its timeout handler uses the two members above.
    QTimer m_timer;
};

// Builds the name under which the host stores a window's placement: the kit's prefix and the
// window's key, wrapped in a per-user item request.
std::string placementItem(const char* key)
{
    return protocol::request::UserItemRequest(std::string(QtDialogKit::PlacementPrefix) + key);
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, so the
// calling test goes on without the file.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // The execute bit is added to the permissions the file already has, so the file stays readable
    // to its owner.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(QtDialogKit, InputBoxGivesEmptyTextOnCancelAndTheTextOnOk)
{
    ScriptedHost host;
    QtDialogKit kit(host);
    kit.setDefaultTitle("Larkloom");

    QString shownTitle, shownLabel;
    DialogDriver cancel;
    cancel.then<QInputDialog>([&](QInputDialog* d) {
        shownTitle = d->windowTitle();
        shownLabel = d->labelText();
        // Changing the text before rejecting shows that a cancel returns an empty string, neither
        // the typed text nor the default "old".
        d->setTextValue("typed anyway");
        d->reject();
    });
    // The empty title argument makes the box fall back to the default title set on the kit.
    EXPECT_EQ(kit.inputbox("Enter Directory to Create", "", "old"), "");
    EXPECT_EQ(shownTitle, "Larkloom");
    EXPECT_EQ(shownLabel, "Enter Directory to Create");

    QString shownDefault;
    DialogDriver ok;
    ok.then<QInputDialog>([&](QInputDialog* d) {
        shownDefault = d->textValue();
        d->setTextValue("images");
        d->accept();
    });
    EXPECT_EQ(kit.inputbox("Enter Directory to Create", "Title", "old"), "images");
    EXPECT_EQ(shownDefault, "old");
}

// A style is a sum of a button set, an icon and a default button. YesNo + DefaultButton2, for
// example, shows Yes and No without an icon and has No as its default, yet pressing Yes still
// returns Yes.
TEST(QtDialogKit, MessageBoxStyleGivesButtonsIconDefaultAndResult)
{
    using B = QMessageBox::StandardButton;
    struct Case {
        int style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        B defaultButton;
        B press; ///< NoButton: press Escape
        int result;
    };
    const Case cases[] = {
        {MsgStyle::YesNo + MsgStyle::Exclamation, B::Yes | B::No, QMessageBox::Warning, B::Yes, B::No, MsgResult::No},
        {MsgStyle::YesNo + MsgStyle::DefaultButton2, B::Yes | B::No, QMessageBox::NoIcon, B::No, B::Yes, MsgResult::Yes},
        {MsgStyle::OkCancel, B::Ok | B::Cancel, QMessageBox::NoIcon, B::Ok, B::NoButton, MsgResult::Cancel},
        {MsgStyle::YesNoCancel + MsgStyle::Question, B::Yes | B::No | B::Cancel, QMessageBox::Question, B::Yes, B::Cancel,
         MsgResult::Cancel},
        {MsgStyle::Information, B::Ok, QMessageBox::Information, B::Ok, B::Ok, MsgResult::Ok},
        {MsgStyle::Critical, B::Ok, QMessageBox::Critical, B::Ok, B::NoButton, MsgResult::Ok},
        {MsgStyle::YesNoToAll + MsgStyle::Question, B::Yes | B::YesToAll | B::No | B::NoToAll, QMessageBox::Question,
         B::Yes, B::YesToAll, MsgResult::YesToAll},
        {MsgStyle::YesNoToAll, B::Yes | B::YesToAll | B::No | B::NoToAll, QMessageBox::NoIcon, B::Yes, B::NoToAll,
         MsgResult::NoToAll},
        {MsgStyle::YesNoToAll, B::Yes | B::YesToAll | B::No | B::NoToAll, QMessageBox::NoIcon, B::Yes, B::NoButton,
         MsgResult::No},
    };
    ScriptedHost host;
    QtDialogKit kit(host);
    kit.setDefaultTitle("Larkloom");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // The box's properties are copied while it is open, since the test has no access to it
        // once msgbox returns. These variables are declared before the driver, whose step holds
        // references to them.
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon{};
        B defaultButton = B::NoButton;
        QString title;
        DialogDriver driver;
        driver.then<QMessageBox>([&](QMessageBox* box) {
            buttons = box->standardButtons();
            icon = box->icon();
            defaultButton = box->standardButton(box->defaultButton());
            title = box->windowTitle();
            // Rejecting clicks no button, so the result has to follow from the button set: Cancel
            // for OkCancel, Ok for a box with only OK, and No for YesNoToAll, which has no cancel
            // button.
            if (c.press == B::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(kit.msgbox("Are you Sure?", c.style, ""), c.result);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(defaultButton, c.defaultButton);
        EXPECT_EQ(title, "Larkloom");
    }
}

// Saving and restoring share only the key and the host. The scripted host keeps the written item,
// so the second widget gets its geometry from the stored record and not from the first widget.
TEST(QtDialogKit, PlacementRoundTripsThroughTheHostsPerUserItems)
{
    ScriptedHost host;
    QtDialogKit kit(host);
    QWidget window;
    window.setGeometry(40, 50, 320, 240);
    kit.savePlacement(&window, "mainform");

    // One save must make exactly one write, of a record with the fixed size. The size check stops
    // the test before writes[0] is read from an empty list.
    const auto writes = host.callsNamed("swrtdpkv");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].request, placementItem("mainform"));
    EXPECT_EQ(writes[0].length, static_cast<int>(host::PlacementRecord::size));

    QWidget restored;
    // Starts from a different geometry, so the comparison below can pass only if the record was
    // applied.
    restored.setGeometry(0, 0, 100, 100);
    kit.restorePlacement(&restored, "mainform");
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 320, 240));
    EXPECT_FALSE(restored.isMaximized());
}

// A bad record must leave the window exactly where it was. The cases are a position beyond every
// screen, a width of 0, a record cut to its first 16 characters, and no record at all.
TEST(QtDialogKit, PlacementThatCannotBeShownIsIgnored)
{
    const auto placement = [](int x, int y, int w, int h) {
        host::PlacementRecord r;
        r.set(host::PlacementRecord::Left, x);
        r.set(host::PlacementRecord::Top, y);
        r.set(host::PlacementRecord::Width, w);
        r.set(host::PlacementRecord::Height, h);
        return r.toString();
    };
    struct Case {
        const char* name;
        std::string stored;
    };
    const Case cases[] = {
        {"off every screen", placement(20000, 20000, 300, 200)},
        {"no size", placement(10, 10, 0, 200)},
        {"wrong length", placement(10, 10, 300, 200).substr(0, 16)},
        {"nothing stored", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        // An empty string stands for an item that was never written, so the host is left without
        // one.
        if (!c.stored.empty())
            host.setUserItem(placementItem("mainform"), c.stored);
        QtDialogKit kit(host);
        QWidget window;
        // No case stores any of these four numbers, so even a partly applied record would change
        // the result.
        window.setGeometry(5, 6, 70, 80);
        kit.restorePlacement(&window, "mainform");
        EXPECT_EQ(window.geometry(), QRect(5, 6, 70, 80));
    }
}

TEST(QtDialogKit, OpenDialogReturnsTheChosenPathAndOffersItsFolderAgainUnderTheKey)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("editors");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString chosen = QDir(folder).filePath("pad.exe");
    writeFile(chosen, "x");
    ScriptedHost host;
    QtDialogKit kit(host);

    FileDialogRecord record;
    record.title = "Browse";
    record.filter = "Programs|*.exe;*.pif;*.com;*.bat|All files|*.*";
    record.initialFolder = folder;
    QString title;
    QStringList filters;
    DialogDriver pick;
    pick.then<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        d->selectFile(chosen);
        // QFileDialog declares accept() protected. Calling it through the base class compiles, and
        // because it is virtual the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    ASSERT_EQ(kit.fdlgopen(record, "editor"), 0);
    EXPECT_EQ(title, "Browse");
    EXPECT_EQ(filters, (QStringList{"Programs (*.exe *.pif *.com *.bat)", "All files (*)"}));
    EXPECT_EQ(record.fileName, chosen);
    EXPECT_EQ(record.fileTitle, "pad.exe");
    // The filter index counts from 1, so the first pair, "Programs", gives 1.
    EXPECT_EQ(record.filterIndex, 1);

    // This record names no initial folder, so the folder offered below can come only from what the
    // first call remembered under "editor".
    FileDialogRecord again;
    again.title = "Browse";
    again.filter = record.filter;
    again.fileName = "kept";
    QString offered;
    DialogDriver cancel;
    cancel.then<QFileDialog>([&](QFileDialog* d) {
        offered = d->directory().absolutePath();
        d->reject();
    });
    EXPECT_EQ(kit.fdlgopen(again, "editor"), host::CancelError);
    EXPECT_EQ(offered, folder);
    // A cancelled dialog leaves the caller's file name untouched.
    EXPECT_EQ(again.fileName, "kept");
}

TEST(QtDialogKit, SaveDialogAsksBeforeCreatingANewFile)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("chart.bmp");
    ScriptedHost host;
    QtDialogKit kit(host);
    FileDialogRecord record;
    record.title = "Save Graph";
    record.fileName = "untitled.bmp";
    record.filter = "Image file (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf";
    record.initialFolder = dir.path();
    // The target does not exist yet, so of the two confirmations it is the one for creating a file
    // that applies here.
    record.flags = FileDialogRecord::ConfirmOverwrite + FileDialogRecord::ConfirmCreate;

    QString question;
    DialogDriver driver;
    // The steps run in this order: the file dialog is accepted first, and the question about the
    // new file is a separate message box that follows it.
    driver
        .then<QFileDialog>([&](QFileDialog* d) {
            d->selectFile(target);
            static_cast<QDialog*>(d)->accept();
        })
        .then<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
    ASSERT_EQ(kit.fdlgsave(record, "qrgform"), 0);
    // An empty queue proves that the question was really asked; without it the second step would
    // still be waiting.
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(question.contains("chart.bmp"));
    EXPECT_EQ(record.fileName, target);
    EXPECT_EQ(record.fileTitle, "chart.bmp");
    // The folder of the accepted file is stored for the user under the dialog's key, as an
    // absolute path.
    EXPECT_EQ(host.userItem(protocol::request::UserItemRequest(std::string(QtDialogKit::FolderPrefix) + "qrgform")),
              QDir(dir.path()).absolutePath().toStdString());
}

TEST(QtDialogKit, FilterThatDoesNotComeInPairsFailsWithoutADialog)
{
    ScriptedHost host;
    QtDialogKit kit(host);
    FileDialogRecord record;
    // Three parts cannot form pairs of title and pattern: "All files" has no pattern.
    record.filter = "Programs|*.exe|All files";
    bool shown = false;
    // If a dialog did open, this step would record it and close it, so the test would fail instead
    // of hanging in the modal loop.
    DialogDriver guard;
    guard.then<QFileDialog>([&](QFileDialog* d) {
        shown = true;
        d->reject();
    });
    EXPECT_EQ(kit.fdlgopen(record, "k"), host::FileDialogError);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(kit.errorText(host::FileDialogError).isEmpty());
}

// Three users over two pages of the server's user list.
void scriptUserList(ScriptedHost& host)
{
    namespace request = protocol::request;
    // Entries are pairs separated by tabs. The explicit length of 14 covers the 13 characters up
    // to the last tab and one NUL, which a plain C string would drop. Each further page is
    // requested with the last user id received, first BOB and then CAROL, and the empty page ends
    // the list.
    host.reply(request::UserListRequest(request::UserListFirstKey()), std::string("ANN\tANNS\tBOB\t\0\0", 14))
        .reply(request::UserListRequest("BOB"), "CAROL\tCAROLS")
        .reply(request::UserListRequest("CAROL"), "");
}

// Counts the rows of the model behind the view, so it reflects the filter in force at that moment.
// The view is found by its object name, which the dialog must keep.
int shownRows(QDialog* d) { return d->findChild<QTreeView*>("userList")->model()->rowCount(); }

// The filter ignores case and matches anywhere in the text. The initial "b" leaves BOB, an empty
// field shows all three users, "o" leaves BOB and CAROL, and "ob" leaves BOB again, which gives 1,
// 3, 2, 1.
TEST(QtDialogKit, FindUserListsTheUsersAndFiltersAsTheUserTypes)
{
    ScriptedHost host;
    scriptUserList(host);
    QtDialogKit kit(host);
    QString offered;
    std::vector<int> rows;
    QString refusal;
    DialogDriver ok;
    ok.then<QDialog>([&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("userIdEdit");
        offered = edit->text();
        rows.push_back(shownRows(d));
        edit->clear();
        rows.push_back(shownRows(d));
        QTest::keyClicks(edit, "o");
        rows.push_back(shownRows(d)); // BOB and CAROL
        QTest::keyClicks(edit, "b");
        rows.push_back(shownRows(d));
        edit->setText("ZED");
        // An unknown user id does not close the dialog: accept() only sets the status text, so the
        // same step can go on and try another name.
        d->accept();
        refusal = d->findChild<QLabel*>("findStatus")->text();
        // Surrounding spaces and letter case are ignored, and the result is the id as the list
        // spells it: " carol " returns CAROL.
        edit->setText(" carol ");
        d->accept();
    });
    EXPECT_EQ(kit.gcsfuser("b"), "CAROL");
    EXPECT_EQ(offered, "b");
    EXPECT_EQ(rows, (std::vector<int>{1, 3, 2, 1}));
    EXPECT_EQ(refusal, "There is no user \"ZED\".");

    DialogDriver pick;
    pick.then<QDialog>([&](QDialog* d) {
        auto* list = d->findChild<QTreeView*>("userList");
        // With nothing typed, the selected row decides the result; row 0 is ANN.
        list->setCurrentIndex(list->model()->index(0, 0));
        d->accept();
    });
    EXPECT_EQ(kit.gcsfuser(""), "ANN");

    DialogDriver cancel;
    cancel.then<QDialog>([](QDialog* d) { d->reject(); });
    EXPECT_EQ(kit.gcsfuser(""), "");
}

TEST(QtDialogKit, FindUserWithoutAListSaysWhyAndTakesNoTypedUserId)
{
    ScriptedHost host; // USRLST unanswered: not the sysop
    QtDialogKit kit(host);
    QString status;
    DialogDriver guard;
    guard.then<QDialog>([&](QDialog* d) {
        d->findChild<QLineEdit*>("userIdEdit")->setText("BOB");
        // Without a list there is nothing to check the typed id against, so accepting is refused
        // and the dialog stays open with the reason in its status label.
        d->accept();
        status = d->findChild<QLabel*>("findStatus")->text();
        EXPECT_TRUE(d->isVisible());
        // The refused dialog is still modal, so it has to be rejected here for gcsfuser to return.
        d->reject();
    });
    EXPECT_EQ(kit.gcsfuser(""), "");
    EXPECT_EQ(status, "No users could be listed: only the sysop may list the BBS's users.");
}

// The list is read page by page, each request carrying the last user id seen, until a page is
// empty or ends on the id that was just asked for.
TEST(UserDirectory, PagesByTheLastUserIdAndStopsWhenAPageDoesNotMoveOn)
{
    ScriptedHost host;
    scriptUserList(host);
    const auto users = host::readUserList(host);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1].userId, "BOB");
    EXPECT_EQ(users[2].second, "CAROLS");

    // A server that answers every key with the same page.
    ScriptedHost stuck;
    stuck.replyPrefix(protocol::request::UserList, "ANN\tANNS");
    // The first read moves from the starting key to ANN. The second asks for ANN and ends on ANN
    // again, so reading stops after two calls, with one entry from each.
    EXPECT_EQ(host::readUserList(stuck).size(), 2u);
    EXPECT_EQ(stuck.count("sreadpkv"), 2);
}

TEST(FileFilter, ConvertsPipeFiltersToQtNameFilters)
{
    struct Case {
        QString filter;
        // No value means a malformed filter, while an empty list means that no filter was given;
        // the two must stay distinct.
        std::optional<QStringList> expected;
    };
    // The pattern *.* becomes *, because in Qt the former would leave out names without a dot. A
    // title keeps its own brackets and the pattern is added after them. A title with a missing or
    // empty pattern makes the whole filter invalid.
    const Case cases[] = {
        {"Programs|*.exe;*.pif;*.com;*.bat|All files|*.*",
         QStringList{"Programs (*.exe *.pif *.com *.bat)", "All files (*)"}},
        {"Image file (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf",
         QStringList{"Image file (*.BMP) (*.bmp)", "Windows Metafile (*.WMF) (*.wmf)"}},
        {"", QStringList{}},
        {"Programs|*.exe|All files", std::nullopt},
        {"Nothing|", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::qtNameFilters(c.filter), c.expected) << c.filter.toStdString();
}

// The digits are those at the end of the program's base name, whatever its folder or letter case.
// A name without digits, or an empty one, gives "000".
TEST(QtDialogKit, HelpFileNameTakesTheProgramsVersionDigits)
{
    struct Case {
        QString program;
        QString digits;
    };
    for (const auto& c : {Case{"/opt/larkloom/LMCLIENT010.EXE", "010"}, Case{"C:/x/lmclient123.exe", "123"},
                          Case{"/usr/bin/lmclient", "000"}, Case{"", "000"}})
        EXPECT_EQ(QtDialogKit::versionDigits(c.program), c.digits) << c.program.toStdString();

    ScriptedHost host;
    QtDialogKit kit(host);
    // The digits are set before the help file, whose own digits they then replace: LMHLP000.HLP
    // becomes LMHLP010.HLP.
    kit.setVersionDigits("010");
    kit.setHelpFile("LMHLP000.HLP");
    EXPECT_EQ(kit.helpFile(), "LMHLP010.HLP");
}

// The lookup turns a .HLP name into a lower-case .html name. Files are added between the checks,
// so their order matters: HOSTTEST.HLP first resolves to the resource, then to the copy in the
// help folder once that exists.
TEST(QtDialogKit, HelpPageIsFoundNextToTheProgramThenInItsResources)
{
    QTemporaryDir dir;
    // A page found neither on disk nor in the resources gives an empty path.
    EXPECT_EQ(host::HelpWindow::findPage("LMHLP000.HLP", dir.path()), "");
    EXPECT_EQ(host::HelpWindow::findPage("HOSTTEST.HLP", dir.path()), ":/help/hosttest.html");
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/help"));
    writeFile(dir.path() + "/help/hosttest.html", "<p>local</p>");
    EXPECT_EQ(host::HelpWindow::findPage("HOSTTEST.HLP", dir.path()), dir.path() + "/help/hosttest.html");
    writeFile(dir.path() + "/lmhlp000.html", "<p>beside</p>");
    EXPECT_EQ(host::HelpWindow::findPage("LMHLP000.HLP", dir.path()), dir.path() + "/lmhlp000.html");
}

TEST(QtDialogKit, InstalledHelpPageIsFoundFromTheProgramsFolderBeforeTheResources)
{
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin";
    // The help folder is given relative to the programs' folder, so cleanPath is needed to resolve
    // any ".." before the paths are compared as text.
    const QString help = QDir::cleanPath(bin + '/' + larkloom::helpDirFromPrograms);
    // Stops the test before it creates folders or files outside the temporary directory.
    ASSERT_TRUE(help.startsWith(prefix.path() + '/')) << help.toStdString();
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(help));
    // The same page also exists as a resource, so finding this copy shows that the installed one
    // takes precedence.
    writeFile(help + "/hosttest.html", "<p>installed</p>");
    EXPECT_EQ(host::HelpWindow::findPage("HOSTTEST.HLP", bin), help + "/hosttest.html");
}

TEST(QtDialogKit, HelpContentsShowTheShippedPageAndHelpCloseHidesIt)
{
    ScriptedHost host;
    QtDialogKit kit(host);
    kit.setHelpFile("HOSTTEST.HLP");
    kit.helpOpen(3);
    ASSERT_NE(kit.helpWindow(), nullptr);
    EXPECT_TRUE(kit.helpWindow()->isVisible());
    EXPECT_TRUE(kit.helpWindow()->browser()->toPlainText().contains("Host test help"));
    kit.helpClose();
    // Closing only hides the window; the kit still holds it, so it can be queried afterwards.
    EXPECT_FALSE(kit.helpWindow()->isVisible());
}

// A help file given with its full path is used as it stands, without the change to an .html name.
// If it does not exist the result is empty.
TEST(QtDialogKit, AHelpFileGivenByItsPathIsShownAsItsOwnPage)
{
    QTemporaryDir dir;
    const QString fetched = dir.path() + "/VTCH.HLP";
    writeFile(fetched, "<!DOCTYPE html>\n<html><body><h1>Fetched chart help</h1></body></html>\n");
    EXPECT_EQ(host::HelpWindow::findPage(fetched, dir.path()), fetched);
    EXPECT_EQ(host::HelpWindow::findPage(dir.path() + "/GONE.HLP", dir.path()), "");

    ScriptedHost host;
    QtDialogKit kit(host);
    kit.setHelpFile(fetched);
    kit.helpOpen(3);
    ASSERT_NE(kit.helpWindow(), nullptr);
    const QString text = kit.helpWindow()->browser()->toPlainText();
    EXPECT_TRUE(text.contains("Fetched chart help")) << text.toStdString();
    // The file holds HTML although its extension does not say so. Tags showing up in the plain
    // text would mean it had been loaded as text.
    EXPECT_FALSE(text.contains("<h1>")) << "shown as a page, not as its source";
    kit.helpClose();
}

TEST(QtDialogKit, TheHelpWindowClosesOnEscapeCtrlWAndItsCloseButton)
{
    ScriptedHost host;
    QtDialogKit kit(host);
    kit.setHelpFile("HOSTTEST.HLP");
    // Keys are sent to the browser as well as to the window, because the browser is a widget of
    // its own and must not swallow the shortcuts.
    const std::vector<std::function<void(host::HelpWindow*)>> ways{
        [](host::HelpWindow* w) { QTest::keyClick(w->browser(), Qt::Key_Escape); },
        [](host::HelpWindow* w) { QTest::keyClick(w->browser(), Qt::Key_W, Qt::ControlModifier); },
        [](host::HelpWindow* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](host::HelpWindow* w) { w->findChild<QPushButton*>("helpClose")->click(); },
    };
    // Each way starts from a window opened again, which also checks that helpOpen shows it after
    // every kind of close.
    for (std::size_t i = 0; i < ways.size(); ++i) {
        kit.helpOpen(3);
        ASSERT_TRUE(kit.helpWindow()->isVisible()) << i;
        ways[i](kit.helpWindow());
        EXPECT_FALSE(kit.helpWindow()->isVisible()) << i;
    }
}

TEST(QtDialogKit, LaunchableFilesArePrograms_OrHaveAnInstalledApplicationForTheirType)
{
    QTemporaryDir dir;
    const QString apps = dir.path() + "/apps";
    const QString config = dir.path() + "/config";
    ASSERT_TRUE(QDir().mkpath(apps));
    ASSERT_TRUE(QDir().mkpath(config));
    // Two associations are set up: text/html points to a desktop entry that is created below,
    // image/png to one that does not exist. A type therefore counts only if its application is
    // really there.
    writeFile(config + "/mimeapps.list", "[Default Applications]\ntext/html=viewer.desktop\n"
                                          "image/png=gone.desktop\n");
    writeFile(apps + "/viewer.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    const QString files = dir.path() + "/files";
    ASSERT_TRUE(QDir().mkpath(files));
    writeFile(files + "/run.sh", "#!/bin/sh\nexit 0\n", true);
    writeFile(files + "/notes.txt", "plain words", true); // execute bit without being a program
    writeFile(files + "/index.htm", "<html><body>hi</body></html>");
    writeFile(files + "/pic.png", "\x89PNG\r\n\x1a\n");
    writeFile(files + "/data.qqq", "\x01\x02\x03");

    struct Case {
        const char* name;
        bool launchable;
    };
    // The empty name makes the path the folder itself, which must not be launchable either.
    const Case cases[] = {
        {"run.sh", true}, {"notes.txt", false}, {"index.htm", true}, {"pic.png", false}, {"data.qqq", false},
        {"missing.htm", false}, {"", false},
    };
    ScriptedHost host;
    QtDialogKit kit(host);
    // Replaces the associations with the test's own folders, so the results do not depend on the
    // applications installed on the machine.
    kit.setAssociations(host::MimeAssociations({config}, {apps}));
    for (const auto& c : cases)
        EXPECT_EQ(kit.canLaunch(files + "/" + c.name), c.launchable) << c.name;
    // A document is opened by its type's application only: a script is no document of a known type.
    for (const auto& [name, openable] : std::vector<std::pair<const char*, bool>>{
             {"index.htm", true}, {"run.sh", false}, {"notes.txt", false}, {"pic.png", false}, {"missing.htm", false}})
        EXPECT_EQ(kit.canOpenDocument(files + "/" + name), openable) << name;
}

TEST(QtDialogKit, AProgramsOnlyDialogListsTheFilesTheUserMayRun)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/tool", "#!/bin/sh\n", true);
    writeFile(dir.path() + "/notes.txt", "words");
    ScriptedHost host;
    QtDialogKit kit(host);
    FileDialogRecord record;
    record.title = "Browse";
    // The pattern accepts every name, so only the execute permission can tell the two files apart.
    record.filter = "Programs|*";
    record.flags = FileDialogRecord::ProgramsOnly;
    record.initialFolder = dir.path();
    QDir::Filters filter;
    DialogDriver look;
    look.then<QFileDialog>([&](QFileDialog* d) {
        filter = d->filter();
        d->reject();
    });
    EXPECT_EQ(kit.fdlgopen(record, ""), host::CancelError);
    EXPECT_TRUE(filter.testFlag(QDir::Executable));
    EXPECT_TRUE(filter.testFlag(QDir::AllDirs));
    // Applies the dialog's own filter to the folder. AllDirs is removed and "." and ".." are
    // excluded so that only files are compared, which leaves "tool", the one with the execute bit.
    EXPECT_EQ(QDir(dir.path()).entryList((filter & ~QDir::AllDirs) | QDir::NoDotAndDotDot), QStringList{"tool"});
}
