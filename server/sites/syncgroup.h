// SPDX-License-Identifier: MIT
#pragma once

#include "path.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace server {

/// Makes files and the entries of directories durable for many threads at once: a thread that
/// asks while another one syncs waits, and the next round covers everyone who arrived meanwhile,
/// each folder once. Where io_uring is there, a round's syncs all go to the disk together, or, in
/// a round of at least syncfsFrom files and folders, one syncfs per file system does it for all;
/// elsewhere the folders are synced one after another and each file by the thread that asks.
class SyncGroup {
public:
    /// From this many syncs in a round one syncfs, which writes back and waits for everything
    /// the file system holds dirty, costs less than the ring's fsyncs (sync_bench on ext4: 0.4 to
    /// 0.9 of the ring from 16 small files with their folder, with nothing or up to 256 MiB left
    /// dirty by others; below it no gain once others leave data dirty).
    static constexpr std::size_t defaultSyncfsFrom = 16;

    /// The threshold from $LARKLOOM_SYNCFS_FROM when set (0: never; for measurements), else the
    /// default.
    SyncGroup();
    /// syncfsFrom 0: never syncfs.
    explicit SyncGroup(std::size_t syncfsFrom);
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    /// Returns once dir's entries, as they were when it was called, are on disk; false when the
    /// sync failed.
    bool sync(const Dir& dir);
    /// Returns once the open file fd's data and attributes are on disk; false when that failed.
    bool syncFile(int fd);
    /// Returns once every open file of fds is on disk, in one round; false when any failed.
    bool syncFiles(const std::vector<int>& fds);
    /// The rounds that used syncfs, and all rounds (for tests and benchmarks).
    std::size_t syncfsRounds() const { return m_syncfsRounds; }
    std::size_t rounds() const { return m_rounds; }
    /// The threshold in use (0: never syncfs).
    std::size_t syncfsFrom() const { return m_syncfsFrom; }
    /// True when rounds go to the disk together (io_uring).
    bool batched() const { return m_ring != nullptr && m_ringUsable; }

private:
    struct Waiter {
        Dir dir;
        std::vector<int> files;
        bool done = false;
        bool ok = false;
    };
    struct Ring;
    bool wait(const std::shared_ptr<Waiter>& me);
    void syncAll(std::vector<std::shared_ptr<Waiter>>& group);
    /// fsync of each descriptor, all at once where the ring allows; one result each.
    std::vector<bool> syncEach(const std::vector<int>& fds);
    /// One syncfs for each file system of fds; one result each, as syncEach.
    std::vector<bool> syncWhole(const std::vector<int>& fds, const std::vector<std::optional<dev_t>>& devices);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::shared_ptr<Waiter>> m_pending;
    bool m_running = false;
    std::unique_ptr<Ring> m_ring; ///< used by the thread that runs a round only
    std::atomic<bool> m_ringUsable{true};
    const std::size_t m_syncfsFrom;
    std::atomic<std::size_t> m_syncfsRounds{0};
    std::atomic<std::size_t> m_rounds{0};
};

} // namespace server
