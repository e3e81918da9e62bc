// SPDX-License-Identifier: MIT
#include "client/clienthelpers.h"
#include "client/draggate.h"
#include "client/localpane.h"
#include "client/pictureset.h"
#include "client/transferprogress.h"

#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace client {
namespace {

// Tests the client's small helpers on their own, without a form or a host: text and path
// functions, picture choice by file name, the local listing, the drag gate and the progress text.
// Most tests run a table of inputs through one function. The listing works on a real temporary
// directory, and the drag gate gets its time from a variable, so no test has to wait.
TEST(Replace, StopsWhenTheMatchNoLongerMovesRight)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // Replaced text is searched again, but not endlessly. "x" with "xxx" grows by two each time, 1
    // to 3 to 5, so exactly two replacements happen. "aXa" likewise gets two, both before the X,
    // and its last "a" stays as it was. An empty search text leaves the input unchanged.
    const Case cases[] = {
        {"aXa", "a", "aa", "aaaXa"},
        {"_X_ _X_", "_X_", "v", "v v"},
        {"x", "x", "xxx", "xxxxx"},
        {"Hello _NAME_!", "_NAME_", "Ann", "Hello Ann!"},
        {"none here", "_X_", "v", "none here"},
        {"abc", "", "z", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replace(QString::fromLatin1(c.text), QString::fromLatin1(c.find), QString::fromLatin1(c.replacement)),
                  QString::fromLatin1(c.result))
            << c.text;
}

TEST(PathHelpers, JoinAddAndStripOneSeparator)
{
    // Separators at the end of the first part and the start of the second merge into one, and a
    // missing one is added. The default is the backslash; local paths must pass LocalSep.
    EXPECT_EQ(PathJoin(QStringLiteral("C:\\DIR\\"), QStringLiteral("\\FILE")), QStringLiteral("C:\\DIR\\FILE"));
    EXPECT_EQ(PathJoin(QStringLiteral("C:\\DIR"), QStringLiteral("FILE")), QStringLiteral("C:\\DIR\\FILE"));
    EXPECT_EQ(PathJoin(QStringLiteral("/home/web"), QStringLiteral("a.htm"), LocalSep), QStringLiteral("/home/web/a.htm"));
    EXPECT_EQ(AddBS(QStringLiteral("\\SUB")), QStringLiteral("\\SUB\\"));
    EXPECT_EQ(AddBS(QStringLiteral("\\SUB\\")), QStringLiteral("\\SUB\\"));
    // Only one separator is removed, so a path that ends in two keeps one.
    EXPECT_EQ(StripBS(QStringLiteral("\\SUB\\\\")), QStringLiteral("\\SUB\\"));
    EXPECT_EQ(StripBS(QStringLiteral("\\SUB")), QStringLiteral("\\SUB"));
    // The text to look for is the first argument, and case matters.
    EXPECT_TRUE(ContainsText(QStringLiteral("_X_"), QStringLiteral("a _X_ b")));
    EXPECT_FALSE(ContainsText(QStringLiteral("_x_"), QStringLiteral("a _X_ b")));
}

TEST(IconForExt, CategoriesByTheLastThreeCharacters)
{
    struct Case {
        const char* name;
        Picture picture;
    };
    // Case is ignored, as NOTE.txt shows, and endings shorter than three letters count too. An
    // unknown ending or a name without one, such as "Z", falls back to OtherFile.
    const Case cases[] = {
        {"README.C", Picture::CSource}, {"FILE.WP", Picture::WordProcessor}, {"NOTE.txt", Picture::Text},
        {"INDEX.HTM", Picture::WebPage}, {"LOGO.GIF", Picture::Image},     {"RUN.BAT", Picture::CommandProgram},
        {"A.CPP", Picture::CppSource},   {"PACK.ZIP", Picture::Archive},   {"SONG.MID", Picture::Sound},
        {"X.CLA", Picture::ClassFile},   {"Y.DAT", Picture::OtherFile},    {"Z", Picture::OtherFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureForFileName(QString::fromLatin1(c.name)), c.picture) << c.name;
    EXPECT_FALSE(isFolderPicture(Picture::OtherFile));
    EXPECT_TRUE(isFolderPicture(Picture::ProtectedFolderOpen));
}

TEST(ListedNames, UnsafeNamesAreNeverPaths)
{
    // Refused are the empty name, the two dot entries, and names holding a separator of either
    // kind, a colon or a quote, since such a name could lead out of its folder once joined to a
    // path.
    for (const char* bad : {"", ".", "..", "..\\X", "A\\B", "A/B", "C:X", "A\"B"})
        EXPECT_FALSE(isListedNameSafe(QString::fromLatin1(bad))) << bad;
    // Built from a QChar because fromLatin1() on a C string would stop at the null character and
    // test the empty name again.
    EXPECT_FALSE(isListedNameSafe(QString(QChar(u'\0')) + QStringLiteral("A")));
    // Dots are refused only when they are the whole name, so "A..B" and ".HIDDEN" pass.
    for (const char* good : {"INDEX.HTM", "PROTECT", "A..B", ".HIDDEN"})
        EXPECT_TRUE(isListedNameSafe(QString::fromLatin1(good))) << good;
}

TEST(LocalPaths, ParentStopsAtTheRootAndRootsMatchLongest)
{
    EXPECT_EQ(parentDirectory(QStringLiteral("/home/web/sub")), QStringLiteral("/home/web"));
    EXPECT_EQ(parentDirectory(QStringLiteral("/home")), QStringLiteral("/"));
    // The root is its own parent, so a walk upwards has to test for the root to stop.
    EXPECT_EQ(parentDirectory(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(childDirectory(QStringLiteral("/"), QStringLiteral("tmp")), QStringLiteral("/tmp"));
    const QStringList roots{QStringLiteral("/"), QStringLiteral("/home/ann"), QStringLiteral("/media/usb")};
    EXPECT_EQ(rootOf(QStringLiteral("/home/ann/web"), roots), QStringLiteral("/home/ann"));
    // "/home/anna" begins with the characters of "/home/ann" but is not inside it; roots match by
    // whole path components, which leaves "/".
    EXPECT_EQ(rootOf(QStringLiteral("/home/anna"), roots), QStringLiteral("/"));
    EXPECT_EQ(rootOf(QStringLiteral("/media/usb"), roots), QStringLiteral("/media/usb"));
}

TEST(LocalListing, DirectoriesFirstThenFilesWithTheirPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("zeta"));
    QDir(dir.path()).mkdir(QStringLiteral("Alpha"));
    for (const char* name : {"b.htm", "A.GIF", "[odd].txt", ".hidden"}) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::vector<LocalEntry> entries = paneEntries(systemListing(dir.path()));
    // The parent entry comes first, then folders, then files. "[odd].txt" stands before "A.GIF",
    // which plain character order would reverse, so names are compared as if in lower case.
    // ".hidden" does not appear at all.
    const std::vector<LocalEntry> expected{
        {QStringLiteral(".."), true, Picture::Folder},       {QStringLiteral("Alpha"), true, Picture::Folder},
        {QStringLiteral("zeta"), true, Picture::Folder},     {QStringLiteral("[odd].txt"), false, Picture::Text},
        {QStringLiteral("A.GIF"), false, Picture::Image},    {QStringLiteral("b.htm"), false, Picture::WebPage},
    };
    EXPECT_EQ(entries, expected) << [&] {
        QStringList names;
        for (const LocalEntry& e : entries)
            names << e.name + QString::number(static_cast<int>(e.picture));
        return names.join(u' ').toStdString();
    }();
    // A directory that cannot be found gives an empty list, without even the ".." entry.
    EXPECT_TRUE(systemListing(dir.filePath(QStringLiteral("missing"))).empty());
    for (const LocalEntry& e : systemListing(QStringLiteral("/")))
        EXPECT_NE(e.name, QStringLiteral("..")); // nothing above the root
}

TEST(DragGate, APressSoonAfterAReleaseDoesNotDrag)
{
    // Times are in seconds. Before a first release a drag may start; 0.3 after a release it may
    // not, and 0.6 after it may again, so the limit lies between the two.
    double now = 100.0;
    DragGate gate([&] { return now; });
    EXPECT_TRUE(gate.mayStartDrag());
    gate.noteRelease();
    now += 0.3; // the second press of a double click
    EXPECT_FALSE(gate.mayStartDrag());
    now += 0.3;
    EXPECT_TRUE(gate.mayStartDrag());
}

TEST(PictureSet, EveryCategoryHasAPicture)
{
    const PictureSet pictures;
    for (const Picture picture : AllPictures) {
        // A null pixmap means no picture was found. Both the icon held by the set and the artwork
        // it is made from are checked.
        EXPECT_FALSE(pictures.icon(picture).pixmap(16, 16).isNull()) << static_cast<int>(picture);
        EXPECT_FALSE(QIcon(PictureSet::artwork(picture)).pixmap(16, 16).isNull()) << static_cast<int>(picture);
    }
}

TEST(ProgressText, SaysPercentBytesSpeedAndTimeLeftAndWhereARunStands)
{
    // 50 of 200 MB is 25%. 50 MB moved in 2 seconds gives 25 MB/s, and the remaining 150 MB at
    // that speed take 6 seconds.
    TransferFacts single;
    single.fileDone = 50LL << 20;
    single.fileTotal = 200LL << 20;
    single.seconds = 2;
    single.moved = 50LL << 20;
    EXPECT_EQ(progressText(single), QStringLiteral("25%\n50.0 MB\nof 200.0 MB\n25.0 MB/s\n0:06 left"));

    // With nothing moved yet there is no speed to divide by, so the speed and time lines are left
    // out.
    TransferFacts starting = single;
    starting.fileDone = starting.moved = 0;
    starting.seconds = 0.1;
    EXPECT_EQ(progressText(starting), QStringLiteral("0%\n0 bytes\nof 200.0 MB"));

    // Two files are done, so the third is under way. Speed comes from the bytes moved, 3 KB in 1
    // second, while the rest of the run comes from its own totals: 10 - 4 = 6 KB, or 2 seconds.
    TransferFacts run;
    run.fileDone = 512;
    run.fileTotal = 1024;
    run.seconds = 1;
    run.moved = 3 * 1024;
    run.filesDone = 2;
    run.filesTotal = 5;
    run.runDone = 4 * 1024;
    run.runTotal = 10 * 1024;
    EXPECT_EQ(progressText(run), QStringLiteral("File 3 of 5\n50%\n512 bytes\nof 1.0 KB\n3.0 KB/s\n\nIn all:\n4.0 KB\n"
                                                "of 10.0 KB\n0:02 left"));
    // 3725 seconds are 3600 + 2 * 60 + 5; from one hour on, an hours part is put in front and the
    // minutes get two digits.
    EXPECT_EQ(durationText(3725), QStringLiteral("1:02:05"));
}

} // namespace
} // namespace client
