// SPDX-License-Identifier: MIT
#pragma once

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace servertest {

/// Where a test's store goes: "" (the data directory's SQLite file) unless the run is on
/// PostgreSQL (LARKLOOM_TEST_POSTGRES, the connection string of scripts/pgcluster.sh), where each
/// call makes an empty schema of its own and answers a connection string that works in it.
inline std::string testDatabase()
{
    const char* base = std::getenv("LARKLOOM_TEST_POSTGRES");
    if (!base || !*base)
        return {};
    static std::mt19937_64 random{std::random_device{}()};
    const std::string schema = "t" + std::to_string(random() % 1'000'000'000'000ULL);
    PGconn* conn = PQconnectdb(base);
    PGresult* r = PQexec(conn, ("CREATE SCHEMA " + schema).c_str());
    const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!made)
        ADD_FAILURE() << "cannot make a schema for the test: " << why;
    return std::string(base) + " options='-csearch_path=" + schema + "'";
}

/// A second connection string to the same schema as database, for a second server.
inline std::string sameDatabase(const std::string& database) { return database; }

inline bool onPostgres()
{
    const char* base = std::getenv("LARKLOOM_TEST_POSTGRES");
    return base && *base;
}

} // namespace servertest
