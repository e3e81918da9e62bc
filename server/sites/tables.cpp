// SPDX-License-Identifier: MIT
#include "tables.h"

#include "dosname.h"
#include "names.h"

#include "protocol/asciicase.h"
#include "protocol/tableentries.h"
#include "protocol/tablist.h"
#include "server/store/settings.h"

#include <arpa/inet.h>

#include <algorithm>

namespace server::sitetables {

namespace {

using protocol::WebConfig;

using Row = std::vector<std::string>;

// Rows of `width` fields from a TAB list, surrounding blanks removed; a short last row is filled.
std::vector<Row> rowsOf(std::string_view list, std::size_t width)
{
    std::vector<Row> rows;
    // An empty list means no rows, so storing one empties the table instead of being refused.
    if (list.empty())
        return rows;
    const auto fields = protocol::splitTabs(protocol::CleanReply(list));
    // Each pass takes one row's worth of fields. With a width of 3, four fields make two rows: the
    // first from fields 0 to 2, the second from field 3 and two empty strings, since the index
    // check below keeps reads inside the list.
    for (std::size_t at = 0; at < fields.size(); at += width) {
        Row row;
        for (std::size_t i = 0; i < width; ++i)
            row.push_back(at + i < fields.size() ? protocol::trim(fields[at + i]) : std::string());
        rows.push_back(std::move(row));
    }
    return rows;
}

bool blank(const Row& row)
{
    return std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); });
}

// Indexes count from 0 and messages from 1, so index 0 reads "row 1: ". Rows left blank are
// skipped but still counted, so the number matches the row's place in the list as sent.
std::string rowText(std::size_t index) { return "row " + std::to_string(index + 1) + ": "; }

bool validKey(std::string_view key)
{
    // Only bytes 0x21 to 0x7E pass, which shuts out blanks, control characters and everything
    // beyond ASCII. An empty key passes too, as all_of holds for an empty range; storeUserDirs
    // relies on that for directories without a key.
    return key.size() <= 16 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

std::string badDomain(std::string_view domain)
{
    return "'" + std::string(domain) + "' is not a domain name (letters, digits, '-', '_' and '.', at most 30 characters)";
}

bool contains(const std::vector<std::string>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class RowT>
void replaceTable(Database& db, std::string_view clear, std::string_view insert, const std::vector<RowT>& rows,
                  auto bindRow)
{
    // Clearing and refilling share one transaction, so the table is replaced as a whole. Positions
    // are numbered afresh from 1 in list order, which the loaders sort by; bindRow therefore
    // starts at parameter 2.
    db.transaction([&] {
        db.exec(clear);
        auto st = db.prepare(insert);
        std::int64_t position = 0;
        for (const RowT& row : rows) {
            st.bind(1, ++position);
            bindRow(st, row);
            st.run();
        }
    });
}

} // namespace

bool validIpNumber(std::string_view ip)
{
    if (ip.empty() || ip.size() > protocol::HostEntry::ipWidth)
        return false;
    // inet_pton needs a terminating NUL, which a string_view does not promise. The buffer's 16
    // bytes hold an IPv6 address, the larger of the two; its contents are not used, only whether
    // parsing succeeded.
    const std::string text(ip);
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::vector<HostRow> loadHosts(Database& db)
{
    std::vector<HostRow> rows;
    auto st = db.prepare("SELECT ip, domain FROM hosts ORDER BY position");
    while (st.step())
        rows.push_back({st.text(0), st.text(1)});
    return rows;
}

std::vector<UserDirRow> loadUserDirs(Database& db)
{
    std::vector<UserDirRow> rows;
    auto st = db.prepare("SELECT dir_name, list_key, site FROM user_dirs ORDER BY position");
    while (st.step())
        rows.push_back({st.text(0), st.text(1), st.text(2)});
    return rows;
}

std::string storeHosts(Database& db, std::string_view list)
{
    // Rows are collected here and written only after the last one has passed, so a refusal at any
    // row leaves the stored table untouched.
    std::vector<HostRow> kept;
    const auto rows = rowsOf(list, 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (blank(rows[i]))
            continue;
        // Case is evened out before the duplicate check: "fe80::1" and "FE80::1" count as the same
        // number.
        HostRow row{protocol::toUpper(rows[i][0]), protocol::toLower(rows[i][1])};
        // The row is not blank, so when the number is missing the domain is there to be named in
        // the message.
        if (row.ip.empty())
            return rowText(i) + "no IP number for " + row.domain;
        if (!validIpNumber(row.ip))
            return rowText(i) + "'" + row.ip + "' is not an IPv4 or IPv6 number";
        if (!row.domain.empty() && !sitenames::validDomain(row.domain))
            return rowText(i) + badDomain(row.domain);
        // Only the number must be unique. One domain may stand beside several numbers;
        // siteDomains() lists it once.
        if (std::any_of(kept.begin(), kept.end(), [&](const HostRow& k) { return k.ip == row.ip; }))
            return rowText(i) + "IP number " + row.ip + " is listed twice";
        kept.push_back(std::move(row));
    }
    replaceTable(db, "DELETE FROM hosts", "INSERT INTO hosts(position, ip, domain) VALUES (?1, ?2, ?3)", kept,
                 [](Statement& st, const HostRow& r) { st.bind(2, r.ip).bind(3, r.domain); });
    return {};
}

std::string storeUserDirs(Database& db, const WebConfig& config, std::string_view list)
{
    // Read from the stored hosts, so a new host has to be stored before a user directory can name
    // its domain.
    const auto domains = siteDomains(db, config);
    std::vector<UserDirRow> kept;
    const auto rows = rowsOf(list, 3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (blank(rows[i]))
            continue;
        // placementRefusal() compares names and sites exactly, after folding its own arguments the
        // same way, so the case chosen here must stay in step with it.
        UserDirRow row{protocol::toUpper(rows[i][0]), protocol::toUpper(rows[i][1]), protocol::toLower(rows[i][2])};
        if (row.dirName.empty())
            return rowText(i) + "no directory name";
        if (!dosname::isFileName(row.dirName))
            return rowText(i) + "'" + row.dirName + "' is not a DOS directory name (8 characters, an extension of 3)";
        if (!validKey(row.listKey))
            return rowText(i) + "the list key '" + row.listKey + "' has blanks or more than 16 characters";
        if (row.site.empty())
            return rowText(i) + "no web site for " + row.dirName;
        if (!sitenames::validDomain(row.site))
            return rowText(i) + badDomain(row.site);
        if (!contains(domains, row.site))
            return rowText(i) + row.site + " is neither the default site nor a multi-homing host";
        // The pair has to be unique, not the name: the same directory may be kept on two sites,
        // each with its own key.
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const UserDirRow& k) { return k.dirName == row.dirName && k.site == row.site; }))
            return rowText(i) + row.dirName + " on " + row.site + " is listed twice";
        kept.push_back(std::move(row));
    }
    replaceTable(db, "DELETE FROM user_dirs",
                 "INSERT INTO user_dirs(position, dir_name, list_key, site) VALUES (?1, ?2, ?3, ?4)", kept,
                 [](Statement& st, const UserDirRow& r) { st.bind(2, r.dirName).bind(3, r.listKey).bind(4, r.site); });
    return {};
}

namespace {

// The domain is part of the setting's name, so callers must pass it in lower case, as
// siteDomains() gives it, for reading and writing to meet.
std::string siteAddressSetting(std::string_view domain) { return "SiteAddress:" + std::string(domain); }

} // namespace

std::vector<std::pair<std::string, std::string>> siteAddresses(Database& db, const WebConfig& config)
{
    // Lookup goes by the current domains, not by the stored settings: an address whose domain has
    // left the list is not reported, though storeHosts() does not remove it.
    std::vector<std::pair<std::string, std::string>> addresses;
    SettingsStore settings(db);
    for (const std::string& domain : siteDomains(db, config))
        if (std::string address = settings.text(siteAddressSetting(domain), ""); !address.empty())
            addresses.emplace_back(domain, std::move(address));
    return addresses;
}

std::string setSiteAddress(Database& db, const WebConfig& config, std::string_view domain, std::string_view address)
{
    const std::string name = protocol::toLower(protocol::trim(domain));
    if (!contains(siteDomains(db, config), name))
        return "'" + name + "' is neither the default site nor a host's domain";
    std::string text(address);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const std::string scheme = protocol::toLower(text.substr(0, 8));
    const std::size_t rest = scheme.starts_with("http://") ? 7 : scheme.starts_with("https://") ? 8 : 0;
    // The address goes into a TAB list and into a browser's command: nothing that splits either.
    const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f;
    });
    // An empty text skips the checks and is stored as such, which siteAddresses() treats as no
    // address. The 200 characters are counted after the slashes are gone.
    if (!text.empty() && (rest == 0 || text.size() <= rest || !clean || text.size() > 200))
        return "'" + std::string(address) + "' is not a web address (http://NAME[:PORT][/PATH], up to 200 characters)";
    SettingsStore(db).set(siteAddressSetting(name), text);
    return {};
}

std::vector<std::string> siteDomains(Database& db, const WebConfig& config)
{
    std::vector<std::string> domains;
    const std::string fallback = protocol::toLower(protocol::trim(config.get(WebConfig::DefaultSite)));
    // A blank default site adds nothing; with no host domains either, the list is empty and
    // placementRefusal() turns down every domain.
    if (!fallback.empty())
        domains.push_back(fallback);
    for (const HostRow& h : loadHosts(db)) {
        const std::string d = protocol::toLower(protocol::trim(h.domain));
        if (!d.empty() && !contains(domains, d))
            domains.push_back(d);
    }
    return domains;
}

std::string placementRefusal(Database& db, const WebConfig& config, const Caller& account, std::string_view domain,
                             std::string_view dir)
{
    const std::string d = protocol::toLower(domain);
    if (!contains(siteDomains(db, config), d))
        return d + " is neither the default site nor a multi-homing host";
    // Switching user directories off lifts only the key check; the domain must be a known one
    // either way.
    if (!config.flag(WebConfig::UserDirsEnabled))
        return {};
    const std::string name = protocol::toUpper(dir);
    // A directory without a row here is open to any account, and the same name on another domain
    // does not count.
    for (const UserDirRow& u : loadUserDirs(db))
        if (u.dirName == name && u.site == d && !account.holds(u.listKey))
            return "the user directory " + name + " on " + d + " needs the key " + u.listKey;
    return {};
}

} // namespace server::sitetables
