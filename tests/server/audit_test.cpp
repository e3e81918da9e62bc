// SPDX-License-Identifier: MIT
#include "serverfixture.h"

#include "server/admin/admincommand.h"

#include "protocol/fileinforecord.h"
#include "protocol/renamerecord.h"
#include "protocol/requests.h"

#include <fstream>
#include <sstream>

namespace {

namespace request = protocol::request;

// Checks the change lines that end up in the application's log when a member, the sysop or the
// admin command alters something. The fixture creates BOB's site first, so that creation heads the
// list in every test here. Changes then come in two ways: as requests to the running application,
// and as admin commands run in this process on the same data directory. The log file is read back
// afterwards and its change lines are compared in the order they were written.
class Audit : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
        writeFile(siteDir("BOBS") / "OLD.HTM", 3);
        writeFile(siteDir("BOBS") / "GONE.HTM", 3);
    }

    std::vector<std::string> changes()
    {
        // The application is still running at this point, so a change counts only if its line has
        // already reached the file.
        std::ifstream in(app->log().file());
        std::vector<std::string> lines;
        // The text searched for has a blank at each end. Adding 1 skips the first, so a kept line
        // starts with the word change itself; whatever stood before it is dropped, and lines
        // without it are passed over.
        for (std::string line; std::getline(in, line);)
            if (const auto at = line.find(" change "); at != std::string::npos)
                lines.push_back(line.substr(at + 1));
        return lines;
    }

    int admin(std::vector<std::string> args)
    {
        std::istringstream in;
        std::ostringstream out, err;
        server::admin::AdminIo io{in, out, err, false, m_dir, [this] { return m_now; }};
        // The option goes in front of the command's own words, so user add EVE becomes --database
        // ADDRESS user add EVE. Without it the command would work on the data directory's SQLite
        // file and not on the store the application uses.
        if (!m_database.empty())
            args.insert(args.begin(), {"--database", m_database});
        return server::admin::AdminCommand(io).run(std::move(args));
    }
};

std::string info(std::string_view path) { return protocol::FileInfoRecord::naming(path).toString(); }

TEST_F(Audit, EveryChangeAMemberMakesIsLoggedWithWhoWhichSiteWhatAndWhichPath)
{
    // The folder comes first because the upload further down goes into it.
    ASSERT_EQ(write("BOB", request::Md, info("\\SUB")), "OK");
    ASSERT_EQ(write("BOB", request::Ren, protocol::RenameRecord::of("\\OLD.HTM", "\\NEW.HTM").toString()), "OK");
    ASSERT_EQ(write("BOB", request::Del, info("\\GONE.HTM")), "OK");
    auto up = app->upload("BOB", request::UploadRequest("\\SUB\\PAGE.HTM"));
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(up->write(std::string_view("page")));
    ASSERT_EQ(up->commit(protocol::toDosStamp(m_now)), server::UploadRefusal::None);
    ASSERT_EQ(write("SYSOP", request::UserDelete, "BOB"), "OK");
    // Refused and read-only requests change nothing and log no change.
    EXPECT_EQ(write("BOB", request::Del, info("\\NOTHERE.HTM")), "");
    read("BOB", request::DirRequest("\\"));

    // The log writes a backslash as \x5C, so the path \SUB appears as \x5CSUB. The raw strings
    // hold that text exactly as it stands in the file.
    const std::vector<std::string> expected = {
        R"(change who="BOB" site="www.test.local/BOBS" what="site record" path="")",
        R"(change who="BOB" site="www.test.local/BOBS" what="make folder" path="\x5CSUB")",
        R"(change who="BOB" site="www.test.local/BOBS" what="rename" path="\x5COLD.HTM -> \x5CNEW.HTM")",
        R"(change who="BOB" site="www.test.local/BOBS" what="delete" path="\x5CGONE.HTM")",
        R"(change who="BOB" site="www.test.local/BOBS" what="upload" path="\x5CSUB\x5CPAGE.HTM")",
        R"(change who="SYSOP" site="www.test.local/BOBS" what="delete site" path="user BOB")",
    };
    // Comparing the whole list also catches a surplus line or a change in order.
    EXPECT_EQ(changes(), expected);
}

TEST_F(Audit, OutsideTextsCannotBreakOrForgeAChangeLine)
{
    ASSERT_EQ(admin({"config", "set", "DefaultSite", "www.test.local"}), 0);
    // The name holds a quote that would close its field, followed by a field of its own. It has to
    // come back in capitals with each quote as \x22, which leaves it inside the path field.
    ASSERT_EQ(admin({"user", "add", "EVE\" what=\"nothing"}), 0);
    const auto lines = changes();
    ASSERT_EQ(lines.size(), 3u); // the site's creation first
    EXPECT_NE(lines[1].find(R"(what="config set" path="DefaultSite = \x22www.test.local\x22")"), std::string::npos)
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with(R"(change who="loomsite-admin as )")) << lines[2];
    EXPECT_NE(lines[2].find(R"(what="user add" path="user EVE\x22 WHAT=\x22NOTHING")"), std::string::npos) << lines[2];
}

TEST_F(Audit, EveryChangeTheSysopMakesWithTheAdminCommandIsLogged)
{
    // The order matters: the host is added before it is removed, and BOB's site and account go
    // last because the commands before them need both.
    const std::vector<std::vector<std::string>> commands = {
        {"user", "keys", "BOB", "WEB"},
        {"user", "sysop", "BOB", "on"},
        {"site", "set", "BOB", "title", "Bob's"},
        {"host", "add", "10.0.0.2", "www.example.org"},
        {"host", "remove", "10.0.0.2"},
        {"site", "remove", "BOB"},
        {"user", "delete", "BOB"},
    };
    for (const auto& c : commands)
        ASSERT_EQ(admin(c), 0) << c[0] << ' ' << c[1];
    const std::vector<std::string> what = {
        R"(site="" what="user keys" path="user BOB: WEB")",
        R"(site="" what="user sysop on" path="user BOB")",
        R"(site="www.test.local/BOBS" what="site set title = Bob's" path="user BOB")",
        R"(site="" what="host add" path="10.0.0.2 www.example.org")",
        R"(site="" what="host remove" path="10.0.0.2")",
        R"(site="www.test.local/BOBS" what="site remove" path="user BOB")",
        R"(site="" what="user delete" path="user BOB")",
    };
    const auto lines = changes();
    ASSERT_EQ(lines.size(), what.size() + 1); // the site's creation first
    // Only the end of each line is compared, since the who field at its start names whoever runs
    // the command. The index is one ahead to pass over the site's creation.
    for (std::size_t i = 0; i < what.size(); ++i)
        EXPECT_TRUE(lines[i + 1].ends_with(what[i])) << lines[i + 1];
}

} // namespace
