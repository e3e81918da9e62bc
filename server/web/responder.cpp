// SPDX-License-Identifier: MIT
#include "responder.h"

#include "httpdate.h"

#include "server/sites/dirwalk.h"
#include "server/sites/fdio.h"
#include "server/stats/domainsites.h"

#include "protocol/asciicase.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>

namespace web {

namespace {

using server::SitePath;

// Turns a parsed request into a reply: it checks method and path, asks the SiteMap for the domain
// and site, then finds the file, checks its password and handles conditions and ranges. Refusals
// are small HTML pages. A file's bytes come from a per-thread cache, from a read into the reply,
// or from an open descriptor that the reply carries along. Names are joined with backslashes for
// the site's tree and compared in upper case for passwords, so both forms must stay in step with
// what the SiteMap stores.
constexpr std::string_view protectDir = "PROTECT";

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, because a character other than a blank was found above.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A single quote is left as it is, so the result fits element text and double-quoted attributes
// but not single-quoted ones.
std::string htmlEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Serves statusPage alone, which is why 200, 206 and 304 have no phrase here.
std::string_view reason(int status)
{
    switch (status) {
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

Reply notFound() { return statusPage(404, "The page you asked for is not here."); }

// The path's names, empty ones (a doubled "/") dropped; nothing when one of them could name
// something else than an entry of its folder.
std::optional<std::vector<std::string>> pathNames(std::string_view rest)
{
    std::vector<std::string> names;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (!name.empty()) {
            // A backslash is refused because remotePath joins names with it: one name "A\B" would
            // turn into two levels.
            if (name == "." || name == ".." || name.find('\\') != std::string_view::npos)
                return std::nullopt;
            names.emplace_back(name);
        }
        // "a/b" ends here and "a/b/" ends with an empty rest; both give {a, b}, so answerFile has
        // to look at the final slash itself.
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return names;
}

// Joins the first count names: {A, B} with 2 gives "\A\B", and a count of 0 gives "\", the root.
std::string remotePath(const std::vector<std::string>& names, std::size_t count)
{
    std::string remote = "\\";
    for (std::size_t i = 0; i < count; ++i)
        remote += (i ? "\\" : "") + names[i];
    return remote;
}

// What a request's file is: open, or its bytes when it is small and unchanged since this thread
// read it.
struct Found {
    int fd = -1;
    struct stat st {};
    std::shared_ptr<const std::string> bytes; ///< the whole file
    /// The names on disk from the site's root to the file, links followed.
    std::vector<std::string> real;
    bool found() const { return fd >= 0 || bytes; }
};

std::vector<std::string> splitDirect(std::string_view direct)
{
    std::vector<std::string> names;
    while (!direct.empty()) {
        const auto slash = direct.find('/');
        names.emplace_back(direct.substr(0, slash));
        direct = slash == std::string_view::npos ? std::string_view() : direct.substr(slash + 1);
    }
    return names;
}

// The small files a thread served last, so that a page asked for again costs one fstatat instead
// of open, fstat, read and close. An entry holds only a file that its tree opened in one call by
// its upper-case path without a link, and is used while that path from the tree's root still
// names the same unchanged file (device, inode, size, modification and change times: a write, a
// rename or a new link changes one of them). It is read afresh at least every second, and a
// reload of the sites gives every site a new tree, which no entry knows.
class FileCache {
public:
    // With 64 slots of at most 32 KiB, the file bytes held come to at most 2 MiB per thread.
    static constexpr std::int64_t sizeLimit = 32 * 1024;

    static FileCache& ofThread()
    {
        // Each thread has its own cache, so the entries need no lock.
        thread_local FileCache cache;
        return cache;
    }

    std::shared_ptr<const std::string> find(const std::shared_ptr<const SitePath>& tree, const std::string& remote, struct stat& st,
                                            std::string& direct)
    {
        Entry& e = slot(tree.get(), remote);
        if (e.tree != tree || e.remote != remote || Clock::now() - e.filled > life)
            return nullptr;
        struct stat now {};
        if (::fstatat(tree->rootDir()->fd(), e.direct.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same(now, e.st)) {
            e = Entry{};
            return nullptr;
        }
        st = e.st;
        direct = e.direct;
        return e.bytes;
    }

    void put(const std::shared_ptr<const SitePath>& tree, const std::string& remote, std::string direct, const struct stat& st,
             std::shared_ptr<const std::string> bytes)
    {
        // Whatever held the slot is replaced; there is no other eviction, so an expired entry
        // stays in memory until its slot is filled again or fails the status check.
        slot(tree.get(), remote) = Entry{tree, remote, std::move(direct), st, std::move(bytes), Clock::now()};
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto life = std::chrono::seconds(1);
    static constexpr std::size_t slots = 64;

    struct Entry {
        std::shared_ptr<const SitePath> tree; ///< held, so that its address names it alone
        std::string remote;
        std::string direct; ///< the path from the tree's root
        struct stat st {};
        std::shared_ptr<const std::string> bytes;
        Clock::time_point filled;
    };

    // The file type is tested on the first argument, so the fresh status must be passed first.
    static bool same(const struct stat& a, const struct stat& b)
    {
        return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
               && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
               && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    Entry& slot(const SitePath* tree, const std::string& remote)
    {
        // The low bits of an aligned address hardly vary, so they are shifted out before the
        // address is mixed in. The same path in two sites then tends to land in different slots.
        const std::size_t h = std::hash<std::string>{}(remote) ^ (reinterpret_cast<std::uintptr_t>(tree) >> 4);
        return m_entries[h % slots];
    }

    std::array<Entry, slots> m_entries;
};

// Finds a regular file of the folder dirNames for reading, with its status: a DOS name through
// the site's tree, a long one (INDEX.HTML) found in the folder without regard to case and opened
// without following a link.
Found findFile(const std::shared_ptr<const SitePath>& tree, const std::vector<std::string>& dirNames, std::string_view name)
{
    Found f;
    const std::string remote = remotePath(dirNames, dirNames.size());
    const std::string path = remote + (dirNames.empty() ? "" : "\\") + std::string(name);
    if (SitePath::isFilePath(path)) {
        FileCache& cache = FileCache::ofThread();
        std::string direct;
        if ((f.bytes = cache.find(tree, path, f.st, direct))) {
            f.real = splitDirect(direct);
            return f;
        }
        f.fd = tree->openFile(path, f.st, &direct, &f.real);
        if (f.fd >= 0 && !direct.empty() && f.st.st_size <= FileCache::sizeLimit) {
            auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(f.st.st_size), '\0');
            if (server::readFully(f.fd, 0, *bytes)) {
                ::close(f.fd);
                f.fd = -1;
                f.bytes = bytes;
                cache.put(tree, path, std::move(direct), f.st, std::move(bytes));
            }
        }
        return f;
    }
    if (name.empty() || name.front() == '.')
        return f;
    const auto dir = tree->directory(remote);
    if (!dir || !dir->isDirectory())
        return f;
    const int dirFd = dir->open(O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return f;
    if (const auto onDisk = server::dirwalk::findEntry(dirFd, std::string(name))) {
        f.fd = ::openat(dirFd, onDisk->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        f.real = dir->target.at;
        if (!dir->target.name.empty())
            f.real.push_back(dir->target.name);
        f.real.push_back(*onDisk);
    }
    ::close(dirFd);
    if (f.fd >= 0 && (::fstat(f.fd, &f.st) != 0 || !S_ISREG(f.st.st_mode))) {
        ::close(f.fd);
        f.fd = -1;
    }
    return f;
}

// The password of an HTTP Basic authorization; the user name is not looked at.
std::optional<std::string> basicPassword(std::string_view header)
{
    header = trimmed(header);
    if (header.size() < 6 || !protocol::equalsIgnoreCase(header.substr(0, 6), "Basic "))
        return std::nullopt;
    const std::string_view encoded = trimmed(header.substr(6));
    // EVP_DecodeBlock works on groups of four characters, so other lengths are refused first. The
    // limit of 4096 characters keeps the decoded text within 3072 bytes.
    if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096)
        return std::nullopt;
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    if (n < 0)
        return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as decoded bytes, so one is taken off for every final "=".
    // "dTpwdw==" reports 6 bytes, less 2 leaves the 4 of "u:pw", and the password is "pw".
    for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '=' && size > 0; --i)
        --size;
    decoded.resize(size);
    // The first colon ends the user name, so a password may hold colons itself: "a:b:c" gives
    // "b:c".
    const auto colon = decoded.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return decoded.substr(colon + 1);
}

// The name a file's path is protected under: the one directly in the first folder named PROTECT
// on the way, wherever that folder lies (the site client shows every such folder as protected).
std::optional<std::string> protectedName(const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        if (protocol::equalsIgnoreCase(names[i], protectDir))
            return protocol::toUpper(names[i + 1]);
    return std::nullopt;
}

// Stored passwords are kept in upper case by the SiteMap, so raising the given one makes the
// comparison ignore case. An empty stored password matches nothing. The sizes must be equal before
// CRYPTO_memcmp, which reads the same number of bytes from both and takes a time that does not
// depend on where they differ.
bool samePassword(const std::string& given, const std::string& stored)
{
    const std::string upper = protocol::toUpper(given);
    return !stored.empty() && upper.size() == stored.size() && CRYPTO_memcmp(upper.data(), stored.data(), upper.size()) == 0;
}

// Builds the tag from size and modification time in nanoseconds, both in hexadecimal: 255 bytes
// changed one second after the epoch give "ff-3b9aca00". The quotes are part of the tag, because
// the request headers it is compared with carry them too.
std::string entityTag(const struct stat& st)
{
    const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    // A 64-bit number needs at most 16 hexadecimal digits, so to_chars cannot run out of room in
    // either buffer.
    char size[24];
    char stamp[24];
    const char* sizeEnd = std::to_chars(size, size + sizeof size, static_cast<unsigned long long>(st.st_size), 16).ptr;
    const char* stampEnd = std::to_chars(stamp, stamp + sizeof stamp, static_cast<unsigned long long>(ns), 16).ptr;
    std::string tag;
    tag.reserve(sizeof size + sizeof stamp + 3);
    tag += '"';
    tag.append(size, static_cast<std::size_t>(sizeEnd - size));
    tag += '-';
    tag.append(stamp, static_cast<std::size_t>(stampEnd - stamp));
    tag += '"';
    return tag;
}

bool tagListMatches(std::string_view list, const std::string& tag)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view item = trimmed(list.substr(0, comma));
        // A star stands for any existing version; answerFile asks this after the file has been
        // found.
        if (item == "*")
            return true;
        // The weak mark is dropped before comparing, since If-None-Match uses weak comparison.
        if (item.starts_with("W/"))
            item.remove_prefix(2);
        if (item == tag)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Accepts text that is a number from end to end: "5x", "+5", "-5" and values too large for 64 bits
// all fail. After a failure out may have been changed, so callers must not use it.
bool number(std::string_view text, std::int64_t& out)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && out >= 0;
}

// Both ends are inclusive, so the length is last - first + 1. When satisfiable is false, first and
// last carry no meaning.
struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool satisfiable = true;
};

// One byte range of a Range header; nothing when the header is not one range in bytes, so that
// the whole file is sent.
std::optional<ByteRange> byteRange(std::string_view header, std::int64_t size)
{
    header = trimmed(header);
    if (header.size() < 6 || !protocol::equalsIgnoreCase(header.substr(0, 6), "bytes="))
        return std::nullopt;
    const std::string_view bounds = trimmed(header.substr(6));
    // Several ranges are treated as no range at all, which avoids a multipart reply.
    if (bounds.find(',') != std::string_view::npos)
        return std::nullopt;
    const auto dash = bounds.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view a = trimmed(bounds.substr(0, dash));
    const std::string_view b = trimmed(bounds.substr(dash + 1));
    ByteRange r;
    std::int64_t first = 0, last = 0;
    if (a.empty()) {
        if (!number(b, last))
            return std::nullopt;
        // The last 0 bytes, or any tail of an empty file, name nothing that could be sent.
        if (last == 0 || size == 0)
            return ByteRange{0, 0, false};
        // "bytes=-500" of a 2000-byte file gives 1500 to 1999; a tail longer than the file gives
        // all of it.
        r.first = last >= size ? 0 : size - last;
        r.last = size - 1;
        return r;
    }
    if (!number(a, first))
        return std::nullopt;
    // An open end such as "500-" runs to the last byte. A malformed or backward range makes the
    // header count for nothing, while a well-formed one past the end is refused below.
    if (b.empty())
        last = size - 1;
    else if (!number(b, last) || last < first)
        return std::nullopt;
    if (first >= size)
        return ByteRange{0, 0, false};
    r.first = first;
    // An end past the file is cut back: "900-5000" of 1000 bytes gives 900 to 999.
    r.last = std::min(last, size - 1);
    return r;
}

} // namespace

OpenFile::~OpenFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The text is escaped here, so callers pass it plain.
Reply statusPage(int status, std::string_view text)
{
    Reply r;
    r.status = status;
    const std::string title = std::to_string(status) + " " + std::string(reason(status));
    r.body = "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><h1>" + title + "</h1>\n<p>"
             + htmlEscaped(text) + "</p></body></html>\n";
    r.fields.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
}

std::optional<std::string_view> requestHost(const Request& request)
{
    const std::string_view target = request.target;
    if (!target.starts_with("http://") && !target.starts_with("https://"))
        return std::string_view(request.host);
    // An absolute target names its host itself, and that goes before the Host field.
    std::string_view authority = target.substr(target.find("//") + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;
    return authority;
}

Reply Responder::answer(const Request& request, const SiteMap& map) const
{
    Reply r = routed(request, map);
    if (request.method == "HEAD" && !r.head && !r.file) {
        // A page of the server's own: its length is told, its bytes are not sent.
        r.length = static_cast<std::int64_t>(r.body.size());
        r.body.clear();
        r.head = true;
    }
    return r;
}

Reply Responder::routed(const Request& request, const SiteMap& map) const
{
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        Reply r = statusPage(405, "This server only reads pages (GET and HEAD).");
        r.fields.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    const std::string_view target = request.target;
    const std::string_view pathPart = target.substr(0, target.find_first_of("?#"));
    const auto host = requestHost(request);
    if (!host)
        return statusPage(400, "The request names no host.");
    if (!pathPart.starts_with("/") && !pathPart.starts_with("http://") && !pathPart.starts_with("https://"))
        return statusPage(400, "The request names no path.");
    if (!server::percentDecoded(pathPart))
        return statusPage(400, "The path is not encoded correctly.");

    const ServedDomain* domain = map.domainFor(*host, request.localAddress);
    if (!domain)
        return notFound();
    if (const auto reserved = server::DomainSites::reservedPath(target)) {
        // The server's own files: counted for no site, and no listing of the folder.
        if (!domain->reserved.tree || reserved->empty() || *reserved == "/")
            return notFound();
        return answerFile(request, domain->reserved, *reserved, head);
    }
    const auto match = domain->sites.siteFor(target);
    if (!match)
        return notFound();
    const ServedSite* site = domain->site(match->siteDir);
    if (!site)
        return notFound();
    switch (site->state) {
    case ServedSite::State::Open: break;
    case ServedSite::State::Inactive: return statusPage(403, "This site is not active at the moment.");
    case ServedSite::State::LostAccess: return statusPage(403, "The owner of this site has lost access to it.");
    case ServedSite::State::Missing: return statusPage(404, "This site's directory is missing.");
    }
    if (match->rest.empty()) {
        // The site's bare directory: its pages' relative links need the final "/".
        Reply r = statusPage(301, "The site is one folder further.");
        const auto query = target.find('?');
        const std::string_view path = target.substr(0, query);
        r.fields.emplace_back("Location", std::string(path) + "/" + std::string(query == std::string_view::npos ? "" : target.substr(query)));
        return r;
    }
    Reply r = answerFile(request, *site, match->rest, head);
    if (r.status == 200 || r.status == 206 || r.status == 304)
        r.site = site;
    r.rest = match->rest;
    return r;
}

Reply Responder::answerFile(const Request& request, const ServedSite& site, const std::string& rest, bool head) const
{
    const auto names = pathNames(rest);
    if (!names || !site.tree)
        return notFound();
    const SitePath& tree = *site.tree;
    const bool directoryForm = rest.back() == '/';

    Found file;
    std::vector<std::string> dirNames = *names;
    std::string fileName;
    if (!directoryForm && !names->empty()) {
        fileName = protocol::toUpper(names->back());
        dirNames.pop_back();
        file = findFile(site.tree, dirNames, names->back());
        // A folder asked for as a file: its pages' relative links need the final "/".
        if (!file.found()) {
            if (const auto dir = tree.directory(remotePath(*names, names->size())); dir && dir->isDirectory()) {
                Reply r = statusPage(301, "The page is one folder further.");
                const auto query = request.target.find('?');
                r.fields.emplace_back("Location", request.target.substr(0, query) + "/"
                                                      + (query == std::string::npos ? "" : request.target.substr(query)));
                return r;
            }
        }
    } else {
        // A folder answers with its default page, never with a listing.
        for (std::string_view page : {"INDEX.HTM", "INDEX.HTML"}) {
            if ((file = findFile(site.tree, dirNames, page)).found()) {
                fileName = page;
                break;
            }
        }
    }

    const std::shared_ptr<OpenFile> open = file.fd >= 0 ? std::make_shared<OpenFile>(file.fd) : nullptr;
    const struct stat& st = file.st;
    // A second name of a file may be anywhere, in PROTECT or outside the site; such a file is not
    // served under any of its names. The programs never make one.
    if (file.found() && st.st_nlink > 1)
        return notFound();
    // Protection follows where the file really is (a link into PROTECT is protected like the file
    // itself) and also how it was asked for.
    std::vector<std::string> spelled = dirNames;
    if (!fileName.empty())
        spelled.push_back(fileName);
    std::optional<std::string> listed = file.found() ? protectedName(file.real) : std::nullopt;
    if (!listed)
        listed = protectedName(spelled);
    Reply r;
    if (listed) {
        // Only what the owner listed is served from PROTECT, and only with its password: a file or
        // a folder directly in PROTECT.
        const auto entry = site.passwords.find(*listed);
        if (entry == site.passwords.end())
            return notFound();
        r.passwordTried = !request.authorization.empty();
        const auto given = basicPassword(request.authorization);
        if (!given || !samePassword(*given, entry->second)) {
            Reply denied = statusPage(401, "This file is protected by a password.");
            std::string realm;
            for (char c : site.realm)
                realm += (c == '"' || c == '\\') ? '_' : c;
            denied.fields.emplace_back("WWW-Authenticate", "Basic realm=\"" + realm + "\", charset=\"UTF-8\"");
            denied.passwordTried = r.passwordTried;
            denied.passwordFailed = true;
            return denied;
        }
    }
    if (!file.found())
        return notFound();

    const std::int64_t size = st.st_size;
    const std::string tag = entityTag(st);
    const std::string modified = httpDate(st.st_mtim.tv_sec);
    r.fields.emplace_back("Last-Modified", modified);
    r.fields.emplace_back("ETag", tag);

    bool notModified = false;
    if (!request.ifNoneMatch.empty())
        notModified = tagListMatches(request.ifNoneMatch, tag);
    else if (!request.ifModifiedSince.empty())
        if (const auto since = parseHttpDate(request.ifModifiedSince))
            notModified = st.st_mtim.tv_sec <= *since;
    if (notModified) {
        r.status = 304;
        return r;
    }

    r.fields.emplace_back("Content-Type", std::string(m_types.typeOf(fileName)));
    r.fields.emplace_back("Accept-Ranges", "bytes");
    std::int64_t offset = 0, length = size;
    const bool rangeApplies = !request.range.empty()
                              && (request.ifRange.empty() || trimmed(request.ifRange) == tag || trimmed(request.ifRange) == modified);
    if (rangeApplies) {
        if (const auto range = byteRange(request.range, size)) {
            if (!range->satisfiable) {
                Reply refused = statusPage(416, "The part of the file you asked for is not there.");
                refused.fields.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                return refused;
            }
            offset = range->first;
            length = range->last - range->first + 1;
            r.status = 206;
            r.fields.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-"
                                                       + std::to_string(range->last) + "/" + std::to_string(size));
        }
    }
    r.offset = offset;
    r.length = length;
    r.head = head;
    if (head)
        return r;
    if (file.bytes) {
        r.shared = std::move(file.bytes);
        return r;
    }
    if (length <= inlineLimit) {
        r.body.resize(static_cast<std::size_t>(length));
        if (!server::readFully(file.fd, offset, r.body))
            return statusPage(500, "The file could not be read.");
        r.length = static_cast<std::int64_t>(r.body.size());
        return r;
    }
    r.file = open;
    return r;
}

} // namespace web
