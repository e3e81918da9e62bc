// SPDX-License-Identifier: MIT
#include "report.h"

#include "sync/core/copyproblem.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lmsync {

namespace {

const char* kindName(Action::Kind kind)
{
    switch (kind) {
    case Action::Kind::Copy: return "copy";
    case Action::Kind::Skip: return "skip";
    case Action::Kind::Refuse: return "refuse";
    case Action::Kind::Delete: return "delete";
    case Action::Kind::Fail: return "fail";
    }
    return "";
}

QString bytesText(std::int64_t bytes) { return synccore::scaledBytes(bytes, {"B", "KiB", "MiB", "GiB", "TiB"}); }

QString durationText(double seconds)
{
    const auto s = static_cast<long long>(seconds + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

} // namespace

Report::Report(Style style, bool quiet, bool verbose, std::FILE* out)
    : m_style(style)
    , m_quiet(quiet)
    , m_verbose(verbose)
    , m_out(out)
{
    m_clock.start();
}

void Report::expect(int files, std::int64_t bytes)
{
    m_expectedFiles = files;
    m_expectedBytes = bytes;
}

QString Report::plainLine(const Action& a)
{
    const QString would = a.dryRun ? QStringLiteral("would ") : QString();
    switch (a.kind) {
    case Action::Kind::Copy:
        return would + (a.dryRun ? QStringLiteral("copy ") : QStringLiteral("copied  ")) + a.remote
            + QStringLiteral("  ") + QString::number(a.bytes);
    case Action::Kind::Skip:
        return QStringLiteral("skipped ") + a.remote + QStringLiteral(" (up to date)");
    case Action::Kind::Refuse:
        return QStringLiteral("refused ") + (a.local.isEmpty() ? a.remote : a.local) + QStringLiteral(": ") + a.reason;
    case Action::Kind::Delete:
        return would + (a.dryRun ? QStringLiteral("delete ") : QStringLiteral("deleted ")) + a.remote;
    case Action::Kind::Fail:
        return QStringLiteral("failed  ") + (a.local.isEmpty() ? a.remote : a.local) + QStringLiteral(": ") + a.reason;
    }
    return {};
}

QString Report::jsonLine(const Action& a)
{
    QJsonObject o;
    o.insert(QStringLiteral("action"), QLatin1String(kindName(a.kind)));
    o.insert(QStringLiteral("local"), a.local);
    o.insert(QStringLiteral("remote"), a.remote);
    o.insert(QStringLiteral("bytes"), static_cast<double>(a.bytes));
    o.insert(QStringLiteral("reason"), a.reason);
    o.insert(QStringLiteral("dry_run"), a.dryRun);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void Report::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_out);
    std::fputc('\n', m_out);
    if (m_style != Style::Progress)
        std::fflush(m_out);
}

void Report::line(const QString& text)
{
    clearProgress();
    write(text);
}

void Report::starting(const QString& shown)
{
    m_current = shown;
    progress(false);
}

void Report::action(const Action& a)
{
    switch (a.kind) {
    case Action::Kind::Copy:
        ++m_totals.copied;
        m_totals.bytes += a.bytes;
        m_moved += a.bytes;
        break;
    case Action::Kind::Skip: ++m_totals.skipped; break;
    case Action::Kind::Refuse: ++m_totals.refused; break;
    case Action::Kind::Delete: ++m_totals.deleted; break;
    case Action::Kind::Fail: ++m_totals.failed; break;
    }
    if (a.kind == Action::Kind::Copy || a.kind == Action::Kind::Skip || a.kind == Action::Kind::Refuse
        || a.kind == Action::Kind::Fail) {
        ++m_filesDone;
        m_bytesDone += a.bytes;
    }
    const bool problem = a.kind == Action::Kind::Refuse || a.kind == Action::Kind::Fail;
    if (m_style == Style::Json) {
        write(jsonLine(a));
        return;
    }
    if (problem || (!m_quiet && (m_style == Style::Plain || m_verbose))) {
        clearProgress();
        write(plainLine(a));
    }
    if (m_style == Style::Progress && !m_quiet)
        progress(false);
}

void Report::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", m_out);
    m_progressShown = false;
}

void Report::progress(bool force)
{
    if (m_style != Style::Progress || m_quiet)
        return;
    // A few times a second is enough to read; each line costs the terminal a redraw.
    if (!force && m_shown.isValid() && !m_shown.hasExpired(200))
        return;
    m_shown.start();
    const double seconds = static_cast<double>(m_clock.elapsed()) / 1000.0;
    const double speed = seconds > 0 ? static_cast<double>(m_moved) / seconds : 0;
    QString text = QStringLiteral("%1/%2 files, %3 of %4").arg(m_filesDone).arg(m_expectedFiles)
                       .arg(bytesText(m_bytesDone), bytesText(m_expectedBytes));
    text += QStringLiteral(", %1/s").arg(bytesText(static_cast<std::int64_t>(speed)));
    const std::int64_t left = m_expectedBytes - m_bytesDone;
    if (speed > 0 && left > 0)
        text += QStringLiteral(", %1 left").arg(durationText(static_cast<double>(left) / speed));
    if (!m_current.isEmpty())
        text += QStringLiteral("  ") + m_current;
    if (text.size() > 119)
        text = text.left(116) + QStringLiteral("...");
    const QByteArray bytes = text.toUtf8();
    std::fputs("\r\033[K", m_out);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_out);
    std::fflush(m_out);
    m_progressShown = true;
}

void Report::summary()
{
    const double seconds = static_cast<double>(m_clock.elapsed()) / 1000.0;
    if (m_style == Style::Json) {
        QJsonObject s;
        s.insert(QStringLiteral("copied"), m_totals.copied);
        s.insert(QStringLiteral("skipped"), m_totals.skipped);
        s.insert(QStringLiteral("refused"), m_totals.refused);
        s.insert(QStringLiteral("deleted"), m_totals.deleted);
        s.insert(QStringLiteral("failed"), m_totals.failed);
        s.insert(QStringLiteral("bytes"), static_cast<double>(m_totals.bytes));
        s.insert(QStringLiteral("seconds"), seconds);
        QJsonObject o;
        o.insert(QStringLiteral("summary"), s);
        write(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return;
    }
    clearProgress();
    if (m_quiet)
        return;
    QString text = QStringLiteral("%1 copied, %2 skipped, %3 refused, %4 deleted")
                       .arg(m_totals.copied).arg(m_totals.skipped).arg(m_totals.refused).arg(m_totals.deleted);
    if (m_totals.failed > 0)
        text += QStringLiteral(", %1 failed").arg(m_totals.failed);
    text += QStringLiteral(", %1 bytes in %2 s").arg(m_totals.bytes).arg(seconds, 0, 'f', 1);
    write(text);
    std::fflush(m_out);
}

} // namespace lmsync
