// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>

namespace synccore {

/// Separator of remote site paths ("\SUB\PAGE.HTM").
inline constexpr QChar RemoteSep = u'\\';
/// Separator of local paths on this platform.
inline constexpr QChar LocalSep = u'/';

} // namespace synccore
