// SPDX-License-Identifier: MIT
#pragma once

#include "path.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

/// Makes the entries of directories durable for many threads at once: a thread that asks while
/// another one syncs waits, and the next sync covers everyone who arrived meanwhile, each folder
/// once. So concurrent uploads pay one directory sync per group instead of one each.
class SyncGroup {
public:
    /// Returns once dir's entries, as they were when it was called, are on disk; false when the
    /// sync failed.
    bool sync(const Dir& dir);

private:
    struct Waiter {
        Dir dir;
        bool done = false;
        bool ok = false;
    };
    void syncAll(std::vector<std::shared_ptr<Waiter>>& group);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::shared_ptr<Waiter>> m_pending;
    bool m_running = false;
};

} // namespace server
