// SPDX-License-Identifier: MIT
#include "sitefixture.h"

#include "protocol/asciicase.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"
#include "server/sites/spoolfile.h"
#include "server/sites/syncgroup.h"

#include <sys/stat.h>

#include <fstream>
#include <latch>
#include <thread>

using namespace servertest;
namespace request = protocol::request;
using server::UploadRefusal;

namespace {

// Runs uploads and downloads through the application and checks both the answers and the files
// left on disk. An upload is opened by path, takes its bytes in one or more writes and reaches the
// site only at commit; destroying it earlier drops them. A refusal can come at open, as null with
// a reason, from a write that returns false, or as the result of the commit. Later tests use the
// spool file and the sync group directly, with threads released together by a latch so that their
// calls overlap.
const protocol::DosStamp stamp{protocol::packDate({2021, 6, 15}), protocol::packTime({14, 30, 10})};

// A refused open gives null, and the reason goes to why when the caller passed one.
std::unique_ptr<server::Upload> start(server::Application& app, std::string_view path, UploadRefusal* why = nullptr,
                                      std::string_view user = "ALICE")
{
    return app.upload(user, request::UploadRequest(path), why);
}

// The length comes from the view, so NUL bytes and empty chunks are passed on as they are.
bool send(server::Upload& up, std::string_view bytes) { return up.write(std::span<const char>(bytes.data(), bytes.size())); }

} // namespace

using SiteUploads = SiteFixture;

TEST_F(SiteUploads, ChunksAreStoredWithTheSendersStampThatInfThenReports)
{
    // The folder must exist beforehand, since an upload into a missing one is refused. The request
    // below spells it in lower case and still has to land here.
    fs::create_directories(root / "SUB");
    auto up = start(*app, "\\sub\\page.htm");
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(send(*up, "<html>"));
    // An empty chunk counts as a successful write and does not end the upload.
    EXPECT_TRUE(send(*up, ""));
    EXPECT_TRUE(send(*up, "hello</html>"));
    EXPECT_FALSE(fs::exists(root / "SUB" / "PAGE.HTM")) << "nothing is in place before commit";
    EXPECT_EQ(up->commit(stamp), UploadRefusal::None);
    up.reset();

    EXPECT_EQ(contents(root / "SUB" / "PAGE.HTM"), "<html>hello</html>");
    protocol::FileInfoRecord info;
    ASSERT_TRUE(info.assign(read(request::InfRequest("\\SUB\\PAGE.HTM"))));
    // 6 bytes from the first chunk and 12 from the last.
    EXPECT_EQ(info.get(protocol::FileInfoRecord::Size), 18);
    // The stamp survives unchanged because its 10 seconds are even; DOS times count in steps of
    // two seconds.
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Date), stamp.date);
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Time), stamp.time);
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(SiteUploads, ACommitThatCannotReachTheSitesFileSystemSaysWhyInTheServersLog)
{
    // The web folder on a file system of its own, as a careless shared mount leaves it.
    const fs::path elsewhere = fs::path("/dev/shm") / ("llweb-" + std::to_string(::getpid()));
    struct stat here {}, there {};
    if (::stat(fs::temp_directory_path().c_str(), &here) != 0 || !fs::exists("/dev/shm")
        || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than the temporary folder's";
    const fs::path web = app->paths().webRoot();
    fs::remove_all(elsewhere);
    // The whole tree is copied before the web root becomes a link to it, so the site's folder is
    // still found and the open succeeds. Only the commit has to cross between file systems.
    fs::copy(web, elsewhere, fs::copy_options::recursive);
    fs::remove_all(web);
    fs::create_directory_symlink(elsewhere, web);

    auto up = start(*app, "\\PAGE.HTM");
    ASSERT_NE(up, nullptr);
    send(*up, "<html>");
    // Neither a rename nor a hard link works across file systems, so the finished file cannot be
    // put in place from the spool.
    EXPECT_EQ(up->commit(stamp), UploadRefusal::Io);
    up.reset();
    std::ifstream in(app->log().file());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("the spool and the sites are on different file systems"), std::string::npos) << log;
    EXPECT_EQ(spoolFiles(), 0u);
    // The copy lies outside the temporary folder and is reached there only by a link, so it is
    // removed here explicitly.
    fs::remove_all(elsewhere);
}

TEST_F(SiteUploads, AnUploadDestroyedWithoutCommitLeavesTheOldFile)
{
    put(root / "INDEX.HTM", "old", 1'600'000'000);
    {
        auto up = start(*app, "\\INDEX.HTM");
        ASSERT_NE(up, nullptr);
        send(*up, "new and longer");
        // The bytes are in a file without a name, so a crash here would leave nothing.
        EXPECT_EQ(spoolFiles(), 0u);
    }
    EXPECT_EQ(contents(root / "INDEX.HTM"), "old");
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(SiteUploads, AReplacementKeepsTheNameTheFileHasOnDisk)
{
    // The existing name is in lower case and the request in upper case. The commit must replace
    // this file and not put a second spelling beside it.
    put(root / "index.htm", "old");
    auto up = start(*app, "\\INDEX.HTM");
    ASSERT_NE(up, nullptr);
    send(*up, "new");
    EXPECT_EQ(up->commit(stamp), UploadRefusal::None);
    EXPECT_EQ(contents(root / "index.htm"), "new");
    EXPECT_FALSE(fs::exists(root / "INDEX.HTM"));
}

TEST_F(SiteUploads, TheSpaceLimitCountsTheSiteAfterTheOldFileIsReplaced)
{
    editSite([](server::SiteRow& r) { r.spaceLimit = 100; });
    put(root / "OTHER.GIF", std::string(60, 'o'));
    put(root / "PAGE.HTM", std::string(30, 'p'));

    struct Case {
        std::size_t bytes;
        UploadRefusal expected;
    };
    // The old 30 bytes of PAGE.HTM do not count against its replacement: 60 + 41 = 101 is over the
    // limit, while 60 + 40 = 100 just fits. Counting the old file as well would give 130 and
    // refuse the second case. The last case is over the limit by itself and must leave the 40
    // bytes stored before it.
    for (const Case c : {Case{41, UploadRefusal::Quota}, Case{40, UploadRefusal::None}, Case{150, UploadRefusal::Quota}}) {
        auto up = start(*app, "\\PAGE.HTM");
        ASSERT_NE(up, nullptr);
        // The result is ignored on purpose, since a write over the limit may already return false;
        // what counts here is the answer of the commit.
        send(*up, std::string(c.bytes, 'n'));
        const std::string before = contents(root / "PAGE.HTM");
        EXPECT_EQ(up->commit(stamp), c.expected) << c.bytes << " bytes";
        EXPECT_EQ(contents(root / "PAGE.HTM"), c.expected == UploadRefusal::None ? std::string(c.bytes, 'n') : before);
    }
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(SiteUploads, UnfinishedUploadsHeldOpenTogetherStayWithinTheSpaceLimit)
{
    editSite([](server::SiteRow& r) { r.spaceLimit = 10'000; });
    std::vector<std::unique_ptr<server::Upload>> open;
    for (const char* name : {"\\A.HTM", "\\B.HTM", "\\C.HTM"}) {
        open.push_back(start(*app, name));
        ASSERT_NE(open.back(), nullptr);
    }
    // Two uploads hold 8,000 bytes together, which fits, though nothing has been stored yet.
    EXPECT_TRUE(send(*open[0], std::string(4000, 'a')));
    EXPECT_TRUE(send(*open[1], std::string(4000, 'b')));
    EXPECT_FALSE(send(*open[2], std::string(4000, 'c'))) << "12,000 bytes held for a site of 10,000";
    // After the refused write the commit fails too, so a shortened file is not stored.
    EXPECT_EQ(open[2]->commit(stamp), UploadRefusal::Quota);
    // What a dropped upload held is free again, and so is what a stored one held.
    open[0].reset();
    EXPECT_EQ(open[1]->commit(stamp), UploadRefusal::None);
    auto next = start(*app, "\\D.HTM");
    ASSERT_NE(next, nullptr);
    // Only the 4,000 stored bytes of B.HTM count now, which makes 9,000 with these. If the dropped
    // upload, or the refused one that is still open, were still counted, the sum would be 13,000
    // and this write would fail.
    EXPECT_TRUE(send(*next, std::string(5000, 'd')));
    EXPECT_EQ(next->commit(stamp), UploadRefusal::None);
}

// The space in use is kept between uploads: it must follow each stored file and each delete,
// or a tree of small files slips past the limit (or a freed site stays full).
TEST_F(SiteUploads, TheSpaceLimitFollowsManyUploadsAndADelete)
{
    editSite([](server::SiteRow& r) { r.spaceLimit = 1000; });
    put(root / "OLD.HTM", std::string(100, 'o'));
    fs::create_directories(root / "SUB");
    // A refused open is reported as Path, so the comparison at the call fails instead of a null
    // upload being used.
    const auto upload = [&](const std::string& path, std::size_t bytes) {
        auto up = start(*app, path);
        if (!up)
            return UploadRefusal::Path;
        send(*up, std::string(bytes, 'n'));
        return up->commit(stamp);
    };
    // 18 files of 50 bytes and the 100 of OLD.HTM fill the limit of 1000 exactly.
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ(upload("\\SUB\\F" + std::to_string(i) + ".DAT", 50), UploadRefusal::None) << i;
    EXPECT_EQ(upload("\\SUB\\LAST.DAT", 1), UploadRefusal::Quota) << "1000 bytes are in use";
    EXPECT_EQ(upload("\\SUB\\F3.DAT", 50), UploadRefusal::None) << "a replacement of the same size fits";
    // One byte more than the file it replaces brings the total to 1001. The refusal must leave the
    // old 50 bytes counted, or the sums below would not come out.
    EXPECT_EQ(upload("\\SUB\\F3.DAT", 51), UploadRefusal::Quota);
    EXPECT_FALSE(fs::exists(root / "SUB" / "LAST.DAT"));

    // Usage falls to 900 here, so the next 100 bytes fill the site again and one more byte is
    // refused.
    EXPECT_EQ(write(request::Del, protocol::FileInfoRecord::naming("\\OLD.HTM").toString()), "OK");
    EXPECT_EQ(upload("\\SUB\\LAST.DAT", 100), UploadRefusal::None) << "the delete freed 100 bytes";
    EXPECT_EQ(upload("\\SUB\\MORE.DAT", 1), UploadRefusal::Quota);

    // SUB holds everything left in the site, 18 times 50 and the 100 of LAST.DAT, so a file as
    // large as the whole limit fits afterwards.
    EXPECT_EQ(write(request::Rd, protocol::FileInfoRecord::naming("\\SUB").toString()), "OK");
    EXPECT_EQ(upload("\\NEW.DAT", 1000), UploadRefusal::None) << "the removed directory freed its files";
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(SiteUploads, RefusedAtOpenWithTheReasonThatFits)
{
    // FILE serves as a parent that is not a folder, and DIR as a target that is one.
    put(root / "FILE", "x");
    fs::create_directories(root / "DIR");
    struct Case {
        std::string_view user;
        std::string_view path;
        UploadRefusal why;
    };
    // A.HTML has an extension of four letters and PRN is a DOS device name, so both fail on the
    // name. The remaining cases for ALICE have valid names but a path that cannot take a file.
    const Case cases[] = {
        {"NOSITE", "\\A.HTM", UploadRefusal::Rights},
        {"NOBODY", "\\A.HTM", UploadRefusal::Rights},
        {"ALICE", "\\A.HTML", UploadRefusal::Name},
        {"ALICE", "\\PRN", UploadRefusal::Name},
        {"ALICE", "\\MISSING\\A.HTM", UploadRefusal::Path},
        {"ALICE", "\\FILE\\A.HTM", UploadRefusal::Path},
        {"ALICE", "\\DIR", UploadRefusal::Path},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a refusal that sets no reason shows up as None.
        UploadRefusal why = UploadRefusal::None;
        EXPECT_EQ(start(*app, c.path, &why, c.user), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.user << " " << c.path;
    }
    EXPECT_FALSE(fs::exists(root / "MISSING"));

    // Even the site's own folder is not created by an upload; without it the open is refused.
    fs::remove_all(root);
    UploadRefusal why = UploadRefusal::None;
    EXPECT_EQ(start(*app, "\\A.HTM", &why), nullptr);
    EXPECT_EQ(why, UploadRefusal::Path) << "the site's directory is missing";
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(SiteUploads, ADirectoryRemovedDuringTheUploadFailsTheCommit)
{
    fs::create_directories(root / "SUB");
    auto up = start(*app, "\\SUB\\A.HTM");
    ASSERT_NE(up, nullptr);
    send(*up, "x");
    // The folder can be removed while the upload is open because the upload has put nothing into
    // it yet.
    EXPECT_EQ(write(request::Rd, protocol::FileInfoRecord::naming("\\SUB").toString()), "OK");
    EXPECT_EQ(up->commit(stamp), UploadRefusal::Path);
    // The failed commit must not bring the removed folder back.
    EXPECT_FALSE(fs::exists(root / "SUB"));
}

// The commit takes the site's folder as the upload found it only while the site's path still
// leads there: a folder moved away is not written into, and one put in its place is.
TEST_F(SiteUploads, ASiteFolderMovedDuringTheUploadIsNotWrittenInto)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another folder in its place" : "moved away");
        fs::remove_all(root.parent_path() / "MOVED");
        auto up = start(*app, "\\A.HTM");
        ASSERT_NE(up, nullptr);
        send(*up, "x");
        // A descriptor opened on the folder follows it to its new name. A commit that trusted such
        // a descriptor alone would put the file into MOVED, which is what the checks below rule
        // out.
        fs::rename(root, root.parent_path() / "MOVED");
        if (replaced)
            fs::create_directories(root);
        EXPECT_EQ(up->commit(stamp), replaced ? UploadRefusal::None : UploadRefusal::Path);
        EXPECT_FALSE(fs::exists(root.parent_path() / "MOVED" / "A.HTM"));
        EXPECT_EQ(fs::exists(root / "A.HTM"), replaced);
        // Puts the site back so that the second pass can open its upload. After the second pass a
        // folder already stands at that path.
        if (!replaced)
            fs::rename(root.parent_path() / "MOVED", root);
    }
}

TEST_F(SiteUploads, ASecondCommitDoesNotStoreAgain)
{
    auto up = start(*app, "\\A.HTM");
    ASSERT_NE(up, nullptr);
    send(*up, "x");
    EXPECT_EQ(up->commit(stamp), UploadRefusal::None);
    // With the stored file gone, a second store by the next commit would be visible.
    fs::remove(root / "A.HTM");
    EXPECT_NE(up->commit(stamp), UploadRefusal::None);
    EXPECT_FALSE(send(*up, "y"));
    EXPECT_FALSE(fs::exists(root / "A.HTM"));
}

// Many uploads open at once and committing together, as a tree copy runs them: each one alone
// is judged (the one over the limit is refused, the rest stored), two names that differ only
// in case end as one file, and nothing is left in the spool.
TEST_F(SiteUploads, ManyUploadsInFlightIntoOneFolderCommitTogether)
{
    editSite([](server::SiteRow& r) { r.spaceLimit = 10'000; });
    put(root / "OLD.DAT", std::string(500, 'o'));
    fs::create_directories(root / "SUB");
    struct Job {
        std::string path;
        std::string bytes;
        UploadRefusal result = UploadRefusal::Io;
        std::unique_ptr<server::Upload> up;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 30; ++i)
        jobs.push_back({"\\SUB\\F" + std::to_string(i) + ".DAT", std::string(10, char('a' + i % 26)), UploadRefusal::Io, {}});
    jobs.push_back({"\\SUB\\TWIN.HTM", "upper", UploadRefusal::Io, {}});
    jobs.push_back({"\\sub\\twin.htm", "lower", UploadRefusal::Io, {}});
    // Fits the limit alone, not with what is there: refused at commit, in the middle of the batch.
    jobs.insert(jobs.begin() + 15, Job{"\\SUB\\BIG.DAT", std::string(9'600, 'b'), UploadRefusal::Io, {}});
    for (Job& job : jobs) {
        job.up = start(*app, job.path);
        ASSERT_NE(job.up, nullptr) << job.path;
        // All writes must succeed while the uploads are open together. They hold 9,600 + 300 + 10
        // = 9,910 bytes, still under 10,000, because the 500 on disk do not make a write fail
        // here.
        ASSERT_TRUE(send(*job.up, job.bytes)) << job.path;
    }
    // The latch counts one arrival per job and opens at the last one, so no commit starts before
    // all threads are ready.
    std::latch go(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    // The threads keep references into the vector, so it must not grow until they are joined. Each
    // thread touches only its own job, which is why no lock is needed.
    for (Job& job : jobs)
        threads.emplace_back([&] {
            go.arrive_and_wait();
            job.result = job.up->commit(stamp);
            job.up.reset();
        });
    for (std::thread& t : threads)
        t.join();

    // BIG.DAT is refused in whatever order the commits run, as 500 + 9,600 is already 10,100. The
    // others come to less than 1,000 bytes with OLD.DAT.
    for (const Job& job : jobs)
        EXPECT_EQ(job.result, job.path == "\\SUB\\BIG.DAT" ? UploadRefusal::Quota : UploadRefusal::None) << job.path;
    // BIG.DAT was inserted at index 15, so the files from F15 on sit one place further along: F15
    // is jobs[16].
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(contents(root / "SUB" / ("F" + std::to_string(i) + ".DAT")), jobs[i < 15 ? i : i + 1].bytes) << i;
    EXPECT_FALSE(fs::exists(root / "SUB" / "BIG.DAT"));
    std::vector<std::string> twins;
    for (const auto& e : fs::directory_iterator(root / "SUB"))
        if (protocol::equalsIgnoreCase(e.path().filename().string(), "TWIN.HTM"))
            twins.push_back(e.path().filename().string());
    // Neither spelling existed before, and a new file gets its name in upper case, so this holds
    // whichever commit came first.
    ASSERT_EQ(twins, std::vector<std::string>{"TWIN.HTM"}) << "the two spellings are one file";
    const std::string twin = contents(root / "SUB" / "TWIN.HTM");
    // Either upload may be the last to commit, but the content must come whole from one of them.
    EXPECT_TRUE(twin == "upper" || twin == "lower") << twin;
    EXPECT_EQ(spoolFiles(), 0u);
}

// A tree copy prepares many uploads at once: their new inodes are made a few at a time, since
// threads that all create at once contend in the file system's allocator.
TEST(SpoolFiles, ManyMadeAtOnceAreCreatedAFewAtATime)
{
    const fs::path dir = fs::temp_directory_path() / ("spoolcreate-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    constexpr int count = 48;
    // Sized beforehand, so each thread fills its own slot and the vector is not resized while they
    // run.
    std::vector<std::unique_ptr<server::SpoolFile>> files(count);
    std::latch go(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            files[static_cast<std::size_t>(i)] = server::SpoolFile::create(dir);
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& file : files)
        EXPECT_NE(file, nullptr);
    // The lower bound shows that creations were counted at all; without it a counter stuck at zero
    // would pass the upper bound.
    EXPECT_GE(server::SpoolFile::mostCreatingAtOnce(), 1u);
    EXPECT_LE(server::SpoolFile::mostCreatingAtOnce(), 4u);
    files.clear();
    fs::remove_all(dir);
}

// The server finds names without regard to case from an index of the folder; a file put there
// by someone else afterwards must be found all the same, and so must one removed or renamed.
TEST_F(SiteUploads, TheCaseIndexSeesFilesChangedFromOutside)
{
    fs::create_directories(root / "SUB");
    const auto upload = [&](const std::string& path, std::string_view bytes) {
        auto up = start(*app, path);
        if (!up)
            return UploadRefusal::Path;
        send(*up, bytes);
        return up->commit(stamp);
    };
    // These uploads make the server look into the folder before anything is changed behind its
    // back, so an index kept from here on would be out of date below.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(upload("\\SUB\\F" + std::to_string(i) + ".HTM", "x"), UploadRefusal::None);

    put(root / "SUB" / "new.htm", "outside");
    ASSERT_EQ(upload("\\SUB\\NEW.HTM", "replaced"), UploadRefusal::None);
    EXPECT_EQ(contents(root / "SUB" / "new.htm"), "replaced");
    EXPECT_FALSE(fs::exists(root / "SUB" / "NEW.HTM")) << "no twin beside the outside file";

    // Only the case changes, so the number of files and their names without regard to case stay
    // the same. The stored spelling must still be noticed as new.
    fs::rename(root / "SUB" / "F1.HTM", root / "SUB" / "f1.htm");
    ASSERT_EQ(upload("\\SUB\\F1.HTM", "again"), UploadRefusal::None);
    EXPECT_EQ(contents(root / "SUB" / "f1.htm"), "again");
    EXPECT_FALSE(fs::exists(root / "SUB" / "F1.HTM"));

    fs::remove(root / "SUB" / "new.htm");
    // With the outside file gone its lower-case spelling must be forgotten too, although the
    // request uses it again.
    ASSERT_EQ(upload("\\SUB\\new.htm", "fresh"), UploadRefusal::None);
    EXPECT_EQ(contents(root / "SUB" / "NEW.HTM"), "fresh") << "a new file gets its name in upper case";
    EXPECT_FALSE(fs::exists(root / "SUB" / "new.htm"));

    // A folder renamed from outside in a path on the way.
    fs::rename(root / "SUB", root / "sub");
    // Here it is a folder on the way to the file whose spelling has changed, so the lookup must
    // work for each part of the path and not just for the last.
    ASSERT_EQ(upload("\\SUB\\F2.HTM", "moved"), UploadRefusal::None);
    EXPECT_EQ(contents(root / "sub" / "F2.HTM"), "moved");
}

using SiteDownloads = SiteFixture;

TEST_F(SiteDownloads, ASiteFileComesWithItsSizeStampAndBytes)
{
    // The NUL is added as a string of length one because a plain literal would end at it. Together
    // with the 0xFF bytes it shows that the content is passed on as binary, 307 bytes in all.
    const std::string bytes = std::string("GIF89a") + std::string(1, '\0') + std::string(300, '\xff');
    put(root / "PICS" / "LOGO.GIF", bytes, 1'600'000'000);
    // The second path selects the file, in any case; the first has a different folder and does not
    // decide what is sent.
    auto down = app->download("ALICE", request::DownloadRequest("C:\\WEB\\LOGO.GIF", "\\pics\\logo.gif"));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->size(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(down->stamp(), protocol::toDosStamp(1'600'000'000));
    EXPECT_EQ(drain(*down), bytes);

    EXPECT_EQ(app->download("ALICE", request::DownloadRequest("x", "\\PICS\\NONE.GIF")), nullptr);
    // A folder is refused in the same way as a missing file.
    EXPECT_EQ(app->download("ALICE", request::DownloadRequest("x", "\\PICS")), nullptr);
    EXPECT_EQ(app->download("NOSITE", request::DownloadRequest("x", "\\PICS\\LOGO.GIF")), nullptr);
}

using ChartUploads = SiteFixture;

TEST_F(ChartUploads, OnlyTheSysopStoresAChartDefinitionUnderAKnownName)
{
    const auto stored = [&](std::string_view name) {
        return app->withDatabase([&](server::Database& db) {
            auto st = db.prepare("SELECT body FROM charts WHERE name = ?1");
            st.bind(1, name);
            return st.step() ? st.blob(0) : std::string("<none>");
        });
    };
    UploadRefusal why = UploadRefusal::None;
    // The name is a valid one, so the refusal can only be about the user.
    EXPECT_EQ(app->upload("ALICE", request::GraphUploadRequest("hitgraph.vtc"), &why), nullptr);
    EXPECT_EQ(why, UploadRefusal::Rights);
    // A known name is refused too when a path stands before it or anything follows it.
    for (const char* bad : {"other.vtc", "..\\hitgraph.vtc", "hitgraph.vtc\\x", ""}) {
        EXPECT_EQ(app->upload("SYSOP", request::GraphUploadRequest(bad), &why), nullptr) << bad;
        EXPECT_EQ(why, UploadRefusal::Name) << bad;
    }

    // The name is accepted in upper case but stored in lower case, as the query below shows.
    auto up = app->upload("SYSOP", request::GraphUploadRequest("HITGRAPH.VTC"), &why);
    ASSERT_NE(up, nullptr);
    // 16 is the length with the NUL in the middle: 5 + 1 + 10.
    send(*up, std::string("chart\0definition", 16));
    EXPECT_EQ(up->commit(stamp), UploadRefusal::None);
    EXPECT_EQ(stored("hitgraph.vtc"), std::string("chart\0definition", 16));
    EXPECT_EQ(stored("bytgraph.vtc"), "<none>");
    EXPECT_EQ(spoolFiles(), 0u);
}

// Syncs that arrive together go to the disk in rounds, through the ring or in one syncfs; one
// that fails in a round fails its own caller alone and is never reported as done.
class SyncGroupRounds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SyncGroupRounds, AFailedSyncInARoundFailsItsOwnCallerAlone)
{
    const fs::path dir = fs::temp_directory_path() / ("syncgroup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "A");
    fs::create_directories(dir / "B");
    // The parameter is the round size from which syncfs is used, and 0 turns it off.
    server::SyncGroup group(GetParam());
    // A job syncs its folder if it has one and its descriptor otherwise.
    struct Job {
        int fd = -1;
        server::Dir folder;
        bool expected = true;
        bool result = false;
    };
    std::vector<Job> jobs;
    // Each pass adds one file job and one folder job, 80 in all, spread over two folders.
    for (int i = 0; i < 40; ++i) {
        const fs::path file = dir / (i % 2 ? "A" : "B") / ("F" + std::to_string(i));
        Job job;
        job.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(job.fd, 0);
        ASSERT_EQ(::write(job.fd, "x", 1), 1);
        jobs.push_back(job);
        Job folder;
        folder.folder = std::make_shared<server::DirHandle>(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        jobs.push_back(folder);
    }
    // A descriptor that is not open (a closed one's number could be taken again meanwhile), and
    // a folder that could not be opened.
    Job closed;
    closed.fd = 1 << 20;
    closed.expected = false;
    // Both failing jobs are put among good ones, so they are likely to share a round with syncs
    // that must succeed.
    jobs.insert(jobs.begin() + 30, closed);
    Job none;
    none.folder = std::make_shared<server::DirHandle>(-1);
    none.expected = false;
    jobs.insert(jobs.begin() + 50, none);

    // The same group is used twice, so a failure left over from the first pass would show in the
    // second.
    for (int round = 0; round < 2; ++round) {
        // A latch cannot be reset, so each pass needs a new one.
        std::latch go(static_cast<std::ptrdiff_t>(jobs.size()));
        std::vector<std::thread> threads;
        for (Job& job : jobs)
            threads.emplace_back([&] {
                go.arrive_and_wait();
                job.result = job.folder ? group.sync(job.folder) : group.syncFile(job.fd);
            });
        for (std::thread& t : threads)
            t.join();
        for (std::size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(jobs[i].result, jobs[i].expected) << "round " << round << ", job " << i;
    }
    // Every round of more than one sync took syncfs when it starts at one, none when never.
    if (group.batched()) {
        // Compares two truths: with 0 there must be no syncfs round, with 1 at least one.
        EXPECT_EQ(group.syncfsRounds() > 0, GetParam() > 0);
    }
    // Only the files opened above are closed here. The made-up descriptor is skipped by its
    // expected failure, and the folder jobs hold theirs in a shared handle.
    for (const Job& job : jobs)
        if (!job.folder && job.expected)
            ::close(job.fd);
    fs::remove_all(dir);
}

// The names become part of the test names, where only letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(SyncGroup, SyncGroupRounds, ::testing::Values(std::size_t{0}, std::size_t{1}),
                         [](const auto& p) { return p.param ? std::string("Syncfs") : std::string("Ring"); });
