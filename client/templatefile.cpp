// SPDX-License-Identifier: MIT
#include "templatefile.h"

#include "clienthelpers.h"

#include "protocol/tablist.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace client {

namespace {

// Turns a template file into a home page. The catalog gives a template's name and question count,
// readQuestions takes placeholders and texts from the part after "[questions]", and makePage fills
// the lines after "[html]" with the answers and facts. Matching and replacing in makePage work on
// Latin-1 strings, one character per byte, while TemplateEncoding converts what is shown or
// inserted. pagePictures reads a made page back and picks out the images that belong to the site
// itself.
QString fieldText(const std::string& s) { return QString::fromStdString(protocol::trim(s)); }

QString mailLink(const QString& email)
{
    return QStringLiteral("<A HREF=\"mailto:") + email
        + QStringLiteral("\"><img src=\"/TEMPLATE/EMAIL.GIF\" border=0 alt=\"Icon\"></A>");
}

// The two helpers take their arguments in different order: the placeholder comes first for
// ContainsText and second for Replace.
QString replaceIfPresent(const QString& line, const QString& placeholder, const QString& value)
{
    return ContainsText(placeholder, line) ? Replace(line, placeholder, value) : line;
}

} // namespace

// The name has to stay the first TAB field: the Templates tab cuts it out of the chosen line again
// and hands it to findTemplate. Catalog entries are numbered from 1.
QStringList templateListLines(const protocol::TemplateCatalog& catalog)
{
    QStringList lines;
    for (std::size_t i = 1; i <= catalog.entryCount(); ++i) {
        const auto e = catalog.entry(i);
        lines << fieldText(e.templateName) + u'\t' + fieldText(e.templateTitle) + u'\t'
                + QString::number(e.questionCount) + QStringLiteral(" Questions");
    }
    return lines;
}

// The comparison is exact, case included, and only the entry's side is trimmed here, so the caller
// passes a name that is already trimmed.
std::optional<protocol::TemplateEntry> findTemplate(const protocol::TemplateCatalog& catalog, const QString& name)
{
    for (std::size_t i = 1; i <= catalog.entryCount(); ++i) {
        auto e = catalog.entry(i);
        if (fieldText(e.templateName) == name)
            return e;
    }
    return std::nullopt;
}

// A CR is dropped wherever it stands, so "A\rB\n" reads as "AB". An empty result may be a blank
// line or the end of the file; only atEnd() tells them apart.
QByteArray TemplateReader::readLine()
{
    QByteArray line;
    while (m_pos < m_bytes.size()) {
        const char c = m_bytes.at(m_pos++);
        if (c == '\n')
            break;
        if (c != '\r')
            line.append(c);
    }
    return line;
}

// The marker must stand at the very start of a line, and the rest of that line is consumed with
// it. After a failed search the reader is at the end, so later reads give empty lines.
bool TemplateReader::skipPast(QLatin1StringView marker)
{
    while (!atEnd()) {
        if (QLatin1StringView(readLine()).startsWith(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Finds the meta tags first and looks for "charset=" only inside them, so the word in ordinary
// text does not count. The first tag that names one wins: content="text/html; charset=ISO-8859-1"
// gives "iso-8859-1".
QByteArray declaredCharset(const QByteArray& file)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // One byte to a character, so that no byte of the file can hide or make a match.
    const QString text = QString::fromLatin1(file);
    for (auto tags = meta.globalMatch(text); tags.hasNext();) {
        const QRegularExpressionMatch found = charset.match(tags.next().captured());
        if (found.hasMatch())
            return found.captured(1).toLatin1().toLower();
    }
    return {};
}

TemplateEncoding::TemplateEncoding(const QByteArray& file)
    : m_charset(declaredCharset(file))
{
    // Without a declaration m_known keeps its initial true, so UTF-8 is used without a probe.
    if (m_charset.isEmpty()) {
        m_charset = "utf-8";
        return;
    }
    // Both directions are needed, because encode() reads its own output back to check it.
    m_known = QStringEncoder(m_charset.constData()).isValid() && QStringDecoder(m_charset.constData()).isValid();
}

QString TemplateEncoding::decode(const QByteArray& bytes) const
{
    if (m_known) {
        QStringDecoder decoder(m_charset.constData());
        QString text = decoder(bytes);
        // The error state is meaningful only after the conversion into text has run. Latin-1 has a
        // character for each byte value, so the fallback cannot fail: a lone byte E9 is no valid
        // UTF-8 and is shown as "é".
        if (!decoder.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

QByteArray TemplateEncoding::encode(const QString& text) const
{
    QByteArray out;
    // Whole code points are taken, so a character stored as a surrogate pair becomes one numeric
    // reference and not two halves.
    const QList<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        if (code < 0x80) {
            out.append(static_cast<char>(code));
            continue;
        }
        const char32_t one[] = {static_cast<char32_t>(code)};
        const QString character = QString::fromUcs4(one, 1);
        if (m_known) {
            // A new encoder for each character keeps an error on one from counting against the
            // next.
            QStringEncoder encoder(m_charset.constData());
            const QByteArray bytes = encoder(character);
            // Some converters put a substitute in silently: only what reads back the same is kept.
            if (!encoder.hasError() && QStringDecoder(m_charset.constData()).decode(bytes) == character) {
                out += bytes;
                continue;
            }
        }
        out += "&#" + QByteArray::number(code) + ';';
    }
    return out;
}

// Both lists get one entry per pass, so index i means the same question in each. "NAME=Your name?"
// gives "_NAME_" and "Your name?". When the marker or a line is missing, the reads return empty
// lines and the entries are "__" and an empty question.
TemplateQuestions readQuestions(const QByteArray& file, int count)
{
    const TemplateEncoding encoding(file);
    TemplateReader reader(file);
    reader.skipPast(QLatin1StringView("[questions]"));
    TemplateQuestions q;
    for (int i = 0; i < count; ++i) {
        const QList<QByteArray> fields = reader.readLine().split('=');
        q.placeholders << u'_' + QString::fromLatin1(fields.value(0).trimmed()) + u'_';
        q.questions << encoding.decode(fields.value(1));
    }
    return q;
}

namespace {

// The filling itself; `out` turns each inserted text into the form the line is in.
template <class Out>
QString fillWith(QString line, const QStringList& placeholders, const QStringList& answers, const PageFacts& facts,
                 const Out& out)
{
    // Each pass works on the result of the one before, so order matters: an answer containing a
    // later question's placeholder has it expanded, one containing an earlier question's does not.
    // A missing answer counts as empty text and removes its placeholder.
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        line = replaceIfPresent(line, placeholders[i], out(answers.value(i)));
    line = replaceIfPresent(line, QStringLiteral("_USERID_"), out(facts.userId));
    line = replaceIfPresent(line, QStringLiteral("_EMAIL_"), out(mailLink(facts.email)));
    line = replaceIfPresent(line, QStringLiteral("_HOME_"),
                            out(QStringLiteral("<A HREF=http://") + facts.hostName + u'\\' + facts.pageFileName
                                + QStringLiteral(">Home!</A> ")));
    if (ContainsText(QStringLiteral("_TIMEDATE_"), line)) {
        const QString moment = QLocale().toString(facts.now.date(), QLocale::LongFormat) + u' '
            + longTimeText(facts.now.time());
        line = Replace(line, QStringLiteral("_TIMEDATE_"), out(moment));
    }
    return line;
}

} // namespace

// Inserts text unchanged, so the line stays ordinary Unicode text; makePage needs the byte form
// instead.
QString fillLine(QString line, const QStringList& placeholders, const QStringList& answers, const PageFacts& facts)
{
    return fillWith(std::move(line), placeholders, answers, facts, [](const QString& s) { return s; });
}

QByteArray makePage(const QByteArray& file, const QStringList& placeholders, const QStringList& answers,
                    const PageFacts& facts)
{
    // Lines and placeholders are the file's bytes one to a character, and each inserted text is
    // turned into its bytes the same way, so the template passes byte for byte.
    const TemplateEncoding encoding(file);
    // With UTF-8, "é" becomes the two characters C3 and A9, which toLatin1() below turns back into
    // those two bytes. Inserted directly, a character above U+00FF would be lost there.
    const auto asBytes = [&](const QString& s) { return QString::fromLatin1(encoding.encode(s)); };
    TemplateReader reader(file);
    QByteArray page;
    // If no "[html]" line is found, the page consists of the final CR LF alone.
    if (reader.skipPast(QLatin1StringView("[html]"))) {
        while (!reader.atEnd())
            page += fillWith(QString::fromLatin1(reader.readLine()), placeholders, answers, facts, asBytes).toLatin1()
                + "\r\n";
    }
    return page + "\r\n";
}

QStringList pagePictures(const QByteArray& page)
{
    static const QRegularExpression img(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches a source that starts with a scheme such as "http:" or with "/", which also covers
    // "//host/...".
    static const QRegularExpression elsewhere(QStringLiteral("^(?:[a-z][a-z0-9+.-]*:|/)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList pictures;
    const QString text = TemplateEncoding(page).decode(page);
    for (auto found = img.globalMatch(text); found.hasNext();) {
        const QRegularExpressionMatch m = found.next();
        // Only one of the three alternatives (double quotes, single quotes, no quotes) takes part
        // in a match and the others are empty, so joining them yields the source.
        const QString source = (m.captured(1) + m.captured(2) + m.captured(3)).trimmed();
        if (source.isEmpty() || elsewhere.match(source).hasMatch())
            continue;
        // The page lies in the site's root, so a relative source is a path from there.
        QString path = u'\\' + source.section(u'?', 0, 0).section(u'#', 0, 0).toUpper();
        path.replace(u'/', u'\\');
        // Paths are in upper case by now, so "cat.gif" and "CAT.GIF" count as one picture. For
        // example, "pics/cat.gif?x=1#top" becomes "\PICS\CAT.GIF".
        if (!pictures.contains(path))
            pictures << path;
    }
    return pictures;
}

} // namespace client
