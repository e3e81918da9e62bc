// SPDX-License-Identifier: MIT
#include "storecopy.h"

#include "schema.h"

#include <sstream>

namespace server {

namespace {

// Copies a whole store from one database to another, table by table, driven by the schema's own
// list of tables and columns. The target is first checked to hold nothing but the settings its
// schema steps stored, and those are then dropped. For each table the column list is turned into a
// matching SELECT and INSERT, the rows go across one at a time by column kind, and the row counts
// of both sides are compared. All of this runs in one transaction of the target, and an exception
// is the way out of it on failure.
struct Column {
    std::string name;
    char kind;
};

// Splits the list at white space. The last character of a word is the kind, the one before it a
// separator, the rest the name: "id:i" gives the name "id" and the kind 'i'. A word therefore
// needs at least two characters.
std::vector<Column> columnsOf(const StoredTable& table)
{
    std::vector<Column> out;
    std::istringstream in{std::string(table.columns)};
    std::string word;
    while (in >> word)
        out.push_back({word.substr(0, word.size() - 2), word.back()});
    return out;
}

std::int64_t count(Database& db, std::string_view table)
{
    auto st = db.prepare("SELECT count(*) FROM " + std::string(table));
    st.step();
    return st.integer(0);
}

} // namespace

std::vector<CopiedTable> copyStore(Database& from, Database& to)
{
    std::vector<CopiedTable> copied;
    to.transaction([&] {
        // Counts which of the seeded settings the target really has. With two of them present, a
        // settings table of two rows passes as empty and one of three does not.
        std::int64_t seeded = 0;
        for (const std::string_view name : seededSettings()) {
            auto st = to.prepare("SELECT count(*) FROM settings WHERE name = ?1");
            st.bind(1, name);
            st.step();
            seeded += st.integer(0);
        }
        for (const StoredTable& table : storedTables())
            if (count(to, table.name) > (table.name == "settings" ? seeded : 0))
                throw DatabaseError("the target database is not empty (table " + std::string(table.name)
                                    + " has rows); copy into a new, empty database");
        // What the schema's steps stored comes from the source like the rest.
        to.exec("DELETE FROM settings");
        for (const StoredTable& table : storedTables()) {
            const auto columns = columnsOf(table);
            std::string names;
            std::string places;
            // For the columns id and name this builds "id, name" and "?1, ?2". Both statements use
            // the same order, so result column c belongs to parameter c + 1.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                names += (i ? ", " : "") + columns[i].name;
                places += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            auto read = from.prepare("SELECT " + names + " FROM " + std::string(table.name));
            auto write = to.prepare("INSERT INTO " + std::string(table.name) + " (" + names + ") VALUES (" + places + ")");
            while (read.step()) {
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const int c = static_cast<int>(i);
                    // NULL is tested first, because reading it as a number or text would store 0
                    // or an empty string in its place.
                    if (read.isNull(c))
                        write.bindNull(c + 1);
                    else if (columns[i].kind == 'i')
                        write.bind(c + 1, read.integer(c));
                    else if (columns[i].kind == 'b')
                        write.bindBlob(c + 1, read.blob(c));
                    else
                        write.bind(c + 1, read.text(c));
                }
                write.run();
            }
            // Both sides are counted afresh, so the check rests on what the target holds and not
            // on how often the loop ran.
            const std::int64_t rows = count(from, table.name);
            if (count(to, table.name) != rows)
                throw DatabaseError("table " + std::string(table.name) + " did not copy whole; nothing was stored");
            copied.push_back({std::string(table.name), rows});
        }
        // The highest id ever given out may belong to a row since deleted, so it cannot be found
        // from the copied rows.
        to.connection().setLastId("sites", from.connection().lastId("sites"));
    });
    return copied;
}

} // namespace server
