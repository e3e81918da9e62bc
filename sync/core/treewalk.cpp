// SPDX-License-Identifier: MIT
#include "treewalk.h"

#include "copyproblem.h"

#include "protocol/remotepath.h"

#include <memory>

namespace synccore {

void walkLocalTree(const QString& localBase, const QString& sub, const std::string& remoteBase,
                   const TreeWalkHooks& hooks, LocalFolder* read)
{
    if (hooks.proceed && !hooks.proceed())
        return;
    // A local name that cannot be a site name is not copied.
    const auto remoteDir = protocol::remotePathFor(remoteBase, sub.toStdString());
    const QString localDir = sub.isEmpty() ? localBase : hooks.join(localBase, sub);
    if (!remoteDir) {
        hooks.problem(localDir, UnsafeName);
        return;
    }
    LocalFolder fresh;
    if (!read) {
        fresh = readLocalFolder(localDir);
        read = &fresh;
    }
    // The site refuses a folder it could not list, and so everything below it.
    if (const QString deep = unlistedFolderProblem(QString::fromStdString(*remoteDir)); !deep.isEmpty()) {
        hooks.problem(localDir, deep);
        return;
    }
    // A folder that cannot be read would arrive empty, as if it had nothing in it.
    if (!read->read) {
        hooks.unreadable(localDir, read->error);
        return;
    }
    const WalkFolder folder{localDir, sub, *remoteDir};
    if (!hooks.enter(folder, *read))
        return;
    const auto subOf = [&](const QString& name) { return sub.isEmpty() ? name : sub + u'/' + name; };
    for (LocalFolder::Entry& entry : read->entries) {
        if (entry.directory || entry.linkedDirectory)
            continue;
        if (hooks.leaveOut && hooks.leaveOut(subOf(entry.name), false))
            continue;
        const auto remoteFile = protocol::remotePathFor(*remoteDir, entry.name.toStdString());
        if (!remoteFile) {
            hooks.problem(hooks.join(localDir, entry.name), UnsafeName);
            continue;
        }
        if (!hooks.file(folder, entry, *remoteFile))
            break;
    }
    if (hooks.filesDone)
        hooks.filesDone(folder, *read);
    // Abort ends this folder's files only; the folders already found are still copied.
    for (LocalFolder::Entry& entry : read->entries) {
        if (!entry.directory)
            continue;
        if (hooks.leaveOut && hooks.leaveOut(subOf(entry.name), true))
            continue;
        if (hooks.keepRead) {
            if (!entry.folder && (!hooks.proceed || hooks.proceed()))
                entry.folder = std::make_unique<LocalFolder>(readLocalFolder(hooks.join(localBase, subOf(entry.name))));
            walkLocalTree(localBase, subOf(entry.name), remoteBase, hooks, entry.folder.get());
            continue;
        }
        // Taken out, a sub-tree read ahead is freed as soon as it is copied; none read: read it there.
        const std::unique_ptr<LocalFolder> taken = std::move(entry.folder);
        walkLocalTree(localBase, subOf(entry.name), remoteBase, hooks, taken.get());
    }
}

} // namespace synccore
