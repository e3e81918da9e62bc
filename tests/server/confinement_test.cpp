// SPDX-License-Identifier: MIT
#include "sitefixture.h"

#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>

#include <atomic>
#include <thread>

using namespace servertest;
namespace request = protocol::request;

namespace {

std::string record(std::string_view path) { return protocol::FileInfoRecord::naming(path).toString(); }
std::string renaming(std::string_view from, std::string_view to) { return protocol::RenameRecord::of(from, to).toString(); }

// Swaps a folder of the site with a link to a folder outside, over and over, until stopped.
class Swapper {
public:
    Swapper(const fs::path& folder, const fs::path& link)
        : m_thread([this, folder, link] {
            while (!m_stop.load(std::memory_order_relaxed)) {
                ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
                m_swaps.fetch_add(1, std::memory_order_relaxed);
            }
        })
    {
    }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
    }
    long swaps() const { return m_swaps.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_swaps{0};
    std::thread m_thread;
};

} // namespace

using Confinement = SiteFixture;

// Between a path's check and the operation on it, a folder of the site keeps turning into a link
// out of it. Every kind of file request runs through that folder; none may touch, read or list
// anything outside.
TEST_F(Confinement, AFolderSwappedForALinkOutsideDuringRequestsLeadsNowhere)
{
    const std::string secret = "outside secret bytes";
    put(outside / "X.HTM", secret);
    put(outside / "ONLYOUT.HTM", secret);
    fs::create_directories(outside / "D");
    fs::create_directories(outside / "E");
    put(root / "SUB" / "X.HTM", "in");
    fs::create_directory_symlink(outside, root / ".SWAP");
    const auto before = elsewhere();
    const std::string outsideSize = std::to_string(secret.size());

    int leaks = 0;
    {
        Swapper swapper(root / "SUB", root / ".SWAP");
        for (int round = 0; round < 400; ++round) {
            const std::string fil = read(request::FilRequest("\\SUB\\"));
            const std::string dir = read(request::DirRequest("\\SUB\\"));
            if (fil.find("ONLYOUT") != std::string::npos || dir.find('D') != std::string::npos)
                ++leaks;
            protocol::FileInfoRecord info;
            if (info.assign(read(request::InfRequest("\\SUB\\X.HTM")))
                && info.get(protocol::FileInfoRecord::Size) == static_cast<std::int32_t>(secret.size()))
                ++leaks;
            if (auto down = app->download("ALICE", request::DownloadRequest("/tmp/x", "\\SUB\\ONLYOUT.HTM")))
                ++leaks;
            if (auto down = app->download("ALICE", request::DownloadRequest("/tmp/x", "\\SUB\\X.HTM"));
                down && drain(*down) == secret)
                ++leaks;
            if (auto up = app->upload("ALICE", request::UploadRequest("\\SUB\\NEW.HTM"))) {
                const std::string_view bytes = "uploaded";
                up->write(std::span<const char>(bytes.data(), bytes.size()));
                up->commit({});
            }
            write(request::Del, record("\\SUB\\X.HTM"));
            write(request::Del, record("\\SUB\\NEW.HTM"));
            write(request::Md, record("\\SUB\\M"));
            write(request::Rd, record("\\SUB\\D"));
            write(request::Rd, record("\\SUB\\E"));
            write(request::Rd, record("\\SUB\\M"));
            write(request::Ren, renaming("\\SUB\\ONLYOUT.HTM", "\\MOVED.HTM"));
            write(request::Ren, renaming("\\SUB\\X.HTM", "\\SUB\\Y.HTM"));
        }
        EXPECT_GT(swapper.swaps(), 0);
    }
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(elsewhere(), before);
    EXPECT_FALSE(fs::exists(root / "MOVED.HTM"));
}

// A link keeps its text when it moves: a relative one that led to a file beside it would lead
// into another user's site from one folder up.
TEST_F(Confinement, RenMovesNoLinkSoThatItLeadsOutOfTheSite)
{
    put(root / "SUB" / "PAGE.HTM", "own page");
    put(root.parent_path() / "BOB" / "INDEX.HTM", "bob's page");
    fs::create_symlink("../BOB/INDEX.HTM", root / "SUB" / "X.HTM");   // inside: SUB/../BOB is ALICE/BOB
    fs::create_symlink("PAGE.HTM", root / "SUB" / "SAME.HTM");         // fine anywhere in SUB
    fs::create_symlink("../PAGE.HTM", root / "SUB" / "UP.HTM");        // ALICE/PAGE.HTM: missing, inside
    fs::create_symlink("../../BOB/INDEX.HTM", root / "SUB" / "OUT.HTM"); // already out
    fs::create_directories(root / "BOB");
    put(root / "BOB" / "INDEX.HTM", "alice's own BOB folder");

    const struct {
        const char* from;
        const char* to;
        const char* reply;
    } cases[] = {
        {"\\SUB\\X.HTM", "\\X.HTM", ""},           // would become ../BOB/INDEX.HTM from the root
        {"\\SUB\\OUT.HTM", "\\SUB\\OUT2.HTM", ""}, // leads out where it is
        {"\\SUB\\UP.HTM", "\\UP.HTM", ""},         // ../PAGE.HTM from the root
        {"\\SUB\\SAME.HTM", "\\SUB\\SAME2.HTM", "OK"},
        {"\\SUB\\X.HTM", "\\SUB\\X2.HTM", "OK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write(request::Ren, renaming(c.from, c.to)), c.reply) << c.from << " -> " << c.to;
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "X.HTM")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "UP.HTM")));
    EXPECT_TRUE(fs::is_symlink(root / "SUB" / "OUT.HTM"));
    EXPECT_EQ(fs::read_symlink(root / "SUB" / "X2.HTM"), "../BOB/INDEX.HTM");
    EXPECT_EQ(contents(root / "SUB" / "SAME2.HTM"), "own page");
}

// Links inside the site still work as before: followed from the root, never out of it.
TEST_F(Confinement, LinksThatStayInsideAreFollowedAndOnesThatLeaveAreNot)
{
    put(root / "REAL" / "X.HTM", "x");
    put(outside / "S.HTM", "secret");
    fs::create_directory_symlink("REAL", root / "REL");
    fs::create_directory_symlink(root / "REAL", root / "ABS");
    fs::create_directory_symlink("REL", root / "CHAIN");
    fs::create_directory_symlink("../" + root.filename().string() + "/REAL", root / "ROUND");
    fs::create_directory_symlink(".", root / "SELF");
    fs::create_symlink("/proc/self/root" + outside.string() + "/S.HTM", root / "PROC.HTM");
    fs::create_symlink("LOOP1.HTM", root / "LOOP2.HTM");
    fs::create_symlink("LOOP2.HTM", root / "LOOP1.HTM");

    for (const char* dir : {"\\REL", "\\ABS", "\\CHAIN", "\\SELF\\REAL"})
        EXPECT_EQ(read(request::InfRequest(std::string(dir) + "\\X.HTM")).size(), protocol::FileInfoRecord::size) << dir;
    for (const char* path : {"\\ROUND\\X.HTM", "\\PROC.HTM", "\\LOOP1.HTM"})
        EXPECT_EQ(read(request::InfRequest(path)), "") << path;
    EXPECT_EQ(read(request::DirRequest("\\")), "ABS\tCHAIN\tREAL\tREL\tSELF\t");
    auto down = app->download("ALICE", request::DownloadRequest("/tmp/x", "\\CHAIN\\X.HTM"));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(drain(*down), "x");
}

// What a killed upload of an older version (or a file system without unnamed files) left in the
// spool goes when the server starts; a file a live upload holds stays.
TEST_F(Confinement, TheSpoolIsSweptOfWhatCrashedUploadsLeftAtStart)
{
    const fs::path spool = app->paths().spool();
    put(spool / "upload-OLD123", std::string(1000, 'x'));
    const int held = ::open((spool / "upload-LIVE45").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    put(spool / "OTHER", "not ours");

    const fs::path data = app->paths().dataDir;
    app.reset();
    app = std::make_unique<server::Application>(data);
    EXPECT_FALSE(fs::exists(spool / "upload-OLD123"));
    EXPECT_TRUE(fs::exists(spool / "upload-LIVE45"));
    EXPECT_TRUE(fs::exists(spool / "OTHER"));
    ::close(held);
}
