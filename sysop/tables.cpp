// SPDX-License-Identifier: MIT
#include "tables.h"

#include "host/host.h"

#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <algorithm>

namespace sysop {

namespace {

// Turns the server's flat TAB lists into tables, and tables into the rows that the list windows
// show, send and compare. A reply is cleaned, split and cut into twos for hosts or threes for
// directories, and a field missing at the end counts as empty. Rows travel back the same way,
// joined without any mark between them, so each must have its full number of fields. After a save,
// rowsNotKept sets the rows sent against the table read back.
std::string field(const std::vector<std::string>& fields, std::size_t i)
{
    return i < fields.size() ? protocol::trimRight(fields[i]) : std::string();
}

// A reply that is empty after cleaning gives no fields at all, so the table loops do not start.
std::vector<std::string> replyFields(std::string_view reply)
{
    const std::string cleaned = protocol::CleanReply(reply);
    return cleaned.empty() ? std::vector<std::string>{} : protocol::splitTabs(cleaned);
}

QString shown(const std::string& s) { return trimRight(QString::fromStdString(s)); }

// The order matters: front may only be called on a string that is not empty.
bool listable(const std::string& first) { return !first.empty() && first.front() != '\0' && !protocol::trim(first).empty(); }

// A row in the form the server keeps it in: fields without surrounding blanks, in one letter case.
QString normalised(const QString& row)
{
    QStringList fields = row.split(QLatin1Char('\t'));
    for (QString& f : fields)
        f = f.trimmed().toUpper();
    // Empty fields at the end are dropped, so "DIR1<TAB>KEY<TAB>" equals "DIR1<TAB>KEY". Empty
    // ones in the middle stay, because they hold the position of those after them.
    while (!fields.isEmpty() && fields.back().isEmpty())
        fields.removeLast();
    return fields.join(QLatin1Char('\t'));
}

} // namespace

QString trimRight(const QString& text)
{
    qsizetype n = text.size();
    // Only spaces are cut, so a TAB at the end, and with it an empty last field, survives.
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString rowField(const QString& row, int n)
{
    // Empty parts are kept by the split: in "A<TAB><TAB>C" field 1 is "" and field 2 is "C". n
    // must not be negative.
    const QStringList fields = row.split(QLatin1Char('\t'));
    return n < fields.size() ? fields[n] : QString();
}

HostTable hostTableFrom(std::string_view reply)
{
    HostTable table;
    const auto fields = replyFields(reply);
    // Steps by whole pairs even when one is skipped, so a blank IP does not shift the pairs after
    // it. With five fields the third pair starts at 4 and gets an empty domain.
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        const std::string ip = field(fields, i);
        if (!protocol::trim(ip).empty())
            table.push_back(protocol::HostEntry::of(ip, field(fields, i + 1)));
    }
    return table;
}

UserDirTable userDirTableFrom(std::string_view reply)
{
    UserDirTable table;
    const auto fields = replyFields(reply);
    // Seven fields give triples at 0, 3 and 6, the last with an empty key and site.
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        const std::string dir = field(fields, i);
        if (!protocol::trim(dir).empty())
            table.push_back(protocol::UserDirEntry::of(dir, field(fields, i + 1), field(fields, i + 2)));
    }
    return table;
}

void LoadHostTable(host::Host& host, HostTable& table)
{
    table.clear();
    table = hostTableFrom(host.sreadpkv(protocol::request::Hosts));
}

void LoadUserDirTable(host::Host& host, UserDirTable& table)
{
    table.clear();
    table = userDirTableFrom(host.sreadpkv(protocol::request::UserDirs));
}

QStringList hostRows(const HostTable& table)
{
    QStringList rows;
    for (const auto& e : table)
        if (listable(e.ipNumber))
            rows << shown(e.ipNumber) + QLatin1Char('\t') + shown(e.domain);
    return rows;
}

QStringList userDirRows(const UserDirTable& table)
{
    QStringList rows;
    for (const auto& e : table)
        if (listable(e.dirName))
            rows << shown(e.dirName) + QLatin1Char('\t') + shown(e.listKey) + QLatin1Char('\t') + shown(e.site);
    return rows;
}

QStringList hostDomains(const HostTable& table)
{
    QStringList domains;
    for (const auto& e : table)
        if (const QString d = shown(e.domain); !d.trimmed().isEmpty())
            domains << d;
    return domains;
}

QStringList domainsNoLongerListed(const HostTable& before, const QStringList& rows, const QString& defaultSite)
{
    // The default site counts as listed from the start. With A.COM and B.COM before, only A.COM in
    // the rows and c.com as default, the result is "b.com".
    QStringList listed{defaultSite.trimmed().toLower()};
    for (const QString& row : rows)
        listed << rowField(row, 1).trimmed().toLower();
    QStringList dropped;
    for (const QString& d : hostDomains(before))
        if (const QString domain = d.trimmed().toLower(); !listed.contains(domain) && !dropped.contains(domain))
            dropped << domain;
    return dropped;
}

// "X<TAB>y" and "Z<TAB>w" become "X<TAB>y<TAB>Z<TAB>w"; the reader finds the rows again only by
// counting fields.
QString joinRows(const QStringList& rows) { return rows.join(QLatin1Char('\t')); }

QString askIpRow(const QString& ip, const QString& domain)
{
    return trimRight(ip.toUpper()) + QLatin1Char('\t') + trimRight(domain.toLower());
}

QString askUserdirRow(const QString& dir, const QString& key, const QString& site)
{
    return trimRight(dir.toUpper()) + QLatin1Char('\t') + trimRight(key.toUpper()) + QLatin1Char('\t') +
           trimRight(site.toLower());
}

QStringList rowsNotKept(const QStringList& sent, const QStringList& readBack)
{
    QStringList kept;
    for (const QString& r : readBack)
        kept << normalised(r);
    QStringList missing;
    for (const QString& r : sent) {
        if (rowField(r, 0).trimmed().isEmpty())
            continue;
        const qsizetype at = kept.indexOf(normalised(r));
        if (at < 0)
            missing << r;
        else
            kept.removeAt(at);
    }
    return missing;
}

} // namespace sysop
