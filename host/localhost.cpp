// SPDX-License-Identifier: MIT
#include "localhost.h"

#include "protocol/events.h"
#include "protocol/parsedrequest.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/sites/tables.h"
#include "server/store/accounts.h"
#include "server/store/config.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"
#include "protocol/webconfig.h"

#include <algorithm>
#include <exception>
#include <fstream>

namespace host {

namespace {

// Serves a program's requests from a server application in the same process. The constructor
// settles m_app and m_error, and connected() is derived from both, so a failed start stays failed
// for the life of the host. Reads and writes call the application directly and turn its exceptions
// into empty results. Transfers are handed to m_transfers as lambdas that carry their own copies
// of what they need; the two adapters here present the server's Upload and Download to
// FileTransfer. Addresses take a separate path: gotourl() gathers the served domains and the
// listener, and servedAddress() does the rewriting.
class ServerSink : public RemoteSink {
public:
    explicit ServerSink(std::unique_ptr<server::Upload> up)
        : m_up(std::move(up))
    {
    }
    bool write(std::span<const char> bytes) override { return m_up->write(bytes); }
    // The server's reason for refusing is reduced to false here; FileTransfer learns only that the
    // file was not stored.
    bool commit(protocol::DosStamp stamp) override { return m_up->commit(stamp) == server::UploadRefusal::None; }

private:
    std::unique_ptr<server::Upload> m_up;
};

class ServerSource : public RemoteSource {
public:
    explicit ServerSource(std::unique_ptr<server::Download> dl)
        : m_dl(std::move(dl))
    {
    }
    std::int64_t size() const override { return m_dl->size(); }
    protocol::DosStamp stamp() const override { return m_dl->stamp(); }
    std::size_t read(std::span<char> buffer) override { return m_dl->read(buffer); }

private:
    std::unique_ptr<server::Download> m_dl;
};

// The fallback stands in when the request does not parse, so a transfer has a keyword even then.
std::string keywordOf(std::string_view request, const char* fallback)
{
    const auto parsed = protocol::parseRequest(request);
    return parsed ? parsed->keyword : std::string(fallback);
}

} // namespace

// The null application makes the other constructor open one on settings.dataDir.
LocalHost::LocalHost(const HostSettings& settings, LocalHostOptions options)
    : LocalHost(nullptr, settings, std::move(options))
{
}

LocalHost::LocalHost(std::shared_ptr<server::Application> app, const HostSettings& settings, LocalHostOptions options)
    : HostBase(settings)
    , m_options(std::move(options))
    , m_app(std::move(app))
{
    // Checked before the data directory is opened, so an invalid User-ID leaves the directory
    // untouched.
    if (!server::AccountStore::validUserId(user())) {
        m_error = "\"" + user() + "\" is not a valid User-ID (1 to 29 printable characters).";
        return;
    }
    try {
        if (!m_app)
            m_app = std::make_shared<server::Application>(m_settings.dataDir);
        // Any result but Unknown leaves m_error empty, and that is what makes connected() true.
        if (server::setUpOwner(*m_app, user()) == server::OwnerSetUp::Unknown)
            m_error = "The User-ID " + user() + " has no account in the data directory " + m_settings.dataDir.string()
                    + ". Only the first User-ID of a new data directory becomes its sysop; the sysop adds the others"
                      " (loomsite-admin user add " + user() + ").";
    } catch (const std::exception& e) {
        m_error = "Cannot open the data directory " + m_settings.dataDir.string() + ": " + e.what();
    }
}

// m_transfers is inherited and would outlive this class's members, so it is stopped while they
// still exist.
LocalHost::~LocalHost() { m_transfers.stop(); }

// Both tests are needed: a caller's application, or one whose User-ID was refused, is non-null
// although m_error is set.
bool LocalHost::connected() { return m_app && m_error.empty(); }

// The name is ignored, as there is no one to dial.
bool LocalHost::connect(const std::string&) { return connected(); }

void LocalHost::gotourl(const std::string& url)
{
    // Both start empty, and either one left empty makes servedAddress() return the address
    // unchanged. A database failure or an absent listener file therefore needs no handling of its
    // own.
    std::vector<std::string> domains;
    std::string listener;
    if (connected()) {
        try {
            domains = m_app->withDatabase([](server::Database& db) {
                // Lower-cased because servedAddress() compares exactly with a lower-cased domain.
                // A blank default site adds "", which never matches there.
                std::vector<std::string> names{
                    protocol::toLower(protocol::trim(server::loadConfig(db).get(protocol::WebConfig::DefaultSite)))};
                for (const auto& h : server::sitetables::loadHosts(db))
                    names.push_back(h.domain);
                return names;
            });
        } catch (const std::exception&) {
        }
        std::ifstream in(m_app->paths().webListener());
        std::getline(in, listener);
    }
    HostBase::gotourl(servedAddress(url, domains, listener));
}

std::optional<std::string> LocalHost::serverRead(std::string_view request)
{
    try {
        return m_app->read(user(), request);
    } catch (const std::exception&) {
        // The exception ends here as a missing reply.
        return std::nullopt;
    }
}

std::string LocalHost::serverWrite(std::string_view request, std::string_view payload)
{
    try {
        std::string why;
        std::string reply = m_app->write(user(), request, payload, &why);
        // An empty reply means a refusal, and its reason goes to noteRefusal(). An exception also
        // gives an empty reply, but notes no reason.
        if (reply.empty())
            noteRefusal(std::move(why));
        return reply;
    } catch (const std::exception&) {
        return {};
    }
}

TransferHandle LocalHost::readpk(std::string_view request, CallbackControl* notify)
{
    // Taken on the caller's thread, like user() and params() in the captures. The lambda runs on
    // the transfer's thread, and its shared_ptr copy keeps the application alive until it ends.
    const bool ready = connected();
    return m_transfers.start(
        false, keywordOf(request, "DL"), Host::fnpart(FileTransfer::localFileOf(request)), notify,
        [ready, app = m_app, userId = user(), text = std::string(request), params = params()](FileTransfer& t) {
            // Even a host that is not ready starts a transfer, so the caller gets a handle and the
            // refusal arrives as the transfer's end event.
            if (!ready)
                return std::string(protocol::event::RequestAborted);
            return t.download(
                text,
                [&]() -> std::unique_ptr<RemoteSource> {
                    auto dl = app->download(userId, text);
                    return dl ? std::make_unique<ServerSource>(std::move(dl)) : nullptr;
                },
                params);
        });
}

TransferHandle LocalHost::wrtdpk(std::string_view request, int length, const std::string& localFile,
                                 CallbackControl* notify)
{
    // Same scheme as readpk(). The request and file name are copied because the caller's strings
    // may be gone before the thread uses them.
    const bool ready = connected();
    return m_transfers.start(
        true, keywordOf(request, "UL"), Host::fnpart(localFile), notify,
        [ready, app = m_app, userId = user(), text = std::string(request), file = localFile, length,
         params = params()](FileTransfer& t) {
            if (!ready)
                return std::string(protocol::event::WriteDenied);
            return t.upload(
                file, length,
                [&]() -> std::unique_ptr<RemoteSink> {
                    // A null upload is passed on as a null sink.
                    auto up = app->upload(userId, text);
                    return up ? std::make_unique<ServerSink>(std::move(up)) : nullptr;
                },
                params);
        });
}

int LocalHost::stsdpk(std::string_view request)
{
    if (!connected())
        return 0;
    // The local file is looked at first; without one the answer is 0 and the server is not asked.
    const auto state = FileTransfer::localStateOf(request);
    if (!state)
        return 0;
    try {
        // Opened only for its size and stamp; no bytes are read.
        const auto remote = m_app->download(user(), request);
        // Both must match exactly: 1200 bytes here and 1201 on the server give 0, as does the same
        // size with another stamp.
        return remote && remote->size() == state->first && remote->stamp() == state->second ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string servedAddress(std::string_view url, const std::vector<std::string>& domains, std::string_view listener)
{
    std::string_view rest = url;
    if (protocol::toLower(rest.substr(0, 7)) == "http://")
        rest.remove_prefix(7);
    const std::size_t slash = rest.find('/');
    const std::string domain = protocol::toLower(rest.substr(0, slash));
    // The path keeps its case; an address without a slash gets "/".
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    std::string_view base = listener;
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    if (!base.starts_with("http://") || domain.empty() || std::find(domains.begin(), domains.end(), domain) == domains.end())
        return std::string(url);
    const std::string_view authority = base.substr(7);
    // "127.0.0.1:8080", "[::1]:8080", "[::1]": the port is after the last colon outside brackets.
    std::string_view listenHost = authority;
    std::string_view port;
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // Without brackets a colon marks a port only if it is the sole one, so a bare "::1" stays
    // whole. In "[::1]" the last colon lies before the bracket, so there is no port; in
    // "[::1]:8080" it lies after, and port becomes ":8080", colon included.
    if (colon != std::string_view::npos && (close == std::string_view::npos ? authority.find(':') == colon : colon > close)) {
        listenHost = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    // A listener elsewhere gets its own address plus the path, and the domain is dropped.
    const bool loopback = listenHost.starts_with("127.") || listenHost == "[::1]" || listenHost == "localhost";
    if (!loopback)
        return std::string(base) + std::string(path);
    std::string name = domain;
    if (name != "localhost" && !name.ends_with(".localhost"))
        name += ".localhost";
    return "http://" + name + std::string(port) + std::string(path);
}

} // namespace host
