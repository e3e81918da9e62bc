// SPDX-License-Identifier: MIT
#include "syncgroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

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

namespace {

std::size_t syncfsFromEnvironment()
{
    const char* set = std::getenv("LARKLOOM_SYNCFS_FROM");
    if (!set || !*set)
        return SyncGroup::defaultSyncfsFrom;
    char* end = nullptr;
    const unsigned long n = std::strtoul(set, &end, 10);
    return *end ? SyncGroup::defaultSyncfsFrom : static_cast<std::size_t>(n);
}

} // namespace

SyncGroup::SyncGroup()
    : SyncGroup(syncfsFromEnvironment())
{
}

SyncGroup::SyncGroup(std::size_t syncfsFrom)
    : m_syncfsFrom(syncfsFrom)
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
    me->files.push_back(fd);
    return wait(me);
}

bool SyncGroup::syncFiles(const std::vector<int>& fds)
{
    if (fds.empty())
        return true;
    if (!batched()) {
        bool ok = true;
        for (const int fd : fds)
            ok = ::fsync(fd) == 0 && ok;
        return ok;
    }
    auto me = std::make_shared<Waiter>();
    me->files = fds;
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

std::vector<bool> SyncGroup::syncWhole(const std::vector<int>& fds, const std::vector<std::optional<dev_t>>& devices)
{
    // syncfs reports the file system's write-back errors since the descriptor it is given was
    // opened: a file's own, opened before its data was written, where the round has one. A file's
    // own errors are asked of it too (the wait of sync_file_range takes them from its descriptor,
    // with nothing left to write and no flush of the disk), so an error another descriptor saw
    // first still fails the upload that lost data.
    std::vector<bool> ok(fds.size(), false);
    std::map<dev_t, std::size_t> through; // the descriptor each file system is synced through
    std::vector<dev_t> of(fds.size(), 0);
    std::vector<bool> known(fds.size(), false);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (devices[i]) {
            of[i] = *devices[i];
        } else {
            struct stat st {};
            if (::fstat(fds[i], &st) != 0)
                continue;
            of[i] = st.st_dev;
        }
        known[i] = true;
        const auto [it, fresh] = through.try_emplace(of[i], i);
        // A file's descriptor rather than a folder's opened just now.
        if (!fresh && devices[it->second] && !devices[i])
            it->second = i;
    }
    std::map<dev_t, bool> synced;
    for (const auto& [device, index] : through)
        synced[device] = ::syncfs(fds[index]) == 0;
    constexpr unsigned waitAll = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    for (std::size_t i = 0; i < fds.size(); ++i)
        ok[i] = known[i] && synced[of[i]] && (devices[i] || ::sync_file_range(fds[i], 0, 0, waitAll) == 0);
    return ok;
}

void SyncGroup::syncAll(std::vector<std::shared_ptr<Waiter>>& group)
{
    // One sync per folder, however many entries of it the group waits for; files each once.
    std::vector<int> fds;
    std::vector<std::optional<dev_t>> devices;
    std::vector<int> opened;
    std::vector<std::vector<std::size_t>> slots(group.size());
    std::vector<bool> unknown(group.size(), false);
    std::map<std::pair<dev_t, ino_t>, std::size_t> folders;
    for (std::size_t w = 0; w < group.size(); ++w) {
        const Waiter& waiter = *group[w];
        for (const int file : waiter.files) {
            // A file's file system is asked for only when the round takes syncfs.
            slots[w].push_back(fds.size());
            fds.push_back(file);
            devices.push_back(std::nullopt);
        }
        if (!waiter.files.empty())
            continue;
        struct stat st {};
        if (!waiter.dir || ::fstat(waiter.dir->fd(), &st) != 0) {
            unknown[w] = true;
            continue;
        }
        const std::pair key{st.st_dev, st.st_ino};
        if (const auto it = folders.find(key); it != folders.end()) {
            slots[w].push_back(it->second);
            continue;
        }
        // The held descriptor may be O_PATH, which cannot be synced; open the folder itself.
        const int fd = ::openat(waiter.dir->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            unknown[w] = true;
            continue;
        }
        opened.push_back(fd);
        folders.emplace(key, fds.size());
        slots[w].push_back(fds.size());
        fds.push_back(fd);
        devices.push_back(st.st_dev);
    }
    // Many syncs cost more through the ring than one syncfs of their file system.
    const bool whole = m_syncfsFrom > 0 && fds.size() >= m_syncfsFrom && batched();
    const std::vector<bool> ok = whole ? syncWhole(fds, devices) : syncEach(fds);
    ++m_rounds;
    if (whole)
        ++m_syncfsRounds;
    for (const int fd : opened)
        ::close(fd);
    // Published under the lock by the caller's notify; set done last so no waiter reads ok early.
    std::lock_guard lock(m_mutex);
    for (std::size_t w = 0; w < group.size(); ++w) {
        bool good = !unknown[w] && !slots[w].empty();
        for (const std::size_t slot : slots[w])
            good = good && ok[slot];
        group[w]->ok = good;
        group[w]->done = true;
    }
}

} // namespace server
