// SPDX-License-Identifier: MIT
#include "protocol/remotepath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace protocol;

namespace {
// The length 3 is needed because the NUL would end the literal if it were read as a C string,
// leaving only "A". The tables below use it as a name with a NUL inside.
const std::string withNul("A\0B", 3);
}

TEST(RemotePath, OnlyPlainNamesAreSafe)
{
    // "..." and ".HIDDEN" pass, so a leading dot is no ground for refusal; only the exact names
    // "." and ".." are refused for their dots. A separator, colon, quote or NUL anywhere in the
    // name refuses it.
    const std::pair<std::string, bool> cases[] = {
        {"A.HTM", true},     {"readme.txt", true}, {"PROTECT", true},   {"...", true},      {".HIDDEN", true},
        {"", false},         {".", false},         {"..", false},       {"A\\B", false},    {"\\A", false},
        {"A/B", false},      {"C:", false},        {"C:X", false},      {withNul, false},   {"A\"B", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(isSafeRemoteName(name), safe) << '"' << name << '"';
}

TEST(RemotePath, LocalPathsStayBelowTheirBase)
{
    struct Case {
        std::string base;
        std::string remote;
        // nullopt means that the remote path must be refused, not shortened or repaired.
        std::optional<std::string> local;
    };
    // Dot components are refused, not resolved: "\SUB\.." would end at the base itself and still
    // gives nullopt. An empty base gives a relative path, and a closing backslash leaves no slash
    // at the end. A quote is refused too; it would end the f="..." group that carries a local path
    // in a request.
    const Case cases[] = {
        {"/home/u/web", "\\SUB\\PAGE.HTM", "/home/u/web/SUB/PAGE.HTM"},
        {"/home/u/web", "SUB\\PAGE.HTM", "/home/u/web/SUB/PAGE.HTM"},
        {"/home/u/web/", "\\A.HTM", "/home/u/web/A.HTM"},
        {"/home/u/web", "\\SUB\\", "/home/u/web/SUB"},
        {"/home/u/web", "\\", "/home/u/web"},
        {"/home/u/web", "", "/home/u/web"},
        {"/", "\\A.HTM", "/A.HTM"},
        {"", "\\A.HTM", "A.HTM"},
        {"/home/u/web", "..\\..\\x", std::nullopt},
        {"/home/u/web", "A\\..\\..\\B", std::nullopt},
        {"/home/u/web", "\\SUB\\..", std::nullopt},
        {"/home/u/web", "\\.\\A.HTM", std::nullopt},
        {"/home/u/web", "C:\\X", std::nullopt},
        {"/home/u/web", "A/B", std::nullopt},
        {"/home/u/web", "/etc/passwd", std::nullopt},
        {"/home/u/web", "\\" + withNul, std::nullopt},
        {"/home/u/web", "\\X\")(f=\"/tmp/y", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localPathFor(c.base, c.remote), c.local) << c.base << " + " << c.remote;
}

TEST(RemotePath, RemotePathsOfLocalFilesUseBackslashes)
{
    struct Case {
        std::string folder;
        std::string local;
        std::optional<std::string> remote;
    };
    // Slashes turn into backslashes, so a local name that already holds a backslash is refused:
    // "a\b.htm" would otherwise read as a file in a folder "a".
    const Case cases[] = {
        {"\\WEB", "sub/page.htm", "\\WEB\\sub\\page.htm"},
        {"\\WEB\\", "A.HTM", "\\WEB\\A.HTM"},
        {"\\", "A.HTM", "\\A.HTM"},
        {"", "A.HTM", "\\A.HTM"},
        {"\\WEB", "", "\\WEB"},
        {"\\", "a\\b.htm", std::nullopt},
        {"\\", "../x", std::nullopt},
        {"\\", "x:y", std::nullopt},
        {"\\", "sub/" + withNul, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remotePathFor(c.folder, c.local), c.remote) << c.folder << " + " << c.local;
}

TEST(RemotePath, JoinPutsExactlyOneBackslashBetween)
{
    // An empty name adds nothing and keeps the folder's closing backslash, which the round trip of
    // "\SUB\" in the next test relies on.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"\\", "A.HTM", "\\A.HTM"},           {"", "A.HTM", "\\A.HTM"},
        {"\\SUB", "A.HTM", "\\SUB\\A.HTM"},   {"\\SUB\\", "A.HTM", "\\SUB\\A.HTM"},
        {"\\SUB", "\\A.HTM", "\\SUB\\A.HTM"}, {"\\SUB\\", "\\A.HTM", "\\SUB\\A.HTM"},
        {"\\SUB\\", "", "\\SUB\\"},
    };
    for (const auto& [folder, name, joined] : cases)
        EXPECT_EQ(remoteJoin(folder, name), joined) << folder << " + " << name;
}

TEST(RemotePath, ParentAndNameSplitAtTheLastBackslash)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"\\SUB\\PAGE.HTM", "\\SUB\\", "PAGE.HTM"},
        {"\\A\\B\\C.GIF", "\\A\\B\\", "C.GIF"},
        {"\\PAGE.HTM", "\\", "PAGE.HTM"},
        {"\\SUB\\", "\\SUB\\", ""},
        {"\\", "\\", ""},
        {"PAGE.HTM", "\\", "PAGE.HTM"},
        {"SUB\\X", "\\SUB\\", "X"},
    };
    for (const auto& [path, parent, name] : cases) {
        EXPECT_EQ(remoteParent(path), parent) << path;
        EXPECT_EQ(remoteName(path), name) << path;
        // A path without a leading backslash cannot round-trip: "PAGE.HTM" has the parent "\", so
        // joining gives "\PAGE.HTM". front() needs a path that is not empty, which each row above
        // supplies.
        if (path.front() == RemoteSeparator) {
            EXPECT_EQ(remoteJoin(remoteParent(path), remoteName(path)), path);
        }
    }
}

TEST(RemotePath, SiteNamesMatchWithoutRegardToCase)
{
    EXPECT_TRUE(sameRemoteName("index.htm", "INDEX.HTM"));
    EXPECT_TRUE(sameRemoteName("Pic_1.Gif", "PIC_1.GIF"));
    EXPECT_FALSE(sameRemoteName("A.HTM", "A.HTML"));
    EXPECT_FALSE(sameRemoteName("A.HTM", "B.HTM"));
}
