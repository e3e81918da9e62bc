// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "protocol/asciicase.h"

#include "arguments.h"
#include "settingfields.h"
#include "server/requests/configfields.h"

#include "server/sites/dosname.h"
#include "server/stats/logimport.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/connection.h"
#include "server/store/configfile.h"
#include "server/store/passwordhash.h"
#include "server/store/sites.h"
#include "server/store/storecopy.h"
#include "server/store/templates.h"
#include "server/store/tlscertificate.h"

#include "larkloom/suite.h"

#include "protocol/tablist.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <climits>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>

namespace server::admin {

namespace {

// Carries out one administration command on a data directory and returns its exit status. run()
// settles the configuration file, the data directory and the database, switches to the directory's
// owner when started as root, and then hands the remaining arguments to the method of the first
// word. Those methods check their arguments before they reach the store, which they open through
// app() and withDatabase(); only db() opens its databases itself. Wrong usage returns 2 through
// usageError(), while an exception thrown by a command ends in run() as status 1.
constexpr std::string_view program = "loomsite-admin";

struct Help {
    std::string_view command;
    std::string_view text;
};

// The entry with the empty command must stay first, because helpText() falls back on it by
// position. user() also uses this table to tell which subcommands exist.
constexpr Help helps[] = {
    {"", "Usage: loomsite-admin [--data DIR] COMMAND ...\n"
         "Administers the LOOMSITE server's data directory.\n\n"
         "Commands:\n"
         "  user add ID [--sysop] [--keys K1,K2]   create an account\n"
         "  user list                              list the accounts\n"
         "  user delete ID                         delete an account and its records\n"
         "  user keys ID K1,K2                     set an account's keys (\"\" for none)\n"
         "  user sysop ID on|off                   make an account sysop or not\n"
         "  user password ID                       set a password, read from standard input\n"
         "  config show                            show every configuration field\n"
         "  config set FIELD VALUE                 set one configuration field\n"
         "  import-log --domain DOMAIN FILE...     add access logs to the statistics\n"
         "  stats show --site USER|--domain D|--system [--from DAY] [--to DAY] [--csv|--json]\n"
         "                                         print the stored statistics per day\n"
         "  template add NAME FILE [--title T] [--pictures N] [--page PAGE]\n"
         "                                         add or replace a home page template\n"
         "  template list                          list the templates\n"
         "  template remove NAME                   remove a template\n"
         "  site add USER --dir DIR [--domain D] [--space BYTES]\n"
         "                                         create a user's site\n"
         "  site show USER                         show a user's site record\n"
         "  site set USER FIELD VALUE              change one field of a site\n"
         "  site remove USER                       delete a user's site and its files\n"
         "  host add IP DOMAIN                     add a multi-homing host\n"
         "  host url DOMAIN [URL]                  the address a domain's sites are browsed at\n"
         "  host list                              list the multi-homing hosts\n"
         "  host remove IP                         remove a multi-homing host\n"
         "  tls init [--host NAME] [--days N] [--force]\n"
         "                                         make the daemon's key and certificate\n"
         "  db copy --to|--from postgresql://...   copy the SQLite store to an empty PostgreSQL\n"
         "                                         database, or back\n"
         "  backup DEST                            copy everything, while the daemon runs\n"
         "  restore SRC                            bring a backup back into an empty data directory\n"
         "  status [--admin ADDRESS:PORT]          the running daemon's state\n\n"
         "Options:\n"
         "  --data DIR   the data directory (default: the 'data' of the configuration file,\n"
         "               else $XDG_DATA_HOME/larkloom/server or ~/.local/share/larkloom/server)\n"
         "  --config FILE  the daemon's configuration file (default /etc/loomsite/loomsited.conf)\n"
         "  --database postgresql://USER@HOST/DB\n"
         "               keep the store in PostgreSQL rather than DIR's SQLite file; the\n"
         "               password belongs in ~/.pgpass (PGPASSFILE) or a service file\n"
         "  --create     make the data directory when it does not exist; without it only\n"
         "               'tls init', the first command on a new server, makes one\n"
         "  --help       this text; after a command, that command's help\n"
         "  --version    the version of the suite\n\n"
         "Exit status: 0 done, 1 failed, 2 wrong command line.\n"},
    {"user", "Usage: loomsite-admin user add|list|delete|keys|sysop|password ...\n"
             "Manages accounts. 'loomsite-admin user SUBCOMMAND --help' tells more.\n"},
    {"user add", "Usage: loomsite-admin user add ID [--sysop] [--keys K1,K2]\n"
                 "Creates an account. --sysop makes it the sysop's; --keys gives it keys\n"
                 "(comma-separated, at most 16 characters each, stored in upper case).\n"},
    {"user list", "Usage: loomsite-admin user list\n"
                  "Lists the accounts, one a line: User-ID, 'sysop' or 'user', keys ('-' for none),\n"
                  "separated by TABs.\n"},
    {"user delete", "Usage: loomsite-admin user delete ID\n"
                    "Deletes an account with its keys, site record, items and passwords.\n"
                    "The site's files stay on disk.\n"},
    {"user keys", "Usage: loomsite-admin user keys ID K1,K2\n"
                  "Replaces an account's keys; \"\" removes them all.\n"},
    {"user sysop", "Usage: loomsite-admin user sysop ID on|off\n"
                   "Gives or takes the sysop's rights.\n"},
    {"user password", "Usage: loomsite-admin user password ID\n"
                      "Sets the password for network log-on. It is read from standard input\n"
                      "(without echo, and twice, on a terminal) and stored as a salted PBKDF2 hash.\n"
                      "A password is 1 to 1024 bytes without NUL.\n"},
    {"config", "Usage: loomsite-admin config show | config set FIELD VALUE\n"
               "Shows or changes the configuration record.\n"},
    {"config show", "Usage: loomsite-admin config show\n"
                    "Prints every configuration field as NAME = VALUE.\n"},
    {"config set", "Usage: loomsite-admin config set FIELD VALUE\n"
                   "Sets one field, named as 'config show' names it (in any case).\n"
                   "Texts must fit the field's width (keys and file names in upper case, DefaultSite\n"
                   "in lower case); numbers take the leading number, limited to the field's range;\n"
                   "Flags takes a number (0-255, or 0x..) or bit names joined by commas.\n"
                   "Values must make sense: no negative space, days, hits, credits or minutes,\n"
                   "BytesPerPacket 1 or more, MinDirChars 0-8, LogonNoticeMode 0-3, AuditMode 0-2,\n"
                   "file names as 8.3, CounterDir a directory name, DefaultSite a domain name (empty:\n"
                   "none). The sysop manager's configuration screens are held to the same rules.\n"
                   "Besides the record: PasswordsAllowed (1 lets users keep password-protected files,\n"
                   "0 hides their Passwords tab), ProtectedHitCredits and ProtectedByteCredits (extra\n"
                   "credits per hit and per byte of a protected file, 0 or more).\n"},
    {"template", "Usage: loomsite-admin template add|list|remove ...\n"
                 "Manages the home page templates users build a first page from.\n"
                 "'loomsite-admin template SUBCOMMAND --help' tells more.\n"},
    {"template add", "Usage: loomsite-admin template add NAME FILE [--title T] [--pictures N] [--page PAGE]\n"
                     "Adds the template file FILE ('-' for standard input) as NAME (1 to 11 letters,\n"
                     "digits, '_' or '-', stored in upper case), or replaces the template of that name\n"
                     "in its place. The file is a line \"[questions]\", one NAME=question line per\n"
                     "question, a line \"[html]\" and the page; the question count is taken from it.\n"
                     "  --title T      the title users see (1 to 51 characters; needed for a new one)\n"
                     "  --pictures N   the number of pictures the page shows that users must upload\n"
                     "                 (default 0; a replaced template keeps its title and count)\n"
                     "  --page PAGE    the 8.3 file name in the site root that pages made from templates\n"
                     "                 are stored under; one name holds for every template\n"
                     "                 (default INDEX.HTM)\n"
                     "At most 25 templates are offered. The built-in templates are there from the start.\n"},
    {"template list", "Usage: loomsite-admin template list\n"
                      "Lists the templates in the order users see them, one a line: name, questions,\n"
                      "pictures, 'built-in' or 'added', title, separated by TABs; then the page file name.\n"},
    {"template remove", "Usage: loomsite-admin template remove NAME\n"
                        "Removes a template. A removed built-in template stays removed until a template\n"
                        "of its name is added again.\n"},
    {"import-log", "Usage: loomsite-admin import-log --domain DOMAIN FILE...\n"
                   "Adds web-server access logs (Common or Combined Log Format) of DOMAIN to the\n"
                   "statistics; FILE '-' is standard input. A log imported before counts only what was\n"
                   "added to it since: it is known by its first bytes, also after a rotation or on\n"
                   "standard input. The web listener's own logs are counted live and not imported.\n"
                   "A path counts for the site whose directory is its first component, else for the\n"
                   "domain's root site. Only successful responses (2xx, 304) count.\n"},
    {"backup", "Usage: loomsite-admin backup DEST\n"
               "Copies the data directory into the new or empty folder DEST while the daemon runs:\n"
               "the store as it is at one moment (SQLite's online backup), the sites' files and the\n"
               "access logs as they are stored (uploads still under way are left out, the file they\n"
               "replace is copied), the key and certificate, the server log and\n"
               "/etc/loomsite/loomsited.conf when it is there, and last DEST/MANIFEST with the\n"
               "SHA-256 of every file ('sha256sum -c MANIFEST' in DEST checks it). DEST holds the\n"
               "password hashes and the key: it is made readable by its owner only.\n"},
    {"status", "Usage: loomsite-admin status [--admin ADDRESS:PORT]\n"
               "Prints the running daemon's version, uptime, sessions, log-ons and listeners, from\n"
               "the metrics of its administrative address (loomsited --admin-listen; default\n"
               "127.0.0.1:9170).\n"},
    {"restore", "Usage: loomsite-admin [--data DIR] restore SRC\n"
                "Brings the backup in SRC back into the data directory, which must be empty or not\n"
                "exist yet (it is made). Every file is checked against SRC/MANIFEST first; if one is\n"
                "missing or differs, nothing is restored. The configuration file stays in the backup\n"
                "(SRC/etc/loomsited.conf).\n"},
    {"tls", "Usage: loomsite-admin tls init [--host NAME] [--days N] [--force]\n"
            "Makes a private key and a self-signed certificate for loomsited in the data\n"
            "directory (tls/key.pem, readable by the owner only, and tls/cert.pem) and prints\n"
            "the SHA-256 fingerprints of the certificate and of its key, which the programs\n"
            "show on first log-on and pin; a certificate renewed with the same key keeps it.\n"
            "--host names the server (default: this machine's name); --days the validity\n"
            "(default 3650); --force replaces a key and certificate that exist.\n"
            "The data directory is made when it does not exist yet.\n"},
    {"db", "Usage: loomsite-admin db copy --to postgresql://USER@HOST/DB\n"
           "       loomsite-admin db copy --from postgresql://USER@HOST/DB\n"
           "Copies every table of the data directory's SQLite store into an empty PostgreSQL\n"
           "database (--to), or of a PostgreSQL database into a new SQLite store (--from), in one\n"
           "transaction, and checks the count of rows of each table. A target that holds any\n"
           "row is refused. Stop the servers of the store first. The password belongs in\n"
           "~/.pgpass (PGPASSFILE) or a service file, never in the address. The data directory\n"
           "is made when it does not exist yet.\n"},
};

// Gives the general text for a command it does not know, which a caller can compare with
// helpText("") to find out.
std::string_view helpText(std::string_view command)
{
    for (const Help& h : helps)
        if (h.command == command)
            return h.text;
    return helps[0].text;
}

bool isHelp(std::string_view a) { return a == "--help" || a == "-h"; }

// Looks at every argument, those after a "--" too; config() does its own search for that reason.
bool wantsHelp(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return isHelp(a); });
}



/// Keys from "K1,K2": blanks around each dropped, empty ones skipped; an error text when one is bad.
std::optional<std::vector<std::string>> parseKeys(std::string_view list, std::string& error)
{
    // For example "a1, b2,," gives A1 and B2. A key given twice stays twice in the result.
    std::vector<std::string> keys;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string key = protocol::toUpper(protocol::trim(list.substr(0, comma)));
        // The last part needs its own case: npos + 1 wraps to 0, so substr() would give the whole
        // list again and the loop would not end.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (key.empty())
            continue;
        // Taking the characters as unsigned char makes bytes from 0x80 up fail the upper bound
        // rather than compare as negative numbers.
        const bool printable
            = std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
        if (key.size() > 16 || !printable) {
            error = "bad key '" + key + "': at most 16 characters, no blanks";
            return std::nullopt;
        }
        keys.push_back(key);
    }
    return keys;
}

// The keys come in the order of the set, not in the order they were given. "-" keeps the column of
// 'user list' filled for an account without keys.
std::string joinKeys(const std::set<std::string, std::less<>>& keys)
{
    std::string s;
    for (const auto& k : keys)
        s += (s.empty() ? "" : ",") + k;
    return s.empty() ? "-" : s;
}

// Turns the terminal's echo off for as long as the object lives, and puts the saved settings back
// when it goes, also when an exception ends the read.
class EchoOff {
public:
    EchoOff()
    {
        // This fails when standard input is not a terminal; then nothing is changed and the
        // destructor has nothing to restore.
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            // Only the echo bit is cleared, so input still comes by lines and the user can correct
            // a typing mistake.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH waits for pending output and discards input typed but not yet read, so
            // what was typed ahead while echo was on does not become part of the password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the settings when it goes, and so turn the echo on while the first
    // object still needs it off.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// The longest password taken: far beyond any real one, and small enough that no line of input
// makes the command hold gigabytes.
constexpr std::size_t maxPassword = 1024;

// One line of at most limit bytes; a longer line is read to its end and dropped (tooLong set).
std::optional<std::string> boundedLine(std::istream& in, std::size_t limit, bool& tooLong)
{
    std::string line;
    tooLong = false;
    // Tells the end of input, which gives no value, from an empty line, which gives an empty
    // string.
    bool any = false;
    for (char ch; in.get(ch);) {
        any = true;
        if (ch == '\n')
            break;
        // With a limit of 1024 the line may grow to 1025 bytes. 1024 bytes and a CR then pass once
        // the CR is dropped; 1025 bytes without one are too long.
        if (line.size() < limit + 1) {
            line += ch; // one byte beyond, for the CR check below
            continue;
        }
        tooLong = true;
        // The rest of the line is thrown away unread into memory, and the next read starts on a
        // new line.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        break;
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > limit)
        tooLong = true;
    // A line that is too long comes back empty, so callers have to look at tooLong before they
    // test for an empty line.
    if (tooLong)
        line.clear();
    return line;
}

std::optional<std::string> readLine(AdminIo& io, std::string_view prompt, bool& tooLong)
{
    // Piped input gets neither a prompt nor a change of terminal settings.
    if (!io.interactive)
        return boundedLine(io.in, maxPassword, tooLong);
    io.err << prompt << std::flush;
    // Stands before the read and lives until the return, so the echo is off for the whole line.
    EchoOff quiet;
    auto line = boundedLine(io.in, maxPassword, tooLong);
    // The user's own Enter was not echoed, so the cursor would otherwise stay behind the prompt.
    io.err << '\n';
    return line;
}

} // namespace

bool AdminCommand::wantsHelpIn(const std::vector<std::string>& args) { return wantsHelp(args); }

// Returns 2, the status for a wrong command line, so that a caller can write 'return
// usageError(...)'. An empty command points to the general help rather than to that of one
// command.
int AdminCommand::usageError(std::string_view message, std::string_view command)
{
    m_io.err << program << ": " << message << '\n'
             << "Try '" << program << (command.empty() ? "" : " ") << command << " --help'.\n";
    return 2;
}

// Makes the Application at the first call and returns the same one afterwards. The data directory,
// the database and m_create must be settled before that call, since later changes to them have no
// effect. Commands that fail on their arguments mostly return before they get here.
Application& AdminCommand::app()
{
    if (!m_app) {
        if (m_dataDir.empty())
            throw std::runtime_error("no data directory known: set HOME or XDG_DATA_HOME, or give --data DIR");
        std::error_code ec;
        // A missing directory is an error unless one was asked for; a mistyped --data would
        // otherwise start a new, empty store.
        if (!std::filesystem::exists(m_dataDir, ec)) {
            if (!m_create)
                throw std::runtime_error("no data directory " + m_dataDir.string()
                                         + " (give --data DIR, or --create to make a new one there)");
            m_io.err << program << ": making the new data directory " << m_dataDir.string() << '\n';
        }
        m_app = std::make_unique<Application>(m_dataDir, m_database, m_io.clock);
    }
    return *m_app;
}

// Root working on a data directory owned by the service user would leave files the daemon cannot
// write (a site folder, a new database): every command runs as the directory's owner instead. A
// directory to be made belongs to whoever owns the nearest folder above it.
std::string AdminCommand::actAsOwner()
{
    // Only root can take on another user's identity. An empty result means that the command may go
    // on, and any other text is the reason why it may not.
    if (::geteuid() != 0 || m_dataDir.empty())
        return {};
    // A relative path would run out of parents before it reached the root folder; the climb below
    // needs the whole path.
    std::filesystem::path at = std::filesystem::absolute(m_dataDir);
    struct stat st {};
    while (::stat(at.c_str(), &st) != 0) {
        // Only a missing folder sends the search upwards. With /srv/a/b missing and /srv/a there,
        // the owner of /srv/a counts. Any other error, or reaching the root folder, ends the
        // search and the command goes on as it is.
        if (errno != ENOENT || at == at.root_path())
            return {};
        at = at.parent_path();
    }
    // The directory is root's own, so there is no other user to become.
    if (st.st_uid == 0)
        return {};
    const gid_t gid = st.st_gid;
    const uid_t uid = st.st_uid;
    // The name has to be noted now: after the switch below getuid() gives the owner, and audit()
    // could no longer say who started the command.
    if (const passwd* pw = ::getpwuid(::getuid()))
        m_startedAs = pw->pw_name;
    else
        m_startedAs = std::to_string(::getuid());
    // The order matters: once setuid() has given up root, the process may no longer change its
    // groups. Setting the groups to just the directory's own drops those of root. The last call
    // has to fail; if it succeeds, root could be regained, and the command refuses to run.
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::setuid(0) == 0) {
        std::string name = std::to_string(uid);
        if (const passwd* pw = ::getpwuid(uid))
            name = pw->pw_name;
        return at.string() + " belongs to " + name + ", and this command cannot act as that user ("
            + std::strerror(errno) + "); run it as 'runuser -u " + name + " -- loomsite-admin ...'";
    }
    return {};
}

// Writes one line to the change log through app(). After a switch of user it names both, as in
// "loomsite-admin as root, acting as NAME"; otherwise only the effective user. A user without a
// passwd entry appears as a number.
void AdminCommand::audit(std::string_view site, std::string_view what, std::string_view path)
{
    std::string who = std::string(program) + " as ";
    if (!m_startedAs.empty())
        who += m_startedAs + ", acting as ";
    if (const passwd* pw = ::getpwuid(::geteuid()))
        who += pw->pw_name;
    else
        who += std::to_string(::geteuid());
    app().log().change(who, site, what, path);
}

int AdminCommand::run(std::vector<std::string> args)
{
    // The lowest choice comes first: this default holds until a --data from the configuration file
    // or the command line replaces it in the loop below.
    m_dataDir = m_io.defaultDataDir;
    const ConfigChoice choice = takeConfigOption(args, m_io.configFile.string());
    if (!choice.error.empty())
        return usageError(choice.error, "");
    if (!choice.file.empty()) {
        const ConfigFile config = readConfigFile(choice.file);
        // Only a file named on the command line has to exist; the default one may be missing
        // without a word.
        if (choice.named && !config.found) {
            m_io.err << program << ": no configuration file " << choice.file.string() << '\n';
            return 1;
        }
        // A file that is there but cannot be used stops the command, for it might otherwise work
        // on another directory than the daemon does.
        if (!config.error.empty()) {
            m_io.err << program << ": " << config.error << '\n';
            return 1;
        }
        // The daemon's file: only the options that say where the data and the store are concern this command.
        std::vector<std::string> shared;
        // Other options of the daemon mean nothing here and would be taken for a command or an
        // unknown argument.
        for (const auto& option : config.options)
            if (optionName(option) == "--data" || optionName(option) == "--database")
                shared.push_back(option);
        args = mergeOptions(shared, args);
    }
    // --data and --database may stand anywhere before a "--".
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--")
            break;
        // Both spellings are read, "--data DIR" as two arguments and "--data=DIR" as one. When an
        // option comes more than once, the last one holds.
        const bool database = args[i] == "--database" || args[i].starts_with("--database=");
        if (database || args[i] == "--data" || args[i].starts_with("--data=")) {
            const std::string name = database ? "--database" : "--data";
            const std::string needs = name + (database ? " needs a PostgreSQL address" : " needs a directory");
            std::string value;
            if (args[i] == name) {
                if (i + 1 >= args.size())
                    return usageError(needs, "");
                value = args[i + 1];
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            } else {
                // Skips the name and the '=': for "--data=/srv/x" that is 6 + 1 characters, which
                // leaves "/srv/x".
                value = args[i].substr(name.size() + 1);
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // "--data=" would leave the directory empty, which app() treats as not known at all.
            if (value.empty())
                return usageError(needs, "");
            if (database && !isPostgresLocation(value))
                return usageError("--database takes a PostgreSQL address such as postgresql://USER@HOST/DB, not '"
                                      + value + "'",
                                  "");
            if (database)
                m_database = value;
            else
                m_dataDir = value;
            continue;
        }
        if (args[i] == "--create") {
            m_create = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }

    if (args.empty())
        return usageError("no command given", "");
    // Help and version are answered before the switch of user, so they work whatever the data
    // directory is like.
    if (isHelp(args[0]) || args[0] == "help") {
        m_io.out << helpText("");
        return 0;
    }
    if (args[0] == "--version") {
        m_io.out << larkloom::versionLine(program) << '\n';
        return 0;
    }
    // Needs the final data directory, so it follows the options; it precedes every command, so
    // that no file is made under the wrong owner.
    if (const std::string refusal = actAsOwner(); !refusal.empty()) {
        m_io.err << program << ": " << refusal << '\n';
        return 1;
    }
    // What the commands throw, such as the missing data directory from app(), becomes a message
    // and status 1 here.
    try {
        if (args[0] == "user")
            return user(args);
        if (args[0] == "config")
            return config(args);
        if (args[0] == "import-log")
            return importLog(args);
        if (args[0] == "stats")
            return stats(args);
        if (args[0] == "template")
            return templates(args);
        if (args[0] == "db")
            return db(args);
        if (args[0] == "site")
            return site(args);
        if (args[0] == "host")
            return host(args);
        if (args[0] == "tls")
            return tls(args);
        if (args[0] == "backup" || args[0] == "restore" || args[0] == "status") {
            // These three have no subcommands, so their help is answered here for all of them.
            if (wantsHelp(args)) {
                m_io.out << helpText(args[0]);
                return 0;
            }
            if (args[0] == "status")
                return status(args);
            return args[0] == "backup" ? backup(args) : restore(args);
        }
    } catch (const std::exception& e) {
        m_io.err << program << ": " << e.what() << '\n';
        return 1;
    }
    return usageError("unknown command '" + args[0] + "'", "");
}

// Runs the account subcommands in three stages: the arguments are checked, then 'list' and 'add'
// are served, and the rest first look up the account they work on.
int AdminCommand::user(const std::vector<std::string>& args)
{
    if (args.size() < 2 || isHelp(args[1])) {
        if (args.size() < 2)
            return usageError("user needs a subcommand", "user");
        m_io.out << helpText("user");
        return 0;
    }
    const std::string& sub = args[1];
    const std::string command = "user " + sub;
    // A subcommand without an entry in the help table gets the general text and is refused here. A
    // new one therefore needs its help entry before it can run.
    if (helpText(command) == helpText(""))
        return usageError("unknown subcommand 'user " + sub + "'", "user");
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }

    const Parsed p = sub == "add" ? parseArgs(args, 2, {"--keys"}, {"--sysop"}) : parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    // The number of plain arguments: none for 'list', User-ID and value for 'keys' and 'sysop',
    // the User-ID alone for the others.
    const std::size_t wanted = sub == "list" ? 0 : sub == "keys" || sub == "sysop" ? 2 : 1;
    if (p.positional.size() != wanted) {
        const std::string_view what = wanted == 0 ? " takes no arguments"
                                      : wanted == 1 ? " needs a User-ID"
                                                    : " needs a User-ID and a value";
        return usageError(command + std::string(what), command);
    }

    if (sub == "list") {
        app().withDatabase([&](Database& db) {
            AccountStore accounts(db);
            for (const auto& id : accounts.list()) {
                // The account is looked up separately from the list, so it may have no value; the
                // line then shows 'user' and '-'.
                const auto c = accounts.find(id);
                m_io.out << id << '\t' << (c && c->sysop ? "sysop" : "user") << '\t' << (c ? joinKeys(c->keys) : "-")
                         << '\n';
            }
        });
        return 0;
    }

    const std::string& id = p.positional[0];
    if (!AccountStore::validUserId(id))
        return usageError("'" + id + "' is not a valid User-ID (1 to 29 printable characters)", command);

    if (sub == "add") {
        std::string error;
        std::vector<std::string> keys;
        // Keys are checked before the store is touched, so a bad one does not leave an account
        // without its keys behind.
        if (const auto k = p.option("--keys")) {
            const auto parsed = parseKeys(*k, error);
            if (!parsed)
                return usageError(error, command);
            keys = *parsed;
        }
        const bool sysop = p.flag("--sysop");
        const bool added = app().withDatabase([&](Database& db) {
            // The account and its keys are written in one transaction. A User-ID that is taken
            // returns false before any key is added, so the existing account keeps its own keys.
            return db.transaction([&] {
                AccountStore accounts(db);
                if (!accounts.create(id, sysop, app().now()))
                    return false;
                for (const auto& k : keys)
                    accounts.addKey(id, k);
                return true;
            });
        });
        if (!added) {
            m_io.err << program << ": user " << protocol::toUpper(id) << " exists already\n";
            return 1;
        }
        audit("", "user add", "user " + protocol::toUpper(id) + (sysop ? " (sysop)" : ""));
        m_io.out << "added user " << protocol::toUpper(id) << (sysop ? " (sysop)" : "") << '\n';
        return 0;
    }

    // The other subcommands work on an existing account.
    const auto known = app().withDatabase([&](Database& db) { return AccountStore(db).find(id); });
    if (!known) {
        m_io.err << program << ": no user " << protocol::toUpper(id) << '\n';
        return 1;
    }
    // From here on the User-ID as stored is used, not as typed, so messages and the change log
    // agree with the account list.
    const std::string& uid = known->userId;

    if (sub == "delete") {
        const auto site = app().withDatabase([&](Database& db) {
            // The site row is read before the account is removed, since it goes with the account;
            // the log entry and the message about the files left on disk still need it.
            auto row = SiteStore(db).find(uid);
            AccountStore(db).remove(uid);
            return row;
        });
        audit(site ? site->domain + "/" + site->siteDir : "", "user delete", "user " + uid);
        m_io.out << "deleted user " << uid << '\n';
        if (site)
            m_io.out << "the site's files stay in " << siteRoot(app().paths(), *site).string() << '\n';
        return 0;
    }
    if (sub == "keys") {
        std::string error;
        // An empty text is valid here and gives an empty list, which removes all keys. No value
        // means that a key was bad.
        const auto keys = parseKeys(p.positional[1], error);
        if (!keys)
            return usageError(error, command);
        app().withDatabase([&](Database& db) { AccountStore(db).setKeys(uid, *keys); });
        audit("", "user keys", "user " + uid + ": " + protocol::trim(p.positional[1]));
        m_io.out << "keys of " << uid << ": " << (keys->empty() ? std::string("none") : protocol::trim(p.positional[1]))
                 << '\n';
        return 0;
    }
    if (sub == "sysop") {
        // 'ON' and 'Off' are taken as well; any other word is refused rather than read as off.
        const std::string v = protocol::toLower(p.positional[1]);
        if (v != "on" && v != "off")
            return usageError("user sysop takes 'on' or 'off', not '" + p.positional[1] + "'", command);
        app().withDatabase([&](Database& db) { AccountStore(db).setSysop(uid, v == "on"); });
        audit("", v == "on" ? "user sysop on" : "user sysop off", "user " + uid);
        m_io.out << uid << (v == "on" ? " is sysop\n" : " is not sysop\n");
        return 0;
    }
    // password
    bool tooLong = false;
    // Only 'password' is left at this point: the help table has let no other subcommand through,
    // and the others have returned.
    const auto password = readLine(m_io, "New password: ", tooLong);
    if (!password) {
        m_io.err << program << ": no password on standard input\n";
        return 1;
    }
    // Has to come before the test for an empty password, because a line that is too long arrives
    // here empty.
    if (tooLong) {
        m_io.err << program << ": a password is at most " << maxPassword << " bytes; nothing changed\n";
        return 2;
    }
    if (password->find('\0') != std::string::npos) {
        m_io.err << program << ": a password cannot hold a NUL byte; nothing changed\n";
        return 2;
    }
    if (password->empty()) {
        m_io.err << program << ": an empty password is not accepted\n";
        return 1;
    }
    // Piped input is read once. On a terminal the second entry must match; one that is too long
    // comes back empty and so counts as different.
    if (m_io.interactive) {
        const auto again = readLine(m_io, "Repeat the password: ", tooLong);
        if (!again || *again != *password) {
            m_io.err << program << ": the passwords differ; nothing changed\n";
            return 1;
        }
    }
    // The password itself goes no further than this; the store receives only the hash.
    const std::string hash = hashPassword(*password);
    app().withDatabase([&](Database& db) { AccountStore(db).setPasswordHash(uid, hash); });
    audit("", "user password", "user " + uid);
    m_io.out << "password set for " << uid << '\n';
    return 0;
}

// Shows or changes two kinds of values under one command: the fields of the configuration record,
// which are loaded and stored together, and settings kept beside it, which read and write the
// database themselves.
int AdminCommand::config(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usageError("config needs a subcommand", "config");
    if (isHelp(args[1])) {
        m_io.out << helpText("config");
        return 0;
    }
    const std::string& sub = args[1];
    const std::string command = "config " + sub;
    if (sub != "show" && sub != "set")
        return usageError("unknown subcommand 'config " + sub + "'", "config");
    // A VALUE may itself start with "--" after a "--"; --help only counts before it.
    const auto end = std::find(args.begin(), args.end(), "--");
    // So "config set FIELD -- --help" sets a value, while "config set --help" prints the help.
    if (std::any_of(args.begin(), end, [](const std::string& a) { return isHelp(a); })) {
        m_io.out << helpText(command);
        return 0;
    }
    const Parsed p = parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);

    if (sub == "show") {
        if (!p.positional.empty())
            return usageError("config show takes no arguments", command);
        app().withDatabase([&](Database& db) {
            const auto c = loadConfig(db);
            // Fields of the record come first, the separate settings after them, in the order
            // their tables give.
            for (const ConfigField& f : ConfigField::all())
                m_io.out << f.name << " = " << f.show(c) << '\n';
            for (const SettingField& s : SettingField::all())
                m_io.out << s.name << " = " << s.show(db) << '\n';
        });
        return 0;
    }
    if (p.positional.size() != 2)
        return usageError("config set needs a FIELD and a VALUE", command);
    // Settings are looked up first; a record field of the same name would not be reached.
    if (const SettingField* setting = SettingField::find(p.positional[0])) {
        std::string error;
        const auto shown = app().withDatabase([&](Database& db) {
            error = setting->set(db, p.positional[1]);
            // Read back from the database after the change, so that the log and the output show
            // the value as stored, not as typed.
            return setting->show(db);
        });
        if (!error.empty())
            return usageError(error, command);
        audit("", "config set", std::string(setting->name) + " = " + shown);
        m_io.out << setting->name << " = " << shown << '\n';
        return 0;
    }
    const ConfigField* field = ConfigField::find(p.positional[0]);
    if (!field)
        return usageError("no configuration field '" + p.positional[0] + "' (see 'config show')", command);
    std::string error;
    const auto shown = app().withDatabase([&](Database& db) {
        // The whole record is loaded, changed in one field and stored again. The transaction keeps
        // these steps together, so that a change made by someone else in between is not
        // overwritten with old values.
        return db.transaction([&] {
            auto c = loadConfig(db);
            error = field->set(c, p.positional[1]);
            // A refused value leaves the stored record as it was, and the error is reported after
            // the transaction has ended.
            if (error.empty())
                storeConfig(db, c);
            return field->show(c);
        });
    });
    if (!error.empty())
        return usageError(error, command);
    audit("", "config set", std::string(field->name) + " = " + shown);
    m_io.out << field->name << " = " << shown << '\n';
    return 0;
}

// Reads one or more logs into the statistics of a domain, using one LogImport for all files so
// that the counts printed at the end are totals.
int AdminCommand::importLog(const std::vector<std::string>& args)
{
    const std::string command = "import-log";
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }
    // Arguments are read from place 1, not 2, as this command has no subcommand.
    const Parsed p = parseArgs(args, 1, {"--domain"}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    const auto domainArg = p.option("--domain");
    if (!domainArg)
        return usageError("import-log needs --domain DOMAIN", command);
    const std::string domain = protocol::toLower(protocol::trim(*domainArg));
    // Tested after trimming and lowering. Blanks inside the name, control characters, bytes beyond
    // ASCII and both kinds of slash are refused.
    const bool domainOk = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '/' && c != '\\';
    });
    if (!domainOk)
        return usageError("'" + *domainArg + "' is not a domain name", command);
    if (p.positional.empty())
        return usageError("import-log needs at least one log FILE", command);

    // A file that fails does not stop the others; it is remembered here and makes the exit status
    // 1 at the end.
    bool failed = false;
    // The countedLive total seen so far. Since the counts run over all files, only a rise against
    // this value tells that the file just read was a live log.
    std::int64_t live = 0;
    const ImportCounts counts = app().withDatabase([&](Database& db) {
        LogImport import(db, domain);
        // Only a warning: the files are read all the same, and the counts show what became of
        // their lines.
        if (!import.hasSites())
            m_io.err << program << ": warning: no site is hosted on " << domain
                     << "; no line will count, and the logs stay unread for a later import\n";
        for (const std::string& name : p.positional) {
            std::ifstream file;
            // Standard input unless a file is opened below; the name "-" leaves it so.
            std::istream* in = &m_io.in;
            if (name != "-") {
                file.open(name, std::ios::binary);
                if (!file) {
                    m_io.err << program << ": cannot read " << name << ": " << std::strerror(errno) << '\n';
                    failed = true;
                    continue;
                }
                in = &file;
            }
            int shown = 0;
            import.read(*in, [&](std::int64_t line) {
                // The first ten malformed lines are named, the eleventh brings one notice, and the
                // rest stay silent. The count starts again with each file.
                if (++shown <= 10)
                    m_io.err << name << ':' << line << ": not a Common or Combined Log Format line\n";
                else if (shown == 11)
                    m_io.err << name << ": more malformed lines not shown\n";
            });
            // Example: a total of 0 before the file and 1 after it means that this file was
            // skipped. The new total is kept for the next comparison.
            if (import.counts().countedLive != live) {
                m_io.err << program << ": " << name << " is the web listener's own log, counted live; skipped\n";
                live = import.counts().countedLive;
            }
            // Tests for a real read error only; reaching the end of the file sets other flags and
            // is no failure.
            if (in->bad()) {
                m_io.err << program << ": error reading " << name << '\n';
                failed = true;
            }
        }
        // Called once, after the last file, and gives the totals printed below.
        return import.finish();
    });
    m_io.out << "lines read:        " << counts.lines << '\n'
             << "hits added:        " << counts.hits << '\n'
             << "same visitor:      " << counts.merged << '\n'
             << "not a page:        " << counts.notPages << '\n'
             << "bytes added:       " << counts.bytes << '\n'
             << "already imported:  " << counts.duplicates << '\n'
             << "not successful:    " << counts.failed << '\n'
             << "no matching site:  " << counts.noSite << '\n'
             << "malformed:         " << counts.malformed << '\n';
    audit("", "import-log", domain);
    // Status 1 says that a file could not be opened or read; the others were still processed, and
    // their counts are in the output above.
    return failed ? 1 : 0;
}

// Lists, removes, adds or replaces home page templates. In each case seed() runs before the store
// is read or changed, so that built-in templates are taken into account.
int AdminCommand::templates(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usageError("template needs a subcommand", "template");
    if (isHelp(args[1])) {
        m_io.out << helpText("template");
        return 0;
    }
    const std::string& sub = args[1];
    const std::string command = "template " + sub;
    if (sub != "add" && sub != "list" && sub != "remove")
        return usageError("unknown subcommand '" + command + "'", "template");
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }
    const Parsed p = sub == "add" ? parseArgs(args, 2, {"--title", "--pictures", "--page"}, {}) : parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    // 'list' takes nothing, 'add' a name and a file, 'remove' just the name.
    const std::size_t wanted = sub == "list" ? 0 : sub == "add" ? 2 : 1;
    if (p.positional.size() != wanted)
        return usageError(sub == "list"     ? "template list takes no arguments"
                          : sub == "remove" ? "template remove needs a NAME"
                                            : "template add needs a NAME and a FILE",
                          command);

    if (sub == "list") {
        app().withDatabase([&](Database& db) {
            TemplateStore store(db);
            // Even a listing seeds first; on a store not used before it would otherwise have no
            // built-in templates to show.
            store.seed();
            for (const TemplateInfo& t : store.list())
                m_io.out << t.name << '\t' << t.questionCount << " questions\t" << t.pictureCount << " pictures\t"
                         << (t.builtin ? "built-in" : "added") << '\t' << t.title << '\n';
            m_io.out << "page file name: " << store.pageFileName() << '\n';
        });
        return 0;
    }

    // Names are compared in upper case, so "Home" and "HOME" are the same template. The check
    // below sees this form too.
    const std::string name = protocol::toUpper(protocol::trim(p.positional[0]));
    if (const std::string e = TemplateStore::checkName(name); !e.empty())
        return usageError("'" + p.positional[0] + "': " + e, command);
    if (sub == "remove") {
        const bool removed = app().withDatabase([&](Database& db) {
            TemplateStore store(db);
            // Seeding first lets a built-in template be found and removed even when this is the
            // first use of the store.
            store.seed();
            return store.remove(name);
        });
        if (!removed) {
            m_io.err << program << ": no template " << name << '\n';
            return 1;
        }
        audit("", "template remove", name);
        m_io.out << "removed template " << name << '\n';
        return 0;
    }

    const auto title = p.option("--title");
    if (title)
        if (const std::string e = TemplateStore::checkTitle(*title); !e.empty())
            return usageError(e, command);
    // No value is not the same as 0: without the option a replaced template keeps its picture
    // count, while "--pictures 0" sets it to none.
    std::optional<std::int16_t> pictures;
    if (const auto n = p.option("--pictures")) {
        int v = -1;
        const auto [end, ec] = std::from_chars(n->data(), n->data() + n->size(), v);
        // The number has to fill the whole text, so "3x" fails. 32767 is the most an int16_t
        // holds, which makes the cast below exact.
        if (n->empty() || ec != std::errc{} || end != n->data() + n->size() || v < 0 || v > 32767)
            return usageError("--pictures takes a number from 0 to 32767, not '" + *n + "'", command);
        pictures = static_cast<std::int16_t>(v);
    }
    const auto page = p.option("--page");
    // Checked before the file is read and the store opened, so a bad page name changes nothing.
    if (page && !dosname::isFileName(protocol::toUpper(protocol::trim(*page))))
        return usageError("--page takes an 8.3 file name such as INDEX.HTM, not '" + *page + "'", command);

    const std::string& fileName = p.positional[1];
    std::string body;
    {
        std::ifstream file;
        std::istream* in = &m_io.in;
        if (fileName != "-") {
            file.open(fileName, std::ios::binary);
            if (!file) {
                m_io.err << program << ": cannot read " << fileName << ": " << std::strerror(errno) << '\n';
                return 1;
            }
            in = &file;
        }
        // Takes in the whole file, opened in binary mode so that its line ends stay as they are.
        body.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
        if (in->bad()) {
            m_io.err << program << ": error reading " << fileName << '\n';
            return 1;
        }
    }
    // A malformed template is turned away before the store is opened; this is status 1, as the
    // file is at fault and not the command line.
    if (const std::string e = TemplateStore::checkBody(body); !e.empty()) {
        m_io.err << program << ": " << fileName << ": " << e << "; nothing changed\n";
        return 1;
    }

    std::string error;
    // No value means that the command line lacked a title. That is known only after a look into
    // the store, so the text travels out in 'error' and becomes a usage error below.
    const auto result = app().withDatabase([&](Database& db) -> std::optional<TemplateStore::AddResult> {
        {
            TemplateStore store(db);
            store.seed();
            const auto all = store.list();
            const auto old = std::find_if(all.begin(), all.end(), [&](const TemplateInfo& t) { return t.name == name; });
            // Past this test there is either a new title or an existing entry, so reading
            // old->title further down cannot touch the end of the list.
            if (old == all.end() && !title) {
                error = "a new template needs --title";
                return std::nullopt;
            }
            // The option goes first, then the count of the template being replaced; a new one
            // without the option gets 0.
            const std::int16_t pictureCount = pictures ? *pictures : old == all.end() ? std::int16_t{0} : old->pictureCount;
            const auto r = store.add(name, title ? *title : old->title, pictureCount, body);
            // When the catalog is full nothing was added, so the page name, which holds for all
            // templates, is left alone too.
            if (r != TemplateStore::AddResult::Full && page)
                store.setPageFileName(*page);
            return r;
        }
    });
    if (!result)
        return usageError(error, command);
    if (*result == TemplateStore::AddResult::Full) {
        m_io.err << program << ": users are offered at most 25 templates; remove one first\n";
        return 1;
    }
    audit("", "template add", name);
    m_io.out << (*result == TemplateStore::AddResult::Added ? "added" : "replaced") << " template " << name << " ("
             << TemplateStore::questionCount(body) << " questions)\n";
    return 0;
}

// Makes the key and certificate and prints their fingerprints. All options are checked before
// app() is called, so a wrong one leaves no directory behind.
int AdminCommand::tls(const std::vector<std::string>& args)
{
    const std::string command = "tls";
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }
    if (args.size() < 2 || args[1] != "init")
        return usageError("tls needs the subcommand 'init'", command);
    const Parsed p = parseArgs(args, 2, {"--host", "--days"}, {"--force"});
    if (!p.error.empty())
        return usageError(p.error, command);
    if (!p.positional.empty())
        return usageError("tls init takes no arguments", command);
    std::string host = p.option("--host").value_or("");
    if (host.empty()) {
        // The array is one byte longer than the longest name and starts as zeros; gethostname() is
        // given one byte less, so the last stays zero even if the name is cut.
        char name[HOST_NAME_MAX + 1] = {};
        // A call that fails and an empty host name both lead to "localhost".
        host = ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    }
    int days = 3650;
    if (const auto d = p.option("--days")) {
        // Writes straight over the default of 3650. The whole text must be a number, and 36500 is
        // the upper limit.
        const auto [end, ec] = std::from_chars(d->data(), d->data() + d->size(), days);
        if (d->empty() || ec != std::errc{} || end != d->data() + d->size() || days < 1 || days > 36500)
            return usageError("--days takes a number of days from 1 to 36500", command);
    }
    // The first command on a new server: it may make the data directory.
    m_create = true;
    const Paths& paths = app().paths();
    // An existing key and certificate are replaced only with --force.
    writeSelfSignedCertificate(paths.tlsKey(), paths.tlsCertificate(), host, days, p.flag("--force"));
    audit("", "tls init", paths.tlsCertificate().string());
    m_io.out << "key:         " << paths.tlsKey().string() << '\n'
             << "certificate: " << paths.tlsCertificate().string() << " (" << host << ", " << days << " days)\n"
             << "SHA-256:     " << certificateFingerprint(paths.tlsCertificate()) << '\n'
             << "key SHA-256: " << publicKeyFingerprint(paths.tlsCertificate()) << " (what the programs pin)\n";
    return 0;
}

// Copies the store between SQLite and PostgreSQL. It opens both databases itself rather than
// through app(), and so makes its own checks of the data directory.
int AdminCommand::db(const std::vector<std::string>& args)
{
    const std::string command = "db";
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }
    if (args.size() < 2 || args[1] != "copy")
        return usageError("db needs the subcommand 'copy'", command);
    const Parsed p = parseArgs(args, 2, {"--to", "--from"}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    const auto to = p.option("--to");
    const auto from = p.option("--from");
    // Equal here means both options or neither; exactly one has to be given, as it sets the
    // direction.
    if (!p.positional.empty() || to.has_value() == from.has_value())
        return usageError("db copy takes either --to or --from and a PostgreSQL address", command);
    const std::string& other = to ? *to : *from;
    if (!isPostgresLocation(other))
        return usageError("db copy takes a PostgreSQL address such as postgresql://USER@HOST/DB, not '" + other + "'",
                          command);
    // app() has the same test, but this command does not go through it.
    if (m_dataDir.empty())
        throw std::runtime_error("no data directory known: set HOME or XDG_DATA_HOME, or give --data DIR");
    const Paths paths{m_dataDir};
    // Only a copy to PostgreSQL needs the SQLite file beforehand; with --from it is the target and
    // may be missing.
    if (to && !std::filesystem::exists(paths.database()))
        throw std::runtime_error("no store to copy: " + paths.database().string() + " does not exist");
    // Like tls init, the first command on a new server: it makes its data directory, private.
    if (!std::filesystem::exists(m_dataDir)) {
        std::filesystem::create_directories(m_dataDir);
        // Set after the directory is made, so that the umask does not decide: all rights for the
        // owner, reading and entering for the group, none for others. A directory that exists
        // keeps its rights.
        std::filesystem::permissions(m_dataDir, std::filesystem::perms(0750));
    }
    Database sqlite(paths.database());
    Database postgres(other, paths.database());
    // The source comes first and the target second; swapping them would turn the direction of the
    // copy round.
    const auto copied = to ? copyStore(sqlite, postgres) : copyStore(postgres, sqlite);
    std::int64_t rows = 0;
    // One line for each table with its rows, then the sum of them all.
    for (const CopiedTable& t : copied) {
        m_io.out << t.name << '\t' << t.rows << '\n';
        rows += t.rows;
    }
    m_io.out << "copied " << rows << " rows in " << copied.size() << " tables "
             << (to ? "to PostgreSQL" : "from PostgreSQL") << '\n';
    return 0;
}

} // namespace server::admin
