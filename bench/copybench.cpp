// SPDX-License-Identifier: MIT
// The site client's copy routines on the embedded host, window offscreen: a tree of many small
// files, copied and copied again unchanged, and one large file; beside rsync -a, cp + sync and the
// least the same durable writes cost this disk without the program.
//
//   copy_bench [--dirs N] [--files N] [--file-size BYTES[K|M|G]] [--size BYTES[K|M|G]] [--repeat N] [--dir FOLDER]
//              [--limit BYTES[K|M|G]]   (the site's space limit; none by default)
//              [--shape DIRSxFILES]     (the same number of files in other folders, against the tree;
//                                        default a tenth of the folders with ten times the files; 0 skips)
//              [--memory-files N]       (the peak memory of a tree copy of N files in folders of at most 10000,
//                                        in a program of its own; default 100000, 0 skips)
//              [--clean-state]          (waits until files removed by the last run are 6 minutes old)

#include "benchutil.h"
#include "clientcopy.h"
#include "client/localpane.h"
#include "client/mainform.h"
#include "client/panetree.h"
#include "client/remotetreemodel.h"
#include "client/sessionstate.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/qtdialogkit.h"
#include "host/workerpool.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "server/requests/application.h"
#include "server/sites/syncgroup.h"
#include "server/store/sites.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;






// Resident memory in KiB: the peak (VmHWM) or the present size (VmRSS).
long statusKiB(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kib = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return kib;
}

// Starts a new peak from the present resident size (Linux 4.0 and later).
bool resetPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// A tree of dirs folders of files files each below folder.
bool makeTree(const fs::path& folder, int dirs, int files, std::int64_t fileSize, std::mt19937_64& rng)
{
    char name[32];
    for (int d = 0; d < dirs; ++d) {
        std::snprintf(name, sizeof name, "d%03d", d);
        fs::create_directories(folder / name);
        for (int f = 0; f < files; ++f) {
            char file[32];
            std::snprintf(file, sizeof file, "f%04d.dat", f);
            if (!makeFile(folder / name / file, fileSize, rng))
                return false;
        }
    }
    return true;
}

// The least a durable copy of the tree costs on this disk, whoever makes it: each file written
// into an unnamed file in its folder, dated and fsynced, linked to its name, then the folder synced,
// the syncs in the server's rounds, `threads` at once in the tree's order. Nothing is
// read and nothing is asked: what is left is the disk's.
double durableFloor(const fs::path& into, int dirs, int files, std::int64_t fileSize, int threads, bool* ok)
{
    std::vector<server::Dir> folders;
    fs::create_directories(into);
    for (int d = 0; d < dirs; ++d) {
        const fs::path folder = into / ("D" + std::to_string(d));
        fs::create_directory(folder);
        folders.push_back(std::make_shared<const server::DirHandle>(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    }
    server::SyncGroup group;
    std::atomic<int> next{0};
    std::atomic<bool> good{true};
    const std::string data(static_cast<std::size_t>(fileSize), 'x');
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next++) < dirs * files;) {
                const server::Dir& folder = folders[static_cast<std::size_t>(i / files)];
                const int fd = ::openat(folder->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                const std::string name = "F" + std::to_string(i % files) + ".DAT";
                const bool done = fd >= 0 && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size())
                                  && ::futimens(fd, nullptr) == 0 && group.syncFile(fd)
                                  && ::linkat(AT_FDCWD, self.c_str(), folder->fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0
                                  && group.sync(folder);
                if (fd >= 0)
                    ::close(fd);
                if (!done)
                    good = false;
            }
        });
    for (std::thread& t : pool)
        t.join();
    *ok = *ok && good;
    return seconds(start);
}

double timed(const QString& program, const QStringList& args, bool* ok)
{
    const auto start = Clock::now();
    *ok = run(program, args) && *ok;
    return seconds(start);
}

void row(const char* what, double s, double base)
{
    if (base > 0)
        std::printf("  %-40s %9.2f s %8.2f\n", what, s, s / base);
    else
        std::printf("  %-40s %9.2f s\n", what, s);
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    host::boundThreadHeaps();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int dirs = 100;
    int files = 100;
    int repeats = 3;
    std::int64_t fileSize = 4 << 10;
    std::int64_t bigSize = 1LL << 30;
    std::int64_t spaceLimit = 0;
    int shapeDirs = -1;
    int shapeFiles = -1;
    int memoryFiles = 100000;
    bool cleanState = false;
    bool memoryOnly = false; // the fresh program that measures the memory alone
    QString parent = QStringLiteral(".");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "--dirs" || a == "--files" || a == "--repeat") && hasValue) {
            (a == "--dirs" ? dirs : a == "--files" ? files : repeats) = args[++i].toInt();
        } else if ((a == "--file-size" || a == "--size" || a == "--limit") && hasValue) {
            const auto v = parseSize(args[++i].toStdString());
            if (!v) {
                std::fprintf(stderr, "copy_bench: bad size %s\n", qPrintable(args[i]));
                return 2;
            }
            (a == "--size" ? bigSize : a == "--limit" ? spaceLimit : fileSize) = *v;
        } else if (a == "--dir" && hasValue) {
            parent = args[++i];
        } else if (a == "--shape" && hasValue) {
            const QStringList parts = args[++i].split(u'x');
            if (parts.size() == 1 && parts[0] == u'0') {
                shapeDirs = 0;
            } else if (parts.size() == 2) {
                shapeDirs = parts[0].toInt();
                shapeFiles = parts[1].toInt();
            } else {
                std::fprintf(stderr, "copy_bench: --shape takes DIRSxFILES, or 0\n");
                return 2;
            }
        } else if (a == "--memory-files" && hasValue) {
            memoryFiles = args[++i].toInt();
        } else if (a == "--clean-state") {
            cleanState = true;
        } else if (a == "--memory-only") {
            memoryOnly = true;
        } else {
            std::fprintf(stderr, "usage: copy_bench [--dirs N] [--files N] [--file-size BYTES] [--size BYTES] [--repeat N] [--dir FOLDER] [--limit BYTES] [--shape DIRSxFILES] [--memory-files N] [--clean-state]\n");
            return 2;
        }
    }
    if (shapeDirs < 0) {
        shapeDirs = std::max(dirs / 10, 1);
        shapeFiles = dirs * files / shapeDirs;
    }
    // Site names are 8.3: folders d000 to d999, files f0000 to f9999.
    const auto shapeOk = [](int d, int f) { return d >= 1 && d <= 1000 && f >= 1 && f <= 10000; };
    if (!shapeOk(dirs, files) || (shapeDirs != 0 && !shapeOk(shapeDirs, shapeFiles)) || repeats < 1 || memoryFiles < 0
        || memoryFiles > 1000 * 10000) {
        std::fprintf(stderr, "copy_bench: 1 to 1000 directories of 1 to 10000 files, at least one repeat\n");
        return 2;
    }

    // A file system without a journal skips, for every new inode, those of files removed in the
    // last minute, or in the last 6 while their inode-table block is dirty: a first copy slows by
    // up to half, and a run's own clean-up at its end does that to the next run. The end of each
    // run is noted beside its folder. Dropping the kernel's caches does not end that state: the
    // first new inode of a block reads the block back, and the next ones meet the removals there.
    // Absolute, since the window moves the current folder with its local pane.
    const QString parentDir = QString::fromStdString(fs::absolute(parent.toStdString()).string());
    const fs::path removalNote = fs::path(parentDir.toStdString()) / ".copy-bench-removed";
    constexpr auto settle = std::chrono::seconds(6 * 60 + 5);
    const auto sinceRemoval = [&]() -> std::optional<std::chrono::seconds> {
        std::error_code ec;
        const auto at = fs::last_write_time(removalNote, ec);
        if (ec)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - at);
    };
    if (const auto since = sinceRemoval(); !memoryOnly && cleanState && since && *since < settle) {
        const auto wait = settle - *since;
        std::printf("copy bench: waiting %lld s for the last run's removed files to settle (--clean-state)\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
        std::fflush(stdout);
        std::this_thread::sleep_for(wait);
    }
    const auto since = sinceRemoval();
    const bool recentRemoval = since && *since < settle;
    if (since && !memoryOnly)
        std::printf("copy bench: the last run removed its files %lld s ago\n", static_cast<long long>(since->count()));
    struct NoteRemoval {
        fs::path note;
        ~NoteRemoval() { std::FILE* f = std::fopen(note.c_str(), "w"); if (f) std::fclose(f); }
    };
    const NoteRemoval noteAtEnd{removalNote};
    QTemporaryDir tmp(parent + QStringLiteral("/copy-bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "copy_bench: cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    // Before each timed tree copy what is written goes out first; the state each round of ours
    // ran in is printed (removals by other programs on this file system are not seen).
    const auto startTreeCopy = [&]() -> std::string {
        run("sync", {});
        const auto removed = sinceRemoval();
        if (!removed)
            return "clean (no removal noted)";
        return (*removed < settle ? "recently deleted (" : "clean (") + std::to_string(removed->count())
               + " s after the last removal)";
    };
    const fs::path root = fs::absolute(tmp.path().toStdString());
    const fs::path source = root / "local";
    const fs::path tree = source / "tree";
    std::mt19937_64 rng(42);
    if (!memoryOnly
        && (!makeTree(tree, dirs, files, fileSize, rng)
            || (shapeDirs > 0 && !makeTree(source / "shape", shapeDirs, shapeFiles, fileSize, rng)))) {
        std::fprintf(stderr, "copy_bench: cannot write the tree\n");
        return 1;
    }
    const fs::path big = source / "big.dat";
    if (!memoryOnly && !makeFile(big, bigSize, rng)) {
        std::fprintf(stderr, "copy_bench: cannot write the large file\n");
        return 1;
    }
    run("sync", {});
    if (!memoryOnly)
        std::printf("copy bench in %s: %d directories of %d files of %lld bytes, one file of %lld bytes\n", root.c_str(),
                dirs, files, static_cast<long long>(fileSize), static_cast<long long>(bigSize));

    // The same work by the usual tools, each into a fresh folder, in turn with the copy's own
    // rounds (A B A B), medians of the repeats. Every upload is on disk when the site says
    // "Write ok"; plain rsync never syncs, so it is measured also with --fsync (a sync per file,
    // none of its folders) and followed by a sync of each file and folder it wrote (not a sync
    // of the whole system, which would flush others' work too).
    bool toolsOk = true;
    const QString treeArg = QString::fromStdString(tree.string()) + u'/';
    std::vector<double> rsyncTimes, rsyncFsyncTimes, rsyncSyncTimes, rsyncAgainTimes, floorTimes;
    const int inFlight = client::transfersInFlightFromEnvironment();
    const auto peerRound = [&](int r) {
        const auto target = [&](const char* what) {
            return QString::fromStdString((root / (std::string(what) + std::to_string(r))).string()) + u'/';
        };
        startTreeCopy();
        rsyncTimes.push_back(timed("rsync", {"-a", treeArg, target("rsync")}, &toolsOk));
        rsyncAgainTimes.push_back(timed("rsync", {"-a", treeArg, target("rsync")}, &toolsOk));
        startTreeCopy();
        rsyncFsyncTimes.push_back(timed("rsync", {"-a", "--fsync", treeArg, target("rsync-fsync")}, &toolsOk));
        startTreeCopy();
        const auto syncedStart = Clock::now();
        toolsOk = run("rsync", {"-a", treeArg, target("rsync-synced")})
                  && run("find", {target("rsync-synced"), "-exec", "sync", "{}", "+"}) && toolsOk;
        rsyncSyncTimes.push_back(seconds(syncedStart));
        startTreeCopy();
        floorTimes.push_back(durableFloor(root / ("floor" + std::to_string(r)), dirs, files, fileSize, inFlight, &toolsOk));
        run("sync", {});
    };

    host::HostSettings settings;
    settings.dataDir = root / "server";
    settings.homeDir = root / "home";
    settings.userId = "BENCH";
    host::LocalHost h(settings);
    if (!h.error().empty()) {
        std::fprintf(stderr, "copy_bench: %s\n", h.error().c_str());
        return 1;
    }
    fs::path siteRoot;
    h.application()->withDatabase([&](server::Database& db) {
        server::SiteRow site;
        site.userId = "BENCH";
        site.siteDir = "BENCH";
        site.domain = "www.larkloom.local";
        site.spaceLimit = spaceLimit;
        site.canCreateSubdirs = true;
        server::SiteStore(db).put(site);
        siteRoot = server::siteRoot(h.application()->paths(), site);
        fs::create_directories(siteRoot);
    });
    storeExpertSettings(h, source);

    host::QtDialogKit kit(h);
    // Named as a released program is: a development build also writes a trace line per file.
    client::MainFormOptions options;
    options.programFile = QStringLiteral("/usr/bin/lmclient100");
    options.transfersInFlight = inFlight;
    client::MainForm form(h, kit, options);
    if (!form.load()) {
        std::fprintf(stderr, "copy_bench: the window did not start\n");
        return 1;
    }
    const QString local = QString::fromStdString(source.string());

    // The disk's speed wanders from one large write to the next: cp + the file's sync and the
    // copy take turns, and each reports its median. The copy is durable at "Write ok".
    LineCounter lines(form);
    if (memoryOnly) {
        // Folders of at most 10000 files, as few as hold them.
        const int memDirs = (memoryFiles + 9999) / 10000;
        const int memFiles = (memoryFiles + memDirs - 1) / memDirs;
        if (!makeTree(source / "mem", memDirs, memFiles, fileSize, rng)) {
            std::fprintf(stderr, "copy_bench: cannot write the tree for the memory\n");
            return 1;
        }
        run("sync", {});
        const long before = statusKiB("VmRSS:");
        const bool reset = resetPeak();
        const auto start = Clock::now();
        copyEntry(form, local, QStringLiteral("mem"));
        const double took = seconds(start);
        const long peak = statusKiB("VmHWM:");
        const int n = memDirs * memFiles;
        std::printf("\n  tree copy of %d files (%d folders of %d), in a program of its own: %.2f s, %d copied\n", n,
                    memDirs, memFiles, took, lines.copied());
        std::printf("  resident memory: %.1f MiB before, peak %.1f MiB during the copy%s, growth %.1f MiB; target (the "
                    "peak, in all) under 64 MiB %s\n",
                    static_cast<double>(before) / 1024, static_cast<double>(peak) / 1024,
                    reset ? "" : " (peak not reset: the whole run's)", static_cast<double>(peak - before) / 1024,
                    peak < 64 * 1024 ? "met" : "MISSED");
        form.unloadForm();
        return lines.copied() == n ? 0 : 1;
    }
    std::vector<double> cpTimes, copyTimes;
    bool bigOk = true;
    const QString cpTarget = QString::fromStdString((root / "cp.dat").string());
    for (int r = 0; r < repeats; ++r) {
        run("sync", {});
        auto start = Clock::now();
        bigOk = run("cp", {QString::fromStdString(big.string()), cpTarget}) && run("sync", {cpTarget, QString::fromStdString(root.string())}) && bigOk;
        cpTimes.push_back(seconds(start));
        fs::remove(root / "cp.dat");
        fs::remove(siteRoot / "BIG.DAT");
        run("sync", {});
        start = Clock::now();
        copyEntry(form, local, QStringLiteral("big.dat"));
        copyTimes.push_back(seconds(start));
        bigOk = bigOk && fs::file_size(siteRoot / "BIG.DAT") == static_cast<std::uintmax_t>(bigSize);
    }
    bigOk = bigOk && lines.copied() == repeats;
    const double cpSync = median(cpTimes);
    const double bigCopy = median(copyTimes);

    // A tree: copied into an empty site folder, then again unchanged; medians of the repeats. The
    // tree and the other shape take turns, round by round, so that neither meets a site, a remote
    // tree or a history the other has made larger in all its rounds.
    struct TreeTimes {
        double first = 0;
        double again = 0;
        int copied = 0;
        int skipped = 0;
        int recopied = 0;
        std::vector<double> firstTimes, againTimes;
        std::vector<std::string> states; ///< of each first copy
    };
    const fs::path aside = root / "copied-aside";
    fs::create_directories(aside);
    const auto copyTreeRound = [&](const QString& entry, int r, TreeTimes& t) {
        const fs::path there = siteRoot / entry.toUpper().toStdString();
        // Into a fresh folder each time, as rsync: the last copy is moved out of the site, not
        // removed. A file system without a journal does not reuse the inodes of files removed
        // in the last minutes, and searches past them for every new one.
        if (fs::exists(there))
            fs::rename(there, aside / (entry.toStdString() + std::to_string(r)));
        t.states.push_back(startTreeCopy());
        lines.reset();
        auto start = Clock::now();
        copyEntry(form, local, entry);
        t.firstTimes.push_back(seconds(start));
        t.copied = lines.copied();
        lines.reset();
        start = Clock::now();
        copyEntry(form, local, entry);
        t.againTimes.push_back(seconds(start));
        t.skipped = lines.skipped();
        t.recopied = lines.copied();
        t.first = median(t.firstTimes);
        t.again = median(t.againTimes);
    };
    server::SyncGroup& syncs = h.application()->syncGroup();
    TreeTimes main;
    TreeTimes shape;
    std::size_t treeRounds = 0;
    std::size_t treeSyncfs = 0;
    for (int r = 0; r < repeats; ++r) {
        peerRound(r);
        // A B, then B A: the one copied second meets the other's files on the site.
        const bool shapeFirst = shapeDirs > 0 && r % 2 == 1;
        if (shapeFirst)
            copyTreeRound(QStringLiteral("shape"), r, shape);
        const std::size_t roundsBefore = syncs.rounds();
        const std::size_t syncfsBefore = syncs.syncfsRounds();
        copyTreeRound(QStringLiteral("tree"), r, main);
        treeRounds += syncs.rounds() - roundsBefore;
        treeSyncfs += syncs.syncfsRounds() - syncfsBefore;
        if (shapeDirs > 0 && !shapeFirst)
            copyTreeRound(QStringLiteral("shape"), r, shape);
    }
    if (shapeDirs > 0)
        fs::remove_all(siteRoot / "SHAPE");
    const double rsyncFirst = median(rsyncTimes);
    const double rsyncAgain = median(rsyncAgainTimes);
    const double rsyncFsync = median(rsyncFsyncTimes);
    const double rsyncFirstSynced = median(rsyncSyncTimes);
    const double durable = median(floorTimes);
    if (!toolsOk) {
        std::fprintf(stderr, "copy_bench: rsync, find, sync or the durable writes failed (is rsync installed?)\n");
        return 1;
    }
    const double first = main.first;
    const double again = main.again;
    const int copied = main.copied;
    const int skipped = main.skipped;
    const int recopied = main.recopied;
    fs::remove_all(aside);

    auto start = Clock::now();
    form.RefreshSession();
    const double refresh = seconds(start);

    const int expected = dirs * files;
    char floorLabel[64];
    std::printf("\n  %-40s %11s %8s\n", "", "time", "ratio");
    row("rsync -a (first copy)", rsyncFirst, 0);
    row("copy of the tree (first copy)", first, rsyncFirst);
    row("rsync -a --fsync (first copy; no folder synced)", rsyncFsync, 0);
    row("copy of the tree against it", first, rsyncFsync);
    row("rsync -a + sync of each file and folder", rsyncFirstSynced, 0);
    row("copy of the tree against it", first, rsyncFirstSynced);
    std::snprintf(floorLabel, sizeof floorLabel, "the disk's floor, %d files at once", inFlight);
    row(floorLabel, durable, 0);
    row("copy of the tree against it", first, durable);
    row("rsync -a (no change)", rsyncAgain, 0);
    row("copy of the tree (no change)", again, rsyncAgain);
    row("a full refresh of the site, for comparison", refresh, 0);
    row("cp + sync of the large file (median)", cpSync, 0);
    row("copy of the large file (median)", bigCopy, cpSync);
    std::printf("\n  files: %d copied first, %d skipped and %d copied again (of %d); large file %s\n", copied, skipped,
                recopied, expected, bigOk ? "stored" : "NOT STORED");
    std::printf("  per file: first copy %.1f us, no change %.1f us\n", first * 1e6 / expected, again * 1e6 / expected);
    std::printf("  sync rounds of the tree's copies: %zu, %zu of them one syncfs (from %zu syncs; 0: never), %.1f syncs a round\n",
                treeRounds, treeSyncfs, syncs.syncfsFrom(),
                treeRounds ? 2.0 * expected * repeats / static_cast<double>(treeRounds) : 0.0);
    for (std::size_t r = 0; r < main.states.size(); ++r)
        std::printf("  first copy %zu: %s\n", r + 1, main.states[r].c_str());
    std::printf("  state: %s\n", recentRemoval ? "files were removed in the last minutes (target: within 1.3x rsync)"
                                                  : "clean, no files removed in the last minutes (target: within 1.0x rsync)");
    std::printf("  targets: first copy no slower than rsync %s; 10x faster than rsync --fsync %s; no-change copy "
                "faster than rsync %s; large file within 1.1x cp + its sync %s\n",
                first <= (recentRemoval ? 1.3 : 1.0) * rsyncFirst ? "met" : "MISSED",
                10 * first <= rsyncFsync ? "met" : "MISSED", again < rsyncAgain ? "met" : "MISSED",
                bigCopy <= 1.1 * cpSync ? "met" : "MISSED");
    bool shapeCounts = true;
    if (shapeDirs > 0) {
        const int n = shapeDirs * shapeFiles;
        std::printf("\n  %d folders of %d files against %d of %d (same run, medians of %d)\n", shapeDirs, shapeFiles, dirs,
                    files, repeats);
        row("copy of the other shape (first copy)", shape.first, first);
        row("copy of the other shape (no change)", shape.again, again);
        const auto within = [](double a, double b) { return a <= 1.2 * b && b <= 1.2 * a; };
        std::printf("  files: %d copied first, %d skipped and %d copied again (of %d); targets: within 20%% %s (first), "
                    "%s (no change)\n",
                    shape.copied, shape.skipped, shape.recopied, n, within(shape.first, first) ? "met" : "MISSED",
                    within(shape.again, again) ? "met" : "MISSED");
        shapeCounts = shape.copied == n && shape.skipped == n && shape.recopied == 0;
    }

    // In a program of its own, so that the peak counts only what the window and the copy need,
    // not what the steps before left behind.
    bool memoryCounts = true;
    if (memoryFiles > 0) {
        std::fflush(stdout); // the child's lines come after this run's
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-only"), QStringLiteral("--memory-files"), QString::number(memoryFiles),
                     QStringLiteral("--file-size"), QString::number(fileSize), QStringLiteral("--dir"), parentDir});
        memoryCounts = child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }
    form.unloadForm();
    return copied == expected && skipped == expected && recopied == 0 && bigOk && shapeCounts && memoryCounts ? 0 : 1;
}
