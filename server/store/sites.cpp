// SPDX-License-Identifier: MIT
#include "sites.h"

namespace server {

namespace {

// The order here is a contract: readRow reads by these offsets, put binds ?1 to ?21 in the same
// order, and columnsOf splits the text at its commas. A new column has to go into all of them. The
// table's id is left out, as SiteRow does not carry it.
constexpr std::string_view columns =
    "user_id, site_dir, domain, title, description, email, space_limit, created_date, updated_date, disabled_date, "
    "page_active, can_create_subdirs, in_directory, in_userlist, allow_email, lost_access, days_to_expiry, "
    "passwords_allowed, field2, field279, field311";

// Expects the 21 columns side by side from first on. Dates keep only their low 16 bits, so a
// stored 65536 would read as 0.
SiteRow readRow(const Statement& st, int first = 0)
{
    SiteRow r;
    r.userId = st.text(first + 0);
    r.siteDir = st.text(first + 1);
    r.domain = st.text(first + 2);
    r.title = st.text(first + 3);
    r.description = st.text(first + 4);
    r.email = st.text(first + 5);
    r.spaceLimit = st.integer(first + 6);
    r.createdDate = static_cast<std::uint16_t>(st.integer(first + 7));
    r.updatedDate = static_cast<std::uint16_t>(st.integer(first + 8));
    r.disabledDate = static_cast<std::uint16_t>(st.integer(first + 9));
    r.pageActive = st.integer(first + 10) != 0;
    r.canCreateSubdirs = st.integer(first + 11) != 0;
    r.inDirectory = st.integer(first + 12) != 0;
    r.inUserlist = st.integer(first + 13) != 0;
    r.allowEmail = st.integer(first + 14) != 0;
    r.lostAccess = st.integer(first + 15) != 0;
    r.daysToExpiry = static_cast<std::int16_t>(st.integer(first + 16));
    r.passwordsAllowed = st.integer(first + 17) != 0;
    r.field2 = static_cast<std::int16_t>(st.integer(first + 18));
    r.field279 = static_cast<std::int16_t>(st.integer(first + 19));
    r.field311 = static_cast<std::int16_t>(st.integer(first + 20));
    return r;
}

// The argument is whatever follows the table name, so all() can pass an ORDER BY without a WHERE.
std::string select(std::string_view where)
{
    return "SELECT " + std::string(columns) + " FROM sites " + std::string(where);
}

} // namespace

// With "s." the result starts "s.user_id, s.site_dir" and keeps the order readRow needs.
std::string SiteStore::columnsOf(std::string_view prefix)
{
    std::string out;
    for (std::string_view rest = columns; !rest.empty();) {
        const auto comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        // The list has a space after each comma; left in, it would land between prefix and name.
        while (name.starts_with(' '))
            name.remove_prefix(1);
        if (!out.empty())
            out += ", ";
        out += std::string(prefix) + std::string(name);
        // The last name has no comma after it. Without this test npos + 1 would wrap to 0, rest
        // would stay the same and the loop would never end.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
}

// If a statement selects three columns of its own before columnsOf, first is 3 and the site takes
// columns 3 to 23.
SiteRow SiteStore::rowAt(const Statement& st, int first) { return readRow(st, first); }

std::optional<SiteRow> SiteStore::find(std::string_view userId)
{
    // The remembered type is the optional itself, so "no site" is a result like any other. The
    // "site:" prefix sets these keys apart from other kinds.
    return m_db.remembered<std::optional<SiteRow>>("site:" + std::string(userId), [&] { return read(userId); });
}

std::optional<SiteRow> SiteStore::read(std::string_view userId)
{
    auto st = m_db.prepare(select("WHERE user_id = ?1"));
    st.bind(1, userId);
    if (!st.step())
        return std::nullopt;
    return readRow(st);
}

std::optional<SiteRow> SiteStore::findByDir(std::string_view domain, std::string_view siteDir)
{
    // domain is NOCASE in the schema but site_dir is not, so the query has to ask for it. A blank
    // siteDir finds the site at the domain's root.
    auto st = m_db.prepare(select("WHERE domain = ?1 AND site_dir = ?2 COLLATE NOCASE"));
    st.bind(1, domain).bind(2, siteDir);
    if (!st.step())
        return std::nullopt;
    return readRow(st);
}

void SiteStore::put(const SiteRow& r)
{
    // An update keeps the row and so the site's id, which its statistics hang on.
    auto st = m_db.prepare("INSERT INTO sites (" + std::string(columns)
                           + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                             "?18, ?19, ?20, ?21) ON CONFLICT(user_id) DO UPDATE SET site_dir = ?2, domain = ?3, "
                             "title = ?4, description = ?5, email = ?6, space_limit = ?7, created_date = ?8, "
                             "updated_date = ?9, disabled_date = ?10, page_active = ?11, can_create_subdirs = ?12, "
                             "in_directory = ?13, in_userlist = ?14, allow_email = ?15, lost_access = ?16, "
                             "days_to_expiry = ?17, passwords_allowed = ?18, field2 = ?19, field279 = ?20, "
                             "field311 = ?21");
    // Each number stands in both the VALUES and the SET part, so one bind serves insert and
    // update. Parameter N is readRow's offset N - 1: page_active is ?11 here and offset 10 there.
    // Only a clash on user_id turns into an update; a domain and directory held by another user
    // still break the table's UNIQUE rule.
    st.bind(1, r.userId).bind(2, r.siteDir).bind(3, r.domain).bind(4, r.title).bind(5, r.description).bind(6, r.email);
    st.bind(7, r.spaceLimit).bind(8, r.createdDate).bind(9, r.updatedDate).bind(10, r.disabledDate);
    st.bind(11, r.pageActive ? 1 : 0).bind(12, r.canCreateSubdirs ? 1 : 0).bind(13, r.inDirectory ? 1 : 0);
    st.bind(14, r.inUserlist ? 1 : 0).bind(15, r.allowEmail ? 1 : 0).bind(16, r.lostAccess ? 1 : 0);
    st.bind(17, r.daysToExpiry).bind(18, r.passwordsAllowed ? 1 : 0).bind(19, r.field2).bind(20, r.field279);
    st.bind(21, r.field311);
    st.run();
}

bool SiteStore::remove(std::string_view userId)
{
    m_db.prepare("DELETE FROM sites WHERE user_id = ?1").bind(1, userId).run();
    // changes() tells of the latest statement, so nothing may run between the delete and this
    // line. It is false when the user had no site.
    return m_db.changes() > 0;
}

std::vector<SiteRow> SiteStore::all()
{
    std::vector<SiteRow> rows;
    auto st = m_db.prepare(select("ORDER BY user_id"));
    while (st.step())
        rows.push_back(readRow(st));
    return rows;
}

std::filesystem::path siteRoot(const Paths& paths, const SiteRow& row)
{
    auto root = paths.webRoot() / row.domain;
    // Appending an empty path would leave a trailing separator on the root, so a blank directory
    // returns it untouched.
    return row.siteDir.empty() ? root : root / row.siteDir;
}

} // namespace server
