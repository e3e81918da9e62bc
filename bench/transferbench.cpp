// SPDX-License-Identifier: MIT
// Upload and download of one large file through the embedded host, beside cp + sync of the same
// file, and the peak memory of a small run against the large one.
//
//   transfer_bench [--size BYTES[K|M|G]] [--small BYTES[K|M|G]] [--dir FOLDER]

#include "benchutil.h"
#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/workerpool.h"
#include "protocol/events.h"

#include "protocol/requests.h"
#include "server/requests/application.h"
#include "server/store/sites.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;






// Peak resident memory of this process, in KiB, from /proc/self/status.
long peakKiB()
{
    // The kernel lists this field as a name, padding, a number and a unit. substr(6) drops the six
    // characters of "VmHWM:", then stol skips the blanks and stops at the unit. A result of -1
    // means that no such line was found.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Starts a new peak from the current resident size (Linux 4.0 and later).
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The stream buffers the text, so a refused write shows up only once flush hands it to the
    // kernel. The result therefore covers both the open and the write.
    return static_cast<bool>(out.flush());
}

/// Waits for the end event of one transfer; "" when none came within the time limit.
QString waitForEnd(host::CallbackControl& cb, int timeoutMs)
{
    QEventLoop loop;
    QString event;
    // The first notification ends the wait, whatever its text, and the caller compares it with the
    // event it expects. Only notifications emitted after this connect are seen.
    const auto c = QObject::connect(&cb, &host::CallbackControl::notified, &loop, [&](const QString& text) {
        event = text;
        loop.quit();
    });
    // The loop is the receiver, so a timer still pending when the function returns is dropped with
    // it. On a timeout event stays empty.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return event;
}

struct TransferTimes {
    double upload = -1;   ///< to "Write ok", which means on disk
    double download = -1; ///< to "Dynapak received", the file and its folder synced
    bool ok = false;
};

TransferTimes uploadAndDownload(host::LocalHost& h, const fs::path& source, const fs::path& target,
                                const std::string& remote)
{
    TransferTimes t;
    host::CallbackControl cb("CallBack2");
    constexpr int limitMs = 30 * 60 * 1000;

    auto start = Clock::now();
    h.wrtdpk(protocol::request::UploadRequest(remote), -1, source.string(), &cb);
    const QString up = waitForEnd(cb, limitMs);
    t.upload = seconds(start);
    if (up != protocol::event::WriteOk) {
        std::fprintf(stderr, "upload ended with \"%s\"\n", qPrintable(up));
        return t;
    }

    start = Clock::now();
    h.readpk(protocol::request::DownloadRequest(target.string(), remote), &cb);
    const QString down = waitForEnd(cb, limitMs);
    t.download = seconds(start);
    if (down != protocol::event::DynapakReceived) {
        std::fprintf(stderr, "download ended with \"%s\"\n", qPrintable(down));
        return t;
    }
    t.ok = fs::file_size(target) == fs::file_size(source);
    if (!t.ok)
        std::fprintf(stderr, "downloaded file has the wrong size\n");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    host::boundThreadHeaps();
    QCoreApplication app(argc, argv);
    std::int64_t size = 1LL << 30;
    std::int64_t small = 64LL << 20;
    QString parent = QStringLiteral(".");
    int repeats = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "--size" || a == "--small") && hasValue) {
            const auto v = parseSize(args[++i].toStdString());
            if (!v) {
                std::fprintf(stderr, "transfer_bench: bad size %s\n", qPrintable(args[i]));
                return 2;
            }
            (a == "--size" ? size : small) = *v;
        } else if (a == "--dir" && hasValue) {
            parent = args[++i];
        } else if (a == "--repeat" && hasValue) {
            repeats = std::max(1, args[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: transfer_bench [--size BYTES[K|M|G]] [--small BYTES[K|M|G]] [--dir FOLDER] [--repeat N]\n");
            return 2;
        }
    }
    small = std::min(small, size);

    // Everything on one file system, so that cp and the host move bytes on the same disk.
    QTemporaryDir tmp(parent + QStringLiteral("/transfer-bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "transfer_bench: cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    const fs::path root = fs::absolute(tmp.path().toStdString());
    std::printf("transfer bench in %s: %s file, memory check at %s\n", root.c_str(), human(size).c_str(),
                human(small).c_str());

    const fs::path big = root / "big.dat";
    const fs::path little = root / "small.dat";
    std::mt19937_64 rng(42);
    if (!makeFile(big, size, rng) || !makeFile(little, small, rng)) {
        std::fprintf(stderr, "transfer_bench: cannot write the source files\n");
        return 1;
    }

    host::HostSettings settings;
    settings.dataDir = root / "server";
    settings.homeDir = root / "home";
    settings.userId = "BENCH";
    host::LocalHost h(settings);
    if (!h.error().empty()) {
        std::fprintf(stderr, "transfer_bench: %s\n", h.error().c_str());
        return 1;
    }
    // A site without a space limit, so that the large upload is stored.
    h.application()->withDatabase([&](server::Database& db) {
        server::SiteRow site;
        site.userId = "BENCH";
        site.siteDir = "BENCH";
        site.domain = "www.larkloom.local";
        site.spaceLimit = 0;
        server::SiteStore(db).put(site);
        fs::create_directories(server::siteRoot(h.application()->paths(), site));
    });
    fs::create_directories(root / "down");

    resetPeak();
    const long smallBefore = peakKiB();
    const TransferTimes smallRun = uploadAndDownload(h, little, root / "down" / "SMALL.DAT", "\\SMALL.DAT");
    const long smallPeak = peakKiB();

    // cp + the sync of its file and folder, and the host's upload and download, in turn (A B A B);
    // medians. No sync of the whole system: it would flush others' work too.
    const QString cpTarget = QString::fromStdString((root / "cp.dat").string());
    std::vector<double> cpTimes, upTimes, downTimes;
    const bool peakReset = resetPeak();
    for (int r = 0; r < repeats; ++r) {
        run("sync", {});
        const auto start = Clock::now();
        if (!run("cp", {QString::fromStdString(big.string()), cpTarget}) || !run("sync", {cpTarget, QString::fromStdString(root.string())})) {
            std::fprintf(stderr, "transfer_bench: cp or sync failed\n");
            return 1;
        }
        cpTimes.push_back(seconds(start));
        fs::remove(root / "cp.dat");
        run("sync", {});
        fs::remove(root / "down" / "BIG.DAT");
        const TransferTimes run = uploadAndDownload(h, big, root / "down" / "BIG.DAT", "\\BIG.DAT");
        if (!run.ok) {
            std::fprintf(stderr, "transfer_bench: a transfer failed\n");
            return 1;
        }
        upTimes.push_back(run.upload);
        downTimes.push_back(run.download);
    }
    const long bigPeak = peakKiB();
    if (!smallRun.ok) {
        std::fprintf(stderr, "transfer_bench: a transfer failed\n");
        return 1;
    }
    const double cpSync = median(cpTimes);
    const double up = median(upTimes);
    const double down = median(downTimes);

    std::printf("\n%-36s %10s %10s   (medians of %d, in turn)\n", "", "seconds", "ratio", repeats);
    std::printf("%-36s %10.2f %10s\n", "cp + sync of the file and folder", cpSync, "1.00");
    std::printf("%-36s %10.2f %10.2f\n", "upload (to Write ok, on disk)", up, up / cpSync);
    std::printf("%-36s %10.2f %10.2f\n", "download (to Dynapak, on disk)", down, down / cpSync);
    std::printf("target: each ratio within 1.10 -> upload %s, download %s\n", up <= 1.1 * cpSync ? "met" : "MISSED",
                down <= 1.1 * cpSync ? "met" : "MISSED");

    std::printf("\npeak resident memory (VmHWM)%s\n", peakReset ? "" : " - could not reset, peaks are cumulative");
    std::printf("  at start                %8ld KiB\n", smallBefore);
    std::printf("  %-22s  %8ld KiB\n", (human(small) + " run").c_str(), smallPeak);
    std::printf("  %-22s  %8ld KiB  (%+ld KiB)\n", (human(size) + " run").c_str(), bigPeak, bigPeak - smallPeak);
    return 0;
}
