// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

/// The names of the site directories the server works in, by their upper-case spelling, so that
/// finding a name without regard to case costs one lookup instead of reading the directory.
///
/// A folder's names are read once and trusted while the folder's change time stays what it was
/// when they were read; the server's own additions keep them current (change()). Anything else
/// that adds, removes or renames an entry moves the change time, and the folder is read again.
/// Thread-safe: paths are resolved outside every lock of the application's.
class NameIndex {
public:
    /// The entry of the directory dirFd whose name matches name without regard to ASCII case;
    /// the upper-case spelling wins a tie, as dirwalk::findEntry does.
    std::optional<std::string> find(int dirFd, const std::string& name);

    /// Runs act (which puts the entry onDisk into dirFd) and keeps the folder's names current:
    /// they stay trusted only when nothing else changed the folder since they were checked.
    template <class F>
    bool change(int dirFd, const std::string& onDisk, F&& act)
    {
        const auto before = stamp(dirFd);
        if (!act())
            return false;
        added(dirFd, onDisk, before);
        return true;
    }

    /// Folders held at most; beyond it the index starts over.
    static constexpr std::size_t maxFolders = 512;
    /// Names held at most over all folders by default, so that a copy of a large tree does not
    /// keep the names of every folder it has passed; the folder last read is kept whatever its size.
    static constexpr std::size_t defaultMaxNames = 32768;

    explicit NameIndex(std::size_t maxNames = defaultMaxNames)
        : m_maxNames(maxNames)
    {
    }
    /// The names held now.
    std::size_t namesHeld();

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec ctime{};
        bool ok = false;
    };
    struct Folder {
        timespec ctime{};
        std::unordered_map<std::string, std::string> names; ///< upper case -> as on disk
    };
    static Stamp stamp(int dirFd);
    static void insert(Folder& folder, const std::string& onDisk);
    void added(int dirFd, const std::string& onDisk, const Stamp& before);

    std::mutex m_mutex;
    std::map<std::pair<dev_t, ino_t>, Folder> m_folders;
    const std::size_t m_maxNames;
    std::size_t m_names = 0; ///< over all of m_folders
};

} // namespace server
