// SPDX-License-Identifier: MIT
#pragma once

// No Asio here: the web listener runs on Boost.Asio, the daemon on standalone Asio, and the two
// cannot meet in one source file.

#include "server/application.h"

#include <memory>
#include <string>
#include <vector>

namespace server::daemon {

/// The sites over HTTP (web::WebService, on threads of its own) for a daemon's application, while
/// it lives. Throws std::runtime_error with a reason for the user when the address is wrong or
/// cannot be bound.
class WebSites {
public:
    struct Options {
        std::string address; ///< ADDRESS:PORT; port 0 takes a free one
        unsigned threads = 0; ///< 0: one per core, at most 8
        std::vector<std::string> trustedProxies;
    };
    WebSites(Application& app, const Options& options);
    ~WebSites();
    WebSites(const WebSites&) = delete;
    WebSites& operator=(const WebSites&) = delete;

    /// Where a browser on this machine reaches it: "http://127.0.0.1:8080".
    const std::string& address() const;
    /// Ends the connections, writes what was counted and takes the note of its address away.
    void stop();

private:
    struct Running;
    std::unique_ptr<Running> m_running;
};

} // namespace server::daemon
