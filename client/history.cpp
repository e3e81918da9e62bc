// SPDX-License-Identifier: MIT
#include "history.h"

#include "clienthelpers.h"

#include "protocol/tablist.h"

namespace client {

// Keeps the session's history in a string list model of at most HistoryLimit lines, the oldest
// dropped first. A stored TAB list is split into lines at the start, new lines are appended behind
// a date prefix, and textToStore joins the whole list again. The methods that append return the
// row of the last line, count() - 1, which is -1 for an empty list.
void History::restore(const std::string& stored)
{
    QStringList lines;
    for (const std::string& piece : protocol::splitTabs(stored))
        lines << QString::fromStdString(piece);
    while (lines.size() > HistoryLimit)
        lines.removeFirst();
    m_model.setStringList(lines);
}

QString History::line(const QDateTime& when, const QString& text)
{
    return generalDateText(when) + QStringLiteral(": ") + text;
}

int History::add(const QString& text, const QDateTime& now)
{
    const int row = count();
    m_model.insertRows(row, 1);
    m_model.setData(m_model.index(row), line(now, text));
    // Trimming comes after the insert and shifts the rows: with the list full, one new line gives
    // an excess of 1, row 0 goes, and the line ends at HistoryLimit - 1.
    const int excess = count() - HistoryLimit;
    if (excess > 0)
        m_model.removeRows(0, excess);
    return count() - 1;
}

QString History::stampNow()
{
    // The text is made from the local time of a whole second; a copy logs thousands of lines
    // in the same one.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    const QLocale locale;
    // The locale is compared too, since the same second reads differently after a change of
    // locale.
    if (second != m_stampSecond || locale != m_stampLocale) {
        m_stamp = generalDateText(QDateTime::fromSecsSinceEpoch(second));
        m_stampSecond = second;
        m_stampLocale = locale;
    }
    return m_stamp;
}

int History::addLines(const QStringList& texts)
{
    if (texts.isEmpty())
        return count() - 1;
    const QString prefix = stampNow() + QStringLiteral(": ");
    const int row = count();
    const int n = static_cast<int>(texts.size());
    m_model.insertRows(row, n);
    for (int i = 0; i < n; ++i)
        m_model.setData(m_model.index(row + i), prefix + texts.at(i));
    const int excess = count() - HistoryLimit;
    if (excess > 0)
        m_model.removeRows(0, excess);
    return count() - 1;
}

std::optional<std::string> History::textToStore() const
{
    // With two lines or fewer nothing is returned, and MainForm::shutDown then writes no list.
    if (count() <= 2)
        return std::nullopt;
    std::vector<std::string> pieces;
    for (const QString& l : lines())
        pieces.push_back(l.toStdString());
    return protocol::joinTabs(pieces);
}

} // namespace client
