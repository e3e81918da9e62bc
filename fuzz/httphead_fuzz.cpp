// SPDX-License-Identifier: MIT
// A request head as the web listener reads it: the parser set up as the listener's, what the
// listener takes from the head, the visitor behind a trusted proxy, and the answer over a small
// site with a protected file, links into PROTECT and a file outside.
#include "server/web/mimetypes.h"
#include "server/web/requesthead.h"
#include "server/web/responder.h"
#include "server/web/sitemap.h"
#include "server/web/webserver.h"

#include "server/store/accounts.h"
#include "server/requests/application.h"
#include "server/store/sites.h"

#include <boost/beast/core/buffers_prefix.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Takes each input as the bytes of an HTTP request and follows it through the parser, readHead,
// visitorOf and the responder, aborting when a result breaks a rule. A single World, built on the
// first input and kept for the run, holds the site that the answers come from. Its files carry the
// two marker texts, which are looked for in the reply's body afterwards. An input ends early when
// parsing fails, the head is incomplete or readHead refuses it.
constexpr std::string_view protectedBytes = "PROTECTED-PAGE-BYTES";
constexpr std::string_view outsideBytes = "OUTSIDE-THE-SITE-BYTES";

void write(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

struct World {
    fs::path dir;
    std::unique_ptr<server::Application> app;
    std::shared_ptr<const web::SiteMap> map;
    // Declared before the responder that is built from it, so it is destroyed after it.
    web::MimeTypes types = web::MimeTypes::system();
    std::unique_ptr<web::Responder> responder;
    std::set<std::string> trusted{"127.0.0.1", "10.0.0.2"};

    World()
    {
        std::string pattern = (fs::temp_directory_path() / "llhttpfuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        app = std::make_unique<server::Application>(dir / "data");
        app->withDatabase([](server::Database& db) {
            server::AccountStore(db).create("JOHN", false, 0);
            server::SiteRow row;
            row.userId = "JOHN";
            row.siteDir = "JOHN";
            row.domain = "www.a.test";
            server::SiteStore(db).put(row);
            // Only SECRET.HTM has a password; the OTHER.HTM files lie in PROTECT folders without
            // one.
            db.exec("INSERT INTO passwords(user_id, position, name, password) VALUES ('JOHN', 1, 'SECRET.HTM', 'OPEN')");
            return 0;
        });
        const fs::path site = app->paths().webRoot() / "www.a.test" / "JOHN";
        write(site / "INDEX.HTM", "home");
        write(site / "SUB" / "PAGE.HTM", "a page");
        write(site / "PROTECT" / "SECRET.HTM", protectedBytes);
        write(site / "PROTECT" / "OTHER.HTM", protectedBytes);
        write(site / "SUB" / "PROTECT" / "OTHER.HTM", protectedBytes);
        write(dir / "outside" / "SECRET.HTM", outsideBytes);
        // PEEK.HTM and PEEKD reach PROTECT under names that do not show it. OUT.HTM and HARD.HTM
        // both give the outside file, but a hard link has no target path to check: it looks like a
        // regular file of the site, apart from its link count.
        fs::create_symlink("PROTECT/SECRET.HTM", site / "PEEK.HTM");
        fs::create_directory_symlink("PROTECT", site / "PEEKD");
        fs::create_symlink(dir / "outside" / "SECRET.HTM", site / "OUT.HTM");
        fs::create_hard_link(dir / "outside" / "SECRET.HTM", site / "HARD.HTM");
        // Loaded once the account, the site row and the files are in place, then shared unchanged
        // by all inputs.
        map = web::SiteMap::load(*app);
        responder = std::make_unique<web::Responder>(types);
    }
    ~World()
    {
        // The application is released before its data directory is deleted.
        app.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    web::RequestParser parser;
    web::prepareParser(parser, web::WebOptions{}.headerLimit);
    // Lets one put call go on past the header into the body instead of stopping after each part.
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    // put may take fewer bytes than it is offered, so the remainder is offered again from the new
    // position.
    while (used < size && !parser.is_done() && !ec) {
        const std::size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
        if (n == 0 && !ec)
            break; // needs more than there is
        used += n;
    }
    if (ec) {
        // A parse error must map to 0 or to one of the three listed client error codes, and the
        // request line reported for it must not be empty, however early the input broke off.
        const int status = web::parseRefusal(ec);
        if (status != 0 && status != 400 && status != 413 && status != 431)
            std::abort();
        if (web::refusedRequestLine(parser.get()).empty())
            std::abort();
        return 0;
    }
    if (!parser.is_header_done())
        return 0;
    const web::RequestHead head = web::readHead(parser.get(), "127.0.0.1");
    const std::string visitor = web::visitorOf("127.0.0.1", head.forwardedFor, world.trusted);
    if (visitor.empty() || world.trusted.contains(visitor) != (visitor == "127.0.0.1" || visitor == "10.0.0.2"))
        std::abort();
    // A nonzero refusal is decided from the head alone, so such a request does not reach the
    // responder.
    if (head.refusal != 0)
        return 0;
    const web::Reply reply = world.responder->answer(head.request, *world.map);
    if (reply.status < 200 || reply.status > 599)
        std::abort();
    // Nothing from outside the site, and nothing of PROTECT without a password.
    if (contains(reply.body, outsideBytes))
        std::abort();
    // Tested only when no authorization was sent: with one, the protected bytes may be the right
    // answer, since SECRET.HTM opens with a password.
    if (contains(reply.body, protectedBytes) && head.request.authorization.empty())
        std::abort();
    // HTTP allows no body in a reply to HEAD; a client would take the extra bytes for the start of
    // the next reply.
    if (head.request.method == "HEAD" && !reply.body.empty())
        std::abort();
    return 0;
}
