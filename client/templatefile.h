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
    QString readLine();
    /// Reads up to and including the first line that begins with the marker, in any case; false
    /// when the file ends first.
    bool skipPast(QLatin1StringView marker);

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

/// The questions of a template: placeholder i is "_" & NAME & "_", question i the text between
/// the first and the second "=" of its line.
struct TemplateQuestions {
    QStringList placeholders;
    QStringList questions;
};

/// Exactly `count` questions from the lines after "[questions]"; missing ones are empty.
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

/// The page: every line after "[html]" filled in, CR LF after each, then one empty line.
QByteArray makePage(const QByteArray& file, const QStringList& placeholders, const QStringList& answers,
                    const PageFacts& facts);

} // namespace client
