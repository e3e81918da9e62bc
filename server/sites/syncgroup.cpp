// SPDX-License-Identifier: MIT
#include "syncgroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#ifdef LARKLOOM_HAVE_LIBURING
#include <liburing.h>
#endif

namespace server {

#ifdef LARKLOOM_HAVE_LIBURING
struct SyncGroup::Ring {
    // Deep enough for a round of every transfer in flight with their folders.
    static constexpr unsigned depth = 256;
    io_uring ring{};
};
#else
struct SyncGroup::Ring {};
#endif

SyncGroup::SyncGroup()
{
#ifdef LARKLOOM_HAVE_LIBURING
    auto ring = std::make_unique<Ring>();
    // A kernel without io_uring, or one that refuses it, gets the syncs one by one.
    if (::io_uring_queue_init(Ring::depth, &ring->ring, 0) == 0)
        m_ring = std::move(ring);
#endif
}

SyncGroup::~SyncGroup()
{
#ifdef LARKLOOM_HAVE_LIBURING
    if (m_ring)
        ::io_uring_queue_exit(&m_ring->ring);
#endif
}

bool SyncGroup::sync(const Dir& dir)
{
    auto me = std::make_shared<Waiter>();
    me->dir = dir;
    return wait(me);
}

bool SyncGroup::syncFile(int fd)
{
    // Without the ring a round would sync its files one after another: each thread's own fsync,
    // side by side with the others', is faster then.
    if (!batched())
        return ::fsync(fd) == 0;
    auto me = std::make_shared<Waiter>();
    me->file = fd;
    return wait(me);
}

bool SyncGroup::wait(const std::shared_ptr<Waiter>& me)
{
    std::unique_lock lock(m_mutex);
    m_pending.push_back(me);
    while (!me->done) {
        if (m_running) {
            m_finished.wait(lock);
            continue;
        }
        // Nobody syncs: this thread does it for everyone who is waiting.
        m_running = true;
        std::vector<std::shared_ptr<Waiter>> group;
        group.swap(m_pending);
        lock.unlock();
        syncAll(group);
        lock.lock();
        m_running = false;
        m_finished.notify_all();
    }
    return me->ok;
}

std::vector<bool> SyncGroup::syncEach(const std::vector<int>& fds)
{
    std::vector<bool> ok(fds.size(), false);
#ifdef LARKLOOM_HAVE_LIBURING
    if (m_ring && m_ringUsable) {
        io_uring& ring = m_ring->ring;
        // A descriptor the ring did not answer for is synced here; one it answered for is not
        // synced again, since a second fsync can succeed where the first lost the data.
        std::vector<char> answered(fds.size(), 0);
        for (std::size_t start = 0; start < fds.size() && m_ringUsable; start += Ring::depth) {
            const std::size_t count = std::min<std::size_t>(Ring::depth, fds.size() - start);
            std::size_t queued = 0;
            for (; queued < count; ++queued) {
                io_uring_sqe* sqe = ::io_uring_get_sqe(&ring);
                if (!sqe)
                    break;
                ::io_uring_prep_fsync(sqe, fds[start + queued], 0);
                ::io_uring_sqe_set_data64(sqe, start + queued);
            }
            int submitted = ::io_uring_submit(&ring);
            while (submitted == -EINTR)
                submitted = ::io_uring_submit(&ring);
            // Entries left in the ring, or answers still owed, would reach a later round: the
            // ring is not used again then.
            if (submitted != static_cast<int>(queued))
                m_ringUsable = false;
            const std::size_t taken = submitted > 0 ? static_cast<std::size_t>(submitted) : 0;
            for (std::size_t reaped = 0; reaped < taken;) {
                io_uring_cqe* cqe = nullptr;
                const int waited = ::io_uring_wait_cqe(&ring, &cqe);
                if (waited == -EINTR)
                    continue;
                if (waited < 0 || !cqe) {
                    m_ringUsable = false;
                    break;
                }
                const auto index = static_cast<std::size_t>(::io_uring_cqe_get_data64(cqe));
                if (index >= start && index < start + count) {
                    ok[index] = cqe->res == 0;
                    answered[index] = 1;
                }
                ::io_uring_cqe_seen(&ring, cqe);
                ++reaped;
            }
        }
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!answered[i])
                ok[i] = ::fsync(fds[i]) == 0;
        return ok;
    }
#endif
    for (std::size_t i = 0; i < fds.size(); ++i)
        ok[i] = ::fsync(fds[i]) == 0;
    return ok;
}

void SyncGroup::syncAll(std::vector<std::shared_ptr<Waiter>>& group)
{
    // One sync per folder, however many entries of it the group waits for; files each once.
    std::vector<int> fds;
    std::vector<int> opened;
    std::vector<std::ptrdiff_t> slot(group.size(), -1);
    std::map<std::pair<dev_t, ino_t>, std::size_t> folders;
    for (std::size_t w = 0; w < group.size(); ++w) {
        const Waiter& waiter = *group[w];
        if (waiter.file >= 0) {
            slot[w] = static_cast<std::ptrdiff_t>(fds.size());
            fds.push_back(waiter.file);
            continue;
        }
        struct stat st {};
        if (!waiter.dir || ::fstat(waiter.dir->fd(), &st) != 0)
            continue;
        const std::pair key{st.st_dev, st.st_ino};
        if (const auto it = folders.find(key); it != folders.end()) {
            slot[w] = static_cast<std::ptrdiff_t>(it->second);
            continue;
        }
        // The held descriptor may be O_PATH, which cannot be synced; open the folder itself.
        const int fd = ::openat(waiter.dir->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        opened.push_back(fd);
        folders.emplace(key, fds.size());
        slot[w] = static_cast<std::ptrdiff_t>(fds.size());
        fds.push_back(fd);
    }
    const std::vector<bool> ok = syncEach(fds);
    for (const int fd : opened)
        ::close(fd);
    // Published under the lock by the caller's notify; set done last so no waiter reads ok early.
    std::lock_guard lock(m_mutex);
    for (std::size_t w = 0; w < group.size(); ++w) {
        group[w]->ok = slot[w] >= 0 && ok[static_cast<std::size_t>(slot[w])];
        group[w]->done = true;
    }
}

} // namespace server
