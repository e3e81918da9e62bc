// SPDX-License-Identifier: MIT
#include "localfolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace synccore {

namespace {

// Reads local directories into LocalFolder values and counts their regular files and bytes.
// readInto handles one directory and, when asked, recurses into its real sub-directories;
// readLocalFolder wraps it, and volumeOf sums a tree read that way. measureLocalFolder reads and
// counts in one pass through measureInto, whose recursive calls share one entry count and one
// result, so passing the limit in one folder ends the keeping for the whole tree.
FileState stateOf(const struct stat& st)
{
    return FileState{static_cast<std::int64_t>(st.st_size), protocol::toDosStamp(st.st_mtime)};
}

void readInto(LocalFolder& out, const QString& dir, bool below)
{
    // The descriptor is opened first because fstatat() below resolves entry names against it; once
    // fdopendir() succeeds, closedir() closes it too.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // errno is saved before close(), which may overwrite it.
        out.error = errno;
        ::close(fd);
        return;
    }
    out.read = true;
    // The sort key beside each entry: names compared in lower case, as the copy has always
    // ordered them, and then as they are, so that the order never depends on the reading.
    std::vector<std::pair<QString, LocalFolder::Entry>> found;
    while (const dirent* e = ::readdir(d)) {
        // This also drops "." and "..", which the recursion would otherwise follow without end.
        if (e->d_name[0] == '.')
            continue;
        LocalFolder::Entry entry;
        entry.name = QFile::decodeName(e->d_name);
        struct stat st {};
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            // Not every file system reports a type. NOFOLLOW lets a link show up as a link here,
            // so that a linked directory is not taken for a real one.
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                type = DT_REG; // gone or unreadable: a file that will not be found
            else
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            if (type == DT_REG && S_ISREG(st.st_mode))
                entry.state = stateOf(st);
        } else if (type == DT_REG) {
            // The entry may have changed since readdir(), so its type is checked again; if it is
            // no longer a regular file, state stays empty.
            if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                entry.state = stateOf(st);
        }
        if (type == DT_DIR) {
            entry.directory = true;
        } else if (type == DT_LNK) {
            // A link is what it leads to; a linked directory could lead back up the tree.
            if (::fstatat(fd, e->d_name, &st, 0) == 0) {
                if (S_ISDIR(st.st_mode))
                    entry.linkedDirectory = true;
                else if (S_ISREG(st.st_mode))
                    entry.state = stateOf(st);
            }
        }
        QString key = entry.name.toLower();
        found.emplace_back(std::move(key), std::move(entry));
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // "B" and "a" sort as a, B; "a" and "A" share the key "a", so the names themselves decide:
        // A, a.
        if (const int c = a.first.compare(b.first); c != 0)
            return c < 0;
        return a.second.name < b.second.name;
    });
    out.entries.reserve(found.size());
    for (auto& [key, entry] : found)
        out.entries.push_back(std::move(entry));
    if (!below)
        return;
    const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
    // Recursion starts after closedir(), so depth does not add open descriptors.
    for (LocalFolder::Entry& entry : out.entries)
        if (entry.directory) {
            entry.folder = std::make_unique<LocalFolder>();
            readInto(*entry.folder, prefix + entry.name, true);
        }
}

void measureInto(LocalFolder& out, const QString& dir, std::size_t keepAtMost, std::size_t& held, MeasuredTree& tree)
{
    readInto(out, dir, false);
    held += out.entries.size();
    // Directories and links count as well as files. With keepAtMost 5, folders of 3 and 2 entries
    // are kept; one more entry makes 6 and ends the keeping, while counting goes on.
    if (held > keepAtMost)
        tree.kept = false;
    for (const LocalFolder::Entry& entry : out.entries)
        if (entry.state) {
            ++tree.volume.files;
            tree.volume.bytes += entry.state->size;
        }
    const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
    for (LocalFolder::Entry& entry : out.entries) {
        if (!entry.directory)
            continue;
        auto below = std::make_unique<LocalFolder>();
        measureInto(*below, prefix + entry.name, keepAtMost, held, tree);
        // Once the tree is past what is kept, each folder below goes as soon as it is counted.
        if (tree.kept)
            entry.folder = std::move(below);
    }
}

} // namespace

MeasuredTree measureLocalFolder(const QString& dir, std::size_t keepAtMost, LocalFolder& into)
{
    MeasuredTree tree;
    tree.kept = true;
    std::size_t held = 0;
    into = LocalFolder();
    measureInto(into, dir, keepAtMost, held, tree);
    // Folders attached before the limit was passed are still held here. The reset also clears read
    // and error, so check kept before them.
    if (!tree.kept)
        into = LocalFolder();
    return tree;
}

LocalFolder readLocalFolder(const QString& dir, bool below)
{
    LocalFolder out;
    readInto(out, dir, below);
    return out;
}

LocalVolume volumeOf(const LocalFolder& folder)
{
    LocalVolume v;
    for (const LocalFolder::Entry& e : folder.entries) {
        if (e.state) {
            ++v.files;
            v.bytes += e.state->size;
        }
        // Null for links and for sub-directories that were not read, whose files are then not
        // counted.
        if (e.folder) {
            const LocalVolume below = volumeOf(*e.folder);
            v.files += below.files;
            v.bytes += below.bytes;
        }
    }
    return v;
}

} // namespace synccore
