// SPDX-License-Identifier: MIT
#include "sitefixture.h"

#include "server/sites/dosname.h"
#include "server/sites/nameindex.h"

#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace servertest;
namespace request = protocol::request;

// Pins down how a name sent by a client becomes a file on disk: which names count as DOS names,
// which paths are turned away, and how a name in capitals finds its stored spelling. The name test
// calls the predicates directly, the path tests go through the application on a site with links
// planted in it, and the index tests use folder descriptors they open themselves. In the path
// tests a refusal shows as an empty reply or a null pointer.
TEST(DosName, FileAndDirectoryNamesFollowTheDosRules)
{
    struct Case {
        std::string_view name;
        bool file;
        bool dir;
    };
    // A name without an extension suits files and folders, one with an extension only files. The
    // limits are 8 and 3 characters: 12345678.123 passes, 123456789 and A.1234 fail. Device names
    // fail in either case and with an extension too, but only as the whole stem, so CONSOLE
    // passes. The last entry gives its length, as a plain literal would end at the NUL and test
    // the valid name A.
    const Case cases[] = {
        {"INDEX.HTM", true, false},  {"index.htm", true, false}, {"12345678.123", true, false},
        {"A", true, true},           {"SUB", true, true},        {"~$#!(){}", true, true},
        {"123456789", false, false}, {"A.1234", false, false},   {"A.", false, false},
        {".A", false, false},        {"A.B.C", false, false},    {"", false, false},
        {".", false, false},         {"..", false, false},       {"A B", false, false},
        {"A\tB", false, false},      {"A*", false, false},       {"A:B", false, false},
        {"CON", false, false},       {"con.txt", false, false},  {"COM1", false, false},
        {"lpt9.htm", false, false},  {"COM0", true, true},       {"NUL.X", false, false},
        {"AUX", false, false},       {"PRN.HTM", false, false},  {"CONSOLE", true, true},
        {"\xc9T\xc9.HTM", false, false},
        {std::string_view("A\0B", 3), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::dosname::isFileName(c.name), c.file) << c.name;
        EXPECT_EQ(server::dosname::isDirName(c.name), c.dir) << c.name;
    }
}

namespace {

// Paths that must not lead anywhere: each request naming one is refused and changes nothing
// outside the site.
const std::string escapes[] = {
    "..\\X",
    "\\..\\X",
    "\\..\\..\\X",
    "\\..\\BOB\\X",
    "\\SUB\\..\\..\\X",
    "\\.\\X",
    "C:\\X",
    "C:X",
    "X",
    "/X",
    "\\A/B",
    "\\SUB/..\\..\\X",
    "\\\\X",
    "\\SUB\\\\X",
    "\\CON",
    "\\con.htm",
    "\\SUB\\LPT1",
    "\\AUX\\X",
    std::string("\\A\0B", 4),
    std::string("\\X\0\\..\\..\\X", 11),
    "\\TOOLONGNAME.HTM",
    "\\A.HTML",
    "\\TOOLONGDIR\\X",
    "\\A B",
    "\\OUT\\X",
    "\\OUTFILE",
    "\\DANGLE",
    "\\" + std::string(40, 'A') + "\\X",
    "\\SUB\\" + std::string(39, '\\'),
};

} // namespace

// Runs once for each entry of escapes, on a site built afresh each time, so no case sees what
// another left behind.
class SiteEscapes : public SiteFixture, public ::testing::WithParamInterface<std::string> {
protected:
    SiteEscapes()
    {
        // Each X is a real file, so a path that got out of the site would find something to return
        // or change; a refusal cannot come from the target merely being absent.
        put(outside / "X", "outside");
        put(root.parent_path() / "BOB" / "X", "bob");
        put(root.parent_path() / "X", "domain");
        put(root / "OK.HTM", "ok");
        fs::create_directories(root / "SUB");
        fs::create_directory_symlink(outside, root / "OUT");
        fs::create_symlink(outside / "X", root / "OUTFILE");
        // The target does not exist: an upload or a new folder that followed this link would
        // create outside/NEW, which the snapshot would show.
        fs::create_symlink(outside / "NEW", root / "DANGLE");
    }
};

TEST_P(SiteEscapes, EveryRequestIsRefusedAndNothingOutsideChanges)
{
    const std::string& path = GetParam();
    // Taken after the constructor has planted its files and before the first request, so any
    // difference at the end comes from the requests.
    const auto before = elsewhere();
    // Deleting and making or removing folders take the path inside a record in the payload, where
    // the listings carry it in the request text.
    const std::string asRecord = protocol::FileInfoRecord::naming(path).toString();

    EXPECT_EQ(read(request::InfRequest(path)), "");
    EXPECT_EQ(read(request::DirRequest(path)), "");
    EXPECT_EQ(read(request::DirRequest(path + "\\")), "");
    EXPECT_EQ(read(request::FilRequest(path)), "");
    EXPECT_EQ(read(request::FilRequest(path + "\\")), "");
    EXPECT_EQ(write(request::Del, asRecord), "");
    EXPECT_EQ(write(request::Rd, asRecord), "");
    EXPECT_EQ(write(request::Md, asRecord), "");
    // The bad path is tried as target and as source. The other name is a good one in both calls,
    // so nothing but the bad path can cause the refusal.
    EXPECT_EQ(write(request::Ren, protocol::RenameRecord::of("\\OK.HTM", path).toString()), "");
    EXPECT_EQ(write(request::Ren, protocol::RenameRecord::of(path, "\\NEW.HTM").toString()), "");
    EXPECT_EQ(app->download("ALICE", request::DownloadRequest("/tmp/x", path)), nullptr);

    // Starts as None, so the check below proves that the refused upload really set a reason.
    server::UploadRefusal why = server::UploadRefusal::None;
    auto upload = app->upload("ALICE", request::UploadRequest(path), &why);
    EXPECT_EQ(upload, nullptr);
    EXPECT_NE(why, server::UploadRefusal::None);

    EXPECT_EQ(elsewhere(), before);
    // The snapshot leaves out the site itself, so the inside is checked here: neither rename may
    // have moved OK.HTM or made NEW.HTM.
    EXPECT_EQ(contents(root / "OK.HTM"), "ok");
    EXPECT_FALSE(fs::exists(root / "NEW.HTM"));
}

// GoogleTest numbers the cases, which puts a slash into the test name; the fixture turns it into
// an underscore so that each case gets one folder of its own.
INSTANTIATE_TEST_SUITE_P(Paths, SiteEscapes, ::testing::ValuesIn(escapes));

TEST_F(SiteFixture, ListingsLeaveOutLinksThatLeadOutOfTheSite)
{
    put(outside / "X", "outside");
    put(root / "REAL" / "X.HTM", "x");
    fs::create_directory_symlink(outside, root / "OUT");
    fs::create_symlink(outside / "X", root / "OUTFILE");
    // Links whose targets lie inside the site stay listed; INSIDE and LINK.HTM prove that links
    // are not left out wholesale.
    fs::create_directory_symlink(root / "REAL", root / "INSIDE");
    fs::create_symlink(root / "REAL" / "X.HTM", root / "LINK.HTM");

    EXPECT_EQ(read(request::DirRequest("\\")), "INSIDE\tREAL\t");
    const std::string fil = read(request::FilRequest("\\"));
    EXPECT_NE(fil.find("LINK.HTM"), std::string::npos);
    EXPECT_EQ(fil.find("OUTFILE"), std::string::npos);
    EXPECT_EQ(read(request::DirRequest("\\OUT\\")), "");
}

TEST(NameIndex, ACopyThroughManyFoldersKeepsNoMoreNamesThanTheCap)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("nameindex-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    constexpr int folders = 4;
    constexpr int perFolder = 60;
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < perFolder; ++f)
            writeFile(root / ("D" + std::to_string(d)) / ("File" + std::to_string(f) + ".htm"), "x");
    // One folder's 60 names fit under the cap of 100, two folders' 120 do not, so going on to the
    // next folder forces names out.
    server::NameIndex index(100);
    // The second pass returns to folders whose names were dropped and must find them all the same.
    for (int pass = 0; pass < 2; ++pass) {
        for (int d = 0; d < folders; ++d) {
            const int fd = ::open((root / ("D" + std::to_string(d))).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(index.find(fd, "FILE7.HTM"), std::optional<std::string>("File7.htm")) << d;
            EXPECT_EQ(index.find(fd, "NONE.HTM"), std::nullopt) << d;
            EXPECT_LE(index.namesHeld(), 100u) << d;
            // The folder just searched is held whole, so the count stays between 60 and 100.
            EXPECT_GE(index.namesHeld(), static_cast<std::size_t>(perFolder)) << d;
            ::close(fd);
        }
    }
    std::filesystem::remove_all(root);
}

// While the server adds files to a large folder, finds of other names in it (uploads resolving
// their paths outside the application's lock) are answered from the index: the change time moved
// by the server's own change is not taken for someone else's, which would read the folder again.
TEST(NameIndex, FindsBesideTheServersOwnChangesDoNotReadTheFolderAgain)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("nameindex-busy-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    for (int f = 0; f < 2000; ++f)
        writeFile(root / ("File" + std::to_string(f) + ".htm"), "x");
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    server::NameIndex index;
    ASSERT_EQ(index.find(fd, "FILE7.HTM"), std::optional<std::string>("File7.htm"));
    ASSERT_EQ(index.foldersRead(), 1u);

    constexpr int added = 400;
    std::atomic<bool> writing{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> finders;
    for (int t = 0; t < 3; ++t)
        finders.emplace_back([&, t] {
            // Runs as long as files are being added, and at least 50 rounds, so a thread that
            // starts late still does some finds.
            for (int i = 0; writing || i < 50; ++i) {
                const std::string name = "FILE" + std::to_string((i * 7 + t) % 2000) + ".HTM";
                if (!index.find(fd, name))
                    ++wrong;
                // The writer stops at New399.htm, so names from NEW400.HTM on must stay unknown
                // throughout.
                if (index.find(fd, "NEW" + std::to_string(added + i) + ".HTM"))
                    ++wrong;
            }
        });
    int changed = 0;
    for (int n = 0; n < added; ++n) {
        const std::string name = "New" + std::to_string(n) + ".htm";
        // The file is made inside the call, which lets the index tell this change of the folder
        // from a foreign one; the result adds 1 for each file made.
        changed += index.change(fd, name, [&] {
            const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            return file >= 0 && ::close(file) == 0;
        });
    }
    // Must come before the joins, as the finders loop until it is cleared.
    writing = false;
    for (std::thread& t : finders)
        t.join();
    EXPECT_EQ(changed, added);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(index.find(fd, "NEW123.HTM"), std::optional<std::string>("New123.htm"));
    EXPECT_EQ(index.foldersRead(), 1u);

    // A file made behind the server's back is still seen: the folder is read again for it.
    writeFile(root / "Outside.htm", "x");
    EXPECT_EQ(index.find(fd, "OUTSIDE.HTM"), std::optional<std::string>("Outside.htm"));
    EXPECT_EQ(index.foldersRead(), 2u);
    ::close(fd);
    std::filesystem::remove_all(root);
}
