// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace synccore {

/// Match's comparison: a remote file (a path relative to the site root) has no local counterpart
/// below the local folder, found without regard to case. A name that cannot be a local name is
/// never counted as missing, so it is never deleted for being absent.
bool missingLocally(const QString& localBase, const QString& remoteRelative);

/// Match asks before deleting when more than a third of the entries would go, or always when
/// expert mode is off and anything would go.
bool matchAsks(int missing, int entries, bool expert);

/// The question Match asks before it deletes.
QString matchQuestion(int missing);

} // namespace synccore
