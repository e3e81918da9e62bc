// SPDX-License-Identifier: MIT
#include "accounts.h"

#include "config.h"
#include "sites.h"

#include "protocol/asciicase.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {
} // namespace

// Keeps each account as a row in accounts and its keys as rows in account_keys, all through the
// Database reference held by the store, which must outlive it. create and addKey fold the User-ID
// to upper case before writing. find is the path of a request: it answers from the database's
// remembered values and falls back to read, which also fills the remembered configuration and
// site. setSysop and setPasswordHash are plain updates, so they change nothing for an unknown
// User-ID.
bool AccountStore::validUserId(std::string_view userId)
{
    // The empty test must come first, since front() and back() are undefined on an empty view.
    if (userId.empty() || userId.size() > 29 || userId.front() == ' ' || userId.back() == ' ')
        return false;
    // Accepts 0x20 to 0x7E, so inner spaces pass ("JOHN DOE") while TAB, DEL and any byte of a
    // multi-byte UTF-8 character fail.
    return std::all_of(userId.begin(), userId.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

bool AccountStore::create(std::string_view userId, bool sysop, std::time_t now)
{
    if (!validUserId(userId))
        return false;
    // Another server may create the same User-ID at the same moment: the key decides.
    m_db.prepare("INSERT INTO accounts(user_id, sysop, created) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING")
        .bind(1, protocol::toUpper(userId))
        .bind(2, sysop ? 1 : 0)
        .bind(3, static_cast<std::int64_t>(now))
        .run();
    // A taken User-ID inserts no row, which leaves the count at 0 and gives false without an
    // error.
    return m_db.changes() == 1;
}

bool AccountStore::exists(std::string_view userId)
{
    auto st = m_db.prepare("SELECT 1 FROM accounts WHERE user_id = ?1");
    st.bind(1, userId);
    return st.step();
}

bool AccountStore::remove(std::string_view userId)
{
    // One transaction, so an account never loses only part of its data. The account row goes last
    // because changes() speaks of the latest statement: the result tells whether the account
    // existed, whatever the other tables held.
    return m_db.transaction([&] {
        for (const char* sql : {"DELETE FROM account_keys WHERE user_id = ?1", "DELETE FROM sites WHERE user_id = ?1",
                                "DELETE FROM user_items WHERE user_id = ?1", "DELETE FROM passwords WHERE user_id = ?1"})
            m_db.prepare(sql).bind(1, userId).run();
        m_db.prepare("DELETE FROM accounts WHERE user_id = ?1").bind(1, userId).run();
        return m_db.changes() > 0;
    });
}

std::vector<std::string> AccountStore::list()
{
    std::vector<std::string> ids;
    auto st = m_db.prepare("SELECT user_id FROM accounts ORDER BY user_id");
    while (st.step())
        ids.push_back(st.text(0));
    return ids;
}

std::optional<Caller> AccountStore::find(std::string_view userId)
{
    // Every request starts here: kept until the accounts (or anything else) change.
    return m_db.remembered<std::optional<Caller>>("account:" + std::string(userId), [&] { return read(userId); });
}

std::optional<Caller> AccountStore::read(std::string_view userId)
{
    // The account, its keys, and what every request reads next (the caller's site, the
    // configuration), in one statement: on PostgreSQL each statement is a round trip, and every
    // request starts here. The site and the configuration are kept as their stores keep them.
    static const std::string sql = "SELECT a.user_id, a.sysop, k.key, (SELECT record FROM config WHERE id = 1), "
        + SiteStore::columnsOf("s.")
        + " FROM accounts a LEFT JOIN account_keys k ON k.user_id = a.user_id"
          " LEFT JOIN sites s ON s.user_id = a.user_id WHERE a.user_id = ?1";
    // Positions in the SELECT list above: 0 to 2 are the User-ID, sysop flag and key, 3 the
    // configuration record, 4 the first site column. A column added before them must move these
    // constants.
    constexpr int configColumn = 3;
    constexpr int siteColumn = 4;
    auto st = m_db.prepare(sql);
    st.bind(1, userId);
    // The LEFT JOINs keep an account without keys or site in the result, so no row at all means no
    // account.
    if (!st.step())
        return std::nullopt;
    Caller c;
    c.userId = st.text(0);
    c.sysop = st.integer(1) != 0;
    // Kept under the same name that loadConfig asks for; a NULL record becomes the default
    // configuration.
    m_db.remember("config", configFromRecord(st.isNull(configColumn) ? std::nullopt : std::optional(st.blob(configColumn))));
    m_db.remember("site:" + c.userId,
                  st.isNull(siteColumn) ? std::optional<SiteRow>() : std::optional(SiteStore::rowAt(st, siteColumn)));
    // The first row is already fetched, hence the test at the end. An account with three keys
    // comes as three rows that differ only in the key; one without keys comes as a single row with
    // NULL there.
    do {
        if (!st.isNull(2))
            c.keys.insert(protocol::toUpper(st.text(2)));
    } while (st.step());
    return c;
}

void AccountStore::setSysop(std::string_view userId, bool sysop)
{
    m_db.prepare("UPDATE accounts SET sysop = ?2 WHERE user_id = ?1").bind(1, userId).bind(2, sysop ? 1 : 0).run();
}

void AccountStore::setKeys(std::string_view userId, const std::vector<std::string>& keys)
{
    // The transaction keeps the old keys if an insert fails. addKey skips empty keys and ignores
    // repeated ones, so the list may hold both.
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM account_keys WHERE user_id = ?1").bind(1, userId).run();
        for (const auto& k : keys)
            addKey(userId, k);
    });
}

void AccountStore::addKey(std::string_view userId, std::string_view key)
{
    if (key.empty())
        return;
    // Upper case is what Caller::holds searches for. Adding a key the account already has does
    // nothing.
    m_db.prepare("INSERT INTO account_keys(user_id, key) VALUES (?1, ?2) ON CONFLICT DO NOTHING")
        .bind(1, protocol::toUpper(userId))
        .bind(2, protocol::toUpper(key))
        .run();
}

void AccountStore::removeKey(std::string_view userId, std::string_view key)
{
    m_db.prepare("DELETE FROM account_keys WHERE user_id = ?1 AND key = ?2").bind(1, userId).bind(2, key).run();
}

void AccountStore::setPasswordHash(std::string_view userId, std::string_view hash)
{
    m_db.prepare("UPDATE accounts SET password_hash = ?2 WHERE user_id = ?1").bind(1, userId).bind(2, hash).run();
}

std::string AccountStore::passwordHash(std::string_view userId)
{
    auto st = m_db.prepare("SELECT password_hash FROM accounts WHERE user_id = ?1");
    st.bind(1, userId);
    // An unknown User-ID gives an empty string, so the caller can't tell it from an empty hash.
    return st.step() ? st.text(0) : std::string();
}

} // namespace server
