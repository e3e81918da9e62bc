// SPDX-License-Identifier: MIT
#pragma once

#include "caller.h"
#include "database.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// The BBS accounts the server knows: User-ID, keys, sysop flag and password hash.
/// User-IDs are stored in upper case and compared without regard to case.
class AccountStore {
public:
    explicit AccountStore(Database& db)
        : m_db(db)
    {
    }

    /// Creates an account; false when the User-ID is taken or not a valid User-ID.
    bool create(std::string_view userId, bool sysop, std::time_t now);
    bool exists(std::string_view userId);
    bool remove(std::string_view userId);
    /// Every User-ID in ascending order.
    std::vector<std::string> list();
    std::optional<Caller> find(std::string_view userId);

    void setSysop(std::string_view userId, bool sysop);
    void setKeys(std::string_view userId, const std::vector<std::string>& keys);
    void addKey(std::string_view userId, std::string_view key);
    void removeKey(std::string_view userId, std::string_view key);
    void setPasswordHash(std::string_view userId, std::string_view hash);
    std::string passwordHash(std::string_view userId);

    /// A User-ID is 1 to 29 printable characters without TAB, NUL or control characters.
    static bool validUserId(std::string_view userId);

private:
    std::optional<Caller> read(std::string_view userId);

    Database& m_db;
};

} // namespace server
