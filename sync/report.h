// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>

namespace lmsync {

/// One thing a push or pull did (or, under --dry-run, would do) to one file or folder.
struct Action {
    enum class Kind { Copy, Skip, Refuse, Delete, Fail };
    Kind kind = Kind::Copy;
    QString local;  ///< the local path as the user named it; "" for a remote-only entry
    QString remote; ///< the path on the site ("\DOCS\INDEX.HTM")
    std::int64_t bytes = 0;
    QString reason;
    bool dryRun = false;
};

/// What a run did, for the summary and the exit code.
struct Totals {
    int copied = 0;
    int skipped = 0;
    int refused = 0;
    int deleted = 0;
    int failed = 0;
    std::int64_t bytes = 0;
};

/// Writes the actions for people or scripts: with --json one object per line; else, on a
/// terminal, a progress line that the next one replaces (refusals and failures still get a line
/// of their own), and otherwise one plain line per action; last the summary.
class Report {
public:
    enum class Style { Plain, Progress, Json };
    Report(Style style, bool quiet, bool verbose, std::FILE* out = stdout);

    /// Whether the progress line is shown, which needs the whole of the run beforehand.
    bool showsProgress() const { return m_style == Style::Progress && !m_quiet; }
    /// The whole of the run as measured before it, for the progress line.
    void expect(int files, std::int64_t bytes);
    /// A file has begun to move.
    void starting(const QString& shown);
    void action(const Action& a);
    void summary();
    /// A line for the user that is not an action (a listing, the account's figures).
    void line(const QString& text);

    const Totals& totals() const { return m_totals; }
    /// The plain line of an action.
    static QString plainLine(const Action& a);
    /// The JSON line of an action.
    static QString jsonLine(const Action& a);

private:
    void progress(bool force);
    void clearProgress();
    void write(const QString& text);

    Style m_style;
    bool m_quiet;
    bool m_verbose;
    std::FILE* m_out;
    Totals m_totals;
    int m_expectedFiles = 0;
    std::int64_t m_expectedBytes = 0;
    int m_filesDone = 0;
    std::int64_t m_bytesDone = 0;
    std::int64_t m_moved = 0; ///< bytes sent or received, not those found up to date
    QString m_current;
    QElapsedTimer m_clock;
    QElapsedTimer m_shown;
    bool m_progressShown = false;
};

} // namespace lmsync
