// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "arguments.h"

#include "server/requests/sysopsites.h"
#include "server/sites/tables.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include "protocol/asciicase.h"
#include "protocol/dosdatetime.h"
#include "protocol/tablist.h"
#include "protocol/usersite.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <ostream>

// The site and host subcommands: what the sysop manager's User Editor and "Multi Homing Setup" do,
// through the same server functions.
namespace server::admin {

namespace {

using protocol::UserSite;

// Creates, shows, changes and removes users' sites and maintains the table of multi-homing hosts.
// Help is answered and options are parsed before app() is first called; the work then runs in a
// callback given to administer, which supplies the RequestContext and its database. A callback
// that cannot go on leaves a message or a status in a local variable and returns, and the method
// turns that into output and an exit status afterwards. Changes are logged with audit only once
// they have succeeded.
constexpr std::string_view program = "loomsite-admin";

struct Help {
    std::string_view command;
    std::string_view text;
};

// Also the list of known subcommands: site and host refuse a name without an entry here, so a new
// subcommand needs its help text before it can run.
constexpr Help helps[] = {
    {"site", "Usage: loomsite-admin site add|show|set|remove ...\n"
             "Manages users' sites as the sysop manager's User Editor does.\n"},
    {"site add", "Usage: loomsite-admin site add USER --dir DIR [--domain DOMAIN] [--space BYTES]\n"
                 "Creates USER's site in directory DIR (1 to 8 DOS characters) on DOMAIN (the\n"
                 "default site when left out; else a multi-homing host's domain). The space limit\n"
                 "is the one the configuration gives a new site unless --space says (0 = unlimited).\n"},
    {"site show", "Usage: loomsite-admin site show USER\n"
                  "Prints USER's site record as FIELD = VALUE lines.\n"},
    {"site set", "Usage: loomsite-admin site set USER FIELD VALUE\n"
                 "Changes one field of an existing site: dir, domain (these move the site's files),\n"
                 "title, description, email, space (bytes, 0 = unlimited), or one of the switches\n"
                 "active, subdirs, indirectory, inuserlist, allowemail (on or off).\n"},
    {"site remove", "Usage: loomsite-admin site remove USER\n"
                    "Deletes USER's site with its files and protected-file list; the account stays.\n"},
    {"host", "Usage: loomsite-admin host add IP DOMAIN | host list | host remove IP | host url DOMAIN [URL]\n"
             "Manages the multi-homing hosts: IP numbers (IPv4 or IPv6) and their domains.\n"},
    {"host url", "Usage: loomsite-admin host url DOMAIN [URL]\n"
                 "Sets the address the sites of DOMAIN (the default site or a host's domain) are\n"
                 "reached at on the web, such as http://www.example.org:8080; the site client's\n"
                 "Browse opens pages there. An empty URL (\"\") goes back to http://DOMAIN/;\n"
                 "without URL, prints the address set.\n"},
    {"host add", "Usage: loomsite-admin host add IP DOMAIN\n"
                 "Adds a host; its domain becomes a place for sites and for statistics.\n"},
    {"host list", "Usage: loomsite-admin host list\n"
                  "Lists the hosts, one a line: IP number, TAB, domain.\n"},
    {"host remove", "Usage: loomsite-admin host remove IP\n"
                    "Removes the host with that IP number. Sites on its domain stay where they are.\n"},
};

// The match is exact, case included. An empty result is how the callers recognise an unknown
// subcommand.
std::optional<std::string_view> helpFor(std::string_view command)
{
    for (const Help& h : helps)
        if (h.command == command)
            return h.text;
    return std::nullopt;
}

bool isHelp(std::string_view a) { return a == "--help" || a == "-h"; }

// Decides how 'site set' checks and stores a value: by length, as a byte count, or as on or off.
enum class Kind { Text, Bytes, Switch };

// Only the member that fits kind is used: text for Text, integer for Switch. Bytes uses neither,
// because the code that stores it names SpaceLimit itself; a second Bytes field would need a
// change there.
struct SiteField {
    std::string_view name;
    Kind kind;
    protocol::TextField text{0, 0};
    protocol::IntegerField integer{0};
};

// The names must be in lower case, since findSiteField lowers the name it is given and then
// compares exactly.
const SiteField siteFields[] = {
    {"dir", Kind::Text, UserSite::SiteDir},
    {"domain", Kind::Text, UserSite::SiteDomain},
    {"title", Kind::Text, UserSite::Title},
    {"description", Kind::Text, UserSite::Description},
    {"email", Kind::Text, UserSite::Email},
    {"space", Kind::Bytes},
    {"active", Kind::Switch, {0, 0}, UserSite::PageActive},
    {"subdirs", Kind::Switch, {0, 0}, UserSite::CanCreateSubdirs},
    {"indirectory", Kind::Switch, {0, 0}, UserSite::InDirectoryFlag},
    {"inuserlist", Kind::Switch, {0, 0}, UserSite::InUserlistFlag},
    {"allowemail", Kind::Switch, {0, 0}, UserSite::AllowEmailFlag},
};

// The result points into the static table, so it stays valid; null means there is no such field.
const SiteField* findSiteField(std::string_view name)
{
    const std::string n = protocol::toLower(name);
    for (const SiteField& f : siteFields)
        if (f.name == n)
            return &f;
    return nullptr;
}

/// A byte count 0..2147483647 written in decimal, nothing else.
std::optional<std::int32_t> parseBytes(std::string_view text)
{
    // 64 bits let 2147483648 be read and then refused by the range test, while far longer numbers
    // fail in from_chars. Empty text, a leading blank or a plus sign also fail there, and the test
    // of end refuses a tail as in "10k".
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<bool> parseSwitch(std::string_view text)
{
    const std::string t = protocol::toLower(text);
    if (t == "on" || t == "yes" || t == "1")
        return true;
    if (t == "off" || t == "no" || t == "0")
        return false;
    // An unknown word is kept apart from off, so a typing error cannot switch something off.
    return std::nullopt;
}

std::string dateText(std::uint16_t word)
{
    // Tested before unpacking, so unpackDate gets only a word that passed as a date.
    if (word == 0 || !protocol::isValidDate(word))
        return "-";
    const auto d = protocol::unpackDate(word);
    // A date such as 2024-01-31 takes ten characters and the terminator; snprintf would cut a
    // longer text, not overrun the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Anything but 0 is yes, which matters because 'site set' stores a switch that is on as -1.
const char* yesNo(std::int64_t v) { return v != 0 ? "yes" : "no"; }

// Prints the record for show, and again after add and set, so all three give the same lines.
void printSite(std::ostream& out, const UserSite& s)
{
    auto t = [&](protocol::TextField f) { return protocol::trimRight(protocol::CleanReply(s.get(f))); };
    // A date word can have its top bit set, in the DOS layout from 2044 on. The cast makes it
    // unsigned whatever sign get gave it.
    auto w = [&](protocol::IntegerField f) { return static_cast<std::uint16_t>(s.get(f)); };
    out << "user = " << t(UserSite::UserId) << '\n'
        << "exists = " << yesNo(s.get(UserSite::SiteExists)) << '\n'
        << "dir = " << t(UserSite::SiteDir) << '\n'
        << "domain = " << t(UserSite::SiteDomain) << '\n'
        << "hostname = " << t(UserSite::HostName) << '\n'
        << "title = " << t(UserSite::Title) << '\n'
        << "description = " << t(UserSite::Description) << '\n'
        << "email = " << t(UserSite::Email) << '\n'
        << "space = " << s.get(UserSite::SpaceLimit) << '\n'
        << "used = " << s.get(UserSite::SpaceInUse) << '\n'
        << "active = " << yesNo(s.get(UserSite::PageActive)) << '\n'
        << "subdirs = " << yesNo(s.get(UserSite::CanCreateSubdirs)) << '\n'
        << "indirectory = " << yesNo(s.get(UserSite::InDirectoryFlag)) << '\n'
        << "inuserlist = " << yesNo(s.get(UserSite::InUserlistFlag)) << '\n'
        << "allowemail = " << yesNo(s.get(UserSite::AllowEmailFlag)) << '\n'
        << "created = " << dateText(w(UserSite::CreatedDate)) << '\n'
        << "updated = " << dateText(w(UserSite::UpdatedDate)) << '\n'
        << "disabled = " << dateText(w(UserSite::DisabledDate)) << '\n'
        << "expires-in-days = " << s.get(UserSite::DaysToExpiry) << '\n'
        << "out-of-space = " << yesNo(s.get(UserSite::OutOfSpaceFlag)) << '\n'
        << "dir-missing = " << yesNo(s.get(UserSite::DirMissingFlag)) << '\n'
        << "lost-access = " << yesNo(s.get(UserSite::LostAccessFlag)) << '\n';
}

// Flattens the table into IP, domain, IP, domain and so on, so two hosts make four fields. The
// result stands for the whole table, not for one changed row.
std::string hostList(const std::vector<sitetables::HostRow>& rows)
{
    std::vector<std::string> fields;
    for (const auto& r : rows) {
        fields.push_back(r.ip);
        fields.push_back(r.domain);
    }
    return protocol::joinTabs(fields);
}

} // namespace

// remove has a path of its own; add, show and set share one that reads the record and, except for
// show, changes it and writes it back. args[0] is the word "site" and args[1] the subcommand, so
// parsing starts at index 2.
int AdminCommand::site(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usageError("site needs a subcommand", "site");
    if (isHelp(args[1])) {
        m_io.out << *helpFor("site");
        return 0;
    }
    const std::string command = "site " + args[1];
    const auto help = helpFor(command);
    if (!help)
        return usageError("unknown subcommand '" + command + "'", "site");
    // Help is looked for only before "--". In "site set USER title -- --help" the last word is
    // therefore a title and not a request for help.
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::any_of(args.begin(), end, [](const std::string& a) { return isHelp(a); })) {
        m_io.out << *help;
        return 0;
    }
    const std::string& sub = args[1];
    // Only add knows options; with empty lists any option given to the others is an error.
    const Parsed p = sub == "add" ? parseArgs(args, 2, {"--dir", "--domain", "--space"}, {}) : parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    // This count is what lets the code below read positional[1] and positional[2] for set without
    // another test.
    const std::size_t wanted = sub == "set" ? 3 : 1;
    if (p.positional.size() != wanted)
        return usageError(command + (wanted == 1 ? " needs a User-ID" : " needs a User-ID, a FIELD and a VALUE"), command);
    const std::string& userId = p.positional[0];

    if (sub == "remove") {
        std::string where;
        const bool removed = app().administer([&](RequestContext& ctx) {
            // The place is noted before the removal, because the audit entry needs it and the row
            // cannot be counted on afterwards.
            if (const auto row = SiteStore(ctx.db).find(userId))
                where = row->domain + "/" + row->siteDir;
            return sysopsites::remove(ctx, userId);
        });
        if (!removed) {
            m_io.err << program << ": " << protocol::toUpper(userId) << " has no site\n";
            return 1;
        }
        audit(where, "site remove", "user " + protocol::toUpper(userId));
        m_io.out << "removed the site of " << protocol::toUpper(userId) << '\n';
        return 0;
    }

    // add, show and set start from the record the User Editor would show.
    std::string refusal;
    // A wrong command line found inside the callback puts its status here, its message already
    // printed by usageError. refusal holds a message still to be printed. The callback sets at
    // most one of the two.
    int code = 0;
    app().administer([&](RequestContext& ctx) {
        auto site = sysopsites::read(ctx, userId);
        if (!site) {
            refusal = "no user " + protocol::toUpper(userId);
            return;
        }
        // read also returns a record for a user who has no site, with SiteExists at 0. add fills
        // in that record, so fields it does not touch, such as the space limit without --space,
        // keep what read put there.
        const bool exists = site->get(UserSite::SiteExists) != 0;
        if (sub == "show") {
            printSite(m_io.out, *site);
            return;
        }
        if (sub == "add") {
            if (exists) {
                refusal = protocol::toUpper(userId) + " has a site already ('site set' changes it)";
                return;
            }
            // Checked only now, so an unknown user or an existing site is reported before a
            // missing --dir.
            const auto dir = p.option("--dir");
            if (!dir || dir->empty()) {
                code = usageError("site add needs --dir DIR", command);
                return;
            }
            site->set(UserSite::SiteDir, protocol::toUpper(*dir));
            // Without the option the record keeps the domain that read gave it.
            if (const auto domain = p.option("--domain"))
                site->set(UserSite::SiteDomain, protocol::toLower(*domain));
            if (const auto space = p.option("--space")) {
                const auto bytes = parseBytes(*space);
                if (!bytes) {
                    code = usageError("--space takes a number of bytes from 0 to 2147483647", command);
                    return;
                }
                site->set(UserSite::SpaceLimit, *bytes);
            }
        } else {
            if (!exists) {
                refusal = protocol::toUpper(userId) + " has no site ('site add' creates one)";
                return;
            }
            const SiteField* field = findSiteField(p.positional[1]);
            const std::string& value = p.positional[2];
            if (!field) {
                code = usageError("no site field '" + p.positional[1] + "' (see 'site set --help')", command);
                return;
            }
            if (field->kind == Kind::Text) {
                // One position of the width is kept back: a field of width 31 would take 30
                // characters. A longer value is refused, not cut, and the length counts bytes.
                if (value.size() > field->text.width - 1) {
                    code = usageError(std::string(field->name) + " takes at most " +
                                          std::to_string(field->text.width - 1) + " characters",
                                      command);
                    return;
                }
                site->set(field->text, value);
            } else if (field->kind == Kind::Bytes) {
                const auto bytes = parseBytes(value);
                if (!bytes) {
                    code = usageError("space takes a number of bytes from 0 to 2147483647", command);
                    return;
                }
                site->set(UserSite::SpaceLimit, *bytes);
            } else {
                const auto on = parseSwitch(value);
                if (!on) {
                    code = usageError(std::string(field->name) + " takes 'on' or 'off'", command);
                    return;
                }
                // On is -1, all bits set, and off is 0.
                site->set(field->integer, static_cast<std::int16_t>(*on ? -1 : 0));
            }
        }
        // An empty text means the record was written; otherwise the text is the reason shown to
        // the user, and nothing is logged or printed as done.
        refusal = sysopsites::write(ctx, *site);
        if (refusal.empty()) {
            // Read again so that the log and the output show the record as stored, not as it was
            // sent. The dereference relies on the user, found at the start of this callback, still
            // being there.
            const auto now = *sysopsites::read(ctx, userId);
            const auto text = [&](protocol::TextField f) { return protocol::trimRight(protocol::CleanReply(now.get(f))); };
            audit(text(UserSite::SiteDomain) + "/" + text(UserSite::SiteDir),
                  sub == "add" ? std::string("site add") : "site set " + protocol::toLower(p.positional[1]) + " = " + p.positional[2],
                  "user " + protocol::toUpper(userId));
            printSite(m_io.out, now);
        }
    });
    if (code != 0)
        return code;
    if (!refusal.empty()) {
        m_io.err << program << ": " << refusal << '\n';
        return 1;
    }
    return 0;
}

// list, add and remove share one callback. add and remove load the whole table, change it in
// memory and store it again as a whole.
int AdminCommand::host(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usageError("host needs a subcommand", "host");
    if (isHelp(args[1])) {
        m_io.out << *helpFor("host");
        return 0;
    }
    const std::string command = "host " + args[1];
    const auto help = helpFor(command);
    if (!help)
        return usageError("unknown subcommand '" + command + "'", "host");
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::any_of(args.begin(), end, [](const std::string& a) { return isHelp(a); })) {
        m_io.out << *help;
        return 0;
    }
    const std::string& sub = args[1];
    const Parsed p = parseArgs(args, 2, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    // Handed on before the count below, because url takes one or two arguments and hostUrl counts
    // them itself.
    if (sub == "url")
        return hostUrl(p.positional);
    // The final 0 is for list, as unknown names have been refused and url has left already.
    const std::size_t wanted = sub == "add" ? 2 : sub == "remove" ? 1 : 0;
    if (p.positional.size() != wanted) {
        const std::string_view what = wanted == 0 ? " takes no arguments"
                                      : wanted == 1 ? " needs an IP number"
                                                    : " needs an IP number and a domain";
        return usageError(command + std::string(what), command);
    }

    std::string refusal;
    app().administer([&](RequestContext& ctx) {
        auto rows = sitetables::loadHosts(ctx.db);
        if (sub == "list") {
            for (const auto& r : rows)
                m_io.out << r.ip << '\t' << r.domain << '\n';
            return;
        }
        // positional[0] exists here, since list has returned and the count was checked for the
        // other two. Upper case turns fe80::1 into FE80::1, the form in which add enters it, so
        // remove finds it however the letters were typed.
        const std::string ip = protocol::toUpper(protocol::trim(p.positional[0]));
        const auto same = [&](const sitetables::HostRow& r) { return r.ip == ip; };
        if (sub == "add") {
            rows.push_back({ip, protocol::toLower(protocol::trim(p.positional[1]))});
        } else {
            const auto before = rows.size();
            rows.erase(std::remove_if(rows.begin(), rows.end(), same), rows.end());
            // An unchanged size means no row matched. Returning here keeps the table from being
            // stored again and a removal from being logged.
            if (rows.size() == before) {
                refusal = "no host " + ip;
                return;
            }
        }
        // An empty text means the table was stored. On a refusal the return below skips the audit
        // entry, the output and the MultiHoming change.
        refusal = sitetables::storeHosts(ctx.db, hostList(rows));
        if (!refusal.empty())
            return;
        audit("", sub == "add" ? "host add" : "host remove", sub == "add" ? ip + " " + protocol::toLower(protocol::trim(p.positional[1])) : ip);
        m_io.out << (sub == "add" ? "added host " : "removed host ") << ip << '\n';
        // The sysop manager shows its host table only with MultiHoming on; a sysop who adds a
        // host means to see it there.
        if (sub == "add") {
            auto config = loadConfig(ctx.db);
            // Only a 0 is changed, so adding a further host neither stores the configuration again
            // nor prints the line. remove leaves the setting as it is, even when the last host
            // goes.
            if (config.get(protocol::WebConfig::MultiHoming) == 0) {
                config.set(protocol::WebConfig::MultiHoming, 1);
                storeConfig(ctx.db, config);
                m_io.out << "MultiHoming = 1 (the sysop manager shows \"Configuration Multi Homing\")\n";
            }
        }
    });
    if (!refusal.empty()) {
        m_io.err << program << ": " << refusal << '\n';
        return 1;
    }
    return 0;
}

// Gets the positional arguments alone, so args[0] is the domain here and not the command word as
// in the other methods. One argument prints the address, two set it.
int AdminCommand::hostUrl(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        return usageError("host url needs a domain and, to set it, an address", "host url");
    std::string refusal;
    app().administer([&](RequestContext& ctx) {
        const auto config = loadConfig(ctx.db);
        const std::string domain = protocol::toLower(protocol::trim(args[0]));
        // The number of arguments decides, not an empty text, because an empty URL is a valid
        // request to go back to the default address.
        if (args.size() == 1) {
            // This default is printed unless siteAddresses has an entry for the domain, which then
            // replaces it.
            std::string address = "http://" + domain;
            for (const auto& [d, a] : sitetables::siteAddresses(ctx.db, config))
                if (d == domain)
                    address = a;
            m_io.out << domain << '\t' << address << '\n';
            return;
        }
        refusal = sitetables::setSiteAddress(ctx.db, config, domain, args[1]);
        if (refusal.empty())
            audit("", "host url", domain + " " + args[1]);
        if (refusal.empty())
            m_io.out << domain << '\t' << (args[1].empty() ? "http://" + domain : args[1]) << '\n';
    });
    if (!refusal.empty()) {
        m_io.err << program << ": " << refusal << '\n';
        return 1;
    }
    return 0;
}

} // namespace server::admin
