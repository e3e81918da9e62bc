// SPDX-License-Identifier: MIT
#include "transferprogress.h"

#include "clienthelpers.h"

#include <QStringList>

namespace client {

// Turns the counters of a running copy into newline-separated display text, keeping no state
// between calls. progressText leaves out lines whose figures are not known yet and passes the
// estimated seconds left to durationText for the clock form.
QString durationText(std::int64_t seconds)
{
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = seconds / 60 % 60;
    const std::int64_t s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

QString progressText(const TransferFacts& f)
{
    QStringList lines;
    const bool run = f.filesTotal > 1;
    // The file under way is one past those finished; the cap keeps a completed run of 5 at "File 5
    // of 5".
    if (run)
        lines << QStringLiteral("File %1 of %2").arg(std::min(f.filesDone + 1, f.filesTotal)).arg(f.filesTotal);
    if (f.fileTotal > 0) {
        // Bytes beyond the stated size count as the size, so 1200 of 1000 shows 100%.
        const std::int64_t done = std::clamp<std::int64_t>(f.fileDone, 0, f.fileTotal);
        lines << QStringLiteral("%1%").arg(done * 100 / f.fileTotal);
        lines << sizeText(done) << QStringLiteral("of ") + sizeText(f.fileTotal);
    }
    // A speed needs some bytes over some time; the first moments say nothing.
    const bool speedKnown = f.seconds >= 0.25 && f.moved > 0;
    const double speed = speedKnown ? static_cast<double>(f.moved) / f.seconds : 0;
    if (speedKnown)
        lines << sizeText(static_cast<std::int64_t>(speed)) + QStringLiteral("/s");
    if (run && f.runTotal > 0) {
        lines << QString() << QStringLiteral("In all:") << sizeText(std::min(f.runDone, f.runTotal))
              << QStringLiteral("of ") + sizeText(f.runTotal);
    }
    // Without a run total this falls back to the current file; an unknown size then leaves nothing
    // above zero, so no time is shown.
    const std::int64_t left = run && f.runTotal > 0 ? f.runTotal - f.runDone : f.fileTotal - f.fileDone;
    // Adding 0.5 rounds to the nearest second: 1100 bytes at 300/s gives 3.67, shown as 0:04.
    if (speedKnown && left > 0)
        lines << durationText(static_cast<std::int64_t>(static_cast<double>(left) / speed + 0.5)) + QStringLiteral(" left");
    return lines.join(u'\n');
}

} // namespace client
