// SPDX-License-Identifier: MIT
#include "localhost.h"

#include "protocol/asciicase.h"

#include "protocol/events.h"

#include "callbackcontrol.h"
#include "transferprogresswindow.h"

#include "protocol/parsedrequest.h"
#include "protocol/webconfig.h"
#include "server/accountstore.h"
#include "server/application.h"
#include "server/configstore.h"
#include "server/sitetables.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>

namespace host {

namespace fs = std::filesystem;

namespace {

// Transfers whose records are kept for prgdpk after they ended.
constexpr std::size_t keptTransfers = 32;


// The keys a first-start sysop gets: every key the configuration names, except the "NOT" key,
// which takes rights away from its holders.
std::vector<std::string> configKeys(const protocol::WebConfig& c)
{
    using protocol::WebConfig;
    std::vector<std::string> keys;
    for (auto f : {WebConfig::KeyWebmaster, WebConfig::KeyCreateDir, WebConfig::KeyCreateSubdir, WebConfig::KeyUserlist,
                   WebConfig::SpaceKey1, WebConfig::SpaceKey2, WebConfig::SpaceKey3, WebConfig::KeyYellow}) {
        std::string k = protocol::toUpper(c.get(f));
        const auto first = k.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        k = k.substr(first);
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(std::move(k));
    }
    return keys;
}

bool singleName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

} // namespace

LocalHost::LocalHost(const HostSettings& settings, LocalHostOptions options)
    : LocalHost(nullptr, settings, std::move(options))
{
}

LocalHost::LocalHost(std::shared_ptr<server::Application> app, const HostSettings& settings, LocalHostOptions options)
    : m_settings(settings)
    , m_options(std::move(options))
    , m_app(std::move(app))
    , m_userId(protocol::toUpper(settings.userId))
    , m_userStore(settings.hostStoreDir(), m_userId)
    , m_events(std::make_unique<QObject>())
{
    if (!server::AccountStore::validUserId(m_userId)) {
        m_error = "not a valid User-ID: \"" + m_userId + "\"";
        return;
    }
    try {
        if (!m_app)
            m_app = std::make_shared<server::Application>(m_settings.dataDir);
        firstStart();
    } catch (const std::exception& e) {
        m_error = "cannot open the data directory " + m_settings.dataDir.string() + ": " + e.what();
    }
}

LocalHost::~LocalHost()
{
    for (auto& [handle, running] : m_transfers)
        running.transfer->cancel();
    for (auto& [handle, running] : m_transfers)
        if (running.thread.joinable())
            running.thread.join();
    m_events.reset();
    for (const auto& window : m_progressWindows)
        delete window.data();
}

void LocalHost::firstStart()
{
    m_app->withDatabase([this](server::Database& db) {
        if (!db.prepare("SELECT 1 FROM config WHERE id = 1").step()) {
            auto config = server::defaultConfig();
            config.set(protocol::WebConfig::StartAllowed, 1);
            // One host for this machine, so that every task of the sysop manager can be tried at once.
            config.set(protocol::WebConfig::MultiHoming, 1);
            server::storeConfig(db, config);
            server::sitetables::storeHosts(db, "127.0.0.1\tlocalhost");
        }
        server::AccountStore accounts(db);
        if (accounts.exists(m_userId))
            return;
        accounts.create(m_userId, true, m_app->now());
        accounts.setKeys(m_userId, configKeys(server::loadConfig(db)));
    });
}

int LocalHost::regapp(const std::string& appName, CallbackControl* callback)
{
    const std::string home = homedir();
    if (home.empty() || !singleName(appName))
        return 0;
    const fs::path dir = fs::path(home) / appName;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec) || !QDir::setCurrent(QString::fromStdString(dir.string())))
        return 0;
    m_registered = callback;
    return 1;
}

void LocalHost::unrapp() { m_registered = nullptr; }

std::string LocalHost::homedir()
{
    if (!connected())
        return {};
    std::error_code ec;
    fs::create_directories(m_settings.homeDir, ec);
    if (!fs::is_directory(m_settings.homeDir, ec))
        return {};
    return m_settings.homeDir.string();
}

bool LocalHost::connected() { return m_app && m_error.empty(); }

bool LocalHost::connect(const std::string&) { return connected(); }

std::optional<std::string> LocalHost::readReply(std::string_view request)
{
    if (!connected())
        return std::nullopt;
    const auto parsed = protocol::parseRequest(request);
    if (!parsed)
        return std::nullopt;
    switch (parsed->kind) {
    case protocol::ParsedRequest::Kind::UserInfo:
        return m_userId;
    case protocol::ParsedRequest::Kind::UserItem:
        return m_userStore.read(parsed->keyword);
    case protocol::ParsedRequest::Kind::Server:
        break;
    }
    try {
        return m_app->read(m_userId, request);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int LocalHost::sreadpk(std::string_view request, std::span<std::uint8_t> record)
{
    const auto reply = readReply(request);
    if (!reply)
        return 0;
    if (reply->size() == record.size())
        std::copy(reply->begin(), reply->end(), record.begin());
    return static_cast<int>(std::min<std::size_t>(reply->size(), INT_MAX));
}

std::string LocalHost::sreadpkv(std::string_view request) { return readReply(request).value_or(std::string()); }

std::string LocalHost::swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data)
{
    if (!connected() || length < -1 || (length >= 0 && static_cast<std::size_t>(length) > data.size()))
        return {};
    const std::size_t size = length == -1 ? data.size() : static_cast<std::size_t>(length);
    const std::string_view payload(reinterpret_cast<const char*>(data.data()), size);
    const auto parsed = protocol::parseRequest(request);
    if (!parsed || parsed->kind == protocol::ParsedRequest::Kind::UserInfo)
        return {};
    if (parsed->kind == protocol::ParsedRequest::Kind::UserItem)
        return m_userStore.write(parsed->keyword, payload) ? "OK" : "";
    try {
        return m_app->write(m_userId, request, payload);
    } catch (const std::exception&) {
        return {};
    }
}

TransferHandle LocalHost::readpk(std::string_view request, CallbackControl* notify)
{
    const auto parsed = protocol::parseRequest(request);
    const std::string keyword = parsed ? parsed->keyword : std::string("DL");
    const std::string local = parsed ? parsed->option("f").value_or("") : "";
    auto transfer = std::make_shared<LocalTransfer>(++m_lastHandle, false, keyword, Host::fnpart(local));
    const bool ready = connected();
    return start(transfer, notify,
                 [ready, app = m_app, userId = m_userId, text = std::string(request), t = transfer.get(),
                  params = LocalTransfer::Params{m_options.chunkSize, m_options.afterChunk}] {
                     return ready ? t->download(*app, userId, text, params) : std::string(protocol::event::RequestAborted);
                 });
}

TransferHandle LocalHost::wrtdpk(std::string_view request, int length, const std::string& localFile,
                                 CallbackControl* notify)
{
    const auto parsed = protocol::parseRequest(request);
    const std::string keyword = parsed ? parsed->keyword : std::string("UL");
    auto transfer = std::make_shared<LocalTransfer>(++m_lastHandle, true, keyword, Host::fnpart(localFile));
    const bool ready = connected();
    return start(transfer, notify,
                 [ready, app = m_app, userId = m_userId, text = std::string(request), file = localFile,
                  length, t = transfer.get(),
                  params = LocalTransfer::Params{m_options.chunkSize, m_options.afterChunk}] {
                     return ready ? t->upload(*app, userId, text, file, length, params) : std::string(protocol::event::WriteDenied);
                 });
}

TransferHandle LocalHost::start(std::shared_ptr<LocalTransfer> transfer, CallbackControl* notify,
                                std::function<std::string()> work)
{
    pruneEnded();
    const TransferHandle handle = transfer->handle();
    Running& running = m_transfers[handle];
    running.transfer = transfer;
    running.thread = std::thread([this, transfer, target = QPointer<CallbackControl>(notify), work = std::move(work)] {
        std::string event;
        try {
            event = work();
        } catch (...) {
            // A thread must not end on an exception; a broken transfer is a refused one.
            event = std::string(transfer->isUpload() ? protocol::event::WriteDenied : protocol::event::RequestAborted);
        }
        // Exactly one end event, delivered on the GUI thread.
        QMetaObject::invokeMethod(
            m_events.get(), [this, transfer, target, event] { deliverEnd(transfer, target, event); },
            Qt::QueuedConnection);
    });
    return handle;
}

void LocalHost::deliverEnd(const std::shared_ptr<LocalTransfer>& transfer, QPointer<CallbackControl> notify,
                           const std::string& event)
{
    transfer->finish(event == protocol::event::WriteOk || event == protocol::event::DynapakReceived);
    for (const auto& window : m_progressWindows)
        if (auto* w = qobject_cast<TransferProgressWindow*>(window.data()); w && w->handle() == transfer->handle())
            w->close();
    if (notify) {
        m_message = transfer->keyword();
        notify->deliver(QString::fromStdString(event));
    }
}

void LocalHost::pruneEnded()
{
    for (auto& [handle, running] : m_transfers)
        if (running.transfer->ended() && running.thread.joinable())
            running.thread.join();
    for (auto it = m_transfers.begin(); it != m_transfers.end() && m_transfers.size() > keptTransfers;)
        it = it->second.transfer->ended() ? m_transfers.erase(it) : std::next(it);
    std::erase_if(m_progressWindows, [](const QPointer<QWidget>& w) { return w.isNull(); });
}

void LocalHost::prgdpk(TransferHandle handle, protocol::ProgressRecord& progress)
{
    std::int64_t total = 0;
    std::int64_t done = 0;
    if (const auto it = m_transfers.find(handle); it != m_transfers.end()) {
        done = it->second.transfer->done();
        total = it->second.transfer->total();
    }
    const auto [shownTotal, shownDone] = LocalTransfer::reported(total, done);
    progress.set(protocol::ProgressRecord::Total, shownTotal);
    progress.set(protocol::ProgressRecord::Done, shownDone);
}

void LocalHost::abodpk(TransferHandle handle)
{
    if (const auto it = m_transfers.find(handle); it != m_transfers.end())
        it->second.transfer->cancel();
}

void LocalHost::dspprg(TransferHandle handle)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const auto it = m_transfers.find(handle);
    if (it == m_transfers.end() || it->second.transfer->ended())
        return;
    auto* window = new TransferProgressWindow(it->second.transfer);
    window->show();
    m_progressWindows.emplace_back(window);
}

int LocalHost::stsdpk(std::string_view request)
{
    if (!connected())
        return 0;
    const auto parsed = protocol::parseRequest(request);
    const auto local = parsed ? parsed->option("f") : std::nullopt;
    if (!local || local->empty() || parsed->qualifier != "uf")
        return 0;
    const auto state = LocalTransfer::fileState(LocalTransfer::counterpart(*local));
    if (!state)
        return 0;
    try {
        const auto remote = m_app->download(m_userId, request);
        return remote && remote->size() == state->first && remote->stamp() == state->second ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void LocalHost::freeup() { m_message.clear(); }

void LocalHost::passevt(CallbackControl* target, const std::string& text)
{
    if (target)
        target->deliver(QString::fromStdString(text));
}

std::string LocalHost::namdpk() { return m_message; }

void LocalHost::gotourl(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

} // namespace host
