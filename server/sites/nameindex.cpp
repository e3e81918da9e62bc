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

std::optional<std::string> NameIndex::find(int dirFd, const std::string& name)
{
    const Stamp before = stamp(dirFd);
    if (!before.ok)
        return dirwalk::findEntry(dirFd, name);
    const std::pair key{before.dev, before.ino};
    const std::string upper = protocol::toUpper(name);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_folders.find(key);
        if (it != m_folders.end() && sameTime(it->second.ctime, before.ctime)) {
            const auto hit = it->second.names.find(upper);
            if (hit == it->second.names.end())
                return std::nullopt;
            return hit->second;
        }
    }
    // Read without the lock: others keep finding names in the folders known.
    Folder folder;
    folder.ctime = before.ctime;
    for (const std::string& entry : dirwalk::names(dirFd))
        insert(folder, entry);
    std::optional<std::string> found;
    if (const auto hit = folder.names.find(upper); hit != folder.names.end())
        found = hit->second;
    // A folder that changed while it was read is not kept: the names may be half old.
    const Stamp after = stamp(dirFd);
    if (after.ok && sameTime(after.ctime, before.ctime)) {
        std::lock_guard lock(m_mutex);
        if (const auto old = m_folders.find(key); old != m_folders.end()) {
            m_names -= old->second.names.size();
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
}

std::size_t NameIndex::namesHeld()
{
    std::lock_guard lock(m_mutex);
    return m_names;
}

} // namespace server
