// SPDX-License-Identifier: MIT
#pragma once

#include "filestate.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace synccore {

/// A local directory read once for a tree copy: each entry looked at once, in the order the copy
/// takes them (by name without regard to case), hidden names left out.
struct LocalFolder {
    struct Entry {
        QString name;
        /// A directory of its own; one reached through a link is neither this nor a file.
        bool directory = false;
        bool linkedDirectory = false;
        /// A file's size and stamp (through a link); nothing when it is no regular file.
        std::optional<FileState> state;
        /// A directory's contents, when the tree below was read too.
        std::unique_ptr<LocalFolder> folder;
    };
    std::vector<Entry> entries;
    bool read = false; ///< false when the directory could not be opened
    int error = 0;     ///< why not, as errno said
};

/// Reads one directory; with `below`, every directory under it as well (not through links).
LocalFolder readLocalFolder(const QString& dir, bool below = false);

/// The regular files of a folder read with everything below it, and their bytes.
struct LocalVolume {
    int files = 0;
    std::int64_t bytes = 0;
};
LocalVolume volumeOf(const LocalFolder& folder);

/// A tree measured by measureLocalFolder: its volume, and whether the folders read were kept.
struct MeasuredTree {
    LocalVolume volume;
    bool kept = false;
};
/// Reads a directory with everything below it one folder at a time and counts its files and
/// bytes. The folders go into `into` while the tree has at most keepAtMost entries; past that
/// nothing is kept (kept false, `into` empty), and memory stays within what a folder holds.
MeasuredTree measureLocalFolder(const QString& dir, std::size_t keepAtMost, LocalFolder& into);

} // namespace synccore
