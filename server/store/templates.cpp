// SPDX-License-Identifier: MIT
#include "templates.h"

#include "builtintemplates.h"
#include "settings.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {

// Lines as the client reads them: CR dropped, split at LF.
template <class F>
void forEachLine(std::string_view text, F&& f)
{
    // "a\r\nb\n" gives the lines "a" and "b": a final LF adds no empty line after it, while empty
    // lines in between are passed on. The callback returns false to stop early.
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string line(text.substr(0, lf));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (!f(line))
            return;
        // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and loop
        // forever on the last line.
        if (lf == std::string_view::npos)
            return;
        text.remove_prefix(lf + 1);
    }
}

// Only the start of the line counts, so "[HTML] page" matches "[html]" but a line with a space in
// front does not. The casts are there because std::tolower() is undefined for negative char
// values.
bool startsWithNoCase(std::string_view line, std::string_view prefix)
{
    return line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

constexpr std::string_view pageSetting = "TemplatePage";

// Compares in upper case on both sides, so the caller may pass the name in any case.
bool isBuiltin(std::string_view name)
{
    for (const BuiltinTemplate& t : builtinTemplates())
        if (protocol::toUpper(t.name) == protocol::toUpper(name))
            return true;
    return false;
}

} // namespace

std::string TemplateStore::checkName(std::string_view name)
{
    // all_of() is true for an empty range, which is why an empty name is tested for separately
    // below.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
    if (name.empty() || name.size() > maxNameLength || !plain)
        return "a template name is 1 to 11 letters, digits, '_' or '-'";
    return {};
}

std::string TemplateStore::checkTitle(std::string_view title)
{
    // Bytes from 0x80 up pass, so accented letters are allowed, but the length limit counts bytes
    // and not characters. The limit applies to the title before trimming, while one of spaces
    // alone is refused as empty.
    const bool printable = std::all_of(title.begin(), title.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
    if (protocol::trim(title).empty() || title.size() > maxTitleLength || !printable)
        return "a template title is 1 to 51 printable characters";
    return {};
}

// Walks the lines once through the parts Before, Questions and Html and stops at the first error,
// which is reported with its line number. Faults that show only at the end, such as a part that
// never began, are reported after the walk.
std::string TemplateStore::checkBody(std::string_view body)
{
    if (body.size() > maxBodyBytes)
        return "the template file is larger than 1 MiB";
    if (body.find('\0') != std::string_view::npos)
        return "the template file holds NUL bytes; it must be a text file";
    enum class Part { Before, Questions, Html } part = Part::Before;
    std::string error;
    int lineNumber = 0;
    int questions = 0;
    bool blankSeen = false;
    forEachLine(body, [&](const std::string& line) {
        ++lineNumber;
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        // Everything ahead of the [questions] line is skipped, except that an [html] line there is
        // an error: the questions have to come first.
        if (part == Part::Before) {
            if (startsWithNoCase(line, "[html]"))
                error = at + "[html] before any [questions] line";
            else if (startsWithNoCase(line, "[questions]"))
                part = Part::Questions;
            return error.empty();
        }
        // The walk ends here, so what follows the [html] line is not looked at.
        if (startsWithNoCase(line, "[html]")) {
            part = Part::Html;
            return false;
        }
        // An empty line is no error in itself. It becomes one only when a question follows, so
        // empty lines between the last question and [html] are fine.
        if (protocol::trim(line).empty()) {
            blankSeen = true;
            return true;
        }
        // The client reads exactly the counted number of lines after [questions].
        if (blankSeen)
            error = at + "a question after an empty line; the questions must follow each other";
        else if (line.find('=') == std::string::npos || protocol::trim(line.substr(0, line.find('='))).empty())
            error = at + "a question line is NAME=question text";
        else if (++questions > 32767)
            error = at + "more than 32767 questions";
        return error.empty();
    });
    // An error from a line comes first, because the walk stopped there and the part and the count
    // below are incomplete.
    if (!error.empty())
        return error;
    if (part == Part::Before)
        return "no line begins with [questions]";
    if (part == Part::Questions)
        return "no line begins with [html] after the questions";
    if (questions == 0)
        return "the template asks no questions, so a page could never be saved from it";
    return {};
}

// Counts lines that are not blank between the two markers, without checking their form:
// "[questions]", "A=Name?", "B=Town?", an empty line and "[html]" give 2. The result fits 16 bits
// for a body that checkBody() accepts, as that allows at most 32767 questions.
std::int16_t TemplateStore::questionCount(std::string_view body)
{
    std::int16_t count = 0;
    bool inQuestions = false;
    forEachLine(body, [&](const std::string& line) {
        if (!inQuestions) {
            inQuestions = startsWithNoCase(line, "[questions]");
            return true;
        }
        if (startsWithNoCase(line, "[html]"))
            return false;
        if (!protocol::trim(line).empty())
            ++count;
        return true;
    });
    return count;
}

// May run again at any time: a name already in the table is left alone, so a built-in template the
// sysop replaced keeps the sysop's text. For the same reason a changed built-in body does not
// reach a store that already has that name.
void TemplateStore::seed()
{
    m_db.transaction([&] {
        auto next = m_db.prepare("SELECT coalesce(max(position), 0) FROM templates");
        next.step();
        std::int64_t position = next.integer(0);
        // A built-in template the sysop removed stays removed.
        auto insert = m_db.prepare("INSERT INTO templates(name, position, title, question_count, picture_count, "
                                   "body) SELECT ?1, ?2, ?3, ?4, ?5, ?6 "
                                   "WHERE NOT EXISTS (SELECT 1 FROM templates_removed WHERE name = ?1) "
                                   "ON CONFLICT DO NOTHING");
        for (const BuiltinTemplate& t : builtinTemplates()) {
            insert.bind(1, t.name).bind(2, position + 1).bind(3, t.title).bind(4, questionCount(t.body));
            insert.bind(5, t.pictureCount).bindBlob(6, t.body);
            insert.run();
            // The position moves on only when a row was really added, so skipped templates leave
            // no gaps. With a highest position of 3 and the second of three templates already
            // stored, the first gets 4 and the third gets 5.
            if (m_db.changes() > 0)
                ++position;
        }
    });
}

protocol::TemplateCatalog TemplateStore::catalog()
{
    protocol::TemplateCatalog catalog;
    catalog.set(protocol::TemplateCatalog::PageFileName, pageFileName());
    auto st = m_db.prepare("SELECT name, title, question_count, picture_count FROM templates ORDER BY position, name LIMIT ?1");
    // The catalog has a fixed number of entries; the limit keeps the loop from numbering one past
    // the end.
    st.bind(1, static_cast<std::int64_t>(protocol::TemplateCatalog::capacity));
    std::size_t count = 0;
    while (st.step()) {
        protocol::TemplateEntry e;
        e.templateName = st.text(0);
        e.templateTitle = st.text(1);
        e.questionCount = static_cast<std::int16_t>(st.integer(2));
        e.pictureCount = static_cast<std::int16_t>(st.integer(3));
        // Entries are numbered from 1, so the count goes up before it is used and ends as the
        // number of templates.
        catalog.setEntry(++count, e);
    }
    catalog.set(protocol::TemplateCatalog::TemplateCount, static_cast<std::int16_t>(count));
    return catalog;
}

// Unlike catalog() this has no limit, so it also shows templates beyond the catalog's capacity.
std::vector<TemplateInfo> TemplateStore::list()
{
    std::vector<TemplateInfo> out;
    auto st = m_db.prepare("SELECT name, title, question_count, picture_count FROM templates ORDER BY position, name");
    while (st.step()) {
        TemplateInfo t;
        t.name = st.text(0);
        t.title = st.text(1);
        t.questionCount = static_cast<std::int16_t>(st.integer(2));
        t.pictureCount = static_cast<std::int16_t>(st.integer(3));
        // Worked out from the name and not stored, so a built-in template with a replaced body
        // still counts as built in.
        t.builtin = isBuiltin(t.name);
        out.push_back(std::move(t));
    }
    return out;
}

// Stores the name in upper case and the title trimmed. The name, title and body are not checked
// here; the caller runs checkName(), checkTitle() and checkBody() first. Looking up the position
// and writing happen in one transaction, so the row cannot change in between.
TemplateStore::AddResult TemplateStore::add(std::string_view name, std::string_view title, std::int16_t pictures,
                                            std::string_view body)
{
    const std::string upper = protocol::toUpper(name);
    return m_db.transaction([&] {
        std::optional<std::int64_t> position;
        {
            auto existing = m_db.prepare("SELECT position FROM templates WHERE name = ?1");
            existing.bind(1, upper);
            if (existing.step())
                position = existing.integer(0);
        }
        const bool replacing = position.has_value();
        // The limit concerns new names only, so a template can still be replaced when the catalog
        // is full. A new one goes to the end: after a highest position of 7 it gets 8.
        if (!replacing) {
            auto count = m_db.prepare("SELECT count(*), coalesce(max(position), 0) FROM templates");
            count.step();
            if (count.integer(0) >= static_cast<std::int64_t>(protocol::TemplateCatalog::capacity))
                return AddResult::Full;
            position = count.integer(1) + 1;
        }
        // Adding a name takes back its earlier removal. Otherwise the mark would stay and keep
        // seed() from adding the built-in one under that name.
        m_db.prepare("DELETE FROM templates_removed WHERE name = ?1").bind(1, upper).run();
        // The position is not among the updated columns, so a replaced template keeps its place in
        // the order.
        m_db.prepare("INSERT INTO templates(name, position, title, question_count, picture_count, body) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(name) DO UPDATE SET title = excluded.title, "
                     "question_count = excluded.question_count, picture_count = excluded.picture_count, "
                     "body = excluded.body")
            .bind(1, upper)
            .bind(2, *position)
            .bind(3, protocol::trim(title))
            .bind(4, questionCount(body))
            .bind(5, pictures)
            .bindBlob(6, body)
            .run();
        return replacing ? AddResult::Replaced : AddResult::Added;
    });
}

bool TemplateStore::remove(std::string_view name)
{
    return m_db.transaction([&] {
        m_db.prepare("DELETE FROM templates WHERE name = ?1").bind(1, protocol::trim(name)).run();
        // Has to be asked before any other statement that changes rows, since it reports on the
        // latest one.
        if (m_db.changes() == 0)
            return false;
        // Only built-in names need a mark, because they are the ones seed() would bring back. Both
        // writes share the transaction, so a removal is not stored without its mark.
        if (isBuiltin(protocol::trim(name)))
            m_db.prepare("INSERT INTO templates_removed(name) VALUES (?1) ON CONFLICT DO NOTHING")
                .bind(1, protocol::toUpper(protocol::trim(name)))
                .run();
        return true;
    });
}

std::string TemplateStore::pageFileName()
{
    return SettingsStore(m_db).text(pageSetting, defaultPageFileName);
}

void TemplateStore::setPageFileName(std::string_view name)
{
    // " index.htm " is stored as "INDEX.HTM".
    SettingsStore(m_db).set(pageSetting, protocol::toUpper(protocol::trim(name)));
}

std::optional<std::string> TemplateStore::body(std::string_view name)
{
    auto st = m_db.prepare("SELECT body FROM templates WHERE name = ?1");
    st.bind(1, protocol::trim(name));
    // nullopt means there is no such template; a template with an empty body would give an empty
    // string instead.
    if (!st.step())
        return std::nullopt;
    // Read as a blob because it was written as one, so the bytes come back unchanged.
    return st.blob(0);
}

} // namespace server
