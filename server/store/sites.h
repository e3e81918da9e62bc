// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"
#include "paths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// One user's site as stored; the `UserSite` record is derived from it (and from the account,
/// the configuration and the files) when a client reads it.
struct SiteRow {
    std::string userId;
    std::string siteDir; ///< upper case; blank for a site at the domain's root
    std::string domain;  ///< lower case
    std::string title;
    std::string description;
    std::string email;
    std::int64_t spaceLimit = 0; ///< bytes, 0 = unlimited
    std::uint16_t createdDate = 0;
    std::uint16_t updatedDate = 0;
    std::uint16_t disabledDate = 0;
    bool pageActive = true;
    bool canCreateSubdirs = false;
    bool inDirectory = false;
    bool inUserlist = false;
    bool allowEmail = false;
    bool lostAccess = false;
    std::int16_t daysToExpiry = 0;
    bool passwordsAllowed = true;
    std::int16_t field2 = 0; ///< returned to the clients as received
    std::int16_t field279 = 0;
    std::int16_t field311 = 0;
};

/// Site records in the store.
class SiteStore {
public:
    explicit SiteStore(Database& db)
        : m_db(db)
    {
    }

    std::optional<SiteRow> find(std::string_view userId);
    /// The site at a directory of a domain, if one is there.
    std::optional<SiteRow> findByDir(std::string_view domain, std::string_view siteDir);
    /// Inserts or replaces the site of row.userId.
    void put(const SiteRow& row);
    bool remove(std::string_view userId);
    std::vector<SiteRow> all();

    /// The columns of a row, each after prefix ("s."), for a statement of another store that
    /// reads a site along; rowAt reads them back from column first on.
    static std::string columnsOf(std::string_view prefix);
    static SiteRow rowAt(const Statement& st, int first);

private:
    std::optional<SiteRow> read(std::string_view userId);

    Database& m_db;
};

/// The directory that holds a site's files: web/<domain>/<SITEDIR>, or the domain's root for a
/// blank directory.
std::filesystem::path siteRoot(const Paths& paths, const SiteRow& row);

} // namespace server
