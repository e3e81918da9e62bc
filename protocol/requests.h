// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

/// Every request text the programs send. Nothing else in the code base types a request text.
namespace protocol::request {

// The site client.
inline constexpr std::string_view WebAccess = "sa=LOOMSITE;u:WEB_ACCESS;";
inline constexpr std::string_view LocalConfig = "sa=LOOMSITE;ul:WEB_LOCALCNF";
inline constexpr std::string_view History = "sa=LOOMSITE;ul:HISTORY;";
/// Adds lines (a text, joined by TAB) after the stored history, so that each line is kept as it is
/// made. A keyword of its own: a server that does not know it refuses it, instead of taking the
/// lines for the whole history.
inline constexpr std::string_view HistoryAdd = "sa=LOOMSITE;ul:HISTORY_ADD;";
inline constexpr std::string_view Dir = "sa=LOOMSITE;u:DIR; ";
inline constexpr std::string_view Fil = "sa=LOOMSITE;u:FIL; ";
inline constexpr std::string_view FilAfterPrefix = "sa=LOOMSITE;u(a=\"";
inline constexpr std::string_view FilAfterSuffix = "\"):FIL; ";
inline constexpr std::string_view Inf = "sa=LOOMSITE;u:INF; ";
inline constexpr std::string_view DownloadPrefix = "sa=LOOMSITE;uf(o=u)(f=";
inline constexpr std::string_view Upload = "sa=LOOMSITE;uf:UL; ";
inline constexpr std::string_view Del = "sa=LOOMSITE;u:DEL;";
inline constexpr std::string_view Rd = "sa=LOOMSITE;u:RD;";
inline constexpr std::string_view Md = "sa=LOOMSITE;u:MD; ";
inline constexpr std::string_view Ren = "sa=LOOMSITE;u:REN;";
inline constexpr std::string_view Traffic = "sa=LOOMSITE;u(c=n):WEB_STAT1;";
inline constexpr std::string_view Templates = "sa=LOOMSITE;u:WEB_TPL;";
inline constexpr std::string_view Password = "sa=LOOMSITE;u:PASSWORD;";
/// The web address of each domain's sites, a TAB list of domain and address ("http://NAME:PORT");
/// a domain not listed, or a server that does not know the request, is reached as http://DOMAIN/.
inline constexpr std::string_view SiteUrls = "sa=LOOMSITE;u:SITEURLS;";

// The statistics viewer.
inline constexpr std::string_view StatOwn = "sa=LOOMSITE;u(c=n):WEB_STAT;";
inline constexpr std::string_view StatDomain = "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:";
inline constexpr std::string_view StatUser = "sa=LOOMSITE;u(c=n):WEB_STAT3; ";
inline constexpr std::string_view WholeSystem = "__SERVER__";
inline constexpr std::string_view Hosts = "sa=LOOMSITE;u:HOSTS;";
inline constexpr std::string_view Graph = "sa=LOOMSITE;uf:GRPH; ";

// The sysop manager.
inline constexpr std::string_view WebConfig = "sa=LOOMSITE;u:WEB_CONFIG;";
inline constexpr std::string_view UserDirs = "sa=LOOMSITE;u:USRDIRS;";
inline constexpr std::string_view UserList = "sa=LOOMSITE;u:USRLST; ";
inline constexpr std::string_view SysUser = "sa=LOOMSITE;u:SYSUSR; ";
/// SYSUSR's save asking for the reason of a refusal as the reply ("OK" when stored); the plain
/// request keeps the empty failure form.
inline constexpr std::string_view SysUserSave = "sa=LOOMSITE;u(r=t):SYSUSR; ";
inline constexpr std::string_view UserDelete = "sa=LOOMSITE;u:USRDEL; ";
inline constexpr std::string_view NextUser = "sa=LOOMSITE;u:NEXTUSR; ";
inline constexpr std::string_view PrevUser = "sa=LOOMSITE;u:PREVUSR; ";
inline constexpr std::string_view DomainSites = "sa=LOOMSITE;u:DOMSITES; ";

// Requests to the host client itself.
inline constexpr std::string_view UserInfo = "(c=p)su:userinfo userid";
inline constexpr std::string_view UserItemPrefix = "saul:";
inline constexpr std::string_view ChartSettings = "saul:LOCALCNF";

/// The download of a remote site file into a local file. The local path travels between double
/// quotes, so a path that holds one cannot be named; remote names with one are refused by `isSafeRemoteName`.
std::string DownloadRequest(std::string_view localFile, std::string_view remotePath);
/// The download of a template file into a local file.
std::string TemplateDownloadRequest(std::string_view localFile, std::string_view templateName);
/// The download of the chart help file into a local file.
std::string HelpDownloadRequest(std::string_view localFile);
/// The download of a stored chart definition ("hitgraph.vtc", ...) into a local file.
std::string ChartDownloadRequest(std::string_view localFile, std::string_view fileName);

std::string DirRequest(std::string_view path);
std::string FilRequest(std::string_view path);
/// The files of a folder whose names come after `after`: the next page when a listing came back full.
std::string FilAfterRequest(std::string_view path, std::string_view after);
std::string InfRequest(std::string_view path);
std::string UploadRequest(std::string_view remotePath);
std::string GraphUploadRequest(std::string_view fileName);
/// Statistics of the whole system (`WholeSystem`) or of one hosted domain.
std::string StatDomainRequest(std::string_view domain);
std::string StatUserRequest(std::string_view userId);
/// A statistics request (any of the three scopes) for the days of another year than the current:
/// the option "(y=YYYY)" after "u(c=n)". Year 0 leaves the request as it is, for the current year.
std::string StatForYear(std::string_view statRequest, int year);
std::string UserListRequest(std::string_view key);
/// The key of the first user-list page: ten characters of code 1.
std::string UserListFirstKey();
std::string SysUserRequest(std::string_view userId);
std::string NextUserRequest(std::string_view userId);
std::string PrevUserRequest(std::string_view userId);
/// The User-IDs of the sites placed at a domain, a TAB list.
std::string DomainSitesRequest(std::string_view domain);
/// A per-user record that the host keeps under a key.
std::string UserItemRequest(std::string_view key);

} // namespace protocol::request
