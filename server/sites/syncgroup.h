// SPDX-License-Identifier: MIT
#pragma once

#include "path.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

/// Makes files and the entries of directories durable for many threads at once: a thread that
/// asks while another one syncs waits, and the next round covers everyone who arrived meanwhile,
/// each folder once. Where io_uring is there, a round's syncs all go to the disk together;
/// elsewhere the folders are synced one after another and each file by the thread that asks.
class SyncGroup {
public:
    SyncGroup();
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    /// Returns once dir's entries, as they were when it was called, are on disk; false when the
    /// sync failed.
    bool sync(const Dir& dir);
    /// Returns once the open file fd's data and attributes are on disk; false when that failed.
    bool syncFile(int fd);
    /// True when rounds go to the disk together (io_uring).
    bool batched() const { return m_ring != nullptr && m_ringUsable; }

private:
    struct Waiter {
        Dir dir;
        int file = -1;
        bool done = false;
        bool ok = false;
    };
    struct Ring;
    bool wait(const std::shared_ptr<Waiter>& me);
    void syncAll(std::vector<std::shared_ptr<Waiter>>& group);
    /// fsync of each descriptor, all at once where the ring allows; one result each.
    std::vector<bool> syncEach(const std::vector<int>& fds);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::shared_ptr<Waiter>> m_pending;
    bool m_running = false;
    std::unique_ptr<Ring> m_ring; ///< used by the thread that runs a round only
    std::atomic<bool> m_ringUsable{true};
};

} // namespace server
