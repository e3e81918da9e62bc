// SPDX-License-Identifier: MIT
#include "server/diskusage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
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

    EXPECT_EQ(server::spaceInUse(root), 123);
    EXPECT_EQ(server::spaceInUse(root / "EMPTY"), 0);
    EXPECT_EQ(server::spaceInUse(root / "GONE"), 0);
    EXPECT_EQ(server::spaceInUse(root / "A.HTM"), 0);
    fs::remove_all(base);
}
