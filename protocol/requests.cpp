// SPDX-License-Identifier: MIT
#include "requests.h"

namespace protocol::request {

namespace {
std::string cat(std::string_view a, std::string_view b)
{
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
}

// Shared form of the download requests: tail follows the closing parenthesis directly, so it has
// to bring its own ":" and keyword. With "/tmp/a" and ":DL; \A" the result is
// sa=LOOMSITE;uf(o=u)(f="/tmp/a"):DL; \A. The local path is copied as it stands, without escaping.
std::string download(std::string_view localFile, std::string_view tail)
{
    std::string s(DownloadPrefix);
    s += '"';
    s.append(localFile);
    s += '"';
    s += ')';
    s.append(tail);
    return s;
}
} // namespace

std::string DownloadRequest(std::string_view localFile, std::string_view remotePath)
{
    return download(localFile, cat(":DL; ", remotePath));
}

std::string TemplateDownloadRequest(std::string_view localFile, std::string_view templateName)
{
    return download(localFile, cat(":GET_TPL; ", templateName));
}

std::string HelpDownloadRequest(std::string_view localFile) { return download(localFile, ":GET_HLP;"); }

std::string ChartDownloadRequest(std::string_view localFile, std::string_view fileName)
{
    return download(localFile, cat(":GET_GRPH; ", fileName));
}

std::string DirRequest(std::string_view path) { return cat(Dir, path); }
std::string FilRequest(std::string_view path) { return cat(Fil, path); }
// The quotes around after come from the two constants, so it is passed bare: "B.HTM" and "\SUB\"
// give sa=LOOMSITE;u(a="B.HTM"):FIL; \SUB\.
std::string FilAfterRequest(std::string_view path, std::string_view after)
{
    std::string s(FilAfterPrefix);
    s.append(after).append(FilAfterSuffix).append(path);
    return s;
}
std::string InfRequest(std::string_view path) { return cat(Inf, path); }
std::string UploadRequest(std::string_view remotePath) { return cat(Upload, remotePath); }
std::string GraphUploadRequest(std::string_view fileName) { return cat(Graph, fileName); }
std::string StatDomainRequest(std::string_view domain) { return cat(StatDomain, domain); }
std::string StatUserRequest(std::string_view userId) { return cat(StatUser, userId); }
std::string StatForYear(std::string_view statRequest, int year)
{
    std::string s(statRequest);
    constexpr std::string_view after = "u(c=n)";
    const std::size_t at = s.find(after);
    // A request without the "u(c=n)" option has no place for a year and is returned unchanged,
    // with no sign to the caller.
    if (year == 0 || at == std::string::npos)
        return s;
    // Inserting right behind the option keeps the year ahead of the ":" that starts the keyword:
    // with 1999, "u(c=n):WEB_STAT;" becomes "u(c=n)(y=1999):WEB_STAT;".
    s.insert(at + after.size(), "(y=" + std::to_string(year) + ")");
    return s;
}
std::string UserListRequest(std::string_view key) { return cat(UserList, key); }
// The parentheses matter: with braces this would be a string of two characters, codes 10 and 1.
std::string UserListFirstKey() { return std::string(10, '\x01'); }
std::string SysUserRequest(std::string_view userId) { return cat(SysUser, userId); }
std::string NextUserRequest(std::string_view userId) { return cat(NextUser, userId); }
std::string PrevUserRequest(std::string_view userId) { return cat(PrevUser, userId); }
std::string DomainSitesRequest(std::string_view domain) { return cat(DomainSites, domain); }
std::string UserItemRequest(std::string_view key) { return cat(UserItemPrefix, key); }

} // namespace protocol::request
