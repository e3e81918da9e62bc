// SPDX-License-Identifier: MIT
#include "localhostfixture.h"

#include "host/workerpool.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"
#include "protocol/requests.h"
#include "server/requests/application.h"
#include "server/store/sites.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <semaphore>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using larkloom::testing::readFile;
using namespace std::chrono_literals;

// Upper limit in milliseconds for one end event; a transfer that ends sooner is not held up by it.
constexpr int waitMs = 10000;

void writeFile(const fs::path& file, const std::string& bytes)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends. A
    // setTime() or an upload that follows sees the whole content, and no late write changes the
    // time again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void setTime(const fs::path& file, std::time_t t)
{
    // Access and modification time both get t with zero nanoseconds. A failed ASSERT leaves only
    // this helper; the calling test is marked failed but runs on.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::time_t mtime(const fs::path& file)
{
    // Zeroed first, so a file that cannot be examined yields time 0 rather than a random value.
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtime;
}

// 4 March 2021, 05:06:08 local time.
std::time_t someTime()
{
    std::tm tm{};
    // Years count from 1900 and months from 0, so 121 and 2 mean March 2021.
    tm.tm_year = 121;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    // The second is even on purpose of the comparisons below: 8 and 9 share one two-second step,
    // so someTime() + 1 still packs to the same time, while + 10 does not.
    tm.tm_sec = 8;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Repeats a run of 23 byte values starting at seed. As 23 divides neither 1024 nor 4096,
// neighbouring chunks begin at different places in the run (1024 bytes shift it by 12), so a chunk
// that is lost or misplaced changes the content.
std::string pattern(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    return s;
}

/// Holds a transfer after each chunk until the test lets it go on.
struct Pacer {
    // Counts the chunks whose hook has stopped; the test takes one to know that a transfer is
    // under way. The semaphore go works the other way: the test releases it, and one waiting hook
    // continues for each permit.
    std::counting_semaphore<64> chunk{0};
    std::counting_semaphore<64> go{0};
    std::atomic<bool> hold{true};

    // The returned hook keeps a pointer to this Pacer, so the Pacer has to live as long as a
    // transfer may still call it.
    host::FileTransfer::ChunkHook hook()
    {
        return [this](host::TransferHandle, std::int64_t) {
            // Looked at once, on entry: clearing hold does not wake a hook that already waits.
            // Tests therefore clear hold first and release go afterwards; the other way round, the
            // transfer could reach its next chunk and stop again.
            if (!hold)
                return;
            chunk.release();
            // The time limit keeps a failed test from hanging: if no permit comes, the transfer
            // simply goes on after ten seconds.
            go.try_acquire_for(10s);
        };
    }
};

// Gives each test a local folder, a callback control for its transfers and a spy that records the
// control's events. A test makes its host, adds a site when it needs one, starts transfers with
// m_cb and takes their results through endEvent().
class FileTransferTest : public host::testing::LocalHostTest {
protected:
    FileTransferTest()
        : m_cb("CallBack2")
        , m_spy(&m_cb, &host::CallbackControl::notified)
    {
        fs::create_directories(local());
    }

    fs::path local() const { return root() / "local"; }

    /// The user's site, with a space limit (0: none).
    fs::path makeSite(host::LocalHost& h, std::int64_t spaceLimit = 0)
    {
        fs::path dir;
        // The site's folder is worked out inside the database call, from the row just stored, and
        // created on disk after it. The returned path lets a test look at the stored files
        // directly, without going through a transfer.
        h.application()->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.larkloom.local";
            site.spaceLimit = spaceLimit;
            server::SiteStore(db).put(site);
            dir = server::siteRoot(h.application()->paths(), site);
        });
        fs::create_directories(dir);
        return dir;
    }

    /// The text of the one end event of the transfer just started.
    QString endEvent()
    {
        // The spy is checked before waiting, because wait() reacts only to a new signal: an event
        // that has already arrived would otherwise cost the full timeout. Taking the first entry
        // off the list leaves the next transfer's event for the next call.
        if (m_spy.isEmpty() && !m_spy.wait(waitMs))
            return "(no event)";
        const QString text = m_spy.takeFirst().at(0).toString();
        return text;
    }

    // Starts the upload and waits for its end, returning the event's text. The local file is an
    // argument of its own here, whereas a download carries its local path inside the request.
    QString upload(host::LocalHost& h, const std::string& remote, const fs::path& file)
    {
        h.wrtdpk(protocol::request::UploadRequest(remote), -1, file.string(), &m_cb);
        return endEvent();
    }

    QString download(host::LocalHost& h, const std::string& remote, const fs::path& file)
    {
        h.readpk(protocol::request::DownloadRequest(file.string(), remote), &m_cb);
        return endEvent();
    }

    // Declared before m_spy, which attaches to its signal during construction.
    host::CallbackControl m_cb;
    QSignalSpy m_spy;
};

TEST_F(FileTransferTest, UploadKeepsTheLocalSizeDateAndTime)
{
    auto& h = makeHost();
    makeSite(h);
    const fs::path file = local() / "index.htm";
    writeFile(file, pattern(5000, 'a'));
    setTime(file, someTime() + 1); // an odd second: the packed time keeps two-second steps

    QString message;
    // namdpk() is called from within the signal, while the event is being delivered, so the
    // connection has to exist before the upload starts.
    QObject::connect(&m_cb, &host::CallbackControl::notified, [&] { message = QString::fromStdString(h.namdpk()); });
    EXPECT_EQ(upload(h, "\\INDEX.HTM", file), "Write ok");
    EXPECT_EQ(message, "UL");

    protocol::FileInfoRecord info;
    ASSERT_EQ(h.sreadpk(protocol::request::InfRequest("\\INDEX.HTM"), info), 88);
    // The expected stamp comes from the same odd second as the file, so both sides lose the same
    // one: 05:06:09 is kept as 05:06:08.
    const auto stamp = protocol::toDosStamp(someTime() + 1);
    EXPECT_EQ(info.get(protocol::FileInfoRecord::Size), 5000);
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Date), stamp.date);
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Time), stamp.time);
}

TEST_F(FileTransferTest, DoneStaysBelowTotalUntilTheEndEvent)
{
    constexpr std::int64_t chunk = 4096;
    // 12,388 bytes make four chunks, the last one of 100 bytes, so the loop below sees both full
    // chunks and a short final one.
    constexpr std::int64_t size = 3 * chunk + 100;
    for (const bool isUpload : {true, false}) {
        SCOPED_TRACE(isUpload ? "upload" : "download");
        Pacer pacer;
        auto& h = makeHost({chunk, pacer.hook()});
        makeSite(h);
        if (!isUpload) {
            // The file to be downloaded has to be on the server first. That upload runs with the
            // pacer off, and hold is set again only after its end event, so it leaves no permits
            // behind in either semaphore.
            pacer.hold = false;
            writeFile(local() / "src.dat", pattern(size, 'q'));
            ASSERT_EQ(upload(h, "\\DATA.DAT", local() / "src.dat"), "Write ok");
            pacer.hold = true;
        } else {
            writeFile(local() / "src.dat", pattern(size, 'p'));
        }

        const host::TransferHandle t = isUpload
            ? h.wrtdpk(protocol::request::UploadRequest("\\DATA.DAT"), -1, (local() / "src.dat").string(), &m_cb)
            : h.readpk(protocol::request::DownloadRequest((local() / "dst.dat").string(), "\\DATA.DAT"), &m_cb);
        std::vector<std::pair<int, int>> seen;
        for (int i = 0; i < 4; ++i) {
            // The transfer stands still in its hook between this wait and the release of go, so
            // the progress read in between belongs to exactly this chunk.
            ASSERT_TRUE(pacer.chunk.try_acquire_for(10s));
            protocol::ProgressRecord p;
            h.prgdpk(t, p);
            seen.emplace_back(p.get(protocol::ProgressRecord::Total), p.get(protocol::ProgressRecord::Done));
            pacer.go.release();
        }
        // After the fourth chunk all 12,388 bytes have moved, yet Done reads 12,387. It reaches
        // Total only with the end event, as the check after endEvent() shows.
        const std::vector<std::pair<int, int>> expected = {{size, chunk}, {size, 2 * chunk}, {size, 3 * chunk}, {size, size - 1}};
        EXPECT_EQ(seen, expected);

        EXPECT_EQ(endEvent(), isUpload ? "Write ok" : "Dynapak received");
        protocol::ProgressRecord p;
        h.prgdpk(t, p);
        EXPECT_EQ(p.get(protocol::ProgressRecord::Done), size);
        EXPECT_EQ(p.get(protocol::ProgressRecord::Total), size);
        // The host goes before the Pacer of this pass does, since its hook points to that Pacer.
        m_host.reset();
    }
}

TEST_F(FileTransferTest, CancelKeepsTheOldFileOnEitherSide)
{
    constexpr std::int64_t chunk = 1024;
    Pacer pacer;
    pacer.hold = false;
    auto& h = makeHost({chunk, pacer.hook()});
    const fs::path site = makeSite(h);
    const std::string oldRemote = pattern(3000, 'o');
    writeFile(local() / "old.dat", oldRemote);
    ASSERT_EQ(upload(h, "\\KEEP.DAT", local() / "old.dat"), "Write ok");

    struct Case {
        const char* name;
        bool isUpload;
        const char* event;
    };
    // The two directions report a cancel with different texts, the same ones that a refused
    // transfer gives.
    for (const Case c : {Case{"upload", true, "Write denied"}, Case{"download", false, "Request aborted"}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = local() / "KEEP.DAT";
        const std::string oldLocal = pattern(2000, 'l');
        writeFile(target, oldLocal);
        writeFile(local() / "new.dat", pattern(10 * chunk, 'n'));

        pacer.hold = true;
        const host::TransferHandle t = c.isUpload
            ? h.wrtdpk(protocol::request::UploadRequest("\\KEEP.DAT"), -1, (local() / "new.dat").string(), &m_cb)
            : h.readpk(protocol::request::DownloadRequest(target.string(), "\\KEEP.DAT"), &m_cb);
        // Waiting for the first chunk makes sure the cancel hits a transfer that is already moving
        // bytes. The hook still blocks while abodpk() is called, so the transfer cannot finish
        // first: the upload has nine more chunks to go, the download two.
        ASSERT_TRUE(pacer.chunk.try_acquire_for(10s));
        h.abodpk(t);
        pacer.hold = false;
        pacer.go.release();
        EXPECT_EQ(endEvent(), c.event);

        EXPECT_EQ(readFile(site / "KEEP.DAT"), oldRemote);
        EXPECT_EQ(readFile(target), oldLocal);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(local()))
            names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"KEEP.DAT", "new.dat", "old.dat"})) << "no temporary file left";
    }
}

// A download's new bytes have no name in the folder while they arrive, so a killed program leaves
// nothing there; what an older version left is swept before the next download into the folder,
// except a file that a running download still holds.
TEST_F(FileTransferTest, ADownloadLeavesNoFileBehindAndSweepsWhatAKilledOneLeft)
{
    constexpr std::int64_t chunk = 1024;
    Pacer pacer;
    auto& h = makeHost({chunk, pacer.hook()});
    const fs::path site = makeSite(h);
    // Written straight into the site's folder, so the only transfer in this test is the download
    // itself.
    writeFile(site / "NEW.DAT", pattern(8 * chunk, 'n'));
    const fs::path target = local() / "NEW.DAT";
    writeFile(target, "old");
    writeFile(local() / ".larkloom-0123456789abcdef.part", pattern(5000, 's'));
    writeFile(local() / ".larkloom-held.part", "held");
    // The lock stands for a download that is still running. It works within one process too,
    // because flock() belongs to the open file and not to the process, so a second open of the
    // same file finds it taken.
    const int held = ::open((local() / ".larkloom-held.part").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(local()))
            all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    };

    h.readpk(protocol::request::DownloadRequest(target.string(), "\\NEW.DAT"), &m_cb);
    ASSERT_TRUE(pacer.chunk.try_acquire_for(10s));
    // Checked in mid-download: the unlocked leftover is already gone, the locked one is kept, and
    // the bytes arriving now show under no name. The target still counts as the old file until the
    // end.
    EXPECT_EQ(names(), (std::vector<std::string>{".larkloom-held.part", "NEW.DAT"}));
    pacer.hold = false;
    pacer.go.release();
    EXPECT_EQ(endEvent(), "Dynapak received");
    EXPECT_EQ(readFile(target), pattern(8 * chunk, 'n'));
    EXPECT_EQ(names(), (std::vector<std::string>{".larkloom-held.part", "NEW.DAT"}));
    ::close(held);
}

// Sixteen transfers at once, as a tree copy runs them, all cancelled while they move their bytes:
// each ends with its failure event and every old file stays whole on either side.
TEST_F(FileTransferTest, SixteenInFlightCancelledLeaveEveryOldFile)
{
    constexpr std::int64_t chunk = 1024;
    constexpr int inFlight = 16;
    Pacer pacer;
    pacer.hold = false;
    auto& h = makeHost({chunk, pacer.hook()});
    const fs::path site = makeSite(h);
    const auto name = [](int i) { return "F" + std::to_string(i) + ".DAT"; };
    // These uploads run one after another with the pacer off. Each file gets its own seed, 'a' to
    // 'p', so a mix-up between transfers would show as wrong content and not only a lost file.
    for (int i = 0; i < inFlight; ++i) {
        writeFile(local() / "old.dat", pattern(3000, char('a' + i)));
        ASSERT_EQ(upload(h, "\\" + name(i), local() / "old.dat"), "Write ok");
    }
    writeFile(local() / "new.dat", pattern(10 * chunk, 'n'));

    for (const bool isUpload : {true, false}) {
        SCOPED_TRACE(isUpload ? "upload" : "download");
        for (int i = 0; i < inFlight; ++i)
            writeFile(local() / name(i), pattern(2000, char('A' + i)));
        pacer.hold = true;
        std::vector<host::TransferHandle> handles;
        for (int i = 0; i < inFlight; ++i)
            handles.push_back(isUpload ? h.wrtdpk(protocol::request::UploadRequest("\\" + name(i)), -1,
                                                  (local() / "new.dat").string(), &m_cb)
                                       : h.readpk(protocol::request::DownloadRequest((local() / name(i)).string(),
                                                                                     "\\" + name(i)),
                                                  &m_cb));
        // All of them are moving bytes at the same time.
        for (int i = 0; i < inFlight; ++i)
            ASSERT_TRUE(pacer.chunk.try_acquire_for(10s)) << i;
        // All sixteen hooks are blocked at this point, so no transfer can end before its cancel.
        // The wait above also needs a host that runs sixteen at once; with fewer, it would time
        // out.
        for (const host::TransferHandle t : handles)
            h.abodpk(t);
        pacer.hold = false;
        // One permit for each waiting hook. With hold already cleared, none of them stops a second
        // time.
        pacer.go.release(inFlight);
        // The events may come in any order; as all of them carry the same text, it is enough to
        // take sixteen.
        for (int i = 0; i < inFlight; ++i)
            EXPECT_EQ(endEvent(), isUpload ? "Write denied" : "Request aborted");
        for (int i = 0; i < inFlight; ++i) {
            EXPECT_EQ(readFile(site / name(i)), pattern(3000, char('a' + i))) << i;
            EXPECT_EQ(readFile(local() / name(i)), pattern(2000, char('A' + i))) << i;
        }
        for (const auto& e : fs::directory_iterator(local()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".larkloom-")) << e.path();
    }
}

TEST_F(FileTransferTest, RefusedTransfersEndWithTheirFailureEvent)
{
    auto& h = makeHost();
    // The limit of 4000 bytes lies between the two test files: big.dat with 5000 is over it,
    // fits.dat with 100 is well below.
    const fs::path site = makeSite(h, 4000);
    writeFile(local() / "big.dat", pattern(5000, 'b'));
    writeFile(local() / "fits.dat", pattern(100, 'f'));
    writeFile(local() / "KEEP.HTM", "mine");

    EXPECT_EQ(upload(h, "\\BIG.DAT", local() / "big.dat"), "Write denied") << "over the space limit";
    protocol::FileInfoRecord info;
    EXPECT_NE(h.sreadpk(protocol::request::InfRequest("\\BIG.DAT"), info), 88);
    EXPECT_FALSE(fs::exists(site / "BIG.DAT"));

    EXPECT_EQ(upload(h, "\\NONE.DAT", local() / "missing.dat"), "Write denied") << "no local file";
    EXPECT_EQ(upload(h, "\\DIR.DAT", local()), "Write denied") << "a folder is not a file";
    // This file is small enough for the limit, so the size cannot be the cause of the refusal.
    EXPECT_EQ(upload(h, "\\..\\OUT.DAT", local() / "fits.dat"), "Write denied") << "path outside the site";

    EXPECT_EQ(download(h, "\\KEEP.HTM", local() / "KEEP.HTM"), "Request aborted") << "no remote file";
    EXPECT_EQ(readFile(local() / "KEEP.HTM"), "mine");
    EXPECT_EQ(download(h, "\\FITS.DAT", local() / "nofolder" / "FITS.DAT"), "Request aborted") << "no local folder";
    h.readpk("sa=LOOMSITE;uf:DL; \\FITS.DAT", &m_cb);
    EXPECT_EQ(endEvent(), "Request aborted") << "no local file named";

    // Each transfer raised exactly one event.
    QCoreApplication::processEvents();
    // endEvent() took one event off the spy per transfer, so an entry left here would be a second
    // event for one of them.
    EXPECT_EQ(m_spy.count(), 0);
}

TEST_F(FileTransferTest, StsdpkComparesSizeDateAndTime)
{
    auto& h = makeHost();
    makeSite(h);
    writeFile(local() / "src.htm", pattern(777, 's'));
    setTime(local() / "src.htm", someTime());
    ASSERT_EQ(upload(h, "\\PAGE.HTM", local() / "src.htm"), "Write ok");

    const fs::path target = local() / "PAGE.HTM";
    // The request names both the local file and the remote one, so stsdpk() can compare them
    // without a transfer. A result above 0 means the local copy matches; 0 means it does not, or
    // that either side is missing.
    const std::string request = protocol::request::DownloadRequest(target.string(), "\\PAGE.HTM");
    EXPECT_EQ(h.stsdpk(request), 0) << "no local copy yet";
    ASSERT_EQ(download(h, "\\PAGE.HTM", target), "Dynapak received");
    EXPECT_EQ(readFile(target), pattern(777, 's'));
    EXPECT_EQ(mtime(target), someTime()) << "the download takes the server's date and time";
    EXPECT_GT(h.stsdpk(request), 0);

    setTime(target, someTime() + 1);
    EXPECT_GT(h.stsdpk(request), 0) << "within the same two seconds";
    // Size and content are unchanged, so the time alone makes the copy count as different.
    setTime(target, someTime() + 10);
    EXPECT_EQ(h.stsdpk(request), 0) << "touched";
    setTime(target, someTime());
    writeFile(target, pattern(778, 's'));
    // Writing the file set its time to now. Putting the old time back leaves the size, 778 against
    // 777, as the only difference that stsdpk() can see.
    setTime(target, someTime());
    EXPECT_EQ(h.stsdpk(request), 0) << "another size";
    EXPECT_EQ(h.stsdpk(protocol::request::DownloadRequest(target.string(), "\\GONE.HTM")), 0) << "no remote file";
}

TEST_F(FileTransferTest, TheChartHelpFileIsFetchedOnlyOnce)
{
    auto& h = makeHost();
    // No site is made and nothing is uploaded in this test: the host supplies the help file
    // itself, and the request only says where to put it.
    const std::string request = protocol::request::HelpDownloadRequest((local() / "VTCH.HLP").string());
    EXPECT_EQ(h.stsdpk(request), 0);
    h.readpk(request, &m_cb);
    ASSERT_EQ(endEvent(), "Dynapak received");
    EXPECT_GT(fs::file_size(local() / "VTCH.HLP"), 0u);
    EXPECT_GT(h.stsdpk(request), 0) << "the next start skips the download";
}

TEST_F(FileTransferTest, AStoredChartDefinitionIsFetchedOnlyWhenTheServersCopyDiffers)
{
    auto& h = makeHost();
    const fs::path mine = local() / "mine" / "hitgraph.vtc";
    // A second user's copy, in its own folder and in capitals, while the stored definition is
    // asked for in small letters.
    const fs::path theirs = local() / "theirs" / "HITGRAPH.VTC";
    fs::create_directories(mine.parent_path());
    fs::create_directories(theirs.parent_path());
    const std::string request = protocol::request::ChartDownloadRequest(theirs.string(), "hitgraph.vtc");
    EXPECT_EQ(h.stsdpk(request), 0);
    h.readpk(request, &m_cb);
    EXPECT_EQ(endEvent(), "Request aborted") << "nothing stored yet";
    EXPECT_FALSE(fs::exists(theirs));

    writeFile(mine, "{\"type\": 3}");
    setTime(mine, someTime());
    h.wrtdpk(protocol::request::GraphUploadRequest("hitgraph.vtc"), -1, mine.string(), &m_cb);
    ASSERT_EQ(endEvent(), "Write ok");
    // The upload takes over the file's size and time, so the uploader does not have to fetch back
    // what he has just sent.
    EXPECT_GT(h.stsdpk(protocol::request::ChartDownloadRequest(mine.string(), "hitgraph.vtc")), 0)
        << "the uploader's own file is the stored one";

    EXPECT_EQ(h.stsdpk(request), 0);
    h.readpk(request, &m_cb);
    ASSERT_EQ(endEvent(), "Dynapak received");
    EXPECT_EQ(readFile(theirs), "{\"type\": 3}");
    EXPECT_GT(h.stsdpk(request), 0) << "the next start skips it";

    // The new text is one byte longer and its time a minute later, so the copy in theirs differs
    // in both respects.
    writeFile(mine, "{\"type\": 18}");
    setTime(mine, someTime() + 60);
    h.wrtdpk(protocol::request::GraphUploadRequest("hitgraph.vtc"), -1, mine.string(), &m_cb);
    ASSERT_EQ(endEvent(), "Write ok");
    EXPECT_EQ(h.stsdpk(request), 0) << "a new upload makes every other copy old";
    EXPECT_EQ(h.stsdpk(protocol::request::ChartDownloadRequest(theirs.string(), "other.vtc")), 0);
}

TEST_F(FileTransferTest, DownloadWritesTheFileOfTheSameNameInAnyCase)
{
    auto& h = makeHost();
    makeSite(h);
    writeFile(local() / "src.htm", pattern(300, 'c'));
    ASSERT_EQ(upload(h, "\\PAGE.HTM", local() / "src.htm"), "Write ok");
    // Removed so that the folder holds nothing but the old copy, and the list of names below can
    // be compared as a whole.
    fs::remove(local() / "src.htm");

    const fs::path lower = local() / "page.htm";
    writeFile(lower, "old");
    ::chmod(lower.c_str(), 0640);
    const std::string request = protocol::request::DownloadRequest((local() / "PAGE.HTM").string(), "\\PAGE.HTM");
    h.readpk(request, &m_cb);
    ASSERT_EQ(endEvent(), "Dynapak received");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(local()))
        names.push_back(e.path().filename().string());
    // The request asks for PAGE.HTM, but the bytes went into the existing page.htm; a second file
    // differing only in case would show up here.
    EXPECT_EQ(names, std::vector<std::string>{"page.htm"});
    EXPECT_EQ(readFile(lower), pattern(300, 'c'));
    EXPECT_EQ(fs::status(lower).permissions() & fs::perms::all, fs::perms(0640)) << "the file keeps its rights";
    EXPECT_GT(h.stsdpk(request), 0);
}

TEST_F(FileTransferTest, TheProgressWindowFollowsTheTransferAndCloses)
{
    Pacer pacer;
    auto& h = makeHost({1024, pacer.hook()});
    makeSite(h);
    writeFile(local() / "report.txt", pattern(4096, 'r'));
    const host::TransferHandle t =
        h.wrtdpk(protocol::request::UploadRequest("\\REPORT.TXT"), -1, (local() / "report.txt").string(), &m_cb);
    ASSERT_TRUE(pacer.chunk.try_acquire_for(10s));
    // Called while the transfer is held at its first of four chunks, so the window is still open
    // when the test looks for it.
    h.dspprg(t);

    // A QPointer turns null when its widget is destroyed, which lets the last check ask whether
    // the window is gone without touching it.
    QPointer<QWidget> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "TransferProgress" && w->isVisible())
            window = w;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Transfer");
    EXPECT_EQ(window->findChild<QLabel*>("FileName")->text(), "report.txt");

    pacer.hold = false;
    pacer.go.release();
    EXPECT_EQ(endEvent(), "Write ok");
    // A widget closed through deleteLater() is destroyed only when its deferred-delete event is
    // handled, so that event is delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "closed with the end of the transfer";
}

TEST(FileTransferProgress, CountsBeyondTwoGigabytesStayPositiveAndOrdered)
{
    constexpr std::int64_t GiB = 1LL << 30;
    struct Case {
        std::int64_t total, done;
        bool complete;
        int percent;
    };
    // The rows sit around the 32-bit limit of 2,147,483,647. The hard one is 3 GiB less one byte:
    // scaling it down must not round Done up to Total, or an unfinished transfer would look
    // complete.
    const Case cases[] = {
        {100, 50, false, 50},
        {INT32_MAX, INT32_MAX - 1, false, 99},
        {3 * GiB, 3 * GiB - 1, false, 99},
        {3 * GiB, 3 * GiB, true, 100},
        {5 * GiB, 5 * GiB / 2, false, 50},
        {5 * GiB, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const auto [total, done] = host::FileTransfer::reported(c.total, c.done);
        EXPECT_GT(total, 0);
        EXPECT_EQ(done == total, c.complete);
        EXPECT_LE(done, total);
        // Widened before the multiplication, because a count near the 32-bit limit times 100 would
        // overflow an int.
        EXPECT_EQ(static_cast<int>(std::int64_t{done} * 100 / total), c.percent);
    }
}

TEST_F(FileTransferTest, ATransferNeverOutlivesTheHost)
{
    {
        // Chunks of 1024 bytes cut the 200,000 into 196 steps, which makes it likely that work is
        // still going on when the host is destroyed. The checks hold whether or not a transfer has
        // ended by then.
        auto& h = makeHost({1024, {}});
        makeSite(h);
        writeFile(local() / "src.dat", pattern(200000, 'x'));
        h.wrtdpk(protocol::request::UploadRequest("\\SRC.DAT"), -1, (local() / "src.dat").string(), &m_cb);
        h.readpk(protocol::request::DownloadRequest((local() / "dst.dat").string(), "\\SRC.DAT"), &m_cb);
        m_host.reset();
    }
    // The ends that were not delivered are dropped with the host.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_spy.count(), 0);
    // A search from position 0 backwards can match only at the start of the name, so this tests
    // for the prefix.
    for (const auto& e : fs::directory_iterator(local()))
        EXPECT_EQ(e.path().filename().string().rfind(".larkloom-", 0), std::string::npos) << e.path();
}

TEST(WorkerPool, RunsEveryJobOnNoMoreThreadsThanItsLimit)
{
    host::WorkerPool pool(4);
    std::counting_semaphore<16> started{0};
    std::counting_semaphore<16> release{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i)
        pool.post([&] {
            // Each job reports that it runs and then blocks, keeping its thread busy until the
            // test lets it go.
            started.release();
            release.try_acquire_for(10s);
            ++ran;
        });
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(started.try_acquire_for(10s));
    EXPECT_EQ(pool.threads(), 4u) << "the other six wait in line";
    EXPECT_FALSE(started.try_acquire()) << "no fifth job runs while four threads are busy";
    // Ten permits, one for each job: the four that are blocked and the six that start only when a
    // thread comes free.
    release.release(10);
    pool.join();
    EXPECT_EQ(ran.load(), 10) << "join runs what was queued";
    // join() ends the threads as well as the queue, so the job posted next needs a new one.
    EXPECT_EQ(pool.threads(), 0u);

    // A pool that was joined takes work again.
    pool.post([&] { ++ran; });
    pool.join();
    EXPECT_EQ(ran.load(), 11);
}

} // namespace
