// SPDX-License-Identifier: MIT
#include "localhost.h"

#include "protocol/events.h"
#include "protocol/parsedrequest.h"
#include "server/accountstore.h"
#include "server/application.h"
#include "server/configstore.h"
#include "server/firststart.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"
#include "protocol/webconfig.h"

#include <exception>
#include <fstream>

namespace host {

namespace {

class ServerSink : public RemoteSink {
public:
    explicit ServerSink(std::unique_ptr<server::Upload> up)
        : m_up(std::move(up))
    {
    }
    bool write(std::span<const char> bytes) override { return m_up->write(bytes); }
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

std::string keywordOf(std::string_view request, const char* fallback)
{
    const auto parsed = protocol::parseRequest(request);
    return parsed ? parsed->keyword : std::string(fallback);
}

} // namespace

LocalHost::LocalHost(const HostSettings& settings, LocalHostOptions options)
    : LocalHost(nullptr, settings, std::move(options))
{
}

LocalHost::LocalHost(std::shared_ptr<server::Application> app, const HostSettings& settings, LocalHostOptions options)
    : HostBase(settings)
    , m_options(std::move(options))
    , m_app(std::move(app))
{
    if (!server::AccountStore::validUserId(user())) {
        m_error = "not a valid User-ID: \"" + user() + "\"";
        return;
    }
    try {
        if (!m_app)
            m_app = std::make_shared<server::Application>(m_settings.dataDir);
        server::setUpOwner(*m_app, user());
    } catch (const std::exception& e) {
        m_error = "cannot open the data directory " + m_settings.dataDir.string() + ": " + e.what();
    }
}

LocalHost::~LocalHost() { m_transfers.stop(); }

bool LocalHost::connected() { return m_app && m_error.empty(); }

bool LocalHost::connect(const std::string&) { return connected(); }

void LocalHost::gotourl(const std::string& url)
{
    std::string defaultDomain;
    std::string listener;
    if (connected()) {
        try {
            defaultDomain = m_app->withDatabase(
                [](server::Database& db) { return server::loadConfig(db).get(protocol::WebConfig::DefaultSite); });
        } catch (const std::exception&) {
        }
        std::ifstream in(m_app->paths().webListener());
        std::getline(in, listener);
    }
    HostBase::gotourl(servedAddress(url, defaultDomain, listener));
}

std::optional<std::string> LocalHost::serverRead(std::string_view request)
{
    try {
        return m_app->read(user(), request);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string LocalHost::serverWrite(std::string_view request, std::string_view payload)
{
    try {
        return m_app->write(user(), request, payload);
    } catch (const std::exception&) {
        return {};
    }
}

TransferHandle LocalHost::readpk(std::string_view request, CallbackControl* notify)
{
    const bool ready = connected();
    return m_transfers.start(
        false, keywordOf(request, "DL"), Host::fnpart(FileTransfer::localFileOf(request)), notify,
        [ready, app = m_app, userId = user(), text = std::string(request), params = params()](FileTransfer& t) {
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
    const auto parsed = protocol::parseRequest(request);
    const auto local = parsed ? parsed->option("f") : std::nullopt;
    if (!local || local->empty() || parsed->qualifier != "uf")
        return 0;
    const auto state = FileTransfer::fileState(FileTransfer::counterpart(*local));
    if (!state)
        return 0;
    try {
        const auto remote = m_app->download(user(), request);
        return remote && remote->size() == state->first && remote->stamp() == state->second ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string servedAddress(std::string_view url, std::string_view defaultDomain, std::string_view listener)
{
    const std::string base = protocol::trim(listener);
    const std::string domain = protocol::toLower(protocol::trim(defaultDomain));
    std::string_view rest = url;
    if (protocol::toLower(rest.substr(0, 7)) == "http://")
        rest.remove_prefix(7);
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (base.empty() || domain.empty() || protocol::toLower(name) != domain)
        return std::string(url);
    std::string out = base;
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    out += slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    return out;
}

} // namespace host
