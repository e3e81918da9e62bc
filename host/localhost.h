// SPDX-License-Identifier: MIT
#pragma once

#include "host/filetransfer.h"
#include "host/hostbase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {
class Application;
}

namespace host {

/// How the embedded host moves the bytes of a transfer.
struct LocalHostOptions {
    /// Bytes per read and write; memory use stays at one chunk whatever the file's size.
    std::size_t chunkSize = 1 << 20;
    /// Called on the transfer's thread after each chunk (lets a test hold a transfer mid-way).
    FileTransfer::ChunkHook afterChunk;
};

/// The host every program runs on by default: the LOOMSITE server application in the same process,
/// on the data directory of the settings, for one User-ID.
///
/// On first start the server sets the User-ID up as its sysop (server::setUpOwner), so every
/// program runs at once; on a data directory with accounts, a User-ID without one is refused. Transfers run on threads of their own; their end events reach the
/// callback control on the thread that made the host (the GUI thread). A host that could not open
/// its data directory reports "" as homedir() and refuses regapp(), which ends a program quietly;
/// error() says why.
class LocalHost : public HostBase {
public:
    explicit LocalHost(const HostSettings& settings, LocalHostOptions options = {});
    /// Runs on an application that the caller already opened (tests, benchmarks).
    LocalHost(std::shared_ptr<server::Application> app, const HostSettings& settings, LocalHostOptions options = {});
    ~LocalHost() override;
    LocalHost(const LocalHost&) = delete;
    LocalHost& operator=(const LocalHost&) = delete;

    /// Why the host cannot serve; "" when it runs.
    const std::string& error() const { return m_error; }
    std::string startError() override { return m_error; }
    /// The embedded server application; null when it could not be opened.
    server::Application* application() const { return m_app.get(); }

    bool connected() override;
    /// Opens an address on the embedded server's default domain at the local web listener.
    void gotourl(const std::string& url) override;
    bool connect(const std::string& name) override;
    TransferHandle readpk(std::string_view request, CallbackControl* notify) override;
    TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                          CallbackControl* notify) override;
    int stsdpk(std::string_view request) override;

protected:
    std::optional<std::string> serverRead(std::string_view request) override;
    std::string serverWrite(std::string_view request, std::string_view payload) override;

private:
    FileTransfer::Params params() const { return {m_options.chunkSize, m_options.afterChunk}; }

    LocalHostOptions m_options;
    std::shared_ptr<server::Application> m_app;
    std::string m_error;
};

/// Where an address is really served. The embedded server's domains have no name the network
/// knows: an address on one of them (domains in lower case; "www.larkloom.local/john/a.htm", any
/// case) goes to the web listener serving its data directory. A listener on this machine
/// ("http://127.0.0.1:8080") is reached as "http://www.larkloom.local.localhost:8080/john/a.htm",
/// which names the domain to the listener and reaches this machine in any browser; one elsewhere
/// as "http://192.0.2.1:8080/john/a.htm". Any other address, or any address while no listener runs
/// (listener ""), stays as it is.
std::string servedAddress(std::string_view url, const std::vector<std::string>& domains, std::string_view listener);

} // namespace host
