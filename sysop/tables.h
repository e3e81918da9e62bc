// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/tableentries.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

namespace host {
class Host;
}

namespace sysop {

using HostTable = std::vector<protocol::HostEntry>;
using UserDirTable = std::vector<protocol::UserDirEntry>;

/// The host table from a HOSTS reply: pairs of IP number and domain, after `CleanReply`; a pair
/// with a blank IP is skipped and the reading goes on.
HostTable hostTableFrom(std::string_view reply);
/// The directory table from a USRDIRS reply: triples; a triple with a blank name is skipped.
UserDirTable userDirTableFrom(std::string_view reply);

/// Rebuild a table from the server; an empty or unreadable reply leaves it empty.
void LoadHostTable(host::Host& host, HostTable& table);
void LoadUserDirTable(host::Host& host, UserDirTable& table);

/// The rows a list window shows for a table: its fields without trailing blanks joined by TABs;
/// entries whose first field is blank or begins with a NUL are left out.
QStringList hostRows(const HostTable& table);
QStringList userDirRows(const UserDirTable& table);
/// The domains a site list offers: each host's domain that is not blank, in table order.
QStringList hostDomains(const HostTable& table);

/// The domains of a host table that hosts rows no longer give and that are not the default
/// site either (lower case, table order, each once): sites there would be on a domain no list offers.
QStringList domainsNoLongerListed(const HostTable& before, const QStringList& rows, const QString& defaultSite);

/// The text a list window sends: its rows joined by TABs; "" for no rows.
QString joinRows(const QStringList& rows);

/// The rows of an empty dialog: two TABs for a host, three for a directory (`DialogRow`).
inline const QString EmptyHostRow = QStringLiteral("\t\t");
inline const QString EmptyUserDirRow = QStringLiteral("\t\t\t");

/// `AskIP` Save: the IP in upper case and the domain in lower case, each without trailing blanks.
QString askIpRow(const QString& ip, const QString& domain);
/// `AskUserdir` Save: name and key in upper case, the site in lower case, each without trailing blanks.
QString askUserdirRow(const QString& dir, const QString& key, const QString& site);

/// The rows sent that the table read back does not hold (compared field by field without
/// surrounding blanks and letter case); rows the reader skips anyway (blank first field) are not
/// counted.
QStringList rowsNotKept(const QStringList& sent, const QStringList& readBack);

/// Field n of a row (a TAB list), "" past the end.
QString rowField(const QString& row, int n);
/// Text without trailing blanks.
QString trimRight(const QString& text);

} // namespace sysop
