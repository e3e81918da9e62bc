// SPDX-License-Identifier: MIT
#include "server/sites/diskusage.h"
#include "server/sites/usage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Builds small directory trees under the temporary directory and checks the bytes that the server
// counts in them. The first test walks a tree once with spaceInUse; the second asks a SiteUsage
// that keeps its figures, is told of changes through adjust and forget, and reads time from a
// variable the test moves by hand. Both put the process id in the directory name, so that runs
// side by side do not meet.
void writeFile(const fs::path& p, std::size_t bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}
} // namespace

TEST(SpaceInUse, SumsFilesAtEveryDepthAndSkipsLinks)
{
    const auto base = fs::temp_directory_path() / ("lldu-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const auto root = base / "site";
    writeFile(root / "A.HTM", 100);
    writeFile(root / "SUB" / "B.GIF", 20);
    writeFile(root / "SUB" / "DEEP" / "C.TXT", 3);
    fs::create_directories(root / "EMPTY");
    writeFile(base / "outside" / "BIG.BIN", 5000);
    fs::create_symlink(base / "outside" / "BIG.BIN", root / "LINK.BIN");
    fs::create_directory_symlink(base / "outside", root / "LINKDIR");

    // 100 + 20 + 3; following either link would add 5000.
    EXPECT_EQ(server::spaceInUse(root), 123);
    EXPECT_EQ(server::spaceInUse(root / "EMPTY"), 0);
    EXPECT_EQ(server::spaceInUse(root / "GONE"), 0);
    EXPECT_EQ(server::spaceInUse(root / "A.HTM"), 0);
    fs::remove_all(base);
}

// A site at a domain's root holds the sites below it: a change in the inner one moves both
// figures; files changed behind the server's back count once the figure is old.
TEST(SiteUsage, KeepsFiguresForNestedRootsUntilTheyAreOld)
{
    const auto base = fs::canonical(fs::temp_directory_path()) / ("llsu-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const auto domain = base / "www.example.com";
    const auto inner = domain / "BOB";
    writeFile(domain / "INDEX.HTM", 10);
    writeFile(inner / "A.HTM", 5);
    auto now = std::chrono::steady_clock::time_point{};
    server::SiteUsage usage(std::chrono::milliseconds(1000), [&] { return now; });

    EXPECT_EQ(usage.inUse(domain), 15);
    EXPECT_EQ(usage.inUse(inner), 5);
    // Nothing is written to disk here, so 5 + 7 = 12 and 15 + 7 + 1 = 23 can come only from the
    // kept figures.
    usage.adjust(inner / "B.HTM", 7);
    usage.adjust(domain / "C.HTM", 1);
    usage.adjust(base / "other" / "D.HTM", 100);
    EXPECT_EQ(usage.inUse(domain), 23);
    EXPECT_EQ(usage.inUse(inner), 12);

    writeFile(inner / "BEHIND.HTM", 40);
    now += std::chrono::milliseconds(999);
    EXPECT_EQ(usage.inUse(inner), 12) << "a fresh figure is trusted";
    now += std::chrono::milliseconds(1);
    // The walk finds 5 + 40; the 7 bytes of B.HTM were never on disk and go.
    EXPECT_EQ(usage.inUse(inner), 45) << "an old figure is walked again";

    // The clock stands still from here, so without this call the 45 just walked would still be
    // fresh.
    usage.forget(inner / "A.HTM");
    fs::remove(inner / "A.HTM");
    EXPECT_EQ(usage.inUse(domain), 50) << "forgetting a file drops every root that holds it";
    EXPECT_EQ(usage.inUse(inner), 40);
    fs::remove_all(base);
}
