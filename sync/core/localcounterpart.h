// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace synccore {

/// The local path of a remote path ("\SUB\PAGE.HTM", or a bare name) below a local folder.
///
/// Site names are DOS names, so each component is matched to an existing local entry without regard
/// to letter case (an exact match first); a component with no local entry keeps the remote spelling.
/// Nothing when a component is unsafe: the result never leaves the local folder.
std::optional<QString> localCounterpart(const QString& localBase, const QString& remoteRelative);

/// True when a local file or directory answers to the remote path (see localCounterpart).
bool hasLocalCounterpart(const QString& localBase, const QString& remoteRelative);

} // namespace synccore
