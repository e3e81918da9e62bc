// SPDX-License-Identifier: MIT
#include "history.h"

#include "clienthelpers.h"

#include "protocol/tablist.h"

namespace client {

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
    const int excess = count() - HistoryLimit;
    if (excess > 0)
        m_model.removeRows(0, excess);
    return count() - 1;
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

} // namespace client
