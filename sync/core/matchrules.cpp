// SPDX-License-Identifier: MIT
#include "matchrules.h"

#include "localcounterpart.h"

#include <QFileInfo>

namespace synccore {

// Decides which remote files count as missing locally, when deleting them needs a question, and
// how it is worded. A dangling local link still counts as present.
bool missingLocally(const QString& localBase, const QString& remoteRelative)
{
    const auto local = localCounterpart(localBase, remoteRelative);
    return local && !QFileInfo::exists(*local) && !QFileInfo(*local).isSymLink();
}

bool matchAsks(int missing, int entries, bool expert)
{
    // In expert mode 3 of 9 does not ask (9 > 9 fails), but 4 of 9 does (12 > 9).
    return missing * 3 > entries || (!expert && missing > 0);
}

QString matchQuestion(int missing)
{
    return QStringLiteral("Matching the Local And Remote Directories Means\n") + QString::number(missing)
        + QStringLiteral(" Remote Files Will Be Deleted.\n\nAre You Sure You Want That?\n");
}

} // namespace synccore
