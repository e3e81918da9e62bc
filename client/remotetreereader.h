// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/directorylisting.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace host {
class Host;
}

namespace client {

class RemoteTreeModel;
struct RemoteItem;
struct SessionState;

/// Reads the user's site into the remote tree: each directory's subdirectories (sorted, each
/// followed by its own subtree), then its files (sorted).
class RemoteTreeReader {
public:
    /// What the reader needs of the window: a history line (text, switch to the History tab), and
    /// a chance to show the window and let pending events run before a whole tree is read.
    struct Hooks {
        std::function<void(const QString&, bool)> addHistory;
        std::function<void()> beforeRefresh;
    };

    RemoteTreeReader(host::Host& host, SessionState& state, RemoteTreeModel& tree, Hooks hooks);
    ~RemoteTreeReader();

    /// Rebuilds the whole tree from the root (flat sites: the top level only).
    void RefreshRemoteTree();
    /// Rebuilds the tree reading only the folders changed (paths relative to the root, "" or "\"
    /// for the root, any case) and those of made that it does not hold yet, with the parents that
    /// list them; the others keep what the tree shows of them, their expanded state included.
    /// A copy changes a few folders of a large site.
    void RefreshFolders(const std::set<QString>& changed, const std::set<QString>& made = {});
    /// The key RefreshFolders knows a folder by: its path without a trailing "\", upper case.
    static QString folderKey(const QString& path);
    /// The key of the folder holding a file or folder with this path.
    static QString parentKey(const QString& path);
    /// Lists one directory (path relative to the root, ending in "\") below entries of this level.
    void ReadRemoteDir(int level, const QString& path);
    /// Rebuilds the tree as the single directory named by the state's opened subdirectory.
    void OpenSingleDirectory();

private:
    /// What the tree held, by folder key: the folder's entries and the folders it had.
    struct Held {
        std::map<QString, std::vector<RemoteItem>> children;
        std::set<QString> folders;
        std::set<QString> expanded;
        std::set<QString> changed;
    };
    void readDir(int level, const QString& path, const Held* held);
    void rebuild(int level, const QString& path, const Held& held);
    void addRoot();
    protocol::DirectoryListing& listingBuffer(int level);

    host::Host& m_host;
    SessionState& m_state;
    RemoteTreeModel& m_tree;
    Hooks m_hooks;
    // One listing buffer per tree level, reused for every directory of that level.
    std::vector<std::unique_ptr<protocol::DirectoryListing>> m_buffers;
};

} // namespace client
