// SPDX-License-Identifier: MIT
// Delete, rename, create directory, edit, browse and the details window.
#include "transferfixture.h"

#include "client/detailsform.h"
#include "client/fileoperations.h"

#include "protocol/renamerecord.h"

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <ostream>
#include <QTabWidget>

namespace client::testing {
namespace {

// Presses the main form's delete, rename, create, edit and browse buttons against a scripted host
// and dialog kit, and tests the plain functions behind them directly. A form test sets up files
// and host replies, calls start(), selects an entry, queues the dialogs it expects, presses the
// button, and then compares disk, recorded requests and history. The order matters: a dialog has
// to be queued before the click that raises it. FailureTest runs one such sequence over a table of
// operations that fail.
TEST(LocalDeleteGuard, RefusesTheRootAndTheDirectoriesDirectlyBelowIt)
{
    // A folder must lie at least two levels below the root once the path is resolved:
    // "/tmp/../home" becomes "/home" and is refused, the trailing slash of "/home/" adds no level,
    // and "/tmp/web" is the shallowest path allowed here.
    const std::vector<std::pair<const char*, bool>> cases{
        {"/", false},          {"", false},          {"/tmp", false},        {"/home/", false},
        {"/tmp/../home", false}, {"/tmp/web", true}, {"/home/alice/web", true},
    };
    for (const auto& [path, allowed] : cases)
        EXPECT_EQ(mayDeleteLocalIn(QString::fromLatin1(path)), allowed) << path;
}

TEST_F(TransferFormTest, NothingIsDeletedInTheRootButTheListIsReloaded)
{
    setExpert(false); // a Confirm question would be a prompt the kit does not expect
    start();
    selectLocal(QStringLiteral("/"), {});
    // With each entry of the root selected, the missing history line must come from the guard on
    // the path and not from an empty selection.
    tree("ctTree1")->selectAll();
    m_form->DelBut_clicked();
    EXPECT_EQ(logged(QStringLiteral("Directory ")), 0);
    EXPECT_GT(m_form->localPane().count(), 0);
}

TEST_F(TransferFormTest, LocalDeleteRemovesSelectedFilesAndTreesWithReadOnlyEntries)
{
    const QString dir = local() + QStringLiteral("/web");
    writeFile(dir + QStringLiteral("/old/deep/locked.htm"), "x");
    writeFile(dir + QStringLiteral("/gone.txt"), "y");
    writeFile(dir + QStringLiteral("/kept.txt"), "z");
    // The file is read-only and its folder lacks write permission. On POSIX an ordinary user
    // cannot remove an entry from such a folder, so a plain recursive delete would stop here; the
    // permissions have to be widened first.
    QFile::setPermissions(dir + QStringLiteral("/old/deep/locked.htm"), QFileDevice::ReadOwner);
    QFile::setPermissions(dir + QStringLiteral("/old/deep"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    start();
    selectLocal(dir, {QStringLiteral("old"), QStringLiteral("gone.txt")});
    m_form->DelBut_clicked();

    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/old")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/gone.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/kept.txt")));
    // Only the last two lines are compared. The file comes before the directory although the
    // selection names "old" first.
    EXPECT_EQ(history().mid(history().size() - 2),
              (QStringList{QStringLiteral("File ") + dir + QStringLiteral("/gone.txt")
                               + QStringLiteral(" Removed From Local Drive"),
                           QStringLiteral("Directory ") + dir + QStringLiteral("/old")
                               + QStringLiteral(" Removed From Local Drive")}));
}

TEST_F(TransferFormTest, RemoteFileDeleteAsksThenRemovesTheEntryAndItsBytes)
{
    // The sizes differ so that the total shows which file went: 40 + 2 bytes before the delete, 2
    // after it.
    remoteFiles("\\", {file("A.HTM", 40), file("B.HTM", 2)});
    m_host.replyWrite(protocol::request::Del, "OK");
    setExpert(false);
    start();
    remoteCurrent(QStringLiteral("\\A.HTM"));
    // The question shows the address in upper case, while the history line checked below has the
    // same address in lower case.
    m_kit.expectMessage(QStringLiteral("Delete File \nWWW.EXAMPLE.COM\\ALICE\\A.HTM?"), host::MsgResult::Yes);
    m_form->DelBut_clicked();

    // The request carries the path from the site's root, without the host name and user directory
    // that the question shows.
    EXPECT_EQ(recordPaths(protocol::request::Del), std::vector<std::string>{"\\A.HTM"});
    // Two rows are left: the root at index 0 and B.HTM at index 1.
    ASSERT_EQ(m_form->remoteTree().count(), 2);
    EXPECT_EQ(m_form->remoteTree().item(1).text, QStringLiteral("B.HTM"));
    EXPECT_EQ(m_form->state().totalRemoteBytes, 2);
    EXPECT_EQ(logged(QStringLiteral("File www.example.com\\alice\\a.htm Deleted From Web Site")), 1);
    // The site record again, for the space-limit state.
    EXPECT_EQ(requestsOf("sreadpk"), std::vector<std::string>{std::string(protocol::request::WebAccess)});
}

// ---- directory names --------------------------------------------------------------------------

TEST(DirectoryName, CutsToEightUpperCaseLettersAndRefusesNonDosNames)
{
    struct Case {
        const char* typed;
        const char* name;
        bool dosStyle;
    };
    // Blanks at the ends are trimmed and the rest is put in upper case and cut, so the 11 letters
    // of "abcdefghijk" become 8. One dot is accepted, as in "IMG.1"; a second dot or an inner
    // blank makes the name non-DOS, though the name itself is still returned.
    const std::vector<Case> cases{
        {"abcdefghijk", "ABCDEFGH", true}, {" web ", "WEB", true},  {"img.1", "IMG.1", true},
        {"a..b", "A..B", false},           {"a.b.c", "A.B.C", false}, {"my dir", "MY DIR", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const DirectoryName d = directoryNameFrom(QString::fromLatin1(c.typed));
        EXPECT_EQ(d.name, QString::fromLatin1(c.name)) << c.typed;
        // For an empty name the flag is not checked, so callers have to test the name first.
        if (!d.name.isEmpty()) {
            EXPECT_EQ(d.dosStyle, c.dosStyle) << c.typed;
        }
    }
}

TEST_F(TransferFormTest, NonDosDirectoryNamesAreRefused)
{
    start();
    // An empty path makes the site's root current, so a new directory would go directly below it.
    remoteCurrent(QString());
    for (const char* typed : {"a..b", "my dir"}) {
        m_kit.expectInput(QStringLiteral("Enter Directory to Create"), QString::fromLatin1(typed));
        m_kit.expectMessage(QStringLiteral("DOS-Style Directory names only."));
        m_form->CreateDirBut_clicked();
    }
    // The refusal has to come before the host is asked: no create request may be recorded for
    // either name.
    EXPECT_TRUE(recordPaths(protocol::request::Md).empty());
}

TEST_F(TransferFormTest, ARemoteDirectoryCreatedWhileAFileIsCurrentLandsBesideIt)
{
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("A.HTM")});
    m_host.replyWrite(protocol::request::Md, "OK");
    start();
    // The current entry is a file, so the new directory goes into the folder that holds it, \SUB,
    // and not below A.HTM. The typed name is cut to 8 letters on the way.
    remoteCurrent(QStringLiteral("\\SUB\\A.HTM"));
    m_kit.expectInput(QStringLiteral("Enter Directory to Create"), QStringLiteral("abcdefghijk"));
    m_form->CreateDirBut_clicked();

    EXPECT_EQ(recordPaths(protocol::request::Md), std::vector<std::string>{"\\SUB\\ABCDEFGH"});
    EXPECT_EQ(logged(QStringLiteral("Remote Directory www.example.com\\alice\\sub\\abcdefgh Created")), 1);
}

TEST_F(TransferFormTest, ARenamedRemoteFileKeepsActingOnItsNewName)
{
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("A.HTM")});
    m_host.replyWrite(protocol::request::Ren, "OK");
    m_host.replyWrite(protocol::request::Del, "OK");
    start();
    remoteCurrent(QStringLiteral("\\SUB\\A.HTM"));
    m_kit.expectInput(QStringLiteral("Enter New File Name"), QStringLiteral("new.htm"));
    m_form->RenameBut_clicked();
    // Nothing is selected again between the two clicks, so the delete works on whatever path the
    // rename left in the current tree row. An old path there would send \SUB\A.HTM. No question is
    // queued, since expert mode has not been turned off here.
    m_form->DelBut_clicked();

    const auto renames = m_host.callsNamed("swrtdpkv");
    protocol::RenameRecord sent;
    // The raw payload is parsed back into a record, and the field is trimmed before it is
    // compared. The typed "new.htm" travels in upper case with its folder in front.
    ASSERT_TRUE(sent.assign(renames.front().payload));
    EXPECT_EQ(protocol::trim(sent.get(protocol::RenameRecord::NewPath)), "\\SUB\\NEW.HTM");
    EXPECT_EQ(logged(QStringLiteral("Renamed Remote File www.example.com\\alice\\sub\\a.htm to new.htm")), 1);
    EXPECT_EQ(recordPaths(protocol::request::Del), std::vector<std::string>{"\\SUB\\NEW.HTM"});
}

TEST_F(TransferFormTest, LocalRenameKeepsTheNameAsTypedAndRefusesWhatLeavesTheFolderOrReplaces)
{
    const QString dir = local() + QStringLiteral("/web");
    struct Case {
        const char* typed;
        const char* refusal; ///< the reason shown, "" when the rename is done
    };
    // The one accepted name keeps its case, blank and four-letter ending, unlike remote names. The
    // others would leave the folder, name a folder above it, or replace B.TXT.
    const std::vector<Case> cases{
        {"newer name.html", ""},
        {"../x", "a name cannot hold \"/\""},
        {"sub/x", "a name cannot hold \"/\""},
        {"..", "\"..\" names a folder, not an entry of this one"},
        {"B.TXT", "a file or folder of that name already exists"},
    };
    for (const Case& c : cases) {
        // Each round needs the same two files, since an accepted rename has moved a.txt away. The
        // old form is dropped and a new one started after the files are back, so its pane lists
        // the current state.
        QDir(dir).removeRecursively();
        writeFile(dir + QStringLiteral("/a.txt"), "a");
        writeFile(dir + QStringLiteral("/B.TXT"), "b");
        m_form.reset();
        start();
        selectLocal(dir, {QStringLiteral("a.txt")});
        const QString typed = QString::fromUtf8(c.typed);
        const QString old = dir + QStringLiteral("/a.txt");
        m_kit.expectInput(QStringLiteral("Enter New File Name"), typed);
        // An empty refusal text marks the case that must succeed; it decides both whether a
        // message is queued and which checks follow.
        const bool refused = *c.refusal != 0;
        if (refused)
            m_kit.expectMessage(QStringLiteral("Error Renaming Local File ") + old + QStringLiteral(" To ") + typed + u'\n'
                                + QString::fromUtf8(c.refusal));
        m_form->RenameBut_clicked();

        EXPECT_TRUE(m_kit.done()) << c.typed;
        EXPECT_EQ(QFileInfo::exists(old), refused) << c.typed;
        // This is where "../x" would have landed, one level above the folder shown.
        EXPECT_FALSE(QFileInfo::exists(local() + QStringLiteral("/x"))) << c.typed;
        // The two files hold different bytes, so reading "b" here proves that a.txt was not moved
        // over B.TXT.
        QFile kept(dir + QStringLiteral("/B.TXT"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("b")) << c.typed;
        if (refused) {
            // The first case has already logged a success, so a count of 0 also relies on each
            // start() beginning without the history of the round before.
            EXPECT_EQ(logged(QStringLiteral("Renamed Local File ")), 0) << c.typed;
            EXPECT_EQ(logged(QStringLiteral("Error Renaming Local File ") + old + QStringLiteral(" To ") + typed), 1);
        } else {
            EXPECT_TRUE(QFileInfo(dir + u'/' + typed).isFile());
            EXPECT_EQ(logged(QStringLiteral("Renamed Local File ") + old + QStringLiteral(" To ") + typed), 1);
        }
    }
}

// ---- failures are said --------------------------------------------------------------------------

struct FailureCase {
    // Also becomes the last part of the test's name through the generator at the end of the table,
    // so it must be unique and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    /// Sets the scene after start; the local pane shows dir with its entries.
    std::function<void(TransferFormTest&, const QString& dir)> scene;
    // Presses the button under test. It runs after the expected message has been queued.
    std::function<void(MainForm&)> act;
    const char* message;   ///< what the user is told, with "%1" for dir
    const char* noLine;    ///< the success line that must not be written ("" for none)
    const char* errorLine; ///< the history line that says what failed, with "%1" for dir
};

// Test listings name the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The scene functions in the table are free lambdas, not members, so they reach the fixture's
// helpers through these public forwarders.
class FailureTest : public TransferFormTest, public ::testing::WithParamInterface<FailureCase> {
public:
    void selectLocalEntries(const QString& dir, const QStringList& names) { selectLocal(dir, names); }
    void remoteEntryCurrent(const QString& path) { remoteCurrent(path); }
    void expectInput(const QString& prompt, const QString& answer) { m_kit.expectInput(prompt, answer); }
    void replyWrite(std::string_view request, std::string text) { m_host.replyWrite(request, std::move(text)); }
    void refuseWrite(std::string_view request, std::string why) { m_host.refuseWrite(request, std::move(why)); }
};

TEST_P(FailureTest, AFailedOperationSaysWhatFailedAndWhyAndLogsNoSuccess)
{
    const FailureCase c = GetParam();
    const QString dir = local() + QStringLiteral("/web");
    // One set of files serves all cases: gone.htm is removed by its scene, page.htm is the file to
    // rename, and the IMG folder is in the way of both a rename and a new directory.
    writeFile(dir + QStringLiteral("/gone.htm"), "g");
    writeFile(dir + QStringLiteral("/page.htm"), "p");
    QDir().mkpath(dir + QStringLiteral("/IMG"));
    remoteFiles("\\", {file("A.HTM")});
    start();
    // The scene comes before the message is queued because some scenes queue an input prompt,
    // which the user meets before the error.
    c.scene(*this, dir);
    // QString::arg() warns when a text has no placeholder, so the remote texts, which do not name
    // the local folder, are passed through unchanged.
    const auto withDir = [&dir](const char* text) {
        const QString t = QString::fromUtf8(text);
        return t.contains(QLatin1String("%1")) ? t.arg(dir) : t;
    };
    m_kit.expectMessage(withDir(c.message));
    c.act(*m_form);

    // Both the prompt, if there was one, and the error message must have been shown.
    EXPECT_TRUE(m_kit.done());
    if (*c.noLine) {
        EXPECT_EQ(logged(QString::fromUtf8(c.noLine)), 0);
    }
    // The failure must be logged exactly once. For the vanished file this line contains "File "
    // itself while the count of "File " above is 0, so logged() must not match in the middle of a
    // line.
    EXPECT_EQ(logged(withDir(c.errorLine)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"LocalDeleteOfAVanishedFile",
                    [](TransferFormTest& test, const QString& dir) {
                        // The cast is valid because each object that runs this table is a
                        // FailureTest; the scene's type names only the base class, as FailureCase
                        // is declared before FailureTest.
                        static_cast<FailureTest&>(test).selectLocalEntries(dir, {QStringLiteral("gone.htm")});
                        // Removed after it was selected, so the click acts on an entry the pane
                        // still has but the disk does not.
                        QFile::remove(dir + QStringLiteral("/gone.htm"));
                    },
                    [](MainForm& f) { f.DelBut_clicked(); }, "Error Deleting %1/gone.htm\nit no longer exists",
                    "File ", "Error Deleting File %1/gone.htm From Local Drive"},
        FailureCase{"LocalRenameOverAnExistingFolder",
                    [](TransferFormTest& test, const QString& dir) {
                        auto& f = static_cast<FailureTest&>(test);
                        f.selectLocalEntries(dir, {QStringLiteral("page.htm")});
                        // The target is a folder and the source a file; the check for an existing
                        // name covers both kinds.
                        f.expectInput(QStringLiteral("Enter New File Name"), QStringLiteral("IMG"));
                    },
                    [](MainForm& f) { f.RenameBut_clicked(); },
                    "Error Renaming Local File %1/page.htm To IMG\na file or folder of that name already exists",
                    "Renamed Local File ", "Error Renaming Local File %1/page.htm To IMG"},
        FailureCase{"LocalDirectoryThatExists",
                    [](TransferFormTest& test, const QString& dir) {
                        auto& f = static_cast<FailureTest&>(test);
                        f.selectLocalEntries(dir, {});
                        // The typed "img" is put in upper case first and so meets the existing
                        // IMG. On a file system that tells case apart, the clash arises only
                        // through that step.
                        f.expectInput(QStringLiteral("Enter Directory to Create"), QStringLiteral("img"));
                    },
                    [](MainForm& f) { f.CreateDirBut_clicked(); },
                    "Error Creating Local Directory %1/IMG\na folder of that name already exists", "Local Directory ",
                    "Error Creating Local Directory %1/IMG"},
        FailureCase{"RemoteRenameTheSiteRefuses",
                    [](TransferFormTest& test, const QString&) {
                        auto& f = static_cast<FailureTest&>(test);
                        // An empty reply, where success is "OK", means the site refused. With no
                        // reason set, the message ends after the two names.
                        f.replyWrite(protocol::request::Ren, "");
                        f.remoteEntryCurrent(QStringLiteral("\\A.HTM"));
                        f.expectInput(QStringLiteral("Enter New File Name"), QStringLiteral("b.htm"));
                    },
                    [](MainForm& f) { f.RenameBut_clicked(); },
                    "Error Renaming File WWW.EXAMPLE.COM\\ALICE\\A.HTM To B.HTM", "Renamed Remote File ",
                    "Error Renaming Remote File www.example.com\\alice\\a.htm to b.htm"},
        FailureCase{"RemoteDirectoryTheSiteRefusesWithItsReason",
                    [](TransferFormTest& test, const QString&) {
                        auto& f = static_cast<FailureTest&>(test);
                        // Both calls are needed: the empty reply makes the request fail, and
                        // refuseWrite() supplies the reason. The reason then appears on a second
                        // line of the message and in parentheses in the history.
                        f.replyWrite(protocol::request::Md, "");
                        f.refuseWrite(protocol::request::Md, "a file of that name is there");
                        f.remoteEntryCurrent(QString());
                        f.expectInput(QStringLiteral("Enter Directory to Create"), QStringLiteral("page"));
                    },
                    [](MainForm& f) { f.CreateDirBut_clicked(); },
                    "Error Creating Remote Directory.\na file of that name is there", "Remote Directory ",
                    "Error Creating Remote Directory www.example.com\\alice\\page (a file of that name is there)"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- edit, browse, details --------------------------------------------------------------------

TEST(EditorChoice, FollowsTheFilesEndingInAnyCase)
{
    protocol::LocalConfig config;
    // The blank at the end is deliberate input: the expected editor below has none, so the
    // configured value has to be trimmed.
    config.set(protocol::LocalConfig::HtmlEditor, "/usr/bin/html ");
    config.set(protocol::LocalConfig::GraphicEditor, "/usr/bin/paint");
    config.set(protocol::LocalConfig::TextEditor, "/usr/bin/text");
    // The ending is compared without regard to case. "setup.exe" belongs to no editor, and "html"
    // has no dot and therefore no ending, so both give an empty string.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"index.htm", "/usr/bin/html"}, {"INDEX.HTM", "/usr/bin/html"}, {"logo.Gif", "/usr/bin/paint"},
        {"a.wbt", "/usr/bin/paint"},    {"notes.txt", "/usr/bin/text"}, {"CHANGES.LOG", "/usr/bin/text"},
        {"page.html", "/usr/bin/html"}, {"PAGE.HTML", "/usr/bin/html"}, {"setup.exe", ""}, {"html", ""},
    };
    for (const auto& [name, editor] : cases)
        EXPECT_EQ(editorFor(QString::fromLatin1(name), config), QString::fromLatin1(editor)) << name;
}

TEST_F(TransferFormTest, TheEditorGetsTheFileAsASeparateArgument)
{
    const QString editor = m_dir.filePath(QStringLiteral("editor"));
    // The editor has to exist on disk, as a configured path without a file leads to "Editor not
    // Found" instead.
    writeFile(editor, "#!/bin/sh\n");
    m_config.set(protocol::LocalConfig::HtmlEditor, editor.toStdString());
    // A shell would split this name at the blank and the semicolon and run the part in $(...). The
    // comparison below expects exactly two entries, editor and full path, so the name has to
    // arrive whole.
    const QString name = QStringLiteral("a b;$(rm -rf x).htm");
    writeFile(local() + u'/' + name, "x");
    start();
    selectLocal(local(), {name});
    m_form->EditBut_clicked();
    ASSERT_EQ(m_kit.started.size(), 1u);
    EXPECT_EQ(m_kit.started[0], (QStringList{editor, local() + u'/' + name}));
}

TEST_F(TransferFormTest, WithNoEditorChosenTheDesktopsApplicationForTheTypeEditsTheFile)
{
    writeFile(local() + QStringLiteral("/index.html"), "<html>");
    writeFile(local() + QStringLiteral("/notes.txt"), "n");
    start();
    // The kit has an application only for the paths listed here; notes.txt is left out, which sets
    // up the second half of the test.
    m_kit.openable << local() + QStringLiteral("/index.html");
    selectLocal(local(), {QStringLiteral("index.html")});
    // Refreshes the enabled state for the current selection. Edit must be available although no
    // editor is configured, because the desktop can open this file.
    m_form->SetPaneButtons(ButtonSide::Local);
    EXPECT_TRUE(m_form->findChild<QPushButton*>(QStringLiteral("EditBut"))->isEnabled());
    m_form->EditBut_clicked();
    EXPECT_EQ(m_kit.opened, QStringList{local() + QStringLiteral("/index.html")});

    // No editor and no application: the Part's message and the Config tab.
    selectLocal(local(), {QStringLiteral("notes.txt")});
    m_kit.expectMessage(QStringLiteral("Editor not Specified"));
    m_form->EditBut_clicked();
    // Still the one entry from index.html: nothing was opened for notes.txt.
    EXPECT_EQ(m_kit.opened.size(), 1);
    EXPECT_EQ(m_form->findChild<QTabWidget*>(QStringLiteral("MhTab1"))->currentIndex(), MainForm::ConfigTabIndex);
}

TEST_F(TransferFormTest, AMissingEditorIsReportedAndTheConfigTabShown)
{
    // A path is configured but no file is there. This gives a different message from an empty
    // setting, which is reported as not specified, yet both end on the Config tab.
    m_config.set(protocol::LocalConfig::TextEditor, (m_dir.filePath(QStringLiteral("none"))).toStdString());
    writeFile(local() + QStringLiteral("/readme.txt"), "x");
    start();
    selectLocal(local(), {QStringLiteral("readme.txt")});
    m_kit.expectMessage(QStringLiteral("Editor not Found"));
    m_form->EditBut_clicked();
    EXPECT_TRUE(m_kit.started.empty());
    EXPECT_EQ(m_form->findChild<QTabWidget*>(QStringLiteral("MhTab1"))->currentIndex(), MainForm::ConfigTabIndex);
}

TEST_F(TransferFormTest, BrowseOpensTheLowerCaseAddressWithSlashes)
{
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("PAGE.HTM")});
    start();
    remoteCurrent(QStringLiteral("\\SUB\\PAGE.HTM"));
    m_form->ShowBut_clicked();
    const auto opened = m_host.callsNamed("gotourl");
    ASSERT_EQ(opened.size(), 1u);
    // The tree path \SUB\PAGE.HTM is put behind host and user directory, its backslashes become
    // slashes and the whole is in lower case. No scheme is added here.
    EXPECT_EQ(opened[0].payload, "www.example.com/alice/sub/page.htm");
    EXPECT_EQ(logged(QStringLiteral("Showed: www.example.com/alice/sub/page.htm")), 1);
}

TEST_F(TransferFormTest, BrowseOpensThePageAtTheAddressTheServerAnnounces)
{
    struct Case {
        const char* announced;
        const char* opened;
    };
    const Case cases[] = {
        {"", "www.example.com/alice/sub/page.htm"}, // a server without the request
        {"www.example.com\thttp://www.example.com:8080", "http://www.example.com:8080/alice/sub/page.htm"},
        {"other.example.org\thttp://other:8080\tWWW.Example.com\thttps://sites.example.net/web",
         "https://sites.example.net/web/alice/sub/page.htm"},
        {"other.example.org\thttp://other:8080", "www.example.com/alice/sub/page.htm"},
    };
    remoteDirs("\\", {"SUB"});
    remoteFiles("\\SUB\\", {file("PAGE.HTM")});
    start();
    remoteCurrent(QStringLiteral("\\SUB\\PAGE.HTM"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        // The form is started once, before the loop, so each new reply takes effect only because
        // the announcement is read again at the click.
        m_host.setReply(protocol::request::SiteUrls, c.announced);
        m_host.clearCalls();
        m_form->ShowBut_clicked();
        const auto opened = m_host.callsNamed("gotourl");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].payload, c.opened);
        // At least one, not exactly one: history carries over between rounds, and the first and
        // last cases open the same address.
        EXPECT_GE(logged(QStringLiteral("Showed: ") + QString::fromLatin1(c.opened)), 1);
    }
}

TEST(DetailsWindow, AFolderShowsOnlyItsNames)
{
    RemoteItem item;
    item.text = QStringLiteral("SUB");
    item.path = QStringLiteral("\\SUB");
    item.size = 123;
    item.date = QDate(1997, 1, 1);
    item.time = QTime(12, 0);
    // The same item is shown once as a folder and once as a file. The texts are filled in both
    // times, even the size in row 4; for a folder, rows 2 to 4 are merely hidden.
    for (const bool folder : {true, false}) {
        DetailsForm form(remoteDetails(item, folder, QStringLiteral("HOST")));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("File Details"));
        EXPECT_EQ(form.value(0)->text(), QStringLiteral("HOST\\SUB"));
        EXPECT_EQ(form.value(1)->text(), QStringLiteral("SUB"));
        EXPECT_EQ(form.value(4)->text(), QStringLiteral(" 123"));
        for (int row = 0; row < 5; ++row) {
            // isHidden() reports the explicit hide. isVisible() would be false for each label
            // here, because the form itself is never shown.
            EXPECT_EQ(form.caption(row)->isHidden(), folder && row >= 2) << row;
            EXPECT_EQ(form.value(row)->isHidden(), folder && row >= 2) << row;
        }
    }
}

} // namespace
} // namespace client::testing
