// SPDX-License-Identifier: MIT
#pragma once

#include "client/mainform.h"

#include <QString>

#include <filesystem>

namespace host {
class Host;
}

/// The site client's copy routines as the benchmarks drive them.
namespace bench {

/// Stores the site client's settings for a benchmark run: expert mode (no questions), the local
/// folder, no template.
void storeExpertSettings(host::Host& host, const std::filesystem::path& localDir);

/// Points the local pane at a folder, selects one entry and copies it to the site's root.
void copyEntry(client::MainForm& form, const QString& folder, const QString& name);

/// Counts the history lines that begin with each prefix as they are added (the list itself keeps
/// only its newest lines).
class LineCounter {
public:
    explicit LineCounter(client::MainForm& form);
    void reset() { m_copied = m_skipped = 0; }
    int copied() const { return m_copied; }
    int skipped() const { return m_skipped; }

private:
    int m_copied = 0;
    int m_skipped = 0;
};

} // namespace bench
