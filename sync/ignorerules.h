// SPDX-License-Identifier: MIT
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace lmsync {

/// Patterns of what a push or pull leaves out, read as gitignore reads its lines: "#" comments
/// and blank lines, "!" takes back an earlier match, a "/" at the end matches folders only, a
/// pattern with a "/" before its end is anchored at the top folder, one without it matches a name
/// at any depth; "*", "?" and "[...]" stay within one name, "**" spans folders. The last pattern
/// that matches decides. Letter case is not told apart, as on the site. What lies below a left-out folder is never looked at.
class IgnoreRules {
public:
    /// Adds one line (from --exclude or the ignore file).
    void add(const QString& line);
    /// Adds the lines of a file; false when it is there and cannot be read.
    bool addFile(const QString& path);
    /// Whether a path relative to the top folder ("docs/a.htm", "/" between names) is left out.
    bool ignored(const QString& relative, bool folder) const;
    bool empty() const { return m_rules.empty(); }

private:
    struct Rule {
        QRegularExpression pattern;
        bool negated = false;
        bool folderOnly = false;
    };
    std::vector<Rule> m_rules;
};

} // namespace lmsync
