// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

/// Threads that run jobs and wait for the next one, so that a run of short transfers does not
/// start a thread each. A job gets an idle thread, else a new one up to the limit, else waits
/// in line for the first thread that is free.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxThreads = 64);
    /// Runs what is still queued, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    /// Runs every job posted so far to its end and ends the threads; later posts start new ones.
    void join();
    /// Threads running now (for tests).
    std::size_t threads() const;

private:
    void work();

    std::size_t m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

/// Bounds the heaps the C library keeps for threads. By default each of a pool's threads may get
/// one of its own, and what a transfer frees there stays resident: a copy of many files grew by
/// tens of MiB that way. Call at the start of main, before any thread runs.
void boundThreadHeaps();

} // namespace host
