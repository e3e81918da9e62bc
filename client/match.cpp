// SPDX-License-Identifier: MIT
#include "match.h"

#include "localcounterpart.h"
#include "remotetreemodel.h"

#include <QFileInfo>

namespace client {

// Decides which remote files Match may delete and whether it must ask first; the root, folders and
// indices out of range are never missing, and a link with a lost target counts as present.
bool remoteFileMissingLocally(const RemoteTreeModel& tree, int i, const QString& localPath)
{
    if (i <= 0 || i >= tree.count() || tree.isFolder(i))
        return false;
    const auto local = localCounterpart(localPath, tree.item(i).path);
    return local && !QFileInfo::exists(*local) && !QFileInfo(*local).isSymLink();
}

bool matchAsks(int missing, int entries, bool expert)
{
    // Of 30 entries, 10 missing do not exceed a third; 11 give 33 > 30.
    return missing * 3 > entries || (!expert && missing > 0);
}

QString matchQuestion(int missing)
{
    return QStringLiteral("Matching the Local And Remote Directories Means\n") + QString::number(missing)
        + QStringLiteral(" Remote Files Will Be Deleted.\n\nAre You Sure You Want That?\n");
}

} // namespace client
