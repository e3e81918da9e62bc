// SPDX-License-Identifier: MIT
#include "match.h"

#include "remotetreemodel.h"

namespace client {

// Turns away the root, folders and indexes outside the tree before missingLocally looks for the
// entry's path.
bool remoteFileMissingLocally(const RemoteTreeModel& tree, int i, const QString& localPath)
{
    if (i <= 0 || i >= tree.count() || tree.isFolder(i))
        return false;
    return synccore::missingLocally(localPath, tree.item(i).path);
}

} // namespace client
