// SPDX-License-Identifier: MIT
#include "websites.h"

#include "server/web/webservice.h"

#include <optional>
#include <stdexcept>

namespace server::daemon {

// Holds the Boost.Asio side, defined here so that the header need not name its types.
struct WebSites::Running {
    std::unique_ptr<web::WebService> service;
    std::string address;
    std::optional<web::ListenerNote> note;
};

WebSites::WebSites(Application& app, const Options& options)
    : m_running(std::make_unique<Running>())
{
    const auto at = web::parseEndpoint(options.address);
    if (!at)
        throw std::runtime_error("--web needs an IP address and a port, such as 127.0.0.1:8080, not '" + options.address
                                 + "'");
    web::WebOptions webOptions;
    webOptions.trustedProxies = options.trustedProxies;
    m_running->service = std::make_unique<web::WebService>(app, std::move(webOptions), options.threads);
    boost::asio::ip::tcp::endpoint bound;
    try {
        // Listening comes before start(), so a bind that fails throws while the service has not
        // been started.
        bound = m_running->service->server().listen(*at);
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("cannot serve the sites on " + options.address + ": " + e.code().message());
    }
    m_running->service->start();
    // Built from the endpoint actually bound, as port 0 in the options becomes a real port only
    // there.
    m_running->address = web::localAddress(bound);
    m_running->note.emplace(app.paths().webListener(), m_running->address);
}

WebSites::~WebSites() { stop(); }

const std::string& WebSites::address() const { return m_running->address; }

void WebSites::stop()
{
    // Runs again from the destructor after an explicit stop(), so each step here has to bear a
    // second call; resetting an empty note does nothing.
    m_running->note.reset();
    m_running->service->stop();
}

} // namespace server::daemon
