// SPDX-License-Identifier: MIT
#include "server/database.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Database, NewFileGetsTheCurrentSchemaAndReopensWithoutMigrating)
{
    const auto dir = std::filesystem::temp_directory_path() / ("lldb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        server::Database db(dir / "t.db");
        EXPECT_EQ(db.version(), server::Database::schemaVersion);
        db.exec("INSERT INTO accounts(user_id) VALUES ('BOB')");
    }
    server::Database again(dir / "t.db");
    auto st = again.prepare("SELECT count(*) FROM accounts WHERE user_id = 'bob'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1);
    std::filesystem::remove_all(dir);
}
