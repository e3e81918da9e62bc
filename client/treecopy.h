// SPDX-License-Identifier: MIT
#pragma once

#include "sync/core/folderlisting.h"
#include "sync/core/localfolder.h"
#include "transfer.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace host {
class Host;
}

namespace client {

class RemoteTreeModel;
struct SessionState;

/// Where a copy goes, worked out from the remote tree's current entry before every copy.
struct RemoteTarget {
    QString localPath;    ///< the local directory with a trailing separator
    QString remoteFolder; ///< the current entry's folder ("\" for the root), ending in "\"
    QString remoteFile;   ///< the current file's name; "" for a folder
    QString remoteRel;    ///< remoteFolder & remoteFile
    QString remoteShown;  ///< the RemoteDir caption & remoteRel
};

/// ComputeRemoteTarget as data: current is the remote tree's current entry, -1 for none.
RemoteTarget ComputeRemoteTarget(const RemoteTreeModel& tree, int current, const QString& remoteDirCaption,
                                 const QString& localPath);

/// The remote folder an upload of local entries goes to, ending in "\": the root when no entry or
/// the root is current, a current folder itself, or the folder of a current file.
QString uploadFolder(const RemoteTreeModel& tree, int current);

/// The directory copies in both directions: a local tree to the site, a remote folder or the whole
/// site to the local directory. Each file goes through the Transfer's routines.
class TreeCopy {
public:
    struct Hooks {
        std::function<void(const QString&, bool)> addHistory;
        /// Makes a remote tree entry the current one.
        std::function<void(int)> makeRemoteCurrent;
        /// The RemoteDir caption.
        std::function<QString()> remoteDirCaption;
        /// Asks whether a local file that stands where a folder goes may be deleted.
        std::function<bool(const QString&)> mayDeleteFile;
        /// Entries of a measured tree kept for its copy at most (see measureLocalTree).
        std::size_t readAhead = 50000;
    };

    TreeCopy(host::Host& host, SessionState& state, const RemoteTreeModel& tree, Transfer& transfer, Hooks hooks);

    /// Uploads the local directory localBase/sub to remoteBase\sub with everything below it.
    void CopyLocalTree(const QString& localBase, const QString& sub, const QString& remoteBase);

    /// Reads a local directory with everything below it for the copy about to start and returns
    /// its files and bytes; CopyLocalTree of the same directory then takes what was read, unless
    /// the tree has more entries than the hooks' readAhead: then each folder is read again as the
    /// copy comes to it.
    LocalVolume measureLocalTree(const QString& dir);
    /// Drops what measureLocalTree read and no copy took.
    void forgetLocalTrees() { m_measured.clear(); }
    /// Downloads the remote folder at entry `folder` with everything below it into the local path.
    void CopyRemoteTree(int folder);
    /// Downloads every entry of the remote tree into the local path.
    void CopyWholeSite();

    /// The files of one remote folder ("\SUB\") from one listing (synccore::listFolder).
    using Listing = synccore::FolderListing;
    Listing listFolder(const QString& remoteFolder);

private:
    void copyLocalTree(const QString& localBase, const QString& sub, const QString& remoteBase, LocalFolder* read);
    /// Makes the local directory for a remote folder; a file in its place goes first if the user
    /// agrees. False when there is no folder to copy into.
    bool makeLocalDirectory(const QString& local);
    /// Makes the local twin of one remote entry: its folder, or its file by download. False when
    /// a folder was not made.
    bool fetchEntry(int index, const QString& local, const QString& label);

    host::Host& m_host;
    SessionState& m_state;
    const RemoteTreeModel& m_tree;
    Transfer& m_transfer;
    Hooks m_hooks;
    std::map<QString, LocalFolder> m_measured; ///< by the directory's path as measured
};

} // namespace client
