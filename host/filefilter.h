// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace host {

/// Converts a "|"-separated filter ("Programs|*.exe;*.bat|All files|*.*") into Qt name filters
/// ("Programs (*.exe *.bat)", "All files (*)"). Nothing when the filter does not come in pairs.
/// "*.*" means every file, as it does on the platform the filters were written for.
std::optional<QStringList> qtNameFilters(const QString& filter);

} // namespace host
