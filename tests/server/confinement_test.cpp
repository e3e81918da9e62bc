// SPDX-License-Identifier: MIT
#include "teststore.h"
#include "sitefixture.h"

#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>

#include <atomic>
#include <functional>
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

namespace {

// One kind of file request at a time against the same swap, each with a file or folder of the
// same name inside and outside, so that an operation that follows the link finds its target.
struct RaceCase {
    const char* kind;
    // Prepares the real folder (through its descriptor, wherever it is now) before one request.
    std::function<void(int sub)> prepare;
    // Sends the request; true when it did its work inside.
    std::function<bool(server::Application& app)> request;
    // Undoes the request's work inside, through the folder's descriptor.
    std::function<void(int sub)> undo;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.kind; }

void putAt(int dir, const char* name, std::string_view bytes)
{
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}
void nothing(int) {}

std::string written(server::Application& app, std::string_view request, std::string_view payload)
{
    return app.write("ALICE", request, payload);
}

const std::string outsideBytes = "outside secret bytes";

const RaceCase raceCases[] = {
    {"Upload", nothing,
     [](server::Application& app) {
         auto up = app.upload("ALICE", request::UploadRequest("\\SUB\\NEW.HTM"));
         if (!up)
             return false;
         const std::string_view bytes = "uploaded";
         up->write(std::span<const char>(bytes.data(), bytes.size()));
         return up->commit({}) == server::UploadRefusal::None;
     },
     [](int sub) { ::unlinkat(sub, "NEW.HTM", 0); }},
    {"Delete", [](int sub) { putAt(sub, "X.HTM", "in"); },
     [](server::Application& app) { return written(app, request::Del, record("\\SUB\\X.HTM")) == "OK"; }, nothing},
    {"RemoveDirectory", [](int sub) { ::mkdirat(sub, "D", 0755); },
     [](server::Application& app) { return written(app, request::Rd, record("\\SUB\\D")) == "OK"; }, nothing},
    {"MakeDirectory", nothing,
     [](server::Application& app) { return written(app, request::Md, record("\\SUB\\M")) == "OK"; },
     [](int sub) { ::unlinkat(sub, "M", AT_REMOVEDIR); }},
    {"Rename", [](int sub) { putAt(sub, "X.HTM", "in"); },
     [](server::Application& app) {
         return written(app, request::Ren, renaming("\\SUB\\X.HTM", "\\SUB\\Y.HTM")) == "OK";
     },
     [](int sub) { ::unlinkat(sub, "Y.HTM", 0); }},
    {"RenameOut", [](int sub) { putAt(sub, "X.HTM", "in"); },
     [](server::Application& app) { return written(app, request::Ren, renaming("\\SUB\\X.HTM", "\\MOVED.HTM")) == "OK"; },
     nothing},
    {"Information", [](int sub) { putAt(sub, "X.HTM", "in"); },
     [](server::Application& app) {
         protocol::FileInfoRecord info;
         if (!info.assign(app.read("ALICE", request::InfRequest("\\SUB\\X.HTM"))))
             return false;
         EXPECT_EQ(info.get(protocol::FileInfoRecord::Size), 2) << "the size of the file outside";
         return true;
     },
     nothing},
    {"Download", [](int sub) { putAt(sub, "X.HTM", "in"); },
     [](server::Application& app) {
         auto down = app.download("ALICE", request::DownloadRequest("/tmp/x", "\\SUB\\X.HTM"));
         if (!down)
             return false;
         EXPECT_EQ(drain(*down), "in") << "the bytes of the file outside";
         return true;
     },
     nothing},
    {"Listing", nothing,
     [](server::Application& app) {
         const std::string files = app.read("ALICE", request::FilRequest("\\SUB\\"));
         const std::string dirs = app.read("ALICE", request::DirRequest("\\SUB\\"));
         EXPECT_EQ(files.find("ONLYOUT"), std::string::npos) << files;
         EXPECT_EQ(dirs.find("OUTDIR"), std::string::npos) << dirs;
         return files.find("IN.HTM") != std::string::npos;
     },
     nothing},
};

} // namespace

class RequestRace : public SiteFixture, public ::testing::WithParamInterface<RaceCase> {};

// Each kind of file request on its own, as often as it takes to land in the window between a
// path's check and its use many times over: nothing outside changes, is read or listed.
TEST_P(RequestRace, AFolderSwappedForALinkOutsideLeadsNowhere)
{
    const RaceCase& c = GetParam();
    for (const char* name : {"X.HTM", "Y.HTM", "NEW.HTM", "ONLYOUT.HTM"})
        put(outside / name, outsideBytes);
    for (const char* name : {"D", "OUTDIR"})
        fs::create_directories(outside / name);
    put(root / "SUB" / "IN.HTM", "in");
    fs::create_directory_symlink(outside, root / ".SWAP");
    const int sub = ::open((root / "SUB").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    const auto before = elsewhere();
    const auto outsideNow = [&] {
        std::map<std::string, std::string> seen;
        for (const auto& e : fs::directory_iterator(outside))
            seen[e.path().filename().string()] = e.is_regular_file() ? contents(e.path()) : "<dir>";
        return seen;
    };
    const auto outsideBefore = outsideNow();

    int done = 0;
    {
        Swapper swapper(root / "SUB", root / ".SWAP");
        for (int round = 0; round < 1500 && !HasFailure(); ++round) {
            c.prepare(sub);
            if (c.request(*app))
                ++done;
            c.undo(sub);
            ASSERT_EQ(outsideNow(), outsideBefore) << "after round " << round;
            fs::remove(root / "MOVED.HTM");
        }
        EXPECT_GT(swapper.swaps(), 0);
    }
    ::close(sub);
    EXPECT_GT(done, 0) << "the request never did its work inside";
    EXPECT_EQ(elsewhere(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryFileRequest, RequestRace, ::testing::ValuesIn(raceCases),
                         [](const ::testing::TestParamInfo<RaceCase>& param) { return std::string(param.param.kind); });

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

// A file with a second name may be one from outside, linked into the site by hand; it is not
// downloaded under either name, and a file of one name still is.
TEST_F(Confinement, ADownloadOfAFileWithASecondNameIsRefused)
{
    put(outside / "S.HTM", "outside the site");
    put(root / "OWN.HTM", "the site's own");
    fs::create_hard_link(outside / "S.HTM", root / "OUT.HTM");
    fs::create_hard_link(root / "OWN.HTM", root / "TWICE.HTM");
    put(root / "ONE.HTM", "one name");
    for (const char* path : {"\\OUT.HTM", "\\OWN.HTM", "\\TWICE.HTM"})
        EXPECT_EQ(app->download("ALICE", request::DownloadRequest("/tmp/x", path)), nullptr) << path;
    auto down = app->download("ALICE", request::DownloadRequest("/tmp/x", "\\ONE.HTM"));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(drain(*down), "one name");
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
    app = std::make_unique<server::Application>(data, servertest::testDatabase());
    EXPECT_FALSE(fs::exists(spool / "upload-OLD123"));
    EXPECT_TRUE(fs::exists(spool / "upload-LIVE45"));
    EXPECT_TRUE(fs::exists(spool / "OTHER"));
    ::close(held);
}
