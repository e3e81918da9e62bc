// SPDX-License-Identifier: MIT
#include "serverfixture.h"

#include "server/store/sites.h"

#include "protocol/localconfig.h"
#include "protocol/passwordrecord.h"

namespace fs = std::filesystem;
using protocol::UserSite;
using protocol::WebConfig;
namespace request = protocol::request;

using SiteAccess = ServerFixture;

// Having no site is not a refusal: the caller still gets a whole record, with SiteExists 0.
// HostName is the bare domain because there is no directory to append.
TEST_F(SiteAccess, UserWithoutSiteSeesDefaultSiteAndNoDirectoryWhenFreeToChoose)
{
    const auto s = ownSite("BOB");
    EXPECT_EQ(s.get(UserSite::SiteExists), 0);
    EXPECT_EQ(s.get(UserSite::UserId), "BOB");
    EXPECT_EQ(s.get(UserSite::SiteDir), "");
    EXPECT_EQ(s.get(UserSite::SiteDomain), "www.test.local");
    EXPECT_EQ(s.get(UserSite::HostName), "www.test.local");
    EXPECT_EQ(s.get(UserSite::SpaceLimit), 1000);
}

// Goes through the refusals first and then one creation, all with the same user, so a refused name
// must leave nothing behind that would block the next.
TEST_F(SiteAccess, CreationRepliesByDirectoryName)
{
    writeFile(siteDir("taken") / "X.HTM", 1); // a directory nobody's record names, in lower case
    addUser("ANN");
    // ANN's record is what makes "anns" a used name below, while "TAKEN" is refused for the folder
    // on disk alone. Both are compared without regard to letter case.
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");

    // The form of the name is judged before its length: the empty name is a bad name, not a short
    // one. "AB" is well formed but has 2 characters where the fixture's MinDirChars asks for 3.
    const struct {
        const char* dir;
        const char* reply;
    } cases[] = {
        {"A.B", "BAD DIR NAME"},   {"..", "BAD DIR NAME"},      {"CON", "BAD DIR NAME"},
        {"lpt1", "BAD DIR NAME"},  {"TOOLONGNAME", "BAD DIR NAME"}, {"", "BAD DIR NAME"},
        {"A B", "BAD DIR NAME"},   {"A/B", "BAD DIR NAME"},     {"AB", "SHORT DIR"},
        {"anns", "DIR IN USE"},    {"TAKEN", "DIR IN USE"},
        // The server writes the mail icon there, whether or not the folder exists yet.
        {"TEMPLATE", "DIR IN USE"}, {"template", "DIR IN USE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(createSite("BOB", c.dir), c.reply) << c.dir;
        // Read back after each refusal, since a reply alone would not show that no site was
        // recorded.
        EXPECT_EQ(ownSite("BOB").get(UserSite::SiteExists), 0) << c.dir;
    }

    // The name is sent in lower case and must come back in upper case, both as the folder on disk
    // and in the record.
    ASSERT_EQ(createSite("BOB", "bob_1"), "NEW CREATED");
    EXPECT_TRUE(fs::is_directory(siteDir("BOB_1")));
    const auto s = ownSite("BOB");
    EXPECT_NE(s.get(UserSite::SiteExists), 0);
    EXPECT_EQ(s.get(UserSite::SiteDir), "BOB_1");
    // With a directory chosen, HostName becomes the domain, a slash and the directory.
    EXPECT_EQ(s.get(UserSite::HostName), "www.test.local/BOB_1");
    EXPECT_EQ(s.get(UserSite::Title), "Home of BOB");
    EXPECT_EQ(s.getWord(UserSite::CreatedDate), today());
    // Creating a site does not count as updating it: the created date is set and the updated date
    // stays 0.
    EXPECT_EQ(s.getWord(UserSite::UpdatedDate), 0);
    EXPECT_NE(s.get(UserSite::PageActive), 0);
    EXPECT_EQ(s.get(UserSite::DirMissingFlag), 0);
}

// With UsersChooseDir off, the server derives the directory from the user id and shows it before
// the site exists.
TEST_F(SiteAccess, PresetDirectoryIsUsedWhenUsersMayNotChoose)
{
    editConfig([](WebConfig& c) { c.setFlag(WebConfig::UsersChooseDir, false); });
    addUser("ann.lee-smith");
    // The id is put in upper case, loses its period and is cut to 8 characters: "ann.lee-smith"
    // gives ANNLEE-SMITH and then ANNLEE-S. The account was added in lower case and is found in
    // upper case.
    EXPECT_EQ(ownSite("ANN.LEE-SMITH").get(UserSite::SiteDir), "ANNLEE-S");
    // A directory sent by the client is passed over, not refused: the creation succeeds under the
    // preset name and no OTHER folder appears.
    EXPECT_EQ(createSite("ANN.LEE-SMITH", "OTHER"), "NEW CREATED");
    EXPECT_EQ(ownSite("ANN.LEE-SMITH").get(UserSite::SiteDir), "ANNLEE-S");
    EXPECT_TRUE(fs::is_directory(siteDir("ANNLEE-S")));
    EXPECT_FALSE(fs::exists(siteDir("OTHER")));
}

TEST_F(SiteAccess, CreatingNeedsTheCreateKey)
{
    editConfig([](WebConfig& c) { c.set(WebConfig::KeyCreateDir, "MAKER"); });
    // The wording of this refusal is left open. It has to be a text, and neither of the two
    // success replies.
    const auto reply = createSite("BOB", "BOBS");
    EXPECT_NE(reply, "NEW CREATED");
    EXPECT_NE(reply, "OK");
    EXPECT_FALSE(reply.empty());
    EXPECT_FALSE(fs::exists(siteDir("BOBS")));
    // The key is given in lower case and set in upper case in the configuration, so key names
    // match without regard to case.
    setKeys("BOB", {"maker"});
    EXPECT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
}

// A user needs the webmaster key and must not hold the NOT key; the NOT key wins when both are
// held, as with EVE. SYSOP holds no key at all and still passes.
TEST_F(SiteAccess, WebmasterAndNotKeysDecideAccess)
{
    editConfig([](WebConfig& c) {
        c.set(WebConfig::KeyWebmaster, "WEB");
        c.set(WebConfig::KeyNot, "BANNED");
    });
    addUser("ANN", {"WEB"});
    addUser("EVE", {"WEB", "BANNED"});
    const struct {
        const char* user;
        bool allowed;
    } cases[] = {{"BOB", false}, {"ANN", true}, {"EVE", false}, {"SYSOP", true}};
    for (const auto& c : cases) {
        // A refused read is an empty string and a granted one a whole record, so the size alone
        // tells them apart.
        EXPECT_EQ(read(c.user, request::WebAccess).size() == UserSite::size, c.allowed) << c.user;
        // The payload has exactly the size the item requires, so that access is the one thing that
        // can decide the reply.
        EXPECT_EQ(write(c.user, request::LocalConfig, std::string(protocol::LocalConfig::size, 'c')) == "OK", c.allowed)
            << c.user;
    }
    // An account that does not exist gets the same empty reply as one that is refused.
    EXPECT_EQ(read("NOBODY", request::WebAccess), "");

    // A sysop given the NOT key loses his own site, not the manager.
    setKeys("SYSOP", {"BANNED"});
    EXPECT_EQ(read("SYSOP", request::WebAccess), "");
    EXPECT_EQ(read("SYSOP", request::WebConfig).size(), WebConfig::size);
}

// The rows every request reads are kept from one request to the next; what another process
// (the administration command) changes in the store reaches the very next request all the same.
TEST_F(SiteAccess, ChangesByAnotherProcessReachTheNextRequest)
{
    editConfig([](WebConfig& c) { c.set(WebConfig::KeyNot, "BANNED"); });
    // This read has to come before the other application's changes: it makes the first server load
    // BOB's rows, and without it the test would not show that kept rows are renewed.
    ASSERT_EQ(read("BOB", request::WebAccess).size(), UserSite::size);
    // A second application on the same directory and store stands in for the other process; its
    // changes do not pass through app.
    server::Application other(m_dir, m_database);
    other.withDatabase([](server::Database& db) { server::AccountStore(db).setKeys("BOB", {"BANNED"}); });
    EXPECT_EQ(read("BOB", request::WebAccess), "");
    other.withDatabase([](server::Database& db) { server::AccountStore(db).setKeys("BOB", {}); });
    EXPECT_EQ(read("BOB", request::WebAccess).size(), UserSite::size);
    // The configuration is changed here and the account above, because a request depends on both.
    // BOB holds no key, so asking for WEB shuts him out.
    other.withDatabase([](server::Database& db) {
        WebConfig c = server::loadConfig(db);
        c.set(WebConfig::KeyWebmaster, "WEB");
        server::storeConfig(db, c);
    });
    EXPECT_EQ(read("BOB", request::WebAccess), "");
    // And this process's own changes at once.
    setKeys("BOB", {"WEB"});
    EXPECT_EQ(read("BOB", request::WebAccess).size(), UserSite::size);
}

// U3 holds both keys and gets the larger grant, 5000, not the sum of 8000. U4 holds a key that no
// slot names and stays at the default of 1000.
TEST_F(SiteAccess, SpaceLimitComesFromDefaultOrLargestHeldGrant)
{
    editConfig([](WebConfig& c) {
        c.set(WebConfig::SpaceKey1, "GOLD");
        c.set(WebConfig::SpaceGrant1, 5000);
        c.set(WebConfig::SpaceKey2, "SILVER");
        c.set(WebConfig::SpaceGrant2, 3000);
        c.set(WebConfig::SpaceKey3, "");
        c.set(WebConfig::SpaceGrant3, 99999); // an unused slot grants nothing
    });
    const struct {
        const char* user;
        std::vector<std::string> keys;
        std::int32_t limit;
    } cases[] = {
        {"U1", {}, 1000}, {"U2", {"SILVER"}, 3000}, {"U3", {"GOLD", "SILVER"}, 5000}, {"U4", {"OTHER"}, 1000},
    };
    for (const auto& c : cases) {
        addUser(c.user, c.keys);
        EXPECT_EQ(ownSite(c.user).get(UserSite::SpaceLimit), c.limit) << c.user;
    }
    // The limit is the site's own once created: a later grant does not change it.
    ASSERT_EQ(createSite("U2", "U2DIR"), "NEW CREATED");
    // GOLD alone would give 5000 to a user without a site; U2 keeps the 3000 that was recorded
    // when the site was created.
    setKeys("U2", {"GOLD"});
    EXPECT_EQ(ownSite("U2").get(UserSite::SpaceLimit), 3000);

    // A default of 0 is not simply the smallest candidate: U3 still holds GOLD and SILVER, yet the
    // limit becomes 0 and not 5000.
    editConfig([](WebConfig& c) { c.set(WebConfig::DefaultSpace, 0); });
    EXPECT_EQ(ownSite("U3").get(UserSite::SpaceLimit), 0);
}

// These fields are worked out when the record is read, from the configuration, the user's keys and
// the files on disk. The test therefore changes one of these at a time and reads again.
TEST_F(SiteAccess, SpaceInUseFlagsAndChargesAreDerived)
{
    editConfig([](WebConfig& c) {
        c.set(WebConfig::CreditsPerHit, 2);
        c.set(WebConfig::BytesPerPacket, 1024);
        c.set(WebConfig::CreditsPerPacket, 3);
        c.set(WebConfig::FreeHits, 50);
        c.set(WebConfig::FreeBytes, 70000);
        c.set(WebConfig::KeyUserlist, "LISTED");
        c.set(WebConfig::KeyCreateSubdir, "SUBS");
    });
    setKeys("BOB", {"LISTED"});
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    // Files in subdirectories count too: 600 + 300 = 900, under the limit of 1000.
    writeFile(siteDir("BOBS") / "A.HTM", 600);
    writeFile(siteDir("BOBS") / "SUB" / "B.GIF", 300);

    auto s = ownSite("BOB");
    EXPECT_EQ(s.get(UserSite::SpaceInUse), 900);
    EXPECT_EQ(s.get(UserSite::OutOfSpaceFlag), 0);
    // BOB holds LISTED but not SUBS, so one of the two key-bound flags is on and the other off.
    EXPECT_NE(s.get(UserSite::UserlistOffered), 0);
    EXPECT_NE(s.get(UserSite::DirectoryOffered), 0); // blank Yellow Pages key
    EXPECT_EQ(s.get(UserSite::CanCreateSubdirs), 0);
    EXPECT_EQ(s.get(UserSite::SiteCreditsPerHit), 2);
    EXPECT_EQ(s.get(UserSite::SiteBlockSize), 1024);
    EXPECT_EQ(s.get(UserSite::SiteCreditsPerBlock), 3);
    EXPECT_EQ(s.get(UserSite::SiteFreeHits), 50);
    EXPECT_EQ(s.get(UserSite::SiteFreeBytes), 70000);
    EXPECT_EQ(s.get(UserSite::ServiceDownFlag), 0);

    // 900 + 101 = 1001, one byte over the limit, which turns the flag on.
    writeFile(siteDir("BOBS") / "C.ZIP", 101);
    EXPECT_NE(ownSite("BOB").get(UserSite::OutOfSpaceFlag), 0);
    // SUBS replaces LISTED here. The site is the same as before, so the flag must follow the key
    // and not a value fixed at creation.
    setKeys("BOB", {"SUBS"});
    EXPECT_NE(ownSite("BOB").get(UserSite::CanCreateSubdirs), 0);
    // A folder that vanished from disk does not make the read fail; the record still comes and
    // carries the flag.
    fs::remove_all(siteDir("BOBS"));
    EXPECT_NE(ownSite("BOB").get(UserSite::DirMissingFlag), 0);
}

// A client sends back the whole record, including fields that are not the user's to change. The
// server takes over the permitted ones and passes over the rest without refusing the write.
TEST_F(SiteAccess, OwnWriteChangesOnlyTheUsersFields)
{
    editConfig([](WebConfig& c) {
        c.set(WebConfig::KeyUserlist, "LISTED");
        c.set(WebConfig::KeyCreateSubdir, "SUBS");
    });
    addUser("ANN");
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
    // Three days on, 18 March: the updated date expected below is no longer the day of creation.
    m_now += 3 * 86400;

    auto s = ownSite("BOB");
    // The site written is the caller's, whatever id the record names; ANN's title is checked below
    // to show that her site was not touched.
    s.set(UserSite::UserId, "ANN");
    s.set(UserSite::SiteDir, "ELSEWHERE");
    s.set(UserSite::SiteDomain, "evil.example");
    s.set(UserSite::SpaceLimit, 0);
    s.set(UserSite::CanCreateSubdirs, -1);
    s.set(UserSite::PageActive, 0);
    s.setWord(UserSite::CreatedDate, 1);
    s.set(UserSite::SiteCreditsPerHit, 0);
    s.set(UserSite::Title, "New title");
    // The address is stored in lower case, unlike directory names, which go to upper case.
    s.set(UserSite::Email, "Bob@Example.COM");
    s.set(UserSite::InDirectoryFlag, -1);
    s.set(UserSite::InUserlistFlag, -1); // not offered to BOB
    s.set(UserSite::AllowEmailFlag, -1);
    ASSERT_EQ(write("BOB", request::WebAccess, s.toString()), "OK");

    const auto after = ownSite("BOB");
    EXPECT_EQ(after.get(UserSite::Title), "New title");
    EXPECT_EQ(after.get(UserSite::Email), "bob@example.com");
    EXPECT_NE(after.get(UserSite::InDirectoryFlag), 0);
    EXPECT_NE(after.get(UserSite::AllowEmailFlag), 0);
    EXPECT_EQ(after.get(UserSite::InUserlistFlag), 0);
    EXPECT_EQ(after.getWord(UserSite::UpdatedDate), today());
    EXPECT_EQ(after.get(UserSite::SiteDir), "BOBS");
    EXPECT_EQ(after.get(UserSite::SiteDomain), "www.test.local");
    EXPECT_EQ(after.get(UserSite::SpaceLimit), 1000);
    EXPECT_EQ(after.get(UserSite::CanCreateSubdirs), 0);
    EXPECT_NE(after.get(UserSite::PageActive), 0);
    EXPECT_NE(after.getWord(UserSite::CreatedDate), 1);
    EXPECT_EQ(ownSite("ANN").get(UserSite::Title), "Home of ANN");
    EXPECT_FALSE(fs::exists(siteDir("ELSEWHERE")));

    // One byte short of a whole record is refused outright, with an empty reply.
    EXPECT_EQ(write("BOB", request::WebAccess, s.toString().substr(1)), "");
}

// LocalConfig and History are kept for each user as sent, without needing a site. A refused write
// leaves the stored value in place, which the reads after the refusals show.
TEST_F(SiteAccess, UserItemsKeepWhatWasStored)
{
    EXPECT_EQ(read("BOB", request::LocalConfig), "");
    EXPECT_EQ(read("BOB", request::History), "");
    // A byte that is no printable text, so the item must come back exactly as it was sent.
    const std::string cnf(protocol::LocalConfig::size, '\x07');
    EXPECT_EQ(write("BOB", request::LocalConfig, cnf), "OK");
    EXPECT_EQ(write("BOB", request::LocalConfig, cnf.substr(1)), "");
    EXPECT_EQ(read("BOB", request::LocalConfig), cnf);
    EXPECT_EQ(write("BOB", request::History, "a\tb\tc"), "OK");
    // One byte over 1 MiB is too long for a history.
    EXPECT_EQ(write("BOB", request::History, std::string(1024 * 1024 + 1, 'h')), "");
    EXPECT_EQ(read("BOB", request::History), "a\tb\tc");
    EXPECT_EQ(read("SYSOP", request::History), "");
}

TEST_F(SiteAccess, HistoryLinesAddedGoAfterTheStoredOnesAndTheOldestGiveWay)
{
    // The first line added to an empty history gets no tab in front; later additions are joined
    // with one. An addition may itself hold several lines, as "two\tthree" does.
    EXPECT_EQ(write("BOB", request::HistoryAdd, "one"), "OK");
    EXPECT_EQ(read("BOB", request::History), "one");
    EXPECT_EQ(write("BOB", request::HistoryAdd, "two\tthree"), "OK");
    EXPECT_EQ(read("BOB", request::History), "one\ttwo\tthree");
    // An empty addition and one that is too long by itself are both refused and leave the stored
    // lines alone.
    EXPECT_EQ(write("BOB", request::HistoryAdd, ""), "");
    EXPECT_EQ(write("BOB", request::HistoryAdd, std::string(1024 * 1024 + 1, 'h')), "");
    EXPECT_EQ(read("BOB", request::History), "one\ttwo\tthree");
    EXPECT_EQ(read("BOB", request::HistoryAdd), ""); // nothing to read under it
    EXPECT_EQ(read("SYSOP", request::History), "");

    // At the size limit whole lines go, the oldest first.
    const std::string old(524 * 1024, 'o'), older(500 * 1024 - 1, 'p');
    ASSERT_EQ(write("BOB", request::History, older + "\t" + old), "OK");
    EXPECT_EQ(write("BOB", request::HistoryAdd, "new"), "OK");
    EXPECT_EQ(read("BOB", request::History), old + "\tnew");
}

TEST_F(SiteAccess, PasswordsAreStoredInUpperCaseForSitesThatMayUseThem)
{
    // Without a site there is no password record to read, not even a blank one.
    EXPECT_EQ(read("BOB", request::Password), "");
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");

    auto sent = protocol::PasswordRecord::blank();
    // Entries are numbered from 1. Number 2 stays blank and keeps its place, and number 4 has a
    // password without a name and is dropped.
    sent.setEntry(1, {"secret.htm", "pass1"});
    sent.setEntry(3, {"protect", "Open Sesame"});
    sent.setEntry(4, {"", "orphan"});
    ASSERT_EQ(write("BOB", request::Password, sent.toString()), "OK");
    EXPECT_EQ(write("BOB", request::Password, sent.toString() + "x"), "");

    protocol::PasswordRecord got;
    ASSERT_TRUE(got.assign(read("BOB", request::Password)));
    // The test never set the owner in the record it sent; the record read back names the caller.
    EXPECT_EQ(got.get(protocol::PasswordRecord::Owner), "BOB");
    EXPECT_EQ(got.entry(1), (protocol::PasswordEntry{"SECRET.HTM", "PASS1"}));
    EXPECT_EQ(got.entry(2), (protocol::PasswordEntry{}));
    EXPECT_EQ(got.entry(3), (protocol::PasswordEntry{"PROTECT", "OPEN SESAME"}));
    EXPECT_EQ(got.entry(4), (protocol::PasswordEntry{}));
    EXPECT_EQ(got.entry(30), (protocol::PasswordEntry{}));
    EXPECT_NE(ownSite("BOB").get(UserSite::PasswordsAllowed), 0);

    // Switches the right off in the stored row directly. The list saved before is then neither
    // readable nor writable. The row must exist for this to work, which the creation above
    // ensures.
    app->withDatabase([](server::Database& db) {
        server::SiteStore sites(db);
        auto row = sites.find("BOB");
        row->passwordsAllowed = false;
        sites.put(*row);
    });
    EXPECT_EQ(read("BOB", request::Password), "");
    EXPECT_EQ(write("BOB", request::Password, sent.toString()), "");
}

TEST_F(SiteAccess, ProtectedNamesArePlainNamesAndAnEmptyListClearsThem)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    auto good = protocol::PasswordRecord::blank();
    good.setEntry(1, {"SECRET.HTM", "PASS"});
    ASSERT_EQ(write("BOB", request::Password, good.toString()), "OK");

    // The bad names hold a path, a drive or a folder step, break the 8.3 form (nine letters before
    // the period, four after it) or are a DOS device name such as CON.
    for (const char* name : {"..", "SUB\\X.HTM", "\\SECRET.HTM", "A/B", "C:X", "NINECHARS.HTM", "X.HTML", "CON"}) {
        // The copy keeps the good first entry, so a single bad name has to refuse the list as a
        // whole.
        auto bad = good;
        bad.setEntry(2, {name, "PASS"});
        EXPECT_EQ(write("BOB", request::Password, bad.toString()), "BAD NAME") << name;
    }
    protocol::PasswordRecord got;
    ASSERT_TRUE(got.assign(read("BOB", request::Password)));
    EXPECT_EQ(got.entry(1), (protocol::PasswordEntry{"SECRET.HTM", "PASS"})) << "a refused list changes nothing";
    EXPECT_EQ(got.entry(2), (protocol::PasswordEntry{}));

    // A write replaces the stored list and does not merge with it; that is why a blank record can
    // clear it.
    ASSERT_EQ(write("BOB", request::Password, protocol::PasswordRecord::blank().toString()), "OK");
    ASSERT_TRUE(got.assign(read("BOB", request::Password)));
    EXPECT_EQ(got.entry(1), (protocol::PasswordEntry{})) << "the blank record removes every entry";
}
