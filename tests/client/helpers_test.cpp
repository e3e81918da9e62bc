// SPDX-License-Identifier: MIT
#include "client/clienthelpers.h"
#include "client/draggate.h"
#include "client/history.h"
#include "client/localfolder.h"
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

TEST(Replace, StopsWhenTheMatchNoLongerMovesRight)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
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
    EXPECT_EQ(PathJoin(QStringLiteral("C:\\DIR\\"), QStringLiteral("\\FILE")), QStringLiteral("C:\\DIR\\FILE"));
    EXPECT_EQ(PathJoin(QStringLiteral("C:\\DIR"), QStringLiteral("FILE")), QStringLiteral("C:\\DIR\\FILE"));
    EXPECT_EQ(PathJoin(QStringLiteral("/home/web"), QStringLiteral("a.htm"), LocalSep), QStringLiteral("/home/web/a.htm"));
    EXPECT_EQ(AddBS(QStringLiteral("\\SUB")), QStringLiteral("\\SUB\\"));
    EXPECT_EQ(AddBS(QStringLiteral("\\SUB\\")), QStringLiteral("\\SUB\\"));
    EXPECT_EQ(StripBS(QStringLiteral("\\SUB\\\\")), QStringLiteral("\\SUB\\"));
    EXPECT_EQ(StripBS(QStringLiteral("\\SUB")), QStringLiteral("\\SUB"));
    EXPECT_TRUE(ContainsText(QStringLiteral("_X_"), QStringLiteral("a _X_ b")));
    EXPECT_FALSE(ContainsText(QStringLiteral("_x_"), QStringLiteral("a _X_ b")));
}

TEST(IconForExt, CategoriesByTheLastThreeCharacters)
{
    struct Case {
        const char* name;
        Picture picture;
    };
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
    for (const char* bad : {"", ".", "..", "..\\X", "A\\B", "A/B", "C:X", "A\"B"})
        EXPECT_FALSE(isListedNameSafe(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(isListedNameSafe(QString(QChar(u'\0')) + QStringLiteral("A")));
    for (const char* good : {"INDEX.HTM", "PROTECT", "A..B", ".HIDDEN"})
        EXPECT_TRUE(isListedNameSafe(QString::fromLatin1(good))) << good;
}

TEST(LocalPaths, ParentStopsAtTheRootAndRootsMatchLongest)
{
    EXPECT_EQ(parentDirectory(QStringLiteral("/home/web/sub")), QStringLiteral("/home/web"));
    EXPECT_EQ(parentDirectory(QStringLiteral("/home")), QStringLiteral("/"));
    EXPECT_EQ(parentDirectory(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(childDirectory(QStringLiteral("/"), QStringLiteral("tmp")), QStringLiteral("/tmp"));
    const QStringList roots{QStringLiteral("/"), QStringLiteral("/home/ann"), QStringLiteral("/media/usb")};
    EXPECT_EQ(rootOf(QStringLiteral("/home/ann/web"), roots), QStringLiteral("/home/ann"));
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
    EXPECT_TRUE(systemListing(dir.filePath(QStringLiteral("missing"))).empty());
    for (const LocalEntry& e : systemListing(QStringLiteral("/")))
        EXPECT_NE(e.name, QStringLiteral("..")); // nothing above the root
}

TEST(History, KeepsTheNewestLinesAndStoresOnlyMoreThanTwo)
{
    History history;
    history.restore("");
    EXPECT_EQ(history.lines(), QStringList{QString()}); // an empty reply gives one empty line
    history.restore("first\tsecond\t");
    EXPECT_EQ(history.lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QString()}));

    const QDateTime when(QDate(1997, 1, 1), QTime(12, 0, 0));
    EXPECT_EQ(history.add(QStringLiteral("Program Start"), when), 3);
    EXPECT_TRUE(history.lines().last().endsWith(QStringLiteral(": Program Start")));
    EXPECT_TRUE(history.lines().last().startsWith(generalDateText(when)));

    for (int i = 0; i < History::HistoryLimit + 5; ++i)
        history.add(QString::number(i), when);
    EXPECT_EQ(history.count(), History::HistoryLimit);
    EXPECT_TRUE(history.lines().last().endsWith(QString::number(History::HistoryLimit + 4)));

    for (const std::string stored : {"", "a\tb"}) {
        history.restore(stored);
        EXPECT_FALSE(history.textToStore()) << stored;
    }
    history.restore("a\tb\tc");
    EXPECT_EQ(history.textToStore(), std::optional<std::string>("a\tb\tc"));
}

// A copy logs a line per file: many at once reach the list's views as one insertion and at most
// two removals, keep the newest lines in order, and carry the time of day.
TEST(History, LinesAddedTogetherArriveAsOneInsertionAndKeepTheLimit)
{
    History history;
    history.restore("old");
    QSignalSpy inserted(&history.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&history.model(), &QAbstractItemModel::rowsRemoved);
    QStringList lines;
    for (int i = 0; i < History::HistoryLimit + 20; ++i)
        lines << QStringLiteral("Skipped f%1").arg(i);
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(history.addLines(lines), History::HistoryLimit - 1);
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_LE(removed.count(), 2);
    ASSERT_EQ(history.count(), History::HistoryLimit);
    EXPECT_TRUE(history.lines().first().endsWith(QStringLiteral(": Skipped f20")));
    EXPECT_TRUE(history.lines().last().endsWith(QStringLiteral(": Skipped f519")));
    const QString stamp = history.lines().last().section(QStringLiteral(": "), 0, 0);
    bool timely = false;
    for (qint64 t = start; t <= end; ++t)
        timely = timely || stamp == generalDateText(QDateTime::fromSecsSinceEpoch(t));
    EXPECT_TRUE(timely) << stamp.toStdString();
    EXPECT_EQ(history.addLines({}), History::HistoryLimit - 1);
    // A full list taking a few lines keeps its newest ones in order.
    history.addLines({QStringLiteral("one"), QStringLiteral("two")});
    ASSERT_EQ(history.count(), History::HistoryLimit);
    EXPECT_TRUE(history.lines().at(History::HistoryLimit - 3).endsWith(QStringLiteral(": Skipped f519")));
    EXPECT_TRUE(history.lines().last().endsWith(QStringLiteral(": two")));
    EXPECT_TRUE(history.lines().first().endsWith(QStringLiteral(": Skipped f22")));
}

// The tree copy reads each local folder once: the order is the one the copy always took (by name
// without regard to case), hidden names stay out, a link to a file is that file, a link to a
// directory is neither a file nor a folder to go into, a dangling link is a file with no state.
TEST(LocalFolder, ReadsEachEntryOnceInTheCopysOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, int bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    for (const char* name : {"b.htm", "A.htm", "a.gif", "C", "_x", "Zed.txt", "\xc3\xa9t\xc3\xa9.txt"})
        write(QString::fromUtf8(name), 3);
    write(QStringLiteral(".hidden"), 1);
    write(QStringLiteral("big.dat"), 5000);
    struct utimbuf times {};
    times.actime = times.modtime = 852076800; // 1 January 1997, 00:00 UTC
    ASSERT_EQ(::utime(QFile::encodeName(dir.filePath(QStringLiteral("big.dat"))).constData(), &times), 0);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deep")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral(".git")));
    write(QStringLiteral("sub/deep/in.htm"), 7);
    write(QStringLiteral("sub/two.htm"), 11);
    write(QStringLiteral(".git/config"), 13);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("big.dat")), dir.filePath(QStringLiteral("link.dat"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

    const LocalFolder top = readLocalFolder(dir.path(), true);
    ASSERT_TRUE(top.read);
    QStringList names;
    for (const LocalFolder::Entry& e : top.entries)
        names << e.name;
    // The order the copy took from QDir before, for the same folder.
    QStringList before;
    for (const QFileInfo& info : QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                               QDir::Name | QDir::IgnoreCase))
        before << info.fileName();
    EXPECT_EQ(names, before);

    const auto entry = [&](const QString& name) -> const LocalFolder::Entry& {
        const auto it = std::find_if(top.entries.begin(), top.entries.end(), [&](const auto& e) { return e.name == name; });
        EXPECT_NE(it, top.entries.end()) << name.toStdString();
        return *it;
    };
    const FileState big{5000, protocol::toDosStamp(852076800)};
    EXPECT_EQ(entry(QStringLiteral("big.dat")).state, big);
    EXPECT_EQ(entry(QStringLiteral("link.dat")).state, big);
    EXPECT_FALSE(entry(QStringLiteral("link.dat")).directory);
    EXPECT_TRUE(entry(QStringLiteral("linked")).linkedDirectory);
    EXPECT_FALSE(entry(QStringLiteral("linked")).directory);
    EXPECT_FALSE(entry(QStringLiteral("linked")).folder);
    EXPECT_FALSE(entry(QStringLiteral("dangling")).state);
    EXPECT_FALSE(entry(QStringLiteral("dangling")).directory || entry(QStringLiteral("dangling")).linkedDirectory);
    ASSERT_TRUE(entry(QStringLiteral("sub")).directory);
    ASSERT_TRUE(entry(QStringLiteral("sub")).folder);
    EXPECT_EQ(entry(QStringLiteral("sub")).folder->entries.size(), 2u);

    // Files through links count as what they lead to; nothing below a linked directory or a
    // hidden one counts.
    const LocalVolume volume = volumeOf(top);
    EXPECT_EQ(volume.files, 7 + 2 + 2);
    EXPECT_EQ(volume.bytes, 7 * 3 + 2 * 5000 + 7 + 11);
    EXPECT_FALSE(readLocalFolder(dir.filePath(QStringLiteral("missing"))).read);
    EXPECT_TRUE(readLocalFolder(dir.filePath(QStringLiteral("sub"))).entries.at(0).folder == nullptr);
}

// A copy's measuring keeps the tree it read only while the tree is small; a larger one is
// counted the same and kept nowhere, so that memory does not grow with the tree.
TEST(LocalFolder, AMeasuredTreeLargerThanTheReadAheadIsCountedAndNotKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 3 folders and 9 files below the top: 12 entries.
    for (const char* sub : {"a", "b", "b/c"}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8(sub)));
        for (int i = 0; i < 3; ++i) {
            QFile f(dir.filePath(QString::fromUtf8(sub) + QStringLiteral("/f%1.htm").arg(i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(10 + i, 'x'));
        }
    }
    const LocalVolume whole = volumeOf(readLocalFolder(dir.path(), true));
    ASSERT_EQ(whole.files, 9);
    ASSERT_EQ(whole.bytes, 3 * (10 + 11 + 12));
    const std::pair<std::size_t, bool> cases[] = {{100, true}, {12, true}, {11, false}, {0, false}};
    for (const auto& [keepAtMost, kept] : cases) {
        LocalFolder into;
        const MeasuredTree tree = measureLocalFolder(dir.path(), keepAtMost, into);
        EXPECT_EQ(tree.volume.files, whole.files) << keepAtMost;
        EXPECT_EQ(tree.volume.bytes, whole.bytes) << keepAtMost;
        EXPECT_EQ(tree.kept, kept) << keepAtMost;
        if (kept) {
            EXPECT_EQ(volumeOf(into).files, whole.files) << keepAtMost;
        } else {
            EXPECT_TRUE(into.entries.empty()) << keepAtMost;
        }
    }
}

TEST(DragGate, APressSoonAfterAReleaseDoesNotDrag)
{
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
        EXPECT_FALSE(pictures.icon(picture).pixmap(16, 16).isNull()) << static_cast<int>(picture);
        EXPECT_FALSE(QIcon(PictureSet::artwork(picture)).pixmap(16, 16).isNull()) << static_cast<int>(picture);
    }
}

TEST(ProgressText, SaysPercentBytesSpeedAndTimeLeftAndWhereARunStands)
{
    TransferFacts single;
    single.fileDone = 50LL << 20;
    single.fileTotal = 200LL << 20;
    single.seconds = 2;
    single.moved = 50LL << 20;
    EXPECT_EQ(progressText(single), QStringLiteral("25%\n50.0 MB\nof 200.0 MB\n25.0 MB/s\n0:06 left"));

    TransferFacts starting = single;
    starting.fileDone = starting.moved = 0;
    starting.seconds = 0.1;
    EXPECT_EQ(progressText(starting), QStringLiteral("0%\n0 bytes\nof 200.0 MB"));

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
    EXPECT_EQ(durationText(3725), QStringLiteral("1:02:05"));
}

} // namespace
} // namespace client
