// SPDX-License-Identifier: MIT
#include "schema.h"

namespace server {

namespace {

// Each step brings the schema from version i to i + 1. Later versions append steps; a step is
// never changed once released, since stored files rely on it.
constexpr std::string_view steps[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE accounts (
    user_id       TEXT PRIMARY KEY COLLATE NOCASE,
    password_hash TEXT NOT NULL DEFAULT '',
    sysop         INTEGER NOT NULL DEFAULT 0,
    created       INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE account_keys (
    user_id TEXT NOT NULL COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    key     TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (user_id, key)
);
CREATE TABLE config (
    id     INTEGER PRIMARY KEY CHECK (id = 1),
    record BLOB NOT NULL
);
CREATE TABLE sites (
    user_id            TEXT PRIMARY KEY COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    site_dir           TEXT NOT NULL,
    domain             TEXT NOT NULL COLLATE NOCASE,
    title              TEXT NOT NULL DEFAULT '',
    description        TEXT NOT NULL DEFAULT '',
    email              TEXT NOT NULL DEFAULT '',
    space_limit        INTEGER NOT NULL DEFAULT 0,
    created_date       INTEGER NOT NULL DEFAULT 0,
    updated_date       INTEGER NOT NULL DEFAULT 0,
    disabled_date      INTEGER NOT NULL DEFAULT 0,
    page_active        INTEGER NOT NULL DEFAULT -1,
    can_create_subdirs INTEGER NOT NULL DEFAULT 0,
    in_directory       INTEGER NOT NULL DEFAULT 0,
    in_userlist        INTEGER NOT NULL DEFAULT 0,
    allow_email        INTEGER NOT NULL DEFAULT 0,
    lost_access        INTEGER NOT NULL DEFAULT 0,
    days_to_expiry     INTEGER NOT NULL DEFAULT 0,
    passwords_allowed  INTEGER NOT NULL DEFAULT -1,
    field2             INTEGER NOT NULL DEFAULT 0,
    field279           INTEGER NOT NULL DEFAULT 0,
    field311           INTEGER NOT NULL DEFAULT 0,
    UNIQUE (domain, site_dir)
);
CREATE TABLE user_items (
    user_id TEXT NOT NULL COLLATE NOCASE,
    item    TEXT NOT NULL,
    value   BLOB NOT NULL,
    PRIMARY KEY (user_id, item)
);
CREATE TABLE hosts (
    position INTEGER PRIMARY KEY,
    ip       TEXT NOT NULL,
    domain   TEXT NOT NULL
);
CREATE TABLE user_dirs (
    position INTEGER PRIMARY KEY,
    dir_name TEXT NOT NULL,
    list_key TEXT NOT NULL,
    site     TEXT NOT NULL
);
CREATE TABLE passwords (
    user_id  TEXT NOT NULL COLLATE NOCASE,
    position INTEGER NOT NULL,
    name     TEXT NOT NULL,
    password TEXT NOT NULL,
    PRIMARY KEY (user_id, position)
);
CREATE TABLE stats_daily (
    domain   TEXT NOT NULL COLLATE NOCASE,
    site_dir TEXT NOT NULL COLLATE NOCASE,
    day      TEXT NOT NULL,
    hits     INTEGER NOT NULL DEFAULT 0,
    bytes    INTEGER NOT NULL DEFAULT 0,
    credits  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (domain, site_dir, day)
);
CREATE TABLE imported_lines (
    digest TEXT PRIMARY KEY
);
CREATE TABLE templates (
    name           TEXT PRIMARY KEY COLLATE NOCASE,
    position       INTEGER NOT NULL,
    title          TEXT NOT NULL,
    question_count INTEGER NOT NULL,
    picture_count  INTEGER NOT NULL,
    body           BLOB NOT NULL
);
CREATE TABLE charts (
    name    TEXT PRIMARY KEY COLLATE NOCASE,
    body    BLOB NOT NULL,
    updated INTEGER NOT NULL
);
)sql",
    // 1 -> 2: statistics belong to a site, not to the place it has now. Sites get an id that is never
    // given again, and the days of a site go with it; days of places that no site holds any more
    // belonged to sites that are gone.
    R"sql(
CREATE TABLE sites_v2 (
    id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id            TEXT NOT NULL UNIQUE COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    site_dir           TEXT NOT NULL,
    domain             TEXT NOT NULL COLLATE NOCASE,
    title              TEXT NOT NULL DEFAULT '',
    description        TEXT NOT NULL DEFAULT '',
    email              TEXT NOT NULL DEFAULT '',
    space_limit        INTEGER NOT NULL DEFAULT 0,
    created_date       INTEGER NOT NULL DEFAULT 0,
    updated_date       INTEGER NOT NULL DEFAULT 0,
    disabled_date      INTEGER NOT NULL DEFAULT 0,
    page_active        INTEGER NOT NULL DEFAULT -1,
    can_create_subdirs INTEGER NOT NULL DEFAULT 0,
    in_directory       INTEGER NOT NULL DEFAULT 0,
    in_userlist        INTEGER NOT NULL DEFAULT 0,
    allow_email        INTEGER NOT NULL DEFAULT 0,
    lost_access        INTEGER NOT NULL DEFAULT 0,
    days_to_expiry     INTEGER NOT NULL DEFAULT 0,
    passwords_allowed  INTEGER NOT NULL DEFAULT -1,
    field2             INTEGER NOT NULL DEFAULT 0,
    field279           INTEGER NOT NULL DEFAULT 0,
    field311           INTEGER NOT NULL DEFAULT 0,
    UNIQUE (domain, site_dir)
);
INSERT INTO sites_v2 (user_id, site_dir, domain, title, description, email, space_limit, created_date,
    updated_date, disabled_date, page_active, can_create_subdirs, in_directory, in_userlist, allow_email,
    lost_access, days_to_expiry, passwords_allowed, field2, field279, field311)
SELECT user_id, site_dir, domain, title, description, email, space_limit, created_date,
    updated_date, disabled_date, page_active, can_create_subdirs, in_directory, in_userlist, allow_email,
    lost_access, days_to_expiry, passwords_allowed, field2, field279, field311 FROM sites ORDER BY rowid;
CREATE TABLE stats_v2 (
    site_id INTEGER NOT NULL REFERENCES sites_v2(id) ON DELETE CASCADE,
    day     TEXT NOT NULL,
    hits    INTEGER NOT NULL DEFAULT 0,
    bytes   INTEGER NOT NULL DEFAULT 0,
    credits INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (site_id, day)
);
INSERT INTO stats_v2 (site_id, day, hits, bytes, credits)
SELECT s.id, d.day, d.hits, d.bytes, d.credits FROM stats_daily d
JOIN sites_v2 s ON s.domain = d.domain AND upper(trim(s.site_dir)) = upper(trim(d.site_dir));
DROP TABLE stats_daily;
DROP TABLE sites;
ALTER TABLE sites_v2 RENAME TO sites;
ALTER TABLE stats_v2 RENAME TO stats_daily;
)sql",
    // 2 -> 3
    R"sql(
CREATE TABLE settings (
    name  TEXT PRIMARY KEY COLLATE NOCASE,
    value TEXT NOT NULL
);
CREATE TABLE templates_removed (
    name TEXT PRIMARY KEY COLLATE NOCASE
);
)sql",
    // 3 -> 4: the protected-file charges of a day, which come on top of its share of the month's.
    R"sql(
ALTER TABLE stats_daily ADD COLUMN extra_credits INTEGER NOT NULL DEFAULT 0;
)sql",
    // 4 -> 5: how far each access log has been counted, a row per file, known by its first bytes.
    // The listener's logs written before this are taken as counted (the setting), so an upgrade
    // does not count them again.
    R"sql(
CREATE TABLE log_reads (
    domain      TEXT NOT NULL COLLATE NOCASE,
    head        TEXT NOT NULL,
    head_length INTEGER NOT NULL,
    read_to     INTEGER NOT NULL,
    reader      TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (domain, head)
);
INSERT INTO settings(name, value) VALUES ('LogsCountedBefore', '1');
)sql",
    // 5 -> 6: servers that share the store keep a journal each, so a log's mark names the node
    // that writes it ('' for the one server of a data directory); and the failed log-ons of an
    // address, which every node counts together.
    R"sql(
CREATE TABLE log_reads_v6 (
    domain      TEXT NOT NULL COLLATE NOCASE,
    node        TEXT NOT NULL DEFAULT '',
    head        TEXT NOT NULL,
    head_length INTEGER NOT NULL,
    read_to     INTEGER NOT NULL,
    reader      TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (domain, node, head)
);
INSERT INTO log_reads_v6(domain, node, head, head_length, read_to, reader)
    SELECT domain, '', head, head_length, read_to, reader FROM log_reads;
DROP TABLE log_reads;
ALTER TABLE log_reads_v6 RENAME TO log_reads;
CREATE TABLE logon_failures (
    address  TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_ms  INTEGER NOT NULL,
    until_ms INTEGER NOT NULL
);
)sql",
    // 6 -> 7: what nodes on one store judge together: the last counted hit of a visitor on a site
    // (the same-visitor window), and the failed passwords of protected pages by address.
    R"sql(
CREATE TABLE visitor_hits (
    domain   TEXT NOT NULL,
    site_dir TEXT NOT NULL,
    visitor  TEXT NOT NULL,
    last_hit INTEGER NOT NULL,
    PRIMARY KEY (domain, site_dir, visitor)
);
CREATE INDEX visitor_hits_by_time ON visitor_hits(last_hit);
CREATE TABLE page_password_failures (
    address  TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_ms  INTEGER NOT NULL,
    next_ms  INTEGER NOT NULL
);
)sql",
};

} // namespace

static_assert(std::size(steps) == schemaVersion);

std::string_view migration(int from) { return steps[from]; }

std::span<const StoredTable> storedTables()
{
    static constexpr StoredTable tables[] = {
        {"accounts", "user_id:t password_hash:t sysop:i created:i"},
        {"account_keys", "user_id:t key:t"},
        {"config", "id:i record:b"},
        {"sites", "id:i user_id:t site_dir:t domain:t title:t description:t email:t space_limit:i created_date:i "
                  "updated_date:i disabled_date:i page_active:i can_create_subdirs:i in_directory:i in_userlist:i "
                  "allow_email:i lost_access:i days_to_expiry:i passwords_allowed:i field2:i field279:i field311:i"},
        {"user_items", "user_id:t item:t value:b"},
        {"hosts", "position:i ip:t domain:t"},
        {"user_dirs", "position:i dir_name:t list_key:t site:t"},
        {"passwords", "user_id:t position:i name:t password:t"},
        {"stats_daily", "site_id:i day:t hits:i bytes:i credits:i extra_credits:i"},
        {"imported_lines", "digest:t"},
        {"templates", "name:t position:i title:t question_count:i picture_count:i body:b"},
        {"charts", "name:t body:b updated:i"},
        {"settings", "name:t value:t"},
        {"templates_removed", "name:t"},
        {"log_reads", "domain:t node:t head:t head_length:i read_to:i reader:t"},
        {"logon_failures", "address:t failures:i last_ms:i until_ms:i"},
        {"visitor_hits", "domain:t site_dir:t visitor:t last_hit:i"},
        {"page_password_failures", "address:t failures:i last_ms:i next_ms:i"},
    };
    return tables;
}

std::span<const std::string_view> seededSettings()
{
    static constexpr std::string_view names[] = {"LogsCountedBefore"};
    return names;
}

} // namespace server
