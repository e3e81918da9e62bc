// SPDX-License-Identifier: MIT
#include "syncgroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace server {

bool SyncGroup::sync(const Dir& dir)
{
    auto me = std::make_shared<Waiter>();
    me->dir = dir;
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

void SyncGroup::syncAll(std::vector<std::shared_ptr<Waiter>>& group)
{
    // One sync per folder, however many entries of it the group waits for.
    std::map<std::pair<dev_t, ino_t>, bool> synced;
    for (const auto& waiter : group) {
        bool ok = false;
        struct stat st {};
        if (waiter->dir && ::fstat(waiter->dir->fd(), &st) == 0) {
            const std::pair key{st.st_dev, st.st_ino};
            if (const auto it = synced.find(key); it != synced.end()) {
                ok = it->second;
            } else {
                // The held descriptor may be O_PATH, which cannot be synced; open the folder itself.
                const int fd = ::openat(waiter->dir->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ok = fd >= 0 && ::fsync(fd) == 0;
                if (fd >= 0)
                    ::close(fd);
                synced.emplace(key, ok);
            }
        }
        waiter->ok = ok;
    }
    // Published under the lock by the caller's notify; set done last so no waiter reads ok early.
    std::lock_guard lock(m_mutex);
    for (const auto& waiter : group)
        waiter->done = true;
}

} // namespace server
