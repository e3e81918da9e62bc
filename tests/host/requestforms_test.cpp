// SPDX-License-Identifier: MIT
// Every request the three programs send, through the embedded host and through the network host
// on a daemon, against the reply form the programs rely on: a record of its exact length, a text,
// "" for failure.
#include "localhostfixture.h"

#include "support/hostkinds.h"

#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/passwordrecord.h"
#include "protocol/renamerecord.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "protocol/usersite.h"
#include "protocol/webconfig.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/accounts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace rq = protocol::request;
using host::testing::LocalHostTest;
using larkloom::testing::HostKind;

// Drives two hosts over one shared Application, one for the sysop and one for a plain user, and
// checks the exact form of each reply. SetUp makes the accounts, the hosts and a site for each
// caller; a test then sends requests through m_sysop or m_user, so a difference between their
// replies comes from the caller's rights or own data. Record reads go through sreadpk and give a
// byte count, while text reads through sreadpkv and writes through swrtdpkv give a text.
class RequestForms : public LocalHostTest, public ::testing::WithParamInterface<HostKind> {
protected:
    void SetUp() override
    {
        // The Application must exist before the maker and the hosts, because the accounts are
        // stored in it first and the maker is given the same shared object.
        m_app = std::make_shared<server::Application>(root() / "server");
        server::setUpOwner(*m_app, "ALICE"); // as the embedded host's first start does
        m_app->withDatabase([](server::Database& db) { server::AccountStore(db).create("BOB", false, 0); });
        m_hosts = std::make_unique<larkloom::testing::HostMaker>(GetParam(), m_app, root());
        m_sysop = m_hosts->make(settings());
        // Set after the sysop's host is made and before the user's: this order is what gives the
        // two hosts different callers. The id is in lower case although the account was created as
        // BOB.
        m_env["LARKLOOM_USER_ID"] = "bob";
        m_user = m_hosts->make(settings());
        // A failed assertion here ends SetUp before createSite would dereference a null host.
        ASSERT_TRUE(m_sysop && m_user);
        createSite(*m_sysop, "ALICE");
        createSite(*m_user, "BOBSITE");
    }
    // Hosts are released before the maker that made them. The fixture still holds m_app during
    // this, so the Application outlives all three.
    void TearDown() override
    {
        m_sysop.reset();
        m_user.reset();
        m_hosts.reset();
    }

    // Reads the caller's own site record, changes only the directory and writes it back. The
    // expected answer is that of a first creation, so SetUp calls this once per user.
    static void createSite(host::Host& h, const char* dir)
    {
        protocol::UserSite site;
        ASSERT_EQ(h.sreadpk(rq::WebAccess, site), 337);
        site.set(protocol::UserSite::SiteDir, dir);
        ASSERT_EQ(h.swrtdpkv(rq::WebAccess, site), "NEW CREATED");
    }

    /// The byte count of a record read of `length` bytes.
    static int readCount(host::Host& h, std::string_view request, std::size_t length)
    {
        // The buffer offers exactly the expected size. Its contents are dropped, as callers
        // compare only the count.
        std::vector<std::uint8_t> buffer(length);
        return h.sreadpk(request, buffer);
    }

    // Declared before the maker and the hosts, so it is destroyed after them.
    std::shared_ptr<server::Application> m_app;
    std::unique_ptr<larkloom::testing::HostMaker> m_hosts;
    std::unique_ptr<host::Host> m_sysop;
    std::unique_ptr<host::Host> m_user;
};

// The TEST_P bodies run only through this line, once for each host kind, with hostKindName
// supplying the name shown for the kind.
INSTANTIATE_TEST_SUITE_P(BothHosts, RequestForms, larkloom::testing::bothHosts, larkloom::testing::hostKindName);

TEST_P(RequestForms, RecordReadsComeBackAtTheirExactLength)
{
    struct Case {
        std::string request;
        std::size_t length;
        bool userToo; ///< a plain user gets the record as well
    };
    // A row with false still has to give the sysop the full record; only the plain user must miss
    // it.
    const Case cases[] = {
        {std::string(rq::WebAccess), 337, true},
        {rq::FilRequest("\\"), 15794, true},
        {std::string(rq::Traffic), 58, true},
        {std::string(rq::Templates), 1665, true},
        {std::string(rq::Password), 960, true},
        {std::string(rq::StatOwn), 4543, true},
        {rq::StatDomainRequest(rq::WholeSystem), 4543, false},
        {rq::StatUserRequest("BOB"), 4543, false},
        {std::string(rq::WebConfig), 317, false},
        {rq::SysUserRequest("BOB"), 337, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(readCount(*m_sysop, c.request, c.length), static_cast<int>(c.length));
        const int userCount = readCount(*m_user, c.request, c.length);
        // A refused read is checked only for not giving the record's length, for example anything
        // but 337 for SYSUSR; the test does not fix which count stands for refusal.
        if (c.userToo)
            EXPECT_EQ(userCount, static_cast<int>(c.length));
        else
            EXPECT_NE(userCount, static_cast<int>(c.length));
    }
}

TEST_P(RequestForms, SysopOnlyTextRequestsFailForAPlainUser)
{
    const std::string reads[] = {
        std::string(rq::Hosts),        std::string(rq::UserDirs),    rq::UserListRequest(rq::UserListFirstKey()),
        rq::NextUserRequest("ALICE"), rq::PrevUserRequest("BOB"),
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m_user->sreadpkv(r), "");
    }
    // The first key is made of 0x01 bytes, which sort before letters, so the page starts at ALICE.
    // Six characters cover her five letters and the tab that ends the field.
    EXPECT_EQ(m_sysop->sreadpkv(rq::UserListRequest(rq::UserListFirstKey())).substr(0, 6), "ALICE\t");
    // With ALICE and BOB as neighbours, each has exactly one step to the other. These answers also
    // show that the empty replies to the user above were not simply the end of the list.
    EXPECT_EQ(protocol::tabField(m_sysop->sreadpkv(rq::NextUserRequest("ALICE")), 0), "BOB");
    EXPECT_EQ(protocol::tabField(m_sysop->sreadpkv(rq::PrevUserRequest("BOB")), 0), "ALICE");

    EXPECT_EQ(m_user->swrtdpkv(rq::Hosts, "1.2.3.4\tx.example"), "");
    EXPECT_EQ(m_user->swrtdpkv(rq::UserDelete, "ALICE"), "");
    protocol::WebConfig config;
    // The sysop reads the current record first, so both writes below send the same valid content
    // and the different answers can only come from who is calling.
    ASSERT_EQ(m_sysop->sreadpk(rq::WebConfig, config), 317);
    EXPECT_EQ(m_user->swrtdpkv(rq::WebConfig, config), "");
    EXPECT_NE(m_sysop->swrtdpkv(rq::WebConfig, config), "");
}

TEST_P(RequestForms, TablesTravelAsTabListsWithoutATrailingTab)
{
    // Two rows of two fields travel flat, as four fields with three tabs. Nothing marks the end of
    // a row, so a reader has to know the row width: two here, three for the user directories
    // below.
    EXPECT_NE(m_sysop->swrtdpkv(rq::Hosts, "10.0.0.1\tone.example\t10.0.0.2\ttwo.example"), "");
    EXPECT_EQ(m_sysop->sreadpkv(rq::Hosts), "10.0.0.1\tone.example\t10.0.0.2\ttwo.example");
    EXPECT_NE(m_sysop->swrtdpkv(rq::UserDirs, "ART\tARTKEY\tone.example"), "");
    EXPECT_EQ(m_sysop->sreadpkv(rq::UserDirs), "ART\tARTKEY\tone.example");
}

TEST_P(RequestForms, PerUserItemsAreStoredAndReadBack)
{
    protocol::LocalConfig none;
    // An item that was never stored must not come back as a full blank record, or a caller could
    // not tell it from saved settings.
    EXPECT_NE(m_user->sreadpk(rq::LocalConfig, none), 752);
    protocol::LocalConfig config;
    config.set(protocol::LocalConfig::LastTemplate, "(None)");
    // The reply is not looked at here; the read below proves that the write was kept.
    m_user->swrtdpkv(rq::LocalConfig, config);
    protocol::LocalConfig back;
    ASSERT_EQ(m_user->sreadpk(rq::LocalConfig, back), 752);
    EXPECT_EQ(back, config);

    m_user->swrtdpkv(rq::History, "one\ttwo\tthree");
    EXPECT_EQ(m_user->sreadpkv(rq::History), "one\ttwo\tthree");
    EXPECT_EQ(m_sysop->sreadpkv(rq::History), ""); // items are per user
}

TEST_P(RequestForms, DirectoryRequestsOnTheCallersOwnSite)
{
    host::Host& h = *m_user;
    // An empty directory gives the same empty text as a failure, so a caller cannot tell the two
    // apart from this reply.
    EXPECT_EQ(h.sreadpkv(rq::DirRequest("\\")), "");
    EXPECT_NE(h.swrtdpkv(rq::Md, protocol::FileInfoRecord::naming("\\SUB")), "");
    EXPECT_NE(h.swrtdpkv(rq::Md, protocol::FileInfoRecord::naming("\\AAA")), "");
    // SUB was made before AAA, yet AAA comes first: the names are sorted. Unlike the tables, each
    // name here is followed by a tab, the last one too.
    EXPECT_EQ(h.sreadpkv(rq::DirRequest("\\")), "AAA\tSUB\t");

    EXPECT_NE(readCount(h, rq::InfRequest("\\SUB\\NONE.HTM"), 88), 88);
    EXPECT_EQ(h.swrtdpkv(rq::Ren, protocol::RenameRecord::of("\\SUB\\NONE.HTM", "\\SUB\\B.HTM")), "");
    EXPECT_NE(h.swrtdpkv(rq::Rd, protocol::FileInfoRecord::naming("\\AAA")), "");
    EXPECT_EQ(h.swrtdpkv(rq::Del, protocol::FileInfoRecord::naming("\\SUB\\NONE.HTM")), "");
    // Only the removed AAA is gone; the failed rename and delete inside SUB left the directory in
    // place.
    EXPECT_EQ(h.sreadpkv(rq::DirRequest("\\")), "SUB\t");

    // The other user's site is out of reach: BOB's root holds only his own tree.
    EXPECT_EQ(m_sysop->sreadpkv(rq::DirRequest("\\")), "");
}

TEST_P(RequestForms, PasswordListIsStoredInUpperCase)
{
    auto list = protocol::PasswordRecord::blank();
    // Name and password are both given in lower case and must both come back in upper case. Entry
    // 2 is never set and must stay without a name.
    list.setEntry(1, {"secret.htm", "opensesame"});
    EXPECT_EQ(m_user->swrtdpkv(rq::Password, list), "OK");
    protocol::PasswordRecord back;
    ASSERT_EQ(m_user->sreadpk(rq::Password, back), 960);
    EXPECT_EQ(back.entry(1), (protocol::PasswordEntry{"SECRET.HTM", "OPENSESAME"}));
    EXPECT_EQ(back.entry(2).name, "");
}

TEST_P(RequestForms, UnknownAndMalformedRequestsGetTheFailureForm)
{
    // In turn: an unknown keyword, another application's name, text outside the grammar, and a
    // request that stops before its keyword. The sysop sends them, so missing rights cannot be the
    // cause of a failure.
    for (const char* r : {"sa=LOOMSITE;u:NOSUCH;", "sa=OTHER;u:WEB_ACCESS;", "garbage", "sa=LOOMSITE;"}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(readCount(*m_sysop, r, 337), 0);
        EXPECT_EQ(m_sysop->sreadpkv(r), "");
        EXPECT_EQ(m_sysop->swrtdpkv(r, std::string_view("x")), "");
    }
}

} // namespace
