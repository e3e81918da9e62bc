// SPDX-License-Identifier: MIT
// What a round of the server's sync group costs on this disk, by the number of small files in it:
// their fsyncs through the ring against one syncfs of the file system, each followed by the
// folder's sync, in turns (A B A B), medians. Where syncfs starts to cost less is the group's
// threshold (SyncGroup::defaultSyncfsFrom).
//
//   sync_bench [--dir FOLDER] [--rounds N] [--file-size BYTES[K|M]] [--batches 8,16,...]
//              [--foreign BYTES[K|M|G]]   (written, unsynced, to another file before each round: what
//                                          others leave dirty on the file system, which syncfs waits for)

#include "benchutil.h"
#include "server/sites/syncgroup.h"

#include <QCoreApplication>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

// count dirty files in a new folder of parent, written, dated and linked; their descriptors.
std::vector<int> dirtyFiles(const fs::path& folder, int count, const std::string& data, server::Dir* dir)
{
    fs::create_directories(folder);
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    *dir = std::make_shared<const server::DirHandle>(dirFd);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            break;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const std::string name = "F" + std::to_string(i) + ".DAT";
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::futimens(fd, nullptr) != 0
            || ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            ::close(fd);
            break;
        }
        fds.push_back(fd);
    }
    return fds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString parent = QStringLiteral(".");
    int rounds = 5;
    std::int64_t fileSize = 4 << 10;
    std::vector<int> batches{4, 16, 32, 48, 64, 96, 128, 256};
    std::int64_t foreign = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--dir" && hasValue) {
            parent = args[++i];
        } else if (a == "--rounds" && hasValue) {
            rounds = args[++i].toInt();
        } else if ((a == "--file-size" || a == "--foreign") && hasValue) {
            const auto v = parseSize(args[++i].toStdString());
            if (!v) {
                std::fprintf(stderr, "sync_bench: bad size %s\n", qPrintable(args[i]));
                return 2;
            }
            (a == "--foreign" ? foreign : fileSize) = *v;
        } else if (a == "--batches" && hasValue) {
            batches.clear();
            for (const QString& n : args[++i].split(u','))
                if (n.toInt() > 0)
                    batches.push_back(n.toInt());
        } else {
            std::fprintf(stderr, "usage: sync_bench [--dir FOLDER] [--rounds N] [--file-size BYTES] [--batches 8,16,...] [--foreign BYTES]\n");
            return 2;
        }
    }
    if (rounds < 1 || batches.empty()) {
        std::fprintf(stderr, "sync_bench: at least one round and one batch\n");
        return 2;
    }
    const fs::path root = fs::absolute(parent.toStdString()) / ("sync-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string data(static_cast<std::size_t>(fileSize), 'x');
    server::SyncGroup ring(0);
    if (!ring.batched()) {
        std::fprintf(stderr, "sync_bench: no io_uring in this build or kernel\n");
        return 1;
    }
    std::printf("sync bench in %s: rounds of small files (%lld bytes) and their folder, medians of %d; %s left dirty "
                "by others before each\n\n",
                root.c_str(), static_cast<long long>(fileSize), rounds, human(foreign).c_str());
    const std::string others(1 << 20, 'o');
    std::printf("  %8s %12s %12s %8s\n", "files", "ring (ms)", "syncfs (ms)", "ratio");
    bool ok = true;
    int made = 0;
    for (const int n : batches) {
        std::vector<double> ringTimes, wholeTimes;
        for (int r = 0; r < rounds; ++r) {
            for (const bool whole : {false, true}) {
                run("sync", {});
                if (foreign > 0) {
                    const int fd = ::open((root / "others.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    for (std::int64_t left = foreign; fd >= 0 && left > 0; left -= static_cast<std::int64_t>(others.size()))
                        ok = ::write(fd, others.data(), others.size()) == static_cast<ssize_t>(others.size()) && ok;
                    if (fd >= 0)
                        ::close(fd);
                }
                server::Dir dir;
                const std::vector<int> fds = dirtyFiles(root / ("r" + std::to_string(made++)), n, data, &dir);
                ok = ok && static_cast<int>(fds.size()) == n;
                // The threshold at the batch: the files' round takes syncfs, the folder's the ring.
                server::SyncGroup group(whole ? static_cast<std::size_t>(n) : 0);
                const auto start = Clock::now();
                ok = group.syncFiles(fds) && group.sync(dir) && ok;
                (whole ? wholeTimes : ringTimes).push_back(seconds(start) * 1e3);
                ok = ok && (whole ? group.syncfsRounds() >= 1 : group.syncfsRounds() == 0);
                for (const int fd : fds)
                    ::close(fd);
            }
        }
        const double a = median(ringTimes);
        const double b = median(wholeTimes);
        std::printf("  %8d %12.2f %12.2f %8.2f\n", n, a, b, b / a);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    std::printf("\n  threshold in use: %zu syncs in a round%s\n", server::SyncGroup::defaultSyncfsFrom,
                ok ? "" : "; SOME SYNCS FAILED");
    return ok ? 0 : 1;
}
