// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

#include "replies.h"

#include "protocol/tablist.h"

#include <array>

// The multi-homing hosts and the user directories: sysop-only TAB lists, kept in the order sent.
namespace server::handlers {

namespace {

// Reads and replaces whole tables as flat TAB lists, with one reader and one writer shared by both
// lists. Each table is described by its three statements and its number of columns, and the
// handlers at the end only pick the description. The writer numbers the rows from 1 in the order
// sent, and the reader sorts by that number, so a list comes back as it was stored.
struct Table {
    std::string_view select;
    std::string_view insert;
    std::string_view clear;
    // Columns the client sees, without position. It has to match the columns of select, and insert
    // needs one placeholder more.
    std::size_t width;
};

constexpr Table hosts{"SELECT ip, domain FROM hosts ORDER BY position",
                      "INSERT INTO hosts(position, ip, domain) VALUES (?1, ?2, ?3)", "DELETE FROM hosts", 2};
constexpr Table userDirs{"SELECT dir_name, list_key, site FROM user_dirs ORDER BY position",
                         "INSERT INTO user_dirs(position, dir_name, list_key, site) VALUES (?1, ?2, ?3, ?4)",
                         "DELETE FROM user_dirs", 3};

std::string readTable(RequestContext& ctx, const Table& t)
{
    if (!ctx.caller.sysop)
        return {};
    std::vector<std::string> fields;
    auto st = ctx.db.prepare(t.select);
    // Rows are laid end to end with no row mark; the client has to know the width to cut them
    // apart again.
    while (st.step())
        for (std::size_t i = 0; i < t.width; ++i)
            fields.push_back(st.text(static_cast<int>(i)));
    return protocol::joinTabs(fields);
}

std::string writeTable(RequestContext& ctx, const Table& t)
{
    if (!ctx.caller.sysop)
        return {};
    // An empty text is an empty table; a short last row is filled with empty fields.
    const auto fields = ctx.payload.empty() ? std::vector<std::string>{} : protocol::splitTabs(ctx.payload);
    // Clearing and refilling share one transaction, so a failed insert brings the old list back.
    ctx.db.transaction([&] {
        ctx.db.exec(t.clear);
        auto insert = ctx.db.prepare(t.insert);
        // Runs while a row has at least its first field. With width 3 and 5 fields, rows start at
        // 0 and 3, and 6 ends the loop; the second row lacks field 5 and gets it empty.
        for (std::size_t row = 0; row * t.width < fields.size(); ++row) {
            insert.bind(1, static_cast<std::int64_t>(row + 1));
            for (std::size_t i = 0; i < t.width; ++i) {
                const std::size_t at = row * t.width + i;
                // Placeholders count from 1 and ?1 is the position, so column 0 goes to ?2.
                insert.bind(static_cast<int>(i + 2), at < fields.size() ? std::string_view(fields[at]) : std::string_view());
            }
            insert.run();
        }
    });
    return std::string(reply::Ok);
}

} // namespace

std::string hostsRead(RequestContext& ctx) { return readTable(ctx, hosts); }
std::string hostsWrite(RequestContext& ctx) { return writeTable(ctx, hosts); }
std::string userDirsRead(RequestContext& ctx) { return readTable(ctx, userDirs); }
std::string userDirsWrite(RequestContext& ctx) { return writeTable(ctx, userDirs); }

} // namespace server::handlers
