// SPDX-License-Identifier: MIT
#include "history.h"

#include "ui/dostexts.h"

#include "protocol/tablist.h"

#include <algorithm>
#include <utility>

namespace synccore {

void History::restore(const std::string& stored)
{
    QStringList lines;
    for (const std::string& piece : protocol::splitTabs(stored))
        lines << QString::fromStdString(piece);
    while (lines.size() > HistoryLimit)
        lines.removeFirst();
    m_model.setStringList(lines);
    m_unsent.clear();
}

int History::add(const QString& text, const QDateTime& now)
{
    return addStamped({text}, ui::generalDateText(now) + QStringLiteral(": "));
}

QString History::stampNow()
{
    // The text is made from the local time of a whole second; a copy logs thousands of lines
    // in the same one.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    const QLocale locale;
    if (second != m_stampSecond || locale != m_stampLocale) {
        m_stamp = ui::generalDateText(QDateTime::fromSecsSinceEpoch(second));
        m_stampSecond = second;
        m_stampLocale = locale;
    }
    return m_stamp;
}

int History::addLines(const QStringList& texts)
{
    if (texts.isEmpty())
        return count() - 1;
    return addStamped(texts, stampNow() + QStringLiteral(": "));
}

int History::addStamped(const QStringList& texts, const QString& prefix)
{
    const int n = static_cast<int>(texts.size());
    // The oldest lines that will go anyway go first: a full list taking lines at its end while
    // dropping them at its front moves all it holds every few lines.
    if (const int drop = std::min(count(), count() + n - HistoryLimit); drop > 0)
        m_model.removeRows(0, drop);
    const int row = count();
    m_model.insertRows(row, n);
    for (int i = 0; i < n; ++i) {
        const QString line = prefix + texts.at(i);
        m_model.setData(m_model.index(row + i), line);
        m_unsent << line;
    }
    if (const auto over = m_unsent.size() - HistoryLimit; over > 0)
        m_unsent.remove(0, over);
    const int excess = count() - HistoryLimit;
    if (excess > 0)
        m_model.removeRows(0, excess);
    return count() - 1;
}

std::optional<std::string> History::takeUnsent()
{
    const QStringList lines = takeUnsentLines();
    if (lines.isEmpty())
        return std::nullopt;
    return tabText(lines);
}

std::string History::tabText(const QStringList& lines)
{
    std::vector<std::string> pieces;
    pieces.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& l : lines)
        pieces.push_back(l.toStdString());
    return protocol::joinTabs(pieces);
}

QStringList History::takeUnsentLines()
{
    return std::exchange(m_unsent, {});
}

void History::returnUnsent(const QStringList& lines)
{
    m_unsent = lines + m_unsent;
    if (const auto over = m_unsent.size() - HistoryLimit; over > 0)
        m_unsent.remove(0, over);
}

std::optional<std::string> History::textToStore() const
{
    if (count() <= 2)
        return std::nullopt;
    std::vector<std::string> pieces;
    for (const QString& l : lines())
        pieces.push_back(l.toStdString());
    return protocol::joinTabs(pieces);
}

} // namespace synccore
