// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace client {

class RemoteTreeModel;

/// Whether remote entry i is a file with no local counterpart below the local directory, for every
/// entry of the tree. Counterparts are found without regard to letter case; an entry whose name
/// cannot be a local name is never counted as missing.
bool remoteFileMissingLocally(const RemoteTreeModel& tree, int i, const QString& localPath);

/// Match asks before deleting when more than a third of the entries would go, or always when
/// expert mode is off and anything would go.
bool matchAsks(int missing, int entries, bool expert);

/// The question Match asks before it deletes.
QString matchQuestion(int missing);

} // namespace client
