// SPDX-License-Identifier: MIT
#pragma once

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace servertest {

/// The PostgreSQL server of the run: LARKLOOM_TEST_POSTGRES, a connection string, or the file
/// LARKLOOM_TEST_POSTGRES_INFO names (scripts/pgcluster.sh writes one); "" for a run on SQLite.
inline std::string postgresBase()
{
    if (const char* base = std::getenv("LARKLOOM_TEST_POSTGRES"); base && *base)
        return base;
    const char* file = std::getenv("LARKLOOM_TEST_POSTGRES_INFO");
    if (!file || !*file)
        return {};
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (line.empty())
        ADD_FAILURE() << "no connection string in " << file << " (did scripts/pgcluster.sh start?)";
    return line;
}

/// Where a test's store goes: "" (the data directory's SQLite file) unless the run is on
/// PostgreSQL, where each call makes an empty schema of its own and answers a connection string
/// that works in it.
inline std::string testDatabase()
{
    static const std::string server = postgresBase();
    if (server.empty())
        return {};
    const char* base = server.c_str();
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

inline bool onPostgres() { return !postgresBase().empty(); }

} // namespace servertest
