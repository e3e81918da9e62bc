// SPDX-License-Identifier: MIT
#include "workerpool.h"

#include <malloc.h>

#include <algorithm>

namespace host {

// Runs posted jobs on threads that are started on demand and reused. post() queues a job and
// either wakes a thread or starts one; work() takes jobs in order until join() sets the stopping
// flag. The mutex guards the queue, the thread list, the idle count and that flag.
WorkerPool::WorkerPool(std::size_t maxThreads)
    : m_max(std::max<std::size_t>(maxThreads, 1))
{
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::post(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(job));
    // Every queued job has a thread coming for it unless the limit is reached.
    if (m_idle >= m_queue.size() || m_threads.size() >= m_max)
        m_wake.notify_one();
    else
        m_threads.emplace_back([this] { work(); });
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            // Tested only when the queue is empty, so stopping still runs every queued job.
            if (m_stopping)
                return;
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            --m_idle;
            continue;
        }
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        // The job runs unlocked, so other threads can post and take jobs meanwhile.
        lock.unlock();
        job();
        lock.lock();
    }
}

void WorkerPool::join()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The threads are joined outside the lock, since they need it to finish.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(m_mutex);
    m_stopping = false;
    m_idle = 0;
}

std::size_t WorkerPool::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void boundThreadHeaps()
{
    // With two, a copy of 20,000 small files grew by a fifth of what it did with the default and
    // took no longer; 100,000 files in 10 folders then peak at 60 MiB in all, 67 MiB with four.
    constexpr int heaps = 2;
    ::mallopt(M_ARENA_MAX, heaps);
}

} // namespace host
