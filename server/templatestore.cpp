// SPDX-License-Identifier: MIT
#include "templatestore.h"

#include "builtinassets.h"
#include "builtintemplates.h"
#include "dirwalk.h"
#include "sitepath.h"
#include "sitenames.h"
#include "spoolfile.h"

#include "protocol/tablist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace server {

namespace {

// Lines as the client reads them: CR dropped, split at LF.
template <class F>
void forEachLine(std::string_view text, F&& f)
{
    // A line end at the very end adds no empty line: "a\nb\n" gives "a" and "b".
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string line(text.substr(0, lf));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (!f(line))
            return;
        // The last line had no LF. Going on would compute npos + 1, which is 0, remove nothing and
        // read the same line for ever.
        if (lf == std::string_view::npos)
            return;
        text.remove_prefix(lf + 1);
    }
}

bool startsWithNoCase(std::string_view line, std::string_view prefix)
{
    // The length is checked first because std::equal walks the whole prefix and would run past the
    // end of a shorter line.
    return line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
               // The casts matter for bytes above 0x7F: std::tolower is undefined for negative
               // values other than EOF.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::int16_t TemplateStore::questionCount(std::string_view body)
{
    std::int16_t count = 0;
    bool inQuestions = false;
    // Lines before "[questions]" are skipped, even an "[html]" there. "[questions]", "Name?", a
    // blank line, "Age?", "[html]" counts 2. Without "[questions]" the count is 0; without
    // "[html]" it runs to the end of the text.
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

void TemplateStore::seed()
{
    m_db.transaction([&] {
        // New templates go behind those already stored; coalesce gives 0 for an empty table, so
        // the first one gets position 1.
        auto next = m_db.prepare("SELECT coalesce(max(position), 0) FROM templates");
        next.step();
        std::int64_t position = next.integer(0);
        // A name already in the table is ignored, so seeding again neither overwrites a stored
        // template nor doubles it.
        auto insert = m_db.prepare("INSERT OR IGNORE INTO templates(name, position, title, question_count, picture_count, "
                                   "body) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const BuiltinTemplate& t : builtinTemplates()) {
            insert.bind(1, t.name).bind(2, position + 1).bind(3, t.title).bind(4, questionCount(t.body));
            insert.bind(5, t.pictureCount).bindBlob(6, t.body);
            insert.run();
            // Only a row really inserted uses up a position. With a highest position of 3, an
            // ignored template followed by a new one gives the new one 4, not 5.
            if (m_db.changes() > 0)
                ++position;
        }
    });
}

protocol::TemplateCatalog TemplateStore::catalog()
{
    protocol::TemplateCatalog catalog;
    catalog.set(protocol::TemplateCatalog::PageFileName, pageFileName);
    auto st = m_db.prepare("SELECT name, title, question_count, picture_count FROM templates ORDER BY position, name LIMIT ?1");
    // The catalog record has a fixed number of entries; templates beyond it are left out of the
    // list but can still be fetched by name through body().
    st.bind(1, static_cast<std::int64_t>(protocol::TemplateCatalog::capacity));
    std::size_t count = 0;
    while (st.step()) {
        protocol::TemplateEntry e;
        e.templateName = st.text(0);
        e.templateTitle = st.text(1);
        e.questionCount = static_cast<std::int16_t>(st.integer(2));
        e.pictureCount = static_cast<std::int16_t>(st.integer(3));
        // Entries are numbered from 1, hence the increment before use; after the loop count is the
        // number of entries filled.
        catalog.setEntry(++count, e);
    }
    catalog.set(protocol::TemplateCatalog::TemplateCount, static_cast<std::int16_t>(count));
    return catalog;
}

std::optional<std::string> TemplateStore::body(std::string_view name)
{
    auto st = m_db.prepare("SELECT body FROM templates WHERE name = ?1");
    st.bind(1, protocol::trim(name));
    // An unknown name gives nullopt, which differs from a template whose body is empty.
    if (!st.step())
        return std::nullopt;
    return st.blob(0);
}

bool installTemplateIcon(const Paths& paths, std::string_view domain, SiteUsage* usage)
{
    // The domain comes from a site record; it names one directory of the web root, nothing else.
    if (!sitenames::validDomain(domain))
        return false;
    // Below the web root every step is taken on descriptors without following links, so a
    // folder swapped for a link never gets the icon written elsewhere.
    const int web = ::open(paths.webRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (web < 0)
        return false;
    const DirHandle webDir(web);
    const std::string domainName(domain);
    ::mkdirat(web, domainName.c_str(), 0755);
    // The result of mkdirat is not looked at: a directory already there is just as good, and any
    // other failure shows when the directory cannot be opened. The same holds for the template
    // folder below.
    const int domainFd = dirwalk::openDir(web, domainName);
    if (domainFd < 0)
        return false;
    const DirHandle domainDir(domainFd);
    ::mkdirat(domainFd, std::string(templateDir).c_str(), 0755);
    const int dirFd = dirwalk::openDir(domainFd, std::string(templateDir));
    if (dirFd < 0)
        return false;
    const DirHandle dir(dirFd);
    struct stat st {};
    // Whatever bears this name counts as installed and is left alone, even a link, which is not
    // followed.
    if (::fstatat(dirFd, "EMAIL.GIF", &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    auto file = SpoolFile::create(paths.spool());
    if (!file)
        return false;
    const auto gif = builtin::emailGif();
    // The chain stops at the first failure, so the file is moved to its final name only once its
    // content, time stamp and mode are set.
    const bool stored = file->write({reinterpret_cast<const char*>(gif.data()), gif.size()})
        && file->finish(protocol::fromDosStamp(builtin::stamp()), 0644) && file->moveTo(dirFd, "EMAIL.GIF");
    // Only a newly stored icon changes what a site uses; the early return for an existing one
    // leaves the usage figures alone.
    if (stored && usage)
        usage->forget(paths.webRoot() / domainName / std::string(templateDir) / "EMAIL.GIF");
    return stored;
}

} // namespace server
