// SPDX-License-Identifier: MIT
#include "sync/core/history.h"
#include "sync/core/localfolder.h"
#include "sync/core/treewalk.h"
#include "ui/dostexts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace synccore {
namespace {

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
    EXPECT_TRUE(history.lines().last().startsWith(ui::generalDateText(when)));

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
        timely = timely || stamp == ui::generalDateText(QDateTime::fromSecsSinceEpoch(t));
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


// The upload's walk: files before sub-folders, an unsafe name told and passed over, a link to a
// folder not followed, a left-out folder not entered, and an Abort that ends a folder's files
// while the folders found are still walked.
TEST(TreeWalk, FilesFirstThenFoldersAndAnAbortEndsOnlyTheFolderItIsIn)
{
    QTemporaryDir dir;
    const QDir top(dir.path());
    for (const char* path : {"a.htm", "b.htm", "c:d.htm", "sub/e.htm", "skip/f.htm", "sub/deeper/g.htm"}) {
        const QString file = top.filePath(QString::fromLatin1(path));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(top.filePath(QStringLiteral("sub")), top.filePath(QStringLiteral("link"))));

    QStringList seen;
    TreeWalkHooks hooks;
    hooks.join = [](const QString& a, const QString& b) { return a + u'/' + b; };
    hooks.problem = [&](const QString& local, const QString& reason) {
        seen << QStringLiteral("problem ") + QFileInfo(local).fileName() + u' ' + reason;
    };
    hooks.unreadable = [&](const QString& local, int) { seen << QStringLiteral("unreadable ") + local; };
    hooks.enter = [&](const WalkFolder& f, const LocalFolder&) {
        seen << QStringLiteral("folder ") + QString::fromStdString(f.remoteDir);
        return true;
    };
    hooks.file = [&](const WalkFolder&, LocalFolder::Entry& e, const std::string& remote) {
        seen << QStringLiteral("file ") + QString::fromStdString(remote);
        return e.name != QStringLiteral("a.htm"); // an Abort after the first file
    };
    hooks.leaveOut = [](const QString& sub, bool folder) { return folder && sub == QStringLiteral("skip"); };
    walkLocalTree(dir.path(), QString(), "\\WEB", hooks);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("folder \\WEB"), QStringLiteral("file \\WEB\\a.htm"),
                                 QStringLiteral("folder \\WEB\\sub"), QStringLiteral("file \\WEB\\sub\\e.htm"),
                                 QStringLiteral("folder \\WEB\\sub\\deeper"),
                                 QStringLiteral("file \\WEB\\sub\\deeper\\g.htm")}))
        << seen.join(u'\n').toStdString();

    // Without the Abort every file of the top folder is offered, the unsafe one told instead.
    seen.clear();
    hooks.file = [&](const WalkFolder&, LocalFolder::Entry&, const std::string& remote) {
        seen << QStringLiteral("file ") + QString::fromStdString(remote);
        return true;
    };
    walkLocalTree(dir.path(), QString(), "\\WEB", hooks);
    EXPECT_TRUE(seen.contains(QStringLiteral("file \\WEB\\b.htm")));
    EXPECT_TRUE(seen.contains(QStringLiteral("problem c:d.htm the name cannot be used on both sides")))
        << seen.join(u'\n').toStdString();
}

} // namespace
} // namespace synccore
