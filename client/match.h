// SPDX-License-Identifier: MIT
#pragma once

#include "sync/core/matchrules.h"

#include <QString>

namespace client {

class RemoteTreeModel;

using synccore::matchAsks;
using synccore::matchQuestion;

/// Whether remote entry i is a file with no local counterpart below the local directory, for every
/// entry of the tree (synccore::missingLocally).
bool remoteFileMissingLocally(const RemoteTreeModel& tree, int i, const QString& localPath);

} // namespace client
