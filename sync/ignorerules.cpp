// SPDX-License-Identifier: MIT
#include "ignorerules.h"

#include <QFile>

namespace lmsync {

namespace {

// The pattern of one line as a regular expression over the whole relative path.
QString expressionOf(const QString& glob, bool anchored)
{
    QString rx = anchored ? QStringLiteral("^") : QStringLiteral("^(?:.*/)?");
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        if (c == u'*') {
            if (i + 1 < glob.size() && glob.at(i + 1) == u'*') {
                // "**/" any folders (none too), "/**" everything below, "**" anything.
                i += 1;
                if (i + 1 < glob.size() && glob.at(i + 1) == u'/') {
                    i += 1;
                    rx += QStringLiteral("(?:.*/)?");
                } else {
                    rx += QStringLiteral(".*");
                }
            } else {
                rx += QStringLiteral("[^/]*");
            }
        } else if (c == u'?') {
            rx += QStringLiteral("[^/]");
        } else if (c == u'[') {
            const qsizetype end = glob.indexOf(u']', i + 2);
            if (end < 0) {
                rx += QStringLiteral("\\[");
                continue;
            }
            QString set = glob.mid(i + 1, end - i - 1);
            const bool negate = set.startsWith(u'!') || set.startsWith(u'^');
            if (negate)
                set.remove(0, 1);
            set.replace(u'\\', QStringLiteral("\\\\"));
            rx += (negate ? QStringLiteral("[^/") : QStringLiteral("[")) + set + u']';
            i = end;
        } else if (c == u'\\' && i + 1 < glob.size()) {
            rx += QRegularExpression::escape(glob.at(++i));
        } else {
            rx += QRegularExpression::escape(c);
        }
    }
    // A folder's pattern also covers what is in it.
    return rx + QStringLiteral("(?:/.*)?$");
}

} // namespace

void IgnoreRules::add(const QString& line)
{
    QString text = line;
    if (text.endsWith(u'\r'))
        text.chop(1);
    // Trailing blanks go unless escaped.
    while (text.endsWith(u' ') && !text.endsWith(QLatin1String("\\ ")))
        text.chop(1);
    if (text.isEmpty() || text.startsWith(u'#'))
        return;
    Rule rule;
    if (text.startsWith(u'!')) {
        rule.negated = true;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("\\!")) || text.startsWith(QLatin1String("\\#"))) {
        text.remove(0, 1);
    }
    if (text.endsWith(u'/')) {
        rule.folderOnly = true;
        text.chop(1);
    }
    const bool anchored = text.contains(u'/');
    if (text.startsWith(u'/'))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    // The site's names are upper case and its files are found in any case: a pattern that leaves
    // out "old.bak" must also keep "\OLD.BAK" from a push's deletions.
    rule.pattern = QRegularExpression(expressionOf(text, anchored), QRegularExpression::CaseInsensitiveOption);
    if (rule.pattern.isValid())
        m_rules.push_back(std::move(rule));
}

bool IgnoreRules::addFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        add(QString::fromUtf8(line));
    return true;
}

bool IgnoreRules::ignored(const QString& relative, bool folder) const
{
    // Nothing below a left-out folder is looked at, so a file meets a folder's pattern only
    // through a folder above it, which has been judged already.
    bool out = false;
    for (const Rule& rule : m_rules) {
        if (rule.negated != out || (rule.folderOnly && !folder))
            continue;
        if (rule.pattern.match(relative).hasMatch())
            out = !rule.negated;
    }
    return out;
}

} // namespace lmsync
