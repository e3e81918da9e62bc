// SPDX-License-Identifier: MIT
#include "hostbase.h"

#include "callbackcontrol.h"

#include "protocol/asciicase.h"
#include "protocol/parsedrequest.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace host {

namespace fs = std::filesystem;

namespace {

// Carries out the calls that hosts have in common and leaves the server's own requests to
// serverRead() and serverWrite() of a derived class. A synchronous call checks the connection,
// parses the request and branches on its kind: the User-ID and the per-user records are handled
// here, the rest goes to the server. Both read forms share readReply() and differ in how they
// report its result. Transfer calls are passed on to m_transfers.
bool singleName(std::string_view name)
{
    // The name becomes one folder below the home directory, so "..", "." or a name with a slash
    // would lead to a different one. A NUL would cut the path short in system calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

} // namespace

// m_userStore is built from m_userId, which works because the header declares m_userId first:
// members are initialised in declaration order.
HostBase::HostBase(const HostSettings& settings)
    : m_settings(settings)
    , m_userId(protocol::toUpper(settings.userId))
    , m_userStore(settings.hostStoreDir(), m_userId)
{
}

void HostBase::setUser(std::string userId)
{
    m_userId = protocol::toUpper(userId);
    // The store is bound to the User-ID it was built with, so it has to be replaced along with it.
    m_userStore = UserStore(m_settings.hostStoreDir(), m_userId);
}

int HostBase::regapp(const std::string& appName, CallbackControl* callback)
{
    const std::string home = homedir();
    if (home.empty() || !singleName(appName))
        return 0;
    const fs::path dir = fs::path(home) / appName;
    std::error_code ec;
    // The error code is not consulted; the directory test below decides, and a folder that already
    // exists is fine.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec) || !QDir::setCurrent(QString::fromStdString(dir.string())))
        return 0;
    // Set last, so a failed call leaves the earlier registration as it was.
    m_registered = callback;
    return 1;
}

void HostBase::unrapp() { m_registered = nullptr; }

std::string HostBase::homedir()
{
    // Asked before the directory is created, so a host that cannot serve leaves nothing on disk.
    if (!usable())
        return {};
    std::error_code ec;
    fs::create_directories(m_settings.homeDir, ec);
    if (!fs::is_directory(m_settings.homeDir, ec))
        return {};
    return m_settings.homeDir.string();
}

std::optional<std::string> HostBase::readReply(std::string_view request)
{
    // This comes before the request is parsed, so even the locally held User-ID and records go
    // unanswered while offline.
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
    return serverRead(request);
}

int HostBase::sreadpk(std::string_view request, std::span<std::uint8_t> record)
{
    const auto reply = readReply(request);
    if (!reply)
        return 0;
    // With a 128-byte record, a 120-byte reply leaves the record untouched and returns 120, which
    // tells the caller of the mismatch.
    if (reply->size() == record.size())
        std::copy(reply->begin(), reply->end(), record.begin());
    // Capped so that a huge reply cannot turn into a negative count in the cast.
    return static_cast<int>(std::min<std::size_t>(reply->size(), INT_MAX));
}

std::string HostBase::sreadpkv(std::string_view request) { return readReply(request).value_or(std::string()); }

std::string HostBase::swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data)
{
    // Cleared before any check, so a write that fails early does not show the reason of a previous
    // one.
    m_refusal.clear();
    // A length of 0 is a valid empty payload, and one below the data size sends just the leading
    // bytes. Length 10 with 4 bytes of data fails.
    if (!connected() || length < -1 || (length >= 0 && static_cast<std::size_t>(length) > data.size()))
        return {};
    const std::size_t size = length == -1 ? data.size() : static_cast<std::size_t>(length);
    const std::string_view payload(reinterpret_cast<const char*>(data.data()), size);
    const auto parsed = protocol::parseRequest(request);
    if (!parsed || parsed->kind == protocol::ParsedRequest::Kind::UserInfo)
        return {};
    if (parsed->kind == protocol::ParsedRequest::Kind::UserItem)
        return m_userStore.write(parsed->keyword, payload) ? "OK" : "";
    return serverWrite(request, payload);
}

void HostBase::prgdpk(TransferHandle handle, protocol::ProgressRecord& progress) { m_transfers.progress(handle, progress); }

void HostBase::abodpk(TransferHandle handle) { m_transfers.cancel(handle); }

void HostBase::dspprg(TransferHandle handle) { m_transfers.showProgress(handle); }

void HostBase::freeup() { m_transfers.clearMessage(); }

void HostBase::passevt(CallbackControl* target, const std::string& text)
{
    if (target)
        target->deliver(QString::fromStdString(text));
}

std::string HostBase::namdpk() { return m_transfers.message(); }

// An address without a scheme ("www.a.test/john/a.htm") is a web address, not a file.
void HostBase::gotourl(const std::string& url)
{
    const QUrl address = QUrl::fromUserInput(QString::fromStdString(url));
    // A message box needs a QApplication; without one the failure is not shown.
    if (QDesktopServices::openUrl(address) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The caller cannot hear of the failure; say it here, without holding up the program, and
    // leave the address where it can be copied.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("No Web Browser"),
                                QStringLiteral("No web browser could be started for\n%1\n\n"
                                               "Install a web browser, or choose the default one "
                                               "(xdg-settings set default-web-browser NAME.desktop), and try again.")
                                    .arg(address.toString()),
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("NoBrowserBox"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // open() returns at once and nothing here keeps the pointer, so the box deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace host
