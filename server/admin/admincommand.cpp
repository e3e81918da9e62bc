// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "protocol/asciicase.h"

#include "configfields.h"

#include "server/accountstore.h"
#include "server/configstore.h"
#include "server/logimport.h"
#include "server/passwordhash.h"
#include "server/sitestore.h"
#include "server/tlscertificate.h"

#include "protocol/tablist.h"

#include <termios.h>
#include <climits>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace server::admin {

namespace {

constexpr std::string_view program = "loomsite-admin";

struct Help {
    std::string_view command;
    std::string_view text;
};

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
         "  tls init [--host NAME] [--force]       make the daemon's key and certificate\n\n"
         "Options:\n"
         "  --data DIR   the data directory (default $XDG_DATA_HOME/larkloom/server,\n"
         "               or ~/.local/share/larkloom/server)\n"
         "  --help       this text; after a command, that command's help\n\n"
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
                      "(without echo, and twice, on a terminal) and stored as a salted PBKDF2 hash.\n"},
    {"config", "Usage: loomsite-admin config show | config set FIELD VALUE\n"
               "Shows or changes the configuration record.\n"},
    {"config show", "Usage: loomsite-admin config show\n"
                    "Prints every configuration field as NAME = VALUE.\n"},
    {"config set", "Usage: loomsite-admin config set FIELD VALUE\n"
                   "Sets one field, named as 'config show' names it (in any case).\n"
                   "Texts are cut to the field's width (keys and file names in upper case, DefaultSite\n"
                   "in lower case); numbers take the leading number, limited to the field's range;\n"
                   "Flags takes a number (0-255, or 0x..) or bit names joined by commas.\n"},
    {"import-log", "Usage: loomsite-admin import-log --domain DOMAIN FILE...\n"
                   "Adds web-server access logs (Common or Combined Log Format) of DOMAIN to the\n"
                   "statistics; FILE '-' is standard input. Lines imported before are skipped.\n"
                   "A path counts for the site whose directory is its first component, else for the\n"
                   "domain's root site. Only successful responses (2xx, 304) count.\n"},
    {"tls", "Usage: loomsite-admin tls init [--host NAME] [--days N] [--force]\n"
            "Makes a private key and a self-signed certificate for loomsited in the data\n"
            "directory (tls/key.pem, readable by the owner only, and tls/cert.pem) and prints\n"
            "the certificate's SHA-256 fingerprint, which the programs show on first log-on.\n"
            "--host names the server (default: this machine's name); --days the validity\n"
            "(default 3650); --force replaces a key and certificate that exist.\n"},
};

std::string_view helpText(std::string_view command)
{
    for (const Help& h : helps)
        if (h.command == command)
            return h.text;
    return helps[0].text;
}

bool isHelp(std::string_view a) { return a == "--help" || a == "-h"; }

bool wantsHelp(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return isHelp(a); });
}



/// Keys from "K1,K2": blanks around each dropped, empty ones skipped; an error text when one is bad.
std::optional<std::vector<std::string>> parseKeys(std::string_view list, std::string& error)
{
    std::vector<std::string> keys;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string key = protocol::toUpper(protocol::trim(list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (key.empty())
            continue;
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

std::string joinKeys(const std::set<std::string, std::less<>>& keys)
{
    std::string s;
    for (const auto& k : keys)
        s += (s.empty() ? "" : ",") + k;
    return s.empty() ? "-" : s;
}

/// Splits arguments into positional ones and the values of the named options; an error text for an
/// unknown option or a missing value.
struct Parsed {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;

    std::optional<std::string> option(std::string_view name) const
    {
        for (const auto& [k, v] : options)
            if (k == name)
                return v;
        return std::nullopt;
    }
    bool flag(std::string_view name) const { return option(name).has_value(); }
};

Parsed parseArgs(const std::vector<std::string>& args, std::size_t from, std::vector<std::string_view> withValue,
                 std::vector<std::string_view> flags)
{
    Parsed p;
    bool onlyPositional = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            p.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyPositional = true;
            continue;
        }
        const auto eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
            if (eq != std::string::npos)
                p.options.emplace_back(name, a.substr(eq + 1));
            else if (i + 1 < args.size())
                p.options.emplace_back(name, args[++i]);
            else
                p.error = name + " needs a value";
        } else if (eq == std::string::npos && std::find(flags.begin(), flags.end(), name) != flags.end()) {
            p.options.emplace_back(name, "");
        } else {
            p.error = "unknown option " + a;
        }
        if (!p.error.empty())
            break;
    }
    return p;
}

class EchoOff {
public:
    EchoOff()
    {
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::optional<std::string> readLine(AdminIo& io, std::string_view prompt)
{
    std::string line;
    bool ok = false;
    if (io.interactive) {
        io.err << prompt << std::flush;
        EchoOff quiet;
        ok = static_cast<bool>(std::getline(io.in, line));
        io.err << '\n';
    } else {
        ok = static_cast<bool>(std::getline(io.in, line));
    }
    if (!ok)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int AdminCommand::usageError(std::string_view message, std::string_view command)
{
    m_io.err << program << ": " << message << '\n'
             << "Try '" << program << (command.empty() ? "" : " ") << command << " --help'.\n";
    return 2;
}

Application& AdminCommand::app()
{
    if (!m_app) {
        if (m_dataDir.empty())
            throw std::runtime_error("no data directory known: set HOME or XDG_DATA_HOME, or give --data DIR");
        m_app = std::make_unique<Application>(m_dataDir, m_io.clock);
    }
    return *m_app;
}

int AdminCommand::run(std::vector<std::string> args)
{
    m_dataDir = m_io.defaultDataDir;
    // --data may stand anywhere before a "--".
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--")
            break;
        if (args[i] == "--data" || args[i].starts_with("--data=")) {
            std::string value;
            if (args[i] == "--data") {
                if (i + 1 >= args.size())
                    return usageError("--data needs a directory", "");
                value = args[i + 1];
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            } else {
                value = args[i].substr(7);
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (value.empty())
                return usageError("--data needs a directory", "");
            m_dataDir = value;
            continue;
        }
        ++i;
    }

    if (args.empty())
        return usageError("no command given", "");
    if (isHelp(args[0]) || args[0] == "help") {
        m_io.out << helpText("");
        return 0;
    }
    try {
        if (args[0] == "user")
            return user(args);
        if (args[0] == "config")
            return config(args);
        if (args[0] == "import-log")
            return importLog(args);
        if (args[0] == "tls")
            return tls(args);
    } catch (const std::exception& e) {
        m_io.err << program << ": " << e.what() << '\n';
        return 1;
    }
    return usageError("unknown command '" + args[0] + "'", "");
}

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
    if (helpText(command) == helpText(""))
        return usageError("unknown subcommand 'user " + sub + "'", "user");
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }

    const Parsed p = sub == "add" ? parseArgs(args, 2, {"--keys"}, {"--sysop"}) : parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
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
        if (const auto k = p.option("--keys")) {
            const auto parsed = parseKeys(*k, error);
            if (!parsed)
                return usageError(error, command);
            keys = *parsed;
        }
        const bool sysop = p.flag("--sysop");
        const bool added = app().withDatabase([&](Database& db) {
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
        m_io.out << "added user " << protocol::toUpper(id) << (sysop ? " (sysop)" : "") << '\n';
        return 0;
    }

    // The other subcommands work on an existing account.
    const auto known = app().withDatabase([&](Database& db) { return AccountStore(db).find(id); });
    if (!known) {
        m_io.err << program << ": no user " << protocol::toUpper(id) << '\n';
        return 1;
    }
    const std::string& uid = known->userId;

    if (sub == "delete") {
        const auto site = app().withDatabase([&](Database& db) {
            auto row = SiteStore(db).find(uid);
            AccountStore(db).remove(uid);
            return row;
        });
        m_io.out << "deleted user " << uid << '\n';
        if (site)
            m_io.out << "the site's files stay in " << siteRoot(app().paths(), *site).string() << '\n';
        return 0;
    }
    if (sub == "keys") {
        std::string error;
        const auto keys = parseKeys(p.positional[1], error);
        if (!keys)
            return usageError(error, command);
        app().withDatabase([&](Database& db) { AccountStore(db).setKeys(uid, *keys); });
        m_io.out << "keys of " << uid << ": " << (keys->empty() ? std::string("none") : protocol::trim(p.positional[1]))
                 << '\n';
        return 0;
    }
    if (sub == "sysop") {
        const std::string v = protocol::toLower(p.positional[1]);
        if (v != "on" && v != "off")
            return usageError("user sysop takes 'on' or 'off', not '" + p.positional[1] + "'", command);
        app().withDatabase([&](Database& db) { AccountStore(db).setSysop(uid, v == "on"); });
        m_io.out << uid << (v == "on" ? " is sysop\n" : " is not sysop\n");
        return 0;
    }
    // password
    const auto password = readLine(m_io, "New password: ");
    if (!password) {
        m_io.err << program << ": no password on standard input\n";
        return 1;
    }
    if (password->empty()) {
        m_io.err << program << ": an empty password is not accepted\n";
        return 1;
    }
    if (m_io.interactive) {
        const auto again = readLine(m_io, "Repeat the password: ");
        if (!again || *again != *password) {
            m_io.err << program << ": the passwords differ; nothing changed\n";
            return 1;
        }
    }
    const std::string hash = hashPassword(*password);
    app().withDatabase([&](Database& db) { AccountStore(db).setPasswordHash(uid, hash); });
    m_io.out << "password set for " << uid << '\n';
    return 0;
}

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
        const auto c = app().withDatabase([](Database& db) { return loadConfig(db); });
        for (const ConfigField& f : ConfigField::all())
            m_io.out << f.name << " = " << f.show(c) << '\n';
        return 0;
    }
    if (p.positional.size() != 2)
        return usageError("config set needs a FIELD and a VALUE", command);
    const ConfigField* field = ConfigField::find(p.positional[0]);
    if (!field)
        return usageError("no configuration field '" + p.positional[0] + "' (see 'config show')", command);
    std::string error;
    const auto shown = app().withDatabase([&](Database& db) {
        return db.transaction([&] {
            auto c = loadConfig(db);
            error = field->set(c, p.positional[1]);
            if (error.empty())
                storeConfig(db, c);
            return field->show(c);
        });
    });
    if (!error.empty())
        return usageError(error, command);
    m_io.out << field->name << " = " << shown << '\n';
    return 0;
}

int AdminCommand::importLog(const std::vector<std::string>& args)
{
    const std::string command = "import-log";
    if (wantsHelp(args)) {
        m_io.out << helpText(command);
        return 0;
    }
    const Parsed p = parseArgs(args, 1, {"--domain"}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    const auto domainArg = p.option("--domain");
    if (!domainArg)
        return usageError("import-log needs --domain DOMAIN", command);
    const std::string domain = protocol::toLower(protocol::trim(*domainArg));
    const bool domainOk = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '/' && c != '\\';
    });
    if (!domainOk)
        return usageError("'" + *domainArg + "' is not a domain name", command);
    if (p.positional.empty())
        return usageError("import-log needs at least one log FILE", command);

    bool failed = false;
    const ImportCounts counts = app().withDatabase([&](Database& db) {
        LogImport import(db, domain);
        if (!import.hasSites())
            m_io.err << program << ": warning: no site is hosted on " << domain << "; no line will count\n";
        for (const std::string& name : p.positional) {
            std::ifstream file;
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
                if (++shown <= 10)
                    m_io.err << name << ':' << line << ": not a Common or Combined Log Format line\n";
                else if (shown == 11)
                    m_io.err << name << ": more malformed lines not shown\n";
            });
            if (in->bad()) {
                m_io.err << program << ": error reading " << name << '\n';
                failed = true;
            }
        }
        return import.finish();
    });
    m_io.out << "lines read:        " << counts.lines << '\n'
             << "hits added:        " << counts.hits << '\n'
             << "bytes added:       " << counts.bytes << '\n'
             << "already imported:  " << counts.duplicates << '\n'
             << "not successful:    " << counts.failed << '\n'
             << "no matching site:  " << counts.noSite << '\n'
             << "malformed:         " << counts.malformed << '\n';
    return failed ? 1 : 0;
}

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
        char name[HOST_NAME_MAX + 1] = {};
        host = ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    }
    int days = 3650;
    if (const auto d = p.option("--days")) {
        try {
            std::size_t used = 0;
            days = std::stoi(*d, &used);
            if (used != d->size() || days < 1 || days > 36500)
                throw std::invalid_argument(*d);
        } catch (const std::logic_error&) {
            return usageError("--days takes a number of days from 1 to 36500", command);
        }
    }
    const Paths& paths = app().paths();
    writeSelfSignedCertificate(paths.tlsKey(), paths.tlsCertificate(), host, days, p.flag("--force"));
    m_io.out << "key:         " << paths.tlsKey().string() << '\n'
             << "certificate: " << paths.tlsCertificate().string() << " (" << host << ", " << days << " days)\n"
             << "SHA-256:     " << certificateFingerprint(paths.tlsCertificate()) << '\n';
    return 0;
}

} // namespace server::admin
