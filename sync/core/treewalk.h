// SPDX-License-Identifier: MIT
#pragma once

#include "localfolder.h"

#include <QString>

#include <functional>
#include <string>

namespace synccore {

/// A folder of a local tree on its way to the site.
struct WalkFolder {
    QString localDir;      ///< the local folder, joined as the caller shows local paths
    QString sub;           ///< its path below the walk's base ("" for the base), "/" between names
    std::string remoteDir; ///< where it goes on the site
};

/// What a walk of a local tree asks of the copy that runs it.
struct TreeWalkHooks {
    /// A folder is reached, before anything of it is looked at: false leaves it and all below it.
    std::function<bool()> proceed;
    /// Joins a local folder and a name (or a sub path) as the caller shows local paths.
    std::function<QString(const QString&, const QString&)> join;
    /// A file or folder that is not copied, and why.
    std::function<void(const QString& local, const QString& reason)> problem;
    /// A folder that cannot be read (the errno value): it would arrive empty.
    std::function<void(const QString& localDir, int error)> unreadable;
    /// The folder's files are next (make it on the site, list it): false leaves its contents.
    std::function<bool(const WalkFolder&, const LocalFolder&)> enter;
    /// One file of the folder with its path on the site: false ends the folder's files (an Abort).
    std::function<bool(const WalkFolder&, LocalFolder::Entry&, const std::string& remotePath)> file;
    /// After the folder's files, before its sub-folders; may be empty.
    std::function<void(const WalkFolder&, const LocalFolder&)> filesDone;
    /// Whether a file or folder (its sub path) is left out; empty: nothing is.
    std::function<bool(const QString& sub, bool folder)> leaveOut;
    /// Keeps the folders read below `read` in it, for a walk after this one (which lets them go).
    bool keepRead = false;
};

/// The tree walk of an upload, the window's and lmsync's: localBase/sub goes to remoteBase\sub,
/// the folder's files first (in the order of LocalFolder), then each sub-folder the same way, also
/// after an Abort ended the files. A name that cannot be a site name, a folder too deep for the
/// site to list and a folder that cannot be read are told to the hooks and not copied; links to
/// folders are not followed. `read`, when given, is the folder as read already (with what is below
/// it, when that was read too); each sub-tree is let go as soon as it is copied.
void walkLocalTree(const QString& localBase, const QString& sub, const std::string& remoteBase,
                   const TreeWalkHooks& hooks, LocalFolder* read = nullptr);

} // namespace synccore
