// SPDX-License-Identifier: MIT
#include "daemoncommand.h"

#include "server/store/connection.h"
#include "server/web/proxyheader.h"

#include "protocol/wireframe.h"

#include "server/store/configfile.h"

#include "larkloom/suite.h"

#include <charconv>
#include <map>
#include <ostream>
#include <sstream>

#include <unistd.h>

namespace server::daemon {

namespace {

// What --help prints as it stands. The defaults named here are written out by hand and not taken
// from DaemonOptions, so a changed default has to be changed in both places: 900 seconds here is
// idleTimeout's 15 * 60 * 1000 milliseconds, and 67108864 is accessLogBytes' 64 * 1024 * 1024.
constexpr const char* helpText
    = "Usage: loomsited [OPTION]...\n"
      "Serves the LOOMSITE server application of a data directory to the programs over TLS 1.3,\n"
      "and with --web the hosted sites over HTTP.\n\n"
      "Options:\n"
      "  --data DIR               the data directory (default $XDG_DATA_HOME/larkloom/server,\n"
      "                           or ~/.local/share/larkloom/server)\n"
      "  --database postgresql://USER@HOST/DB\n"
      "                           keep the store in a PostgreSQL database (default: the\n"
      "                           data directory's SQLite file); the sites' files stay in DIR\n"
      "  --node NAME              this node's name among the daemons that share one\n"
      "                           PostgreSQL database and site tree (default: the host\n"
      "                           name); its access logs go to DIR/logs/nodes/NAME\n"
      "  --listen HOST[:PORT]     where to listen (default 0.0.0.0:5170; [::]:5170 for IPv6;\n"
      "                           port 0 takes a free port, which is printed)\n"
      "  --cert FILE              the certificate chain, PEM (default DIR/tls/cert.pem)\n"
      "  --key FILE               its private key, PEM (default DIR/tls/key.pem)\n"
      "  --idle-timeout SECONDS   close a session that sends nothing this long (default 900)\n"
      "  --logon-timeout SECONDS  close a connection not logged on after this long (default 10)\n"
      "  --max-sessions N         logged-on sessions at most (default 2000)\n"
      "  --max-pending N          connections not logged on yet at most; the oldest of them\n"
      "                           make room for a new one (default 256)\n"
      "  --pending-per-address N  of those, from one address (default 16)\n"
      "  --sessions-per-member N  sessions of one User-ID at most (default 8)\n"
      "  --transfers-per-member N open uploads and downloads of one User-ID (default 32)\n"
      "  --web ADDRESS:PORT       also serve the sites over HTTP there (127.0.0.1:8080;\n"
      "                           without --listen and without a certificate, only the sites)\n"
      "  --threads N              the threads that serve the programs' connections, and as\n"
      "                           many again the web connections (default one per core,\n"
      "                           from 2 to 8)\n"
      "  --web-threads N          the older name of --threads, given with --web\n"
      "  --trusted-proxy ADDRESS  believe X-Forwarded-For from this reverse proxy (repeatable)\n"
      "  --proxy-from ADDRESS[/PREFIX]\n"
      "                           a load balancer that begins each connection with a PROXY\n"
      "                           header (v2 or v1) naming the member's address (repeatable);\n"
      "                           its connections without one are refused\n"
      "  --access-log-size BYTES  rotate a site's access log when it passes this size\n"
      "                           (default 67108864; 0 never)\n"
      "  --access-log-keep N      rotated access logs kept, access.log.1 ... .N (default 5)\n"
      "  --log FILE               append the daemon's log to FILE rather than standard error\n"
      "  --config FILE            read options from FILE (default /etc/loomsite/loomsited.conf,\n"
      "                           when it exists): one 'option = value' a line, the option's\n"
      "                           name without '--'; the command line overrides it\n"
      "  --admin-listen ADDRESS:PORT  answer GET /metrics there (Prometheus's text format)\n"
      "                           and GET /healthz (503 while draining or the database cannot\n"
      "                           be read); off unless given; keep it on a loopback or private\n"
      "                           address\n"
      "  --drain-grace SECONDS    after SIGTERM, /healthz answers 503 at once but new sessions\n"
      "                           are still taken this long, so that a balancer's check moves\n"
      "                           them first (default 5; 0 stops at once)\n"
      "  --help                   this text\n"
      "  --version                the version of the suite\n\n"
      "Make a key and a self-signed certificate with 'loomsite-admin tls init'.\n"
      "The database's password belongs in ~/.pgpass (PGPASSFILE) or a service file\n"
      "(--database postgresql:///?service=NAME), never on the command line; libpq's\n"
      "environment variables (PGHOST, PGUSER, PGDATABASE...) fill in what is left out.\n"
      "SIGTERM ends the daemon after the drain grace, SIGINT (or a second SIGTERM) at once:\n"
      "sessions are told, running transfers are cancelled.\n"
      "SIGHUP reopens the logs, reloads the certificate and key for new sessions and reads\n"
      "the configuration file again.\n"
      "Exit status: 0 stopped, 1 could not start, 2 wrong command line.\n";

} // namespace

// Reads the arguments from left to right into one DaemonOptions, then checks what depends on
// several options together. Nothing is returned both for a mistake (status 2, the reason on err)
// and after --help or --version (status 0, the text on out), so a caller without options has to
// look at status to tell them apart. An option given twice keeps its last value, except the
// repeatable --trusted-proxy and --proxy-from, which add to their lists.
std::optional<DaemonOptions> parseCommandLine(const std::vector<std::string>& args,
                                              const std::filesystem::path& defaultDataDir, std::ostream& out,
                                              std::ostream& err, int& status)
{
    DaemonOptions options;
    options.dataDir = defaultDataDir;
    bool listenGiven = false;
    // Returns the empty result itself, so that each check can end with "return wrong(...)".
    // loadOptions() takes this text apart again by its "loomsited: " prefix and its first line
    // break, so the form has to stay the same in both.
    auto wrong = [&](const std::string& message) -> std::optional<DaemonOptions> {
        err << "loomsited: " << message << "\nTry 'loomsited --help'.\n";
        status = 2;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Answered as soon as it is reached: a mistake before --help is reported instead of the
        // text, while arguments after it are not looked at.
        if (name == "--help" || name == "-h") {
            out << helpText;
            status = 0;
            return std::nullopt;
        }
        if (name == "--version") {
            out << larkloom::versionLine("loomsited") << '\n';
            status = 0;
            return std::nullopt;
        }
        // Options that share one rule, a count from 1 to 1000000, with the limit each one sets.
        // The pointers lead into the local options, and the table serves twice: to know the name
        // and to store the number.
        const std::map<std::string, std::size_t*> counts{
            {"--max-sessions", &options.limits.maxSessions},
            {"--max-pending", &options.limits.maxPending},
            {"--pending-per-address", &options.limits.pendingPerAddress},
            {"--sessions-per-member", &options.limits.sessionsPerMember},
            {"--transfers-per-member", &options.limits.transfersPerMember},
        };
        // Checked before a value is looked for, so that a mistyped last option is called unknown
        // rather than said to need a value. A new option needs its name here (or in counts) and
        // its own branch below; without the branch it would fall to the last else and set the
        // log-on timeout.
        if (name != "--data" && name != "--database" && name != "--listen" && name != "--cert" && name != "--key" && name != "--idle-timeout"
            && name != "--logon-timeout" && name != "--web" && name != "--threads" && name != "--web-threads"
            && name != "--trusted-proxy" && !counts.contains(name) && name != "--access-log-size"
            && name != "--access-log-keep" && name != "--log" && name != "--admin-listen"
            && name != "--proxy-from" && name != "--drain-grace" && name != "--node")
            return wrong("unknown option " + args[i]);
        if (!value) {
            if (i + 1 >= args.size())
                return wrong(name + " needs a value");
            // Moves i past the value, so that the loop does not read it as an option. The argument
            // is taken whatever it looks like, even one that begins with "--".
            value = args[++i];
        }
        // Refuses "--data=" as well as an empty argument after "--data", so the branches below can
        // count on at least one character.
        if (value->empty())
            return wrong(name + " needs a value");
        if (const auto count = counts.find(name); count != counts.end()) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
            // from_chars stops at the first character that does not fit, so the end is compared
            // too: "12x" would otherwise pass as 12. A minus sign is no part of an unsigned number
            // and fails, as does a number too large for the type.
            if (ec != std::errc() || end != value->data() + value->size() || n == 0 || n > 1000000)
                return wrong(name + " takes a number from 1 to 1000000");
            *count->second = n;
        } else if (name == "--data") {
            options.dataDir = *value;
        } else if (name == "--database") {
            if (!isPostgresLocation(*value))
                return wrong("--database takes a PostgreSQL address such as postgresql://USER@HOST/DB, not '" + *value
                             + "'");
            options.database = *value;
        } else if (name == "--listen") {
            if (!protocol::wire::parseAddress(*value, options.listenHost, options.port))
                return wrong("--listen takes HOST:PORT or [IPV6]:PORT, not '" + *value + "'");
            listenGiven = true;
        } else if (name == "--web" || name == "--admin-listen") {
            std::string host;
            std::uint16_t port = 0;
            // The port must be written out here, unlike for --listen, whose help lets it be left
            // out. An IPv6 address has colons of its own, so after '[' the port is looked for
            // behind "]:": "[::1]" is refused and "[::1]:8080" goes on to parseAddress().
            const bool hasPort = value->starts_with('[') ? value->find("]:") != std::string::npos
                                                         : value->find(':') != std::string::npos;
            // Host and port are parsed just to check them; the option keeps the text as given.
            if (!hasPort || !protocol::wire::parseAddress(*value, host, port))
                return wrong(name + " takes ADDRESS:PORT or [IPV6]:PORT, not '" + *value + "'");
            (name == "--web" ? options.web : options.adminListen) = *value;
        } else if (name == "--threads" || name == "--web-threads") {
            // The number is written straight into the option, which does no harm when it is
            // refused, since the options are then dropped. 0 is refused because it stands for "not
            // given" in both fields.
            unsigned& threads = name == "--threads" ? options.ioThreads : options.webThreads;
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), threads);
            if (ec != std::errc() || end != value->data() + value->size() || threads == 0 || threads > 256)
                return wrong(name + " takes a number from 1 to 256");
        } else if (name == "--trusted-proxy") {
            options.trustedProxies.push_back(*value);
        } else if (name == "--proxy-from") {
            try {
                // Built for its check alone: a text it cannot take throws std::invalid_argument,
                // whose reason goes into the message. What is kept is the text.
                [[maybe_unused]] const web::ProxyPeers balancer({*value});
            } catch (const std::invalid_argument& e) {
                return wrong(std::string("--proxy-from: ") + e.what());
            }
            options.proxyFrom.push_back(*value);
        } else if (name == "--access-log-size") {
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), options.accessLogBytes);
            // The field is signed, so "-1" is read as a number and has to be refused by the
            // comparison; 0 is allowed and turns rotation off.
            if (ec != std::errc() || end != value->data() + value->size() || options.accessLogBytes < 0)
                return wrong("--access-log-size takes a number of bytes (0: never rotate)");
        } else if (name == "--access-log-keep") {
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), options.accessLogKeep);
            if (ec != std::errc() || end != value->data() + value->size() || options.accessLogKeep < 1
                || options.accessLogKeep > 1000)
                return wrong("--access-log-keep takes a number from 1 to 1000");
        } else if (name == "--drain-grace") {
            unsigned seconds = 0;
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
            // 0 is allowed here, unlike for the two timeouts below: it means that the daemon stops
            // without a grace.
            if (ec != std::errc() || end != value->data() + value->size() || seconds > 3600)
                return wrong("--drain-grace takes a number of seconds from 0 to 3600");
            options.drainGrace = std::chrono::seconds(seconds);
        } else if (name == "--node") {
            if (!validNodeName(*value))
                return wrong("--node takes a name of letters, digits, '.', '_' and '-' (up to 63), not '" + *value + "'");
            options.node = *value;
        } else if (name == "--log") {
            options.logFile = *value;
        } else if (name == "--cert") {
            options.certFile = *value;
        } else if (name == "--key") {
            options.keyFile = *value;
        } else {
            // Reached by --idle-timeout and --logon-timeout, the names no branch above has taken.
            // The seconds become milliseconds on assignment: 900 is stored as 900000.
            unsigned seconds = 0;
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
            if (ec != std::errc() || end != value->data() + value->size() || seconds == 0)
                return wrong(name + " takes a number of seconds above 0");
            (name == "--idle-timeout" ? options.idleTimeout : options.logOnTimeout) = std::chrono::seconds(seconds);
        }
    }
    // From here on the checks need all the arguments read, since options may come in any order.
    // The directory is empty when the caller knew no default and --data was not given.
    if (options.dataDir.empty())
        return wrong("no data directory known: set HOME or XDG_DATA_HOME, or give --data DIR");
    // True when just one of the two is given. A key belongs to its certificate, so one from the
    // command line is not paired with the other from the data directory.
    if (options.certFile.empty() != options.keyFile.empty())
        return wrong("--cert and --key go together");
    if (options.node.empty()) {
        // Zeroed and offered one byte short, so the name ends in a zero even if gethostname() cuts
        // it without writing one.
        char host[256] = {};
        // A host name that cannot name a node matters just with --database, where nodes sharing a
        // store keep their access logs apart by name. On SQLite the name is unused and stays
        // empty.
        if (::gethostname(host, sizeof host - 1) == 0 && validNodeName(host))
            options.node = host;
        else if (!options.database.empty())
            return wrong("the host name cannot name this node; give --node NAME");
    }
    options.programsOptional = !options.web.empty() && !listenGiven;
    // webThreads is 0 only when --web-threads was not given, as its branch refuses 0. --threads is
    // not tied to --web.
    if (options.web.empty() && (options.webThreads != 0 || !options.trustedProxies.empty()))
        return wrong("--web-threads and --trusted-proxy go with --web");
    status = 0;
    return options;
}

// Joins the configuration file and the command line: finds the file, tries each of its lines
// alone, then parses both together. Its result and status mean the same as parseCommandLine()'s.
// args is a copy because --config has to be taken out of it: parseCommandLine() does not know that
// option and would refuse it.
std::optional<DaemonOptions> loadOptions(std::vector<std::string> args, const std::filesystem::path& defaultDataDir,
                                        std::string_view defaultConfig, std::ostream& out, std::ostream& err,
                                        int& status)
{
    const ConfigChoice choice = takeConfigOption(args, defaultConfig);
    if (!choice.error.empty()) {
        err << "loomsited: " << choice.error << "\nTry 'loomsited --help'.\n";
        status = 2;
        return std::nullopt;
    }
    const ConfigFile config = choice.file.empty() ? ConfigFile{} : readConfigFile(choice.file);
    // A file asked for by name has to exist, while the default one may be absent.
    if (choice.named && !config.found) {
        err << "loomsited: no configuration file " << choice.file.string() << '\n';
        status = 2;
        return std::nullopt;
    }
    if (!config.error.empty()) {
        err << "loomsited: " << config.error << '\n';
        status = 2;
        return std::nullopt;
    }
    // The file's lines are checked on their own first, so that a mistake there is named by its line.
    for (std::size_t i = 0; i < config.options.size(); ++i) {
        // Takes what a line such as help would print, so that trying the lines writes nothing to
        // out.
        std::ostringstream sink;
        std::ostringstream why;
        int lineStatus = 0;
        if (!parseCommandLine({"--web=127.0.0.1:1", "--cert=c", "--key=k", config.options[i]}, defaultDataDir, sink, why,
                              lineStatus)
            && lineStatus != 0) {
            std::string message = why.str();
            message = message.substr(0, message.find('\n'));
            if (message.starts_with("loomsited: "))
                message = message.substr(11);
            err << "loomsited: " << config.file.string() << ':' << config.lines[i] << ": " << message << '\n';
            status = 2;
            return std::nullopt;
        }
    }
    // The parse that counts, without the added options, so the checks across options now see what
    // file and command line really give together. A mistake found here is reported without a line
    // of the file.
    return parseCommandLine(mergeOptions(config.options, args), defaultDataDir, out, err, status);
}

} // namespace server::daemon
