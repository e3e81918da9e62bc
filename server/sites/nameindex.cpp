// SPDX-License-Identifier: MIT
#include "nameindex.h"

#include "protocol/asciicase.h"

#include "dirwalk.h"

namespace server {

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

NameIndex::Stamp NameIndex::stamp(int dirFd)
{
    struct stat st {};
    if (::fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return {st.st_dev, st.st_ino, st.st_ctim, true};
}

void NameIndex::insert(Folder& folder, const std::string& onDisk)
{
    std::string upper = protocol::toUpper(onDisk);
    const bool exact = upper == onDisk;
    auto [it, fresh] = folder.names.try_emplace(std::move(upper), onDisk);
    if (!fresh && exact)
        it->second = onDisk;
}

NameIndex::Changing::Changing(NameIndex& of, int dirFd)
    : owner(of)
    , before(stamp(dirFd))
{
    if (!before.ok)
        return;
    std::unique_lock lock(owner.m_mutex);
    const Key key{before.dev, before.ino};
    owner.m_changed.wait(lock, [&] { return !owner.m_busy.contains(key); });
    owner.m_busy.insert(key);
    lock.unlock();
    // The turn may have come after others' changes.
    before = stamp(dirFd);
    if (!before.ok) {
        lock.lock();
        owner.m_busy.erase(key);
        owner.m_changed.notify_all();
    }
}

NameIndex::Changing::~Changing()
{
    if (!before.ok)
        return;
    std::lock_guard lock(owner.m_mutex);
    owner.m_busy.erase({before.dev, before.ino});
    owner.m_changed.notify_all();
}

std::optional<std::string> NameIndex::find(int dirFd, const std::string& name)
{
    Stamp now = stamp(dirFd);
    if (!now.ok)
        return dirwalk::findEntry(dirFd, name);
    const Key key{now.dev, now.ino};
    const std::string upper = protocol::toUpper(name);
    {
        std::unique_lock lock(m_mutex);
        // A change time that moved may be a change of the server's that came in since the stamp,
        // or one under way: the stamp is taken again once the index has it, and only a move the
        // index cannot account for (someone else's change) has the folder read again.
        std::optional<std::uint64_t> seen;
        for (;;) {
            if (m_busy.contains(key)) {
                m_changed.wait(lock, [&] { return !m_busy.contains(key); });
            } else {
                const auto it = m_folders.find(key);
                if (it == m_folders.end())
                    break;
                if (sameTime(it->second.ctime, now.ctime)) {
                    const auto hit = it->second.names.find(upper);
                    if (hit == it->second.names.end())
                        return std::nullopt;
                    return hit->second;
                }
                if (seen == it->second.version)
                    break;
                seen = it->second.version;
            }
            lock.unlock();
            now = stamp(dirFd);
            lock.lock();
            if (!now.ok)
                break;
        }
        if (!now.ok) {
            lock.unlock();
            return dirwalk::findEntry(dirFd, name);
        }
        // Read without the lock: others keep finding names in the folders known; those of this
        // folder wait for it rather than read it too.
        m_busy.insert(key);
        ++m_reads;
    }
    Folder folder;
    folder.ctime = now.ctime;
    for (const std::string& entry : dirwalk::names(dirFd))
        insert(folder, entry);
    std::optional<std::string> found;
    if (const auto hit = folder.names.find(upper); hit != folder.names.end())
        found = hit->second;
    // A folder that changed while it was read is not kept: the names may be half old.
    const Stamp after = stamp(dirFd);
    std::lock_guard lock(m_mutex);
    m_busy.erase(key);
    m_changed.notify_all();
    if (after.ok && sameTime(after.ctime, now.ctime)) {
        if (const auto old = m_folders.find(key); old != m_folders.end()) {
            m_names -= old->second.names.size();
            folder.version = old->second.version + 1;
            m_folders.erase(old);
        }
        if (m_folders.size() >= maxFolders || m_names + folder.names.size() > m_maxNames) {
            m_folders.clear();
            m_names = 0;
        }
        m_names += folder.names.size();
        m_folders.emplace(key, std::move(folder));
    }
    return found;
}

void NameIndex::added(int dirFd, const std::string& onDisk, const Stamp& before)
{
    const Stamp after = stamp(dirFd);
    if (!before.ok || !after.ok)
        return;
    std::lock_guard lock(m_mutex);
    const auto it = m_folders.find({before.dev, before.ino});
    if (it == m_folders.end())
        return;
    if (!sameTime(it->second.ctime, before.ctime)) {
        m_names -= it->second.names.size();
        m_folders.erase(it);
        return;
    }
    const std::size_t had = it->second.names.size();
    insert(it->second, onDisk);
    m_names += it->second.names.size() - had;
    it->second.ctime = after.ctime;
    ++it->second.version;
}

std::size_t NameIndex::foldersRead()
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

std::size_t NameIndex::namesHeld()
{
    std::lock_guard lock(m_mutex);
    return m_names;
}

} // namespace server
