// SPDX-License-Identifier: MIT
#include "config.h"

namespace server {

// Keeps the configuration as a single record in the config row with id 1. loadConfig answers from
// the database's remembered value or reads the row, and configFromRecord falls back to the
// defaults built here, so callers get a complete configuration either way.
protocol::WebConfig defaultConfig()
{
    using protocol::WebConfig;
    WebConfig c;
    for (auto f : {WebConfig::KeyWebmaster, WebConfig::KeyCreateDir, WebConfig::KeyCreateSubdir, WebConfig::KeyNot,
                   WebConfig::KeyUserlist, WebConfig::SpaceKey1, WebConfig::SpaceKey2, WebConfig::SpaceKey3,
                   WebConfig::Opaque149, WebConfig::KeyYellow})
        c.clear(f);
    c.set(WebConfig::MinDirChars, 3);
    c.set(WebConfig::DefaultSpace, 10 * 1024 * 1024);
    c.set(WebConfig::GraceDays, 30);
    // Both flags share one byte; setting them in two calls would leave only the second.
    c.set(WebConfig::Flags, static_cast<std::uint8_t>(WebConfig::UsersChooseDir | WebConfig::UserDirsEnabled));
    c.set(WebConfig::UserlistFile, "USERLIST.HTM");
    c.set(WebConfig::Top10File, "TOP10.HTM");
    c.set(WebConfig::CounterDir, "COUNTERS");
    c.set(WebConfig::CreditsPerHit, 0);
    c.set(WebConfig::BytesPerPacket, 1024);
    c.set(WebConfig::CreditsPerPacket, 0);
    c.set(WebConfig::FreeHits, 1000);
    c.set(WebConfig::FreeBytes, 10 * 1024 * 1024);
    c.set(WebConfig::YellowFile, "YELLOW.HTM");
    c.set(WebConfig::DefaultSite, "www.larkloom.local");
    c.set(WebConfig::NewDays, 14);
    c.set(WebConfig::MultiHoming, 0);
    c.set(WebConfig::StartAllowed, 1);
    c.set(WebConfig::LogonNoticeMode, 1);
    c.set(WebConfig::DefaultPagesOnly, 0);
    c.set(WebConfig::SameIpMinutes, 30);
    c.set(WebConfig::RealCredits, 0);
    c.set(WebConfig::AuditMode, 0);
    return c;
}

protocol::WebConfig configFromRecord(const std::optional<std::string>& record)
{
    protocol::WebConfig c;
    // A record that assign refuses is treated like a missing one.
    if (record && c.assign(*record))
        return c;
    return defaultConfig();
}

protocol::WebConfig loadConfig(Database& db)
{
    // AccountStore::read fills the same "config" entry, so after it this often needs no statement.
    return db.remembered<protocol::WebConfig>("config", [&] {
        auto st = db.prepare("SELECT record FROM config WHERE id = 1");
        return configFromRecord(st.step() ? std::optional(st.blob(0)) : std::nullopt);
    });
}

void storeConfig(Database& db, const protocol::WebConfig& config)
{
    // The id is fixed at 1, so a second store meets the conflict and overwrites the record instead
    // of adding a row.
    db.prepare("INSERT INTO config(id, record) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET record = excluded.record")
        .bindBlob(1, config.toString())
        .run();
}

} // namespace server
