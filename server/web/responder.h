// SPDX-License-Identifier: MIT
#pragma once

#include "mimetypes.h"
#include "sitemap.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

/// What the responder needs of a request, taken from the parsed message.
struct Request {
    std::string method;
    std::string target; ///< as sent
    std::string host;   ///< the Host header
    std::string authorization;
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string range;
    std::string ifRange;
    std::string localAddress; ///< where the request came in
};

/// An open file, closed with the last reply that sends it.
class OpenFile {
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

/// The answer to a request: status, fields and a body from memory or from a file.
struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;                ///< when file and shared are null
    /// The body's bytes [offset, offset + length) of a file read before, shared, not copied.
    std::shared_ptr<const std::string> shared;
    std::shared_ptr<OpenFile> file;  ///< the body's bytes [offset, offset + length) of it
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool head = false; ///< send the fields (Content-Length included) without the body

    /// The site a successful answer counts for (null for none) and its path inside the site.
    const ServedSite* site = nullptr;
    std::string rest;
    /// A protected file asked for its password, and the password was wrong or missing.
    bool passwordFailed = false;
    /// A protected file was asked for with a password: the try is checked only after the
    /// address's wait (FailureThrottle).
    bool passwordTried = false;

    /// The Content-Length of the reply.
    std::int64_t contentLength() const { return head || file || shared ? length : static_cast<std::int64_t>(body.size()); }
    /// The body from memory (empty when it is sent from a file or not at all).
    std::string_view memoryBody() const
    {
        if (shared)
            return std::string_view(*shared).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        return body;
    }
    /// The bytes of body that go out.
    std::int64_t bodyBytes() const { return head ? 0 : contentLength(); }
};

/// Answers GET and HEAD for the sites of a SiteMap. Does no network I/O: files are opened and
/// stated, nothing more.
class Responder {
public:
    explicit Responder(const MimeTypes& types)
        : m_types(types)
    {
    }

    /// Small files are read whole into the reply; larger ones are sent from the open file.
    static constexpr std::int64_t inlineLimit = 64 * 1024;

    Reply answer(const Request& request, const SiteMap& map) const;

private:
    Reply routed(const Request& request, const SiteMap& map) const;
    Reply answerFile(const Request& request, const ServedSite& site, const std::string& path, bool head) const;

    const MimeTypes& m_types;
};

/// The host a request is for: the authority of an absolute target, else the Host field; nothing
/// when an absolute target names none (or names a user).
std::optional<std::string_view> requestHost(const Request& request);

/// A short HTML page for a status.
Reply statusPage(int status, std::string_view text);

} // namespace web
