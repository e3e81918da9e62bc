// SPDX-License-Identifier: MIT
#include "sitefixture.h"

#include "server/store/config.h"

#include "protocol/directorylisting.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"
#include "protocol/requests.h"

using namespace servertest;
namespace request = protocol::request;

namespace {

// DOS times count in steps of two seconds. Tests use this value and noon + 60, a whole minute
// apart, so the two stamps differ.
constexpr std::time_t noon = 1'600'000'000; // 13 September 2020, local time varies

// For replies that must be a whole listing; an empty reply fails the test here, so refusals are
// compared with "" directly. It returns a value and so uses EXPECT, and the caller runs on after a
// failure.
protocol::DirectoryListing listingOf(const std::string& reply)
{
    protocol::DirectoryListing l;
    EXPECT_TRUE(l.assign(reply)) << "reply of " << reply.size() << " bytes";
    return l;
}

// The payload that Del, Rd and Md take: a file record of which the path alone is filled in.
std::string record(std::string_view path) { return protocol::FileInfoRecord::naming(path).toString(); }

} // namespace

using SiteListing = SiteFixture;

// Folders whose names do not fit DOS directory names are left out: "toolongname" has 11 letters,
// A.B a period, and CON is a device name.
TEST_F(SiteListing, DirListsSubdirectoriesSortedInUpperCaseEachFollowedByATab)
{
    for (const char* d : {"beta", "ALPHA", "Gamma", "toolongname", "A.B", "CON"})
        fs::create_directories(root / d);
    put(root / "FILE.TXT", "x");
    fs::create_directories(root / "ALPHA" / "deep");

    // One level is listed: DEEP shows up under ALPHA and not here, and the file is left out.
    EXPECT_EQ(read(request::DirRequest("\\")), "ALPHA\tBETA\tGAMMA\t");
    EXPECT_EQ(read(request::DirRequest("\\alpha\\")), "DEEP\t");
    // An empty folder, a missing one and a path that is a file all give the same empty reply.
    EXPECT_EQ(read(request::DirRequest("\\BETA\\")), "");
    EXPECT_EQ(read(request::DirRequest("\\MISSING\\")), "");
    EXPECT_EQ(read(request::DirRequest("\\FILE.TXT\\")), "");
}

TEST_F(SiteListing, ListingsLeaveOutLinksThatLeadOutOfTheSite)
{
    put(outside / "SECRET.TXT", "s");
    put(root / "REAL" / "IN.HTM", "i");
    put(root / "PAGE.HTM", "p");
    // Two links lead out of the site and two stay inside, a folder and a file of each. The inner
    // ones are listed under the link's own name, as the kind of thing they point to.
    fs::create_directory_symlink(outside, root / "OUT");
    fs::create_symlink(outside / "SECRET.TXT", root / "LEAK.TXT");
    fs::create_directory_symlink(root / "REAL", root / "INSIDE");
    fs::create_symlink(root / "PAGE.HTM", root / "ALIAS.HTM");

    EXPECT_EQ(read(request::DirRequest("\\")), "INSIDE\tREAL\t");
    const auto files = listingOf(read(request::FilRequest("\\")));
    std::vector<std::string> names;
    // Entries are numbered from 1, so the loop runs up to and including the count.
    for (std::size_t i = 1; i <= files.entryCount(); ++i)
        names.push_back(files.entry(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{"ALIAS.HTM", "PAGE.HTM"}));
}

TEST_F(SiteListing, FilListsFilesOnlySortedWithNulAfterNameSizeAndStamp)
{
    put(root / "b.htm", "hello", noon);
    put(root / "A.TXT", "", noon + 60);
    put(root / "c.gif", std::string(1000, 'g'), noon);
    // Neither this name nor longname.html fits the 8.3 form, so the count below is 3 although five
    // files are there.
    put(root / ".hidden", "x");
    put(root / "longname.html", "x");
    fs::create_directories(root / "SUB");

    const std::string reply = read(request::FilRequest("\\"));
    // The reply has the full fixed size however few entries are in use.
    ASSERT_EQ(reply.size(), protocol::DirectoryListing::size);
    const auto l = listingOf(reply);
    ASSERT_EQ(l.get(protocol::DirectoryListing::Count), 3);
    const auto b = protocol::toDosStamp(noon);
    const auto a = protocol::toDosStamp(noon + 60);
    EXPECT_EQ(l.entry(1), (protocol::FileEntry{"A.TXT", 0, a.date, a.time}));
    EXPECT_EQ(l.entry(2), (protocol::FileEntry{"B.HTM", 5, b.date, b.time}));
    EXPECT_EQ(l.entry(3), (protocol::FileEntry{"C.GIF", 1000, b.date, b.time}));
    EXPECT_TRUE(l.entryEmpty(4));
    // The name field holds the name and then NULs, never blanks.
    const auto* e2 = reply.data() + protocol::DirectoryListing::entryOffset(2);
    // The 13 bytes are room for 8 + 1 + 3 characters and a NUL; "B.HTM" takes 5, which leaves 8
    // NULs.
    EXPECT_EQ(std::string(e2, 13), std::string("B.HTM") + std::string(8, '\0'));
}

// Unlike DIR, FIL tells an empty folder from a missing one: the first gives a whole listing with a
// count of 0, the second an empty reply.
TEST_F(SiteListing, FilOfAnEmptyDirectoryHasNoEntriesAndOfAMissingOneIsEmpty)
{
    fs::create_directories(root / "EMPTY");
    const auto l = listingOf(read(request::FilRequest("\\EMPTY\\")));
    EXPECT_EQ(l.get(protocol::DirectoryListing::Count), 0);
    EXPECT_TRUE(l.entryEmpty(1));
    EXPECT_EQ(read(request::FilRequest("\\NOWHERE\\")), "");
}

// Of 760 files the first reply holds 752, F1000 to F1751. The client asks for the remaining eight
// by naming the last one it got.
TEST_F(SiteListing, FilStopsAtTheCapacityOfTheListing)
{
    fs::create_directories(root / "MANY");
    // Starting at 1000 gives all numbers four digits, so sorting by name is sorting by number. The
    // unnamed streams create empty files.
    for (int i = 0; i < 760; ++i)
        std::ofstream(root / "MANY" / ("F" + std::to_string(1000 + i) + ".TXT"));
    const auto l = listingOf(read(request::FilRequest("\\MANY\\")));
    EXPECT_EQ(l.get(protocol::DirectoryListing::Count), 752);
    EXPECT_EQ(l.entry(1).name, "F1000.TXT");
    EXPECT_EQ(l.entry(752).name, "F1751.TXT");

    // The next page starts after the name asked for, in any letter case; a folder among the files
    // takes no place in it, and of two spellings of one name the upper-case one is shown.
    fs::create_directories(root / "MANY" / "F1753.DIR");
    // This file has 5 bytes and F1755.TXT none, so the size of 0 checked below shows which of the
    // two was listed. It takes a case-sensitive file system to hold both.
    std::ofstream(root / "MANY" / "f1755.txt") << "lower";
    const auto next = listingOf(read(request::FilAfterRequest("\\MANY\\", "f1751.txt")));
    std::vector<std::string> names;
    for (int i = 1; i <= next.get(protocol::DirectoryListing::Count); ++i)
        names.push_back(next.entry(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{"F1752.TXT", "F1753.TXT", "F1754.TXT", "F1755.TXT", "F1756.TXT",
                                               "F1757.TXT", "F1758.TXT", "F1759.TXT"}));
    EXPECT_EQ(next.entry(4).fileSize, 0);
    // Asking for what follows the last name gives a whole listing without entries, not the empty
    // reply of a missing folder.
    EXPECT_EQ(listingOf(read(request::FilAfterRequest("\\MANY\\", "F1759.TXT"))).get(protocol::DirectoryListing::Count), 0);
}

TEST_F(SiteListing, InfGivesSizeStampAndPathOfAFileFoundWithoutRegardToCase)
{
    put(root / "SUB" / "PAGE.HTM", "<html>", noon);
    // The path is asked for in lower case and comes back in upper case, as the names in the
    // listings do.
    const std::string reply = read(request::InfRequest("\\sub\\page.htm"));
    protocol::FileInfoRecord info;
    ASSERT_TRUE(info.assign(reply));
    const auto stamp = protocol::toDosStamp(noon);
    EXPECT_EQ(info.get(protocol::FileInfoRecord::Size), 6);
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Date), stamp.date);
    EXPECT_EQ(info.getWord(protocol::FileInfoRecord::Time), stamp.time);
    EXPECT_EQ(info.get(protocol::FileInfoRecord::Path), "\\SUB\\PAGE.HTM");

    // A missing file and a folder get the same empty reply: this request is for files.
    EXPECT_EQ(read(request::InfRequest("\\SUB\\NONE.HTM")), "");
    EXPECT_EQ(read(request::InfRequest("\\SUB")), "");
}

// Takes up one reason for refusal after another on the same file: no site, a webmaster key the
// caller lacks, and a site that has lost access. In between the key is granted and the request
// succeeds, so the refusals do not come from the file.
TEST_F(SiteListing, RequestsOfACallerWithoutASiteTheKeyOrAccessAreRefused)
{
    put(root / "A.HTM", "x");
    EXPECT_EQ(read(request::DirRequest("\\"), "NOSITE"), "");
    EXPECT_EQ(read(request::FilRequest("\\"), "NOSITE"), "");
    EXPECT_EQ(read(request::InfRequest("\\A.HTM"), "NOSITE"), "");
    app->withDatabase([](server::Database& db) {
        auto config = server::loadConfig(db);
        config.set(protocol::WebConfig::KeyWebmaster, "WEB");
        server::storeConfig(db, config);
        return 0;
    });
    EXPECT_EQ(read(request::InfRequest("\\A.HTM")), "") << "without the webmaster key";
    app->withDatabase([](server::Database& db) {
        server::AccountStore(db).addKey("ALICE", "WEB");
        return 0;
    });
    EXPECT_EQ(read(request::InfRequest("\\A.HTM")).size(), protocol::FileInfoRecord::size);
    // The key is still held here, so the mark on the site refuses by itself, for writes as well as
    // reads.
    editSite([](server::SiteRow& r) { r.lostAccess = true; });
    EXPECT_EQ(read(request::InfRequest("\\A.HTM")), "");
    EXPECT_EQ(write(request::Del, record("\\A.HTM")), "");
    EXPECT_TRUE(fs::exists(root / "A.HTM"));
}

TEST_F(SiteListing, ASiteAtTheDomainRootReachesOtherSitesBelowItForTheSysopOnly)
{
    // The parent of root is the folder of the whole domain, so BOB's folder lies beside ALICE's.
    put(root.parent_path() / "BOB" / "X.HTM", "bob");
    app->withDatabase([&](server::Database& db) {
        server::AccountStore(db).create("BOB", false, 0);
        server::SiteRow row;
        row.userId = "BOB";
        row.siteDir = "BOB";
        row.domain = std::string(domain);
        server::SiteStore(db).put(row);
        // The same row is used again for the second site; an empty siteDir places it at the root
        // of the domain.
        row.userId = "SYSOP";
        row.siteDir.clear();
        server::SiteStore(db).put(row);
        return 0;
    });
    EXPECT_EQ(read(request::DirRequest("\\"), "SYSOP"), "ALICE\tBOB\tTEMPLATE\t");
    EXPECT_EQ(read(request::InfRequest("\\BOB\\X.HTM"), "SYSOP").size(), protocol::FileInfoRecord::size);

    // A user's own site at the domain's root: the sysop's root site makes room for it first.
    app->withDatabase([](server::Database& db) { return server::SiteStore(db).remove("SYSOP"); });
    editSite([](server::SiteRow& r) { r.siteDir.clear(); });
    // ALICE is still listed because no site record names that folder any more, while BOB is
    // another user's site and is hidden.
    EXPECT_EQ(read(request::DirRequest("\\")), "ALICE\tTEMPLATE\t");
    // Hiding the folder from the list is not enough: a path typed out in full must fail in every
    // kind of request tried here, in lower case too.
    EXPECT_EQ(read(request::InfRequest("\\bob\\x.htm")), "");
    EXPECT_EQ(read(request::DirRequest("\\BOB\\")), "");
    EXPECT_EQ(write(request::Rd, record("\\BOB")), "");
    EXPECT_EQ(write(request::Del, record("\\BOB\\X.HTM")), "");
    server::UploadRefusal why = server::UploadRefusal::None;
    EXPECT_EQ(app->upload("ALICE", request::UploadRequest("\\BOB\\X.HTM"), &why), nullptr);
    // The replies could be empty after the damage was done, so the file itself is checked last.
    EXPECT_EQ(contents(root.parent_path() / "BOB" / "X.HTM"), "bob");
}

using SiteOperations = SiteFixture;

TEST_F(SiteOperations, DelRemovesAFileOnlyAndMarksTheSiteUpdated)
{
    put(root / "A.HTM", "x");
    fs::create_directories(root / "SUB");
    // The path is matched without regard to letter case, so "\a.htm" removes A.HTM; a second
    // request finds nothing and is refused.
    EXPECT_EQ(write(request::Del, record("\\a.htm")), "OK");
    EXPECT_FALSE(fs::exists(root / "A.HTM"));
    EXPECT_EQ(write(request::Del, record("\\A.HTM")), "");
    // Del refuses a folder, even an empty one. Folders go through Rd, which in turn refuses files.
    EXPECT_EQ(write(request::Del, record("\\SUB")), "");
    EXPECT_TRUE(fs::is_directory(root / "SUB"));
    EXPECT_EQ(write(request::Del, record("\\A.HTM").substr(0, 87)), "");

    // The date is read from the stored row and compared with the application's own clock, not the
    // system's.
    const auto updated = app->withDatabase([](server::Database& db) { return server::SiteStore(db).find("ALICE")->updatedDate; });
    EXPECT_EQ(updated, protocol::toDosStamp(app->now()).date);
}

// The folder goes with all that is in it, at any depth. The path "\" names the site itself and is
// refused, which KEEP.HTM's survival confirms.
TEST_F(SiteOperations, RdRemovesADirectoryWithItsContentsButNeverTheRoot)
{
    put(root / "SUB" / "DEEP" / "X.HTM", "x");
    put(root / "SUB" / "Y.GIF", "y");
    put(root / "KEEP.HTM", "k");
    EXPECT_EQ(write(request::Rd, record("\\sub")), "OK");
    EXPECT_FALSE(fs::exists(root / "SUB"));
    EXPECT_EQ(write(request::Rd, record("\\SUB")), "");
    EXPECT_EQ(write(request::Rd, record("\\KEEP.HTM")), "");
    EXPECT_EQ(write(request::Rd, record("\\")), "");
    EXPECT_TRUE(fs::exists(root / "KEEP.HTM"));
}

TEST_F(SiteOperations, RdOfASymlinkedDirectoryRemovesTheLinkNotWhatItPointsTo)
{
    put(root / "REAL" / "X.HTM", "x");
    fs::create_directory_symlink(root / "REAL", root / "LINK");
    EXPECT_EQ(write(request::Rd, record("\\LINK")), "OK");
    // symlink_status looks at the link itself. A plain exists would follow it, and would also
    // report false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "LINK")));
    // Following the link while removing the contents would have deleted this file.
    EXPECT_TRUE(fs::exists(root / "REAL" / "X.HTM"));
}

TEST_F(SiteOperations, MdCreatesAnUpperCaseDirectoryInAnExistingOne)
{
    // The folder is made in upper case whatever the client sends; a final "\" in the path makes no
    // difference.
    EXPECT_EQ(write(request::Md, record("\\new")), "OK");
    EXPECT_TRUE(fs::is_directory(root / "NEW"));
    EXPECT_EQ(write(request::Md, record("\\NEW\\")), "OK") << "an existing directory is accepted";
    EXPECT_EQ(write(request::Md, record("\\NEW\\INNER")), "OK");
    // One level is made at a time, so the parent has to exist already.
    EXPECT_EQ(write(request::Md, record("\\NONE\\INNER")), "") << "missing directories are not made";
    // Refused in turn are a name with a period, the root itself and, below, a name that a file
    // already has.
    EXPECT_EQ(write(request::Md, record("\\A.B")), "");
    EXPECT_EQ(write(request::Md, record("\\")), "");
    put(root / "FILE", "x");
    EXPECT_EQ(write(request::Md, record("\\FILE")), "");
}

// DIR and FIL are not sent for a folder whose path with its final "\" passes 23 characters: what
// went in there would be stored and never shown, nor counted in the space the client shows.
TEST_F(SiteOperations, NothingIsStoredWhereTheListingsCannotReach)
{
    // Each of the first two parts takes 9 characters with its "\" and "\CCC" takes 4: 9 + 9 + 4 =
    // 22. With "\CCCC" the path has 23, and 24 with the final "\", one past the limit.
    const std::string listed = "\\AAAAAAAA\\BBBBBBBB\\CCC";   // 22 characters, 23 with the "\"
    const std::string deeper = "\\AAAAAAAA\\BBBBBBBB\\CCCC";  // one more
    fs::create_directories(root / "AAAAAAAA" / "BBBBBBBB");
    EXPECT_EQ(write(request::Md, record(listed)), "OK");
    EXPECT_EQ(write(request::Md, record(deeper)), "");
    EXPECT_FALSE(fs::exists(root / "AAAAAAAA" / "BBBBBBBB" / "CCCC"));

    // With the folder present, a missing target cannot be the reason for the refusals below; what
    // remains is the length of its path.
    fs::create_directories(root / "AAAAAAAA" / "BBBBBBBB" / "CCCC"); // made behind the server's back
    struct Case {
        std::string path;
        bool stored;
    };
    const Case uploads[] = {{listed + "\\X.HTM", true}, {deeper + "\\X.HTM", false}};
    for (const Case& c : uploads) {
        server::UploadRefusal why = server::UploadRefusal::None;
        auto up = app->upload("ALICE", request::UploadRequest(c.path), &why);
        EXPECT_EQ(up != nullptr, c.stored) << c.path;
        // The reason is set on refusal and stays None when the upload is accepted.
        EXPECT_EQ(why, c.stored ? server::UploadRefusal::None : server::UploadRefusal::Path) << c.path;
    }

    put(root / "A.HTM", "a");
    // The refused move leaves A.HTM where it was, which the accepted move on the next line depends
    // on.
    EXPECT_EQ(write(request::Ren, protocol::RenameRecord::of("\\A.HTM", deeper + "\\A.HTM").toString()), "");
    EXPECT_EQ(write(request::Ren, protocol::RenameRecord::of("\\A.HTM", listed + "\\A.HTM").toString()), "OK");
}

// Once a key is configured, either the flag on the site or the key on the account is enough. The
// steps try neither, then the flag alone, then the key alone.
TEST_F(SiteOperations, MdNeedsTheSiteFlagOrTheSubdirectoryKey)
{
    app->withDatabase([](server::Database& db) {
        auto config = server::loadConfig(db);
        config.set(protocol::WebConfig::KeyCreateSubdir, "SUBDIRS");
        server::storeConfig(db, config);
        return 0;
    });
    EXPECT_EQ(write(request::Md, record("\\A")), "");
    EXPECT_FALSE(fs::exists(root / "A"));

    editSite([](server::SiteRow& r) { r.canCreateSubdirs = true; });
    EXPECT_EQ(write(request::Md, record("\\A")), "OK");

    // The flag goes off again first, or the key given next would prove nothing. The key is given
    // in lower case and matches all the same.
    editSite([](server::SiteRow& r) { r.canCreateSubdirs = false; });
    app->withDatabase([](server::Database& db) {
        server::AccountStore(db).addKey("ALICE", "subdirs");
        return 0;
    });
    EXPECT_EQ(write(request::Md, record("\\B")), "OK");
}

TEST_F(SiteOperations, RenMovesAFileToAFreeNameInsideTheSite)
{
    put(root / "A.HTM", "a");
    put(root / "TAKEN.HTM", "t");
    fs::create_directories(root / "SUB");
    const auto ren = [&](std::string_view from, std::string_view to) {
        return write(request::Ren, protocol::RenameRecord::of(from, to).toString());
    };
    // The source is found in any letter case and the new name is stored in upper case.
    EXPECT_EQ(ren("\\a.htm", "\\b.htm"), "OK");
    EXPECT_EQ(contents(root / "B.HTM"), "a");
    // A taken name is refused rather than overwritten, so TAKEN.HTM keeps its contents and B.HTM
    // can still be moved below.
    EXPECT_EQ(ren("\\B.HTM", "\\TAKEN.HTM"), "");
    EXPECT_EQ(contents(root / "TAKEN.HTM"), "t");
    // A new path in another folder moves the file; the folder has to exist, as the next refusal
    // shows.
    EXPECT_EQ(ren("\\B.HTM", "\\SUB\\C.HTM"), "OK");
    EXPECT_EQ(contents(root / "SUB" / "C.HTM"), "a");
    EXPECT_EQ(ren("\\SUB\\C.HTM", "\\NONE\\C.HTM"), "");
    EXPECT_EQ(ren("\\MISSING.HTM", "\\D.HTM"), "");
    EXPECT_EQ(ren("\\SUB", "\\SUB2"), "") << "directories are not renamed";
    // The source exists and the target is free, so the record cut to 159 bytes is what gets
    // refused.
    EXPECT_EQ(write(request::Ren, protocol::RenameRecord::of("\\SUB\\C.HTM", "\\D.HTM").toString().substr(0, 159)), "");
}

// A refusal is still the failure form; the reason beside it says why, for the user.
TEST_F(SiteOperations, MdAndRenRefusalsSayWhy)
{
    put(root / "A.HTM", "a");
    put(root / "TAKEN.HTM", "t");
    put(root / "FILE", "f");
    // One refused request with the text expected beside it. The texts are compared in full, so a
    // change of wording in the server needs the same change here.
    struct Case {
        std::string_view request;
        std::string payload;
        const char* reason;
    };
    const auto ren = [](std::string_view from, std::string_view to) { return protocol::RenameRecord::of(from, to).toString(); };
    // Each row breaks one rule, so that its reason is the one reported. A bad name is quoted
    // without its path: "\A/B" is reported as "A/B".
    const Case cases[] = {
        {request::Md, record("\\FILE"), "a file of that name is there"},
        {request::Md, record("\\A/B"), "\"A/B\" is not a DOS directory name (up to 8 letters or digits, no period)"},
        {request::Md, record("\\NONE\\INNER"), "the folder it would go in does not exist"},
        {request::Ren, ren("\\A.HTM", "\\TAKEN.HTM"), "a file or folder of that name already exists"},
        {request::Ren, ren("\\A.HTM", "\\A+B.HTM"),
         "\"A+B.HTM\" is not a DOS file name (up to 8 letters or digits, a period and up to 3 more)"},
        {request::Ren, ren("\\A.HTM", "\\NONE\\B.HTM"), "the folder it would go in does not exist"},
        {request::Ren, ren("\\GONE.HTM", "\\B.HTM"), "the file is no longer there"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so a reason left from the case before cannot pass for this
        // one.
        std::string why;
        EXPECT_EQ(app->write("ALICE", c.request, c.payload, &why), "") << c.reason;
        EXPECT_EQ(why, c.reason);
    }
    // Both files must still have their contents after all the refused renames.
    EXPECT_EQ(contents(root / "TAKEN.HTM"), "t");
    EXPECT_EQ(contents(root / "A.HTM"), "a");

    // The key is configured but not given to ALICE, and the flag is off, so the valid name "\NEW"
    // fails for want of permission and not for its form.
    editSite([](server::SiteRow& r) { r.canCreateSubdirs = false; });
    app->withDatabase([](server::Database& db) {
        auto config = server::loadConfig(db);
        config.set(protocol::WebConfig::KeyCreateSubdir, "SUBDIRS");
        server::storeConfig(db, config);
        return 0;
    });
    std::string why;
    EXPECT_EQ(app->write("ALICE", request::Md, record("\\NEW"), &why), "");
    EXPECT_EQ(why, "this site may not have sub-directories");
}
