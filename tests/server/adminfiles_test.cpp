// SPDX-License-Identifier: MIT
#include "adminfixture.h"

#include "server/admin/admincommand.h"
#include "server/requests/application.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

// These tests run admin commands and check what they leave on disk: whether a missing data
// directory is refused or made, and which owner and mode new files get. Tests on the fixture go
// through admin(), which captures output. The ownership test cannot do that, because a process
// that gives up root does not get it back. It hands its work to madeBy(), which runs it in a
// forked child and reports the resulting files.
class AdminFiles : public AdminTest {};

// Needs no fixture, so a forked child can call it. Output goes to local streams and is dropped,
// which leaves the exit code as the one sign of failure. The last AdminIo member, which the
// fixture fills with its own clock, stays empty here.
int runAdmin(const fs::path& dataDir, std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    server::admin::AdminIo io{in, out, err, false, dataDir, {}};
    return server::admin::AdminCommand(io).run(std::move(args));
}

TEST_F(AdminFiles, CommandsOnAMissingDataDirectoryRefuseWithItsPath)
{
    const fs::path missing = m_dir / "typo";
    const std::vector<std::vector<std::string>> commands = {
        {"config", "set", "DefaultSpace", "20000000"},
        {"config", "show"},
        {"user", "add", "BOB"},
        {"user", "list"},
        {"site", "show", "BOB"},
        {"host", "add", "10.0.0.2", "www.example.org"},
        {"template", "list"},
    };
    for (const auto& command : commands) {
        // The global option goes ahead of the command words. It names a directory other than the
        // m_dir that admin() passes in, so the refusal has to quote this path.
        std::vector<std::string> args = {"--data", missing.string()};
        args.insert(args.end(), command.begin(), command.end());
        const Result r = admin(args);
        EXPECT_EQ(r.code, 1) << command[0];
        EXPECT_NE(r.err.find("no data directory " + missing.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--create"), std::string::npos) << r.err;
        // Checked inside the loop, because a directory made by one command would change the
        // outcome of those after it.
        EXPECT_FALSE(fs::exists(missing)) << command[0];
    }

    // Repeats a command refused above with --create added, which ties the refusal to the directory
    // and not to the command.
    const Result made = admin({"--data", missing.string(), "--create", "user", "add", "BOB"});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(fs::is_directory(missing));
    // A PostgreSQL store leaves no SQLite file in the data directory.
    EXPECT_EQ(fs::exists(missing / "loomsite.db"), !servertest::onPostgres());

    // The first command on a new server makes its data directory by itself.
    const fs::path fresh = m_dir / "new";
    const Result tls = admin({"--data", fresh.string(), "tls", "init", "--host", "bbs.example.org"});
    EXPECT_EQ(tls.code, 0) << tls.err;
    EXPECT_TRUE(fs::exists(fresh / "tls" / "key.pem"));
}

TEST_F(AdminFiles, DbCopyFromMakesItsMissingDataDirectoryPrivateWhateverTheUmask)
{
    const fs::path missing = m_dir / "back";
    // The umask belongs to the whole process, so the old value goes back right after the command.
    // Under 022 a plain mkdir asking for 0777 yields 0755, which the check for 0750 below would
    // catch.
    const mode_t old = ::umask(022);
    // The copy is expected to fail at the connection, yet the directory must exist by then with
    // its final mode.
    const Result made = admin({"--data", missing.string(), "db", "copy", "--from", "postgresql://nobody@127.0.0.1:1/none"});
    ::umask(old);
    EXPECT_EQ(made.code, 1) << "no server answers there";
    ASSERT_TRUE(fs::is_directory(missing));
    // The mask keeps the nine rwx bits, so a set-group-ID bit inherited from the parent directory
    // does not upset the comparison.
    EXPECT_EQ(fs::status(missing).permissions() & fs::perms::all, fs::perms(0750));
}

TEST_F(AdminFiles, HostAddTurnsMultiHomingOnSoTheSysopManagerShowsTheHostTable)
{
    // Without this starting value, finding 1 afterwards would not show that host add had switched
    // it.
    ASSERT_EQ(config().get(WebConfig::MultiHoming), 0);
    const Result added = admin({"host", "add", "10.0.0.2", "www.example.org"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_NE(added.out.find("MultiHoming = 1"), std::string::npos) << added.out;
    EXPECT_EQ(config().get(WebConfig::MultiHoming), 1);

    // Left as the sysop set it once it is on.
    EXPECT_EQ(admin({"host", "add", "10.0.0.3", "www.example.net"}).out, "added host 10.0.0.3\n");
}

// mode holds the permission, set-ID and sticky bits without the file type; uid is the numeric
// owner.
struct Entry {
    unsigned mode;
    uid_t uid;
};

/// Runs work in a child process (which may give up root for good) and returns the mode and
/// owner of everything below dir as the child left it, by path relative to dir.
std::map<std::string, Entry> madeBy(const fs::path& dir, const std::function<int()>& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    // The child shares no memory with the parent after this, so its findings come back as text
    // through the pipe. It ends with _exit, which keeps it out of the remaining tests and the exit
    // handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        int code = work();
        std::string listing;
        std::error_code ec;
        // The error_code forms end the walk instead of throwing when a directory is missing or
        // unreadable, so the listing can be partial. The walk runs as whichever user work()
        // switched to.
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // lstat describes a symbolic link itself, not its target. Modes travel in decimal:
            // 0600 is sent as 384 and read back as the same number.
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0)
                listing += fs::relative(it->path(), dir).string() + " " + std::to_string(st.st_mode & 07777) + " "
                    + std::to_string(st.st_uid) + "\n";
        }
        // The walk covers what lies below dir but not dir itself, which is added under the name
        // ".".
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0)
            listing += ". " + std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_uid) + "\n";
        // A short or failed write would look like missing files to the parent, so it becomes exit
        // code 99.
        if (::write(pipeFds[1], listing.data(), listing.size()) != static_cast<ssize_t>(listing.size()))
            code = 99;
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    // Reading ends once every write end is closed, which is why the parent closed its own copy
    // first. Emptying the pipe before waitpid also matters: a child blocked on a full pipe would
    // never exit.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Prints the raw wait status, so on Linux an exit code of 98 appears as 98 * 256 = 25088. The
    // failure is not fatal, and whatever was listed is still returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    std::map<std::string, Entry> entries;
    std::istringstream lines(text);
    std::string path;
    unsigned mode = 0;
    uid_t uid = 0;
    // Extraction splits at white space, so paths in the listing must not contain blanks.
    while (lines >> path >> mode >> uid)
        entries[path] = {mode, uid};
    return entries;
}

TEST(DataDirectoryFiles, ArePrivateAndBelongToTheDataDirectorysOwnerWhoeverMakesThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files for another user";
    // getpwnam returns storage that a later lookup may overwrite, so both ids are copied out at
    // once.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    const fs::path base = fs::temp_directory_path() / ("llperm-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    ASSERT_EQ(::chown(base.c_str(), uid, gid), 0);
    // Not created here: the first case has to make it as root inside a folder owned by nobody, and
    // the second case works on what the first left behind.
    const fs::path data = base / "data";
    const std::string d = data.string();

    // Returns the work for madeBy to run later. The commands and the path are captured by copy
    // because the arguments are temporaries, gone by then.
    const auto asRoot = [](const std::vector<std::vector<std::string>>& commands, const fs::path& dir) {
        return [commands, dir] {
            ::umask(022);
            // One process a command, as from a shell: each starts as root.
            for (const auto& c : commands) {
                const pid_t pid = ::fork();
                if (pid == 0)
                    ::_exit(runAdmin(dir, c));
                int status = 0;
                // Stops at the first command that fails; death by a signal counts as failure too.
                if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    return 1;
            }
            return 0;
        };
    };
    // dir is copied for the same reason as in asRoot, while uid and gid are references to locals
    // of the test that outlive every case.
    const auto daemonAs = [&](const fs::path& dir) {
        return [&, dir] {
            ::umask(022);
            // The order matters: setgroups and setgid need root, so setuid, which gives root up
            // for good, comes last.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                return 98;
            server::Application app(dir);
            // A write makes the service user really use the database, so there are files to
            // inspect.
            app.withDatabase([](server::Database& db) { db.exec("CREATE TABLE IF NOT EXISTS touched (x)"); });
            return 0;
        };
    };

    // before runs in the test process, still as root; work runs in the child, after which dir is
    // listed.
    struct Case {
        std::string what;
        std::function<void()> before;
        std::function<int()> work;
        fs::path dir;
        // A mode of 0 asks for the path to exist with the right owner and leaves its mode
        // unchecked.
        std::map<std::string, unsigned> modes;
    };
    const std::vector<Case> cases = {
        {"tls init as root below the service user's folder", [] {},
         asRoot({{"tls", "init", "--host", "bbs.example.org"}}, data), data,
         {{".", 0750}, {"loomsite.db", 0600}, {"tls/key.pem", 0600}}},
        {"site add as root on the service user's data directory", [] {},
         asRoot({{"user", "add", "BOB"}, {"config", "set", "DefaultSite", "www.example.org"},
                 {"site", "add", "BOB", "--dir", "BOBS"}},
                data),
         data, {{".", 0750}, {"loomsite.db", 0600}, {"web/www.example.org/BOBS", 0}}},
        {"the daemon's first start as the service user", [] {}, daemonAs(base / "first"), base / "first",
         {{".", 0750}, {"loomsite.db", 0600}}},
        {"the daemon on a world-readable database of an earlier release",
         [&] {
             // An empty file is a valid empty SQLite database, so the daemon can open it. Its mode
             // of 0644 is expected to become 0640: the group keeps its read right and others lose
             // theirs.
             fs::create_directories(base / "old");
             { std::ofstream(base / "old" / "loomsite.db"); }
             ::chmod((base / "old" / "loomsite.db").c_str(), 0644);
             // Root made both, so both change hands; otherwise the daemon, running as nobody,
             // could not write there.
             ASSERT_EQ(::chown((base / "old").c_str(), uid, gid), 0);
             ASSERT_EQ(::chown((base / "old" / "loomsite.db").c_str(), uid, gid), 0);
         },
         daemonAs(base / "old"), base / "old", {{"loomsite.db", 0640}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const auto made = madeBy(c.dir, c.work);
        for (const auto& [path, mode] : c.modes) {
            const auto it = made.find(path);
            ASSERT_NE(it, made.end()) << path;
            EXPECT_EQ(it->second.uid, uid) << path;
            if (mode != 0) {
                EXPECT_EQ(it->second.mode, mode) << path;
            }
        }
        // Nothing the server made is left to root or open to every user.
        for (const auto& [path, e] : made) {
            EXPECT_EQ(e.uid, uid) << path;
            if (path == "loomsite.db" || path.starts_with("loomsite.db-") || path == "tls/key.pem") {
                // 0037 covers write and execute for the group and every right for others. 0600 and
                // 0640 give 0, while 0644 leaves 0004 and fails. The prefix test above takes in
                // SQLite's side files, such as loomsite.db-wal.
                EXPECT_EQ(e.mode & 0037, 0u) << path << " " << std::oct << e.mode;
            }
        }
    }
    // The log says who ran the command, not only whom it acted as.
    std::ifstream log(data / "loomsite.log");
    const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    // This entry stems from the second case, where DefaultSite and --dir BOBS together form the
    // site's name.
    EXPECT_NE(logged.find("who=\"loomsite-admin as root, acting as nobody\" site=\"www.example.org/BOBS\" what=\"site add\""),
              std::string::npos)
        << logged;
    fs::remove_all(base);
}

} // namespace
