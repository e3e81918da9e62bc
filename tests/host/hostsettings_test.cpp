// SPDX-License-Identifier: MIT
#include "host/hostsettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using host::HostSettings;

// The returned lookup owns its copy of the map, so it stays valid after this call. A missing name
// gives nullopt while a name set to "" gives an empty string, which lets the tests tell unset
// variables from empty ones.
HostSettings::Environment envOf(std::map<std::string, std::string, std::less<>> vars)
{
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        // The map's transparent comparator lets find take the string_view directly, without
        // building a std::string for the lookup.
        if (const auto it = vars.find(name); it != vars.end())
            return it->second;
        return std::nullopt;
    };
}

// GoogleTest builds a new fixture object for each test, so no configuration file is carried from
// one test to the next. The temporary directory is removed with the fixture.
class HostSettingsTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    fs::path writeConfig(const std::string& text)
    {
        const fs::path file = root() / "conf" / "host.conf";
        fs::create_directories(file.parent_path());
        // Opening the stream truncates an older file, so loops can call this again for the next
        // case. The unnamed stream closes at the end of the statement, which flushes the text
        // before load() reads it.
        std::ofstream(file) << text;
        return file;
    }
    QTemporaryDir m_dir;
};

TEST_F(HostSettingsTest, DefaultsFollowTheXdgDirectories)
{
    const auto s = HostSettings::load(envOf({{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"HOME", "/h"}}));
    EXPECT_EQ(s.configFile, "/cfg/larkloom/host.conf");
    EXPECT_EQ(s.dataDir, "/data/larkloom/server");
    EXPECT_EQ(s.homeDir, "/data/larkloom/home");
    // The host store is derived from dataDir as its sibling, and the trace file below follows
    // homeDir.
    EXPECT_EQ(s.hostStoreDir(), "/data/larkloom/host");
    EXPECT_EQ(s.userId, HostSettings::loginUserId());
    EXPECT_FALSE(s.trace);
    EXPECT_EQ(s.traceFile, "/data/larkloom/home/trace.log");
}

TEST_F(HostSettingsTest, WithoutXdgVariablesTheHomeDirectoryIsUsed)
{
    // A relative XDG value is ignored, as if it were not set.
    const auto s = HostSettings::load(envOf({{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}}));
    EXPECT_EQ(s.configFile, "/h/.config/larkloom/host.conf");
    EXPECT_EQ(s.dataDir, "/h/.local/share/larkloom/server");
}

TEST_F(HostSettingsTest, FileValuesAndEnvironmentOverrides)
{
    // The spacing around "=" varies on purpose, and the last two lines have to be skipped without
    // spoiling the values before them.
    const fs::path file = writeConfig("# host settings\n"
                                      "data_dir = srv\n"
                                      "home_dir=/srv/home\n"
                                      "user_id = alice\n"
                                      "trace = on\n"
                                      "unknown = ignored\n"
                                      "no equals sign\n");
    const fs::path folder = file.parent_path();

    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> env;
        fs::path dataDir;
        fs::path homeDir;
        std::string userId;
        bool trace;
        fs::path traceFile;
    };
    // A relative path is resolved by where it was written: "srv" in the file lands beside
    // host.conf, while "here/data" from the environment lands under the current directory.
    // User-IDs come out in upper case from both sources.
    const Case cases[] = {
        {"file only", {}, folder / "srv", "/srv/home", "ALICE", true, "/srv/home/trace.log"},
        {"environment wins",
         {{"LARKLOOM_DATA_DIR", "/t/d"}, {"LARKLOOM_HOME_DIR", "/t/h"}, {"LARKLOOM_USER_ID", "bob"}, {"LARKLOOM_TRACE", "0"}},
         "/t/d",
         "/t/h",
         "BOB",
         false,
         "/t/h/trace.log"},
        {"empty variables count as unset", {{"LARKLOOM_DATA_DIR", ""}, {"LARKLOOM_USER_ID", ""}}, folder / "srv",
         "/srv/home", "ALICE", true, "/srv/home/trace.log"},
        {"relative environment path is fixed at load",
         {{"LARKLOOM_DATA_DIR", "here/data"}},
         (fs::current_path() / "here/data").lexically_normal(),
         "/srv/home",
         "ALICE",
         true,
         "/srv/home/trace.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so the variable that points load() at the test's file goes into a
        // copy.
        auto env = c.env;
        env["LARKLOOM_CONFIG_FILE"] = file.string();
        const auto s = HostSettings::load(envOf(env));
        EXPECT_EQ(s.configFile, file);
        EXPECT_EQ(s.dataDir, c.dataDir);
        EXPECT_EQ(s.homeDir, c.homeDir);
        EXPECT_EQ(s.userId, c.userId);
        EXPECT_EQ(s.trace, c.trace);
        EXPECT_EQ(s.traceFile, c.traceFile);
        EXPECT_TRUE(s.dataDir.is_absolute());
    }
}

TEST_F(HostSettingsTest, AnEndOfLineCommentIsNotPartOfTheValue)
{
    struct Case {
        const char* line;
        fs::path dataDir;
        std::string server;
    };
    // A "#" starts a comment after a space or a tab, but not inside quotes or directly after other
    // text. Quotes are stripped as a pair, so a lone opening quote stays in the value.
    const Case cases[] = {
        {"data_dir = /x   # comment\nserver = bbs:5170 # the daemon", "/x", "bbs:5170"},
        {"data_dir = /x\t# after a tab\nserver = bbs:5170#not a comment", "/x", "bbs:5170#not a comment"},
        {"data_dir = \"/srv/a #1\"  # quoted\nserver = \"bbs:5170\"", "/srv/a #1", "bbs:5170"},
        {"data_dir = # nothing but a comment\nserver = \"half quoted", "", "\"half quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path file = writeConfig(c.line + std::string("\n"));
        const auto s = HostSettings::load(envOf({{"LARKLOOM_CONFIG_FILE", file.string()}, {"HOME", "/h"}}));
        // An empty dataDir in the table stands for the default: a value that is nothing but a
        // comment counts as not given, and the path then comes from HOME.
        EXPECT_EQ(s.dataDir, c.dataDir.empty() ? fs::path("/h/.local/share/larkloom/server") : c.dataDir);
        EXPECT_EQ(s.server, c.server);
    }
}

TEST_F(HostSettingsTest, HostStoreSitsBesideTheDataDirectory)
{
    HostSettings s;
    // The last folder name is replaced by "host", and neither a trailing slash nor a "." component
    // may be mistaken for that name.
    for (const char* data : {"/x/server", "/x/server/", "/x/./server"}) {
        s.dataDir = data;
        EXPECT_EQ(s.hostStoreDir(), "/x/host") << data;
    }
}

} // namespace
