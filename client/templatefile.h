// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/templatecatalog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

/// Home page templates as data: the catalog's list lines, the questions of a template file and
/// the page made from its HTML section.
namespace client {

/// One line of `TemplateList` per template: name, TAB, title, TAB, "N Questions".
QStringList templateListLines(const protocol::TemplateCatalog& catalog);
/// The first entry whose trimmed name equals the name; nothing when none does.
std::optional<protocol::TemplateEntry> findTemplate(const protocol::TemplateCatalog& catalog, const QString& name);

/// Reads a template file line by line: CR bytes are skipped, a line ends at LF or at the end;
/// past the end every line is empty.
class TemplateReader {
public:
    explicit TemplateReader(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    /// The next line's bytes as they are in the file.
    QByteArray readLine();
    /// Reads up to and including the first line that begins with the marker, in any case; false
    /// when the file ends first.
    bool skipPast(QLatin1StringView marker);

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

/// The charset a template's page declares in a meta tag (`<meta charset=...>` or an http-equiv
/// Content-Type's "charset="), in lower case; empty when it declares none.
QByteArray declaredCharset(const QByteArray& file);

/// How a template's text is read and written. The page keeps the template's own bytes; what the
/// program adds (answers, User-ID, dates) is written in the declared charset, else as UTF-8.
class TemplateEncoding {
public:
    explicit TemplateEncoding(const QByteArray& file);

    /// The charset the additions are written in: the declared one, or "utf-8".
    QByteArray charset() const { return m_charset; }
    /// Text for showing: by the declared charset, else UTF-8, else (bytes that are no UTF-8) Latin-1.
    QString decode(const QByteArray& bytes) const;
    /// Text for the page; a character the charset cannot hold becomes a numeric character
    /// reference ("&#8364;"), so nothing typed is lost.
    QByteArray encode(const QString& text) const;

private:
    QByteArray m_charset;
    bool m_known = true;  ///< the charset is one we can write; else only ASCII goes out as it is
};

/// The questions of a template: placeholder i is "_" & NAME & "_", question i the text between
/// the first and the second "=" of its line. Placeholders hold the file's bytes one to a
/// character (Latin-1), as the page is matched byte for byte.
struct TemplateQuestions {
    QStringList placeholders;
    QStringList questions;
};

/// Exactly `count` questions from the lines after "[questions]"; missing ones are empty.
/// Question texts are decoded by `TemplateEncoding`.
TemplateQuestions readQuestions(const QByteArray& file, int count);

/// What the fixed placeholders stand for.
struct PageFacts {
    QString userId;
    QString email;
    QString hostName;
    QString pageFileName;
    QDateTime now;
};

/// One page line with the answers and the facts filled in: the answers first, so that an answer
/// holding a fixed placeholder is expanded too.
QString fillLine(QString line, const QStringList& placeholders, const QStringList& answers, const PageFacts& facts);

/// The page: every line after "[html]" filled in, CR LF after each, then one empty line. The
/// template's bytes pass unchanged; answers and facts are written by `TemplateEncoding`.
QByteArray makePage(const QByteArray& file, const QStringList& placeholders, const QStringList& answers,
                    const PageFacts& facts);

/// The pictures the page in the site's root shows from the site itself (relative img sources, not
/// an address or a path from the domain's root such as the mail icon's), as site paths
/// (\FAMILY.JPG), each once, in the order of the page.
QStringList pagePictures(const QByteArray& page);

} // namespace client
