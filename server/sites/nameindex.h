// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
/// Thread-safe: paths are resolved outside every lock of the application's. The server's changes
/// of one folder go one at a time, and a find that meets one under way (or a reading of the folder)
/// waits for it instead of taking the new change time for another's and reading the folder again.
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
        const Changing changing(*this, dirFd);
        if (!act())
            return false;
        added(dirFd, onDisk, changing.before);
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
    /// How many times a folder was read whole.
    std::size_t foldersRead();

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec ctime{};
        bool ok = false;
    };
    struct Folder {
        timespec ctime{};
        std::uint64_t version = 0; ///< changes followed
        std::unordered_map<std::string, std::string> names; ///< upper case -> as on disk
    };
    using Key = std::pair<dev_t, ino_t>;
    /// Marks a folder as being changed by the server while it lives; waits for another change or
    /// reading of it first. before is the folder's stamp once it is this one's turn.
    struct Changing {
        Changing(NameIndex& of, int dirFd);
        ~Changing();
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;
        NameIndex& owner;
        Stamp before;
    };
    static Stamp stamp(int dirFd);
    static void insert(Folder& folder, const std::string& onDisk);
    void added(int dirFd, const std::string& onDisk, const Stamp& before);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Key, Folder> m_folders;
    std::set<Key> m_busy; ///< folders being changed by the server, or read whole
    std::size_t m_reads = 0;
    const std::size_t m_maxNames;
    std::size_t m_names = 0; ///< over all of m_folders
};

} // namespace server
