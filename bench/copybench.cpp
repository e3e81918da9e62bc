// SPDX-License-Identifier: MIT
// The site client's copy routines on the embedded host, window offscreen: a tree of many small
// files, copied and copied again unchanged, and one large file; beside rsync -a and cp + sync.
//
//   copy_bench [--dirs N] [--files N] [--file-size BYTES[K|M|G]] [--size BYTES[K|M|G]] [--repeat N] [--dir FOLDER]
//              [--limit BYTES[K|M|G]]   (the site's space limit; none by default)

#include "client/localpane.h"
#include "benchutil.h"
#include "clientcopy.h"
#include "client/mainform.h"
#include "client/panetree.h"
#include "client/remotetreemodel.h"
#include "client/sessionstate.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/qtdialogkit.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "server/application.h"
#include "server/sitestore.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;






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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int dirs = 100;
    int files = 100;
    int repeats = 3;
    std::int64_t fileSize = 4 << 10;
    std::int64_t bigSize = 1LL << 30;
    std::int64_t spaceLimit = 0;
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
        } else {
            std::fprintf(stderr, "usage: copy_bench [--dirs N] [--files N] [--file-size BYTES] [--size BYTES] [--repeat N] [--dir FOLDER] [--limit BYTES]\n");
            return 2;
        }
    }
    if (dirs < 1 || dirs > 999 || files < 1 || files > 700 || repeats < 1) {
        std::fprintf(stderr, "copy_bench: 1 to 999 directories of 1 to 700 files, at least one repeat\n");
        return 2;
    }

    QTemporaryDir tmp(parent + QStringLiteral("/copy-bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "copy_bench: cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    const fs::path root = fs::absolute(tmp.path().toStdString());
    const fs::path source = root / "local";
    const fs::path tree = source / "tree";
    std::mt19937_64 rng(42);
    char name[32];
    for (int d = 0; d < dirs; ++d) {
        std::snprintf(name, sizeof name, "d%03d", d);
        fs::create_directories(tree / name);
        for (int f = 0; f < files; ++f) {
            char file[32];
            std::snprintf(file, sizeof file, "f%03d.dat", f);
            if (!makeFile(tree / name / file, fileSize, rng)) {
                std::fprintf(stderr, "copy_bench: cannot write the tree\n");
                return 1;
            }
        }
    }
    const fs::path big = source / "big.dat";
    if (!makeFile(big, bigSize, rng)) {
        std::fprintf(stderr, "copy_bench: cannot write the large file\n");
        return 1;
    }
    run("sync", {});
    std::printf("copy bench in %s: %d directories of %d files of %lld bytes, one file of %lld bytes\n", root.c_str(),
                dirs, files, static_cast<long long>(fileSize), static_cast<long long>(bigSize));

    // The same work by the usual tools.
    bool toolsOk = true;
    const QString treeArg = QString::fromStdString(tree.string()) + u'/';
    const QString rsyncTarget = QString::fromStdString((root / "rsync").string()) + u'/';
    const double rsyncFirst = timed("rsync", {"-a", treeArg, rsyncTarget}, &toolsOk);
    const double rsyncAgain = timed("rsync", {"-a", treeArg, rsyncTarget}, &toolsOk);
    // Every upload is on disk when the site says "Write ok"; rsync never syncs, so this shows the
    // same tree copied and then made durable.
    const QString rsyncSynced = QString::fromStdString((root / "rsync-synced").string()) + u'/';
    run("sync", {});
    const auto syncedStart = Clock::now();
    toolsOk = run("rsync", {"-a", treeArg, rsyncSynced}) && run("sync", {}) && toolsOk;
    const double rsyncFirstSynced = seconds(syncedStart);
    if (!toolsOk) {
        std::fprintf(stderr, "copy_bench: rsync or cp failed (is rsync installed?)\n");
        return 1;
    }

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
    client::MainForm form(h, kit, options);
    if (!form.load()) {
        std::fprintf(stderr, "copy_bench: the window did not start\n");
        return 1;
    }
    const QString local = QString::fromStdString(source.string());

    // The disk's speed wanders from one large write to the next: cp + sync and the copy take turns,
    // and each reports its median.
    LineCounter lines(form);
    std::vector<double> cpTimes, copyTimes, copySyncedTimes;
    bool bigOk = true;
    for (int r = 0; r < repeats; ++r) {
        run("sync", {});
        auto start = Clock::now();
        bigOk = run("cp", {QString::fromStdString(big.string()), QString::fromStdString((root / "cp.dat").string())}) && bigOk;
        run("sync", {});
        cpTimes.push_back(seconds(start));
        fs::remove(root / "cp.dat");
        fs::remove(siteRoot / "BIG.DAT");
        run("sync", {});
        start = Clock::now();
        copyEntry(form, local, QStringLiteral("big.dat"));
        copyTimes.push_back(seconds(start));
        run("sync", {});
        copySyncedTimes.push_back(seconds(start));
        bigOk = bigOk && fs::file_size(siteRoot / "BIG.DAT") == static_cast<std::uintmax_t>(bigSize);
    }
    bigOk = bigOk && lines.copied() == repeats;
    const double cpSync = median(cpTimes);
    const double bigCopy = median(copyTimes);
    const double bigSynced = median(copySyncedTimes);

    lines.reset();
    auto start = Clock::now();
    copyEntry(form, local, QStringLiteral("tree"));
    const double first = seconds(start);
    const int copied = lines.copied();

    lines.reset();
    start = Clock::now();
    copyEntry(form, local, QStringLiteral("tree"));
    const double again = seconds(start);
    const int skipped = lines.skipped();
    const int recopied = lines.copied();

    start = Clock::now();
    form.RefreshSession();
    const double refresh = seconds(start);

    const int expected = dirs * files;
    std::printf("\n  %-40s %11s %8s\n", "", "time", "ratio");
    row("rsync -a (first copy)", rsyncFirst, 0);
    row("copy of the tree (first copy)", first, rsyncFirst);
    row("rsync -a + sync (first copy)", rsyncFirstSynced, 0);
    row("copy of the tree against it", first, rsyncFirstSynced);
    row("rsync -a (no change)", rsyncAgain, 0);
    row("copy of the tree (no change)", again, rsyncAgain);
    row("  of which the tree refresh after it", refresh, 0);
    row("cp + sync of the large file (median)", cpSync, 0);
    row("copy of the large file (median)", bigCopy, 0);
    row("copy of the large file + sync (median)", bigSynced, cpSync);
    std::printf("\n  files: %d copied first, %d skipped and %d copied again (of %d); large file %s\n", copied, skipped,
                recopied, expected, bigOk ? "stored" : "NOT STORED");
    std::printf("  targets: first copy within 2x rsync %s; no-change copy faster than rsync %s; large file within "
                "1.5x cp + sync %s\n",
                first <= 2 * rsyncFirst ? "met" : "MISSED", again < rsyncAgain ? "met" : "MISSED",
                bigSynced <= 1.5 * cpSync ? "met" : "MISSED");
    form.unloadForm();
    return copied == expected && skipped == expected && recopied == 0 && bigOk ? 0 : 1;
}
