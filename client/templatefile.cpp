// SPDX-License-Identifier: MIT
#include "templatefile.h"

#include "clienthelpers.h"

#include "protocol/tablist.h"

#include <QLocale>

namespace client {

namespace {

// Turns catalog entries into list lines, and a template file into questions and then into a
// finished page. A template is read twice, each time with a new TemplateReader: readQuestions
// takes the lines after "[questions]", makePage those after "[html]". Placeholders and answers are
// matched by position, so both lists must keep the order in which the questions were read.
QString fieldText(const std::string& s) { return QString::fromStdString(protocol::trim(s)); }

QString mailLink(const QString& email)
{
    return QStringLiteral("<A HREF=\"mailto:") + email
        + QStringLiteral("\"><img src=\"/TEMPLATE/EMAIL.GIF\" border=0 alt=\"Icon\"></A>");
}

QString replaceIfPresent(const QString& line, const QString& placeholder, const QString& value)
{
    return ContainsText(placeholder, line) ? Replace(line, placeholder, value) : line;
}

} // namespace

QStringList templateListLines(const protocol::TemplateCatalog& catalog)
{
    QStringList lines;
    // Catalog entries are numbered from 1 to entryCount() inclusive. The name has to stay the
    // first field, since the Templates tab reads it back from the chosen line.
    for (std::size_t i = 1; i <= catalog.entryCount(); ++i) {
        const auto e = catalog.entry(i);
        lines << fieldText(e.templateName) + u'\t' + fieldText(e.templateTitle) + u'\t'
                + QString::number(e.questionCount) + QStringLiteral(" Questions");
    }
    return lines;
}

std::optional<protocol::TemplateEntry> findTemplate(const protocol::TemplateCatalog& catalog, const QString& name)
{
    for (std::size_t i = 1; i <= catalog.entryCount(); ++i) {
        auto e = catalog.entry(i);
        // Both sides must be trimmed; the comparison is case-sensitive.
        if (fieldText(e.templateName) == name)
            return e;
    }
    return std::nullopt;
}

QString TemplateReader::readLine()
{
    QByteArray line;
    while (m_pos < m_bytes.size()) {
        const char c = m_bytes.at(m_pos++);
        if (c == '\n')
            break;
        if (c != '\r')
            line.append(c);
    }
    // Decoded only once the line is complete, so a multi-byte UTF-8 character is never cut. A
    // blank line and a read past the end both give an empty string; atEnd() tells them apart.
    return QString::fromUtf8(line);
}

// On success the next readLine() returns the line after the marker; on failure the reader stands
// at the end.
bool TemplateReader::skipPast(QLatin1StringView marker)
{
    while (!atEnd()) {
        if (readLine().startsWith(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

TemplateQuestions readQuestions(const QByteArray& file, int count)
{
    TemplateReader reader(file);
    reader.skipPast(QLatin1StringView("[questions]"));
    TemplateQuestions q;
    for (int i = 0; i < count; ++i) {
        // "NAME=Your name?" gives the placeholder "_NAME_" and the question "Your name?". A blank
        // line counts as a question too.
        const QStringList fields = reader.readLine().split(u'=');
        q.placeholders << u'_' + fields.value(0).trimmed() + u'_';
        q.questions << fields.value(1);
    }
    return q;
}

QString fillLine(QString line, const QStringList& placeholders, const QStringList& answers, const PageFacts& facts)
{
    // Each replacement works on the result of the one before. A placeholder without an answer is
    // replaced by nothing.
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        line = replaceIfPresent(line, placeholders[i], answers.value(i));
    line = replaceIfPresent(line, QStringLiteral("_USERID_"), facts.userId);
    line = replaceIfPresent(line, QStringLiteral("_EMAIL_"), mailLink(facts.email));
    line = replaceIfPresent(line, QStringLiteral("_HOME_"),
                            QStringLiteral("<A HREF=http://") + facts.hostName + u'\\' + facts.pageFileName
                                + QStringLiteral(">Home!</A> "));
    // The date and time are formatted only for lines that show them. All lines use the same
    // facts.now, so a page cannot show two different moments.
    if (ContainsText(QStringLiteral("_TIMEDATE_"), line)) {
        const QString moment = QLocale().toString(facts.now.date(), QLocale::LongFormat) + u' '
            + longTimeText(facts.now.time());
        line = Replace(line, QStringLiteral("_TIMEDATE_"), moment);
    }
    return line;
}

QByteArray makePage(const QByteArray& file, const QStringList& placeholders, const QStringList& answers,
                    const PageFacts& facts)
{
    TemplateReader reader(file);
    QByteArray page;
    // Without an "[html]" line the page is just the final CR LF. Lines "a" and "b" give "a", "b"
    // and an empty line, each ended by CR LF.
    if (reader.skipPast(QLatin1StringView("[html]"))) {
        while (!reader.atEnd())
            page += fillLine(reader.readLine(), placeholders, answers, facts).toUtf8() + "\r\n";
    }
    return page + "\r\n";
}

} // namespace client
