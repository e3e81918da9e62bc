// SPDX-License-Identifier: MIT
#pragma once

#include "webserver.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace web {

/// A WebServer with an io_context and threads of its own, for a process whose other work runs
/// elsewhere (the embedded runner, a daemon on another event loop).
class WebService {
public:
    WebService(server::Application& app, WebOptions options = {});
    /// Stops the server and joins the threads.
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    WebServer& server() { return *m_server; }
    /// Starts the server on threads threads (0: one per core, at most 8).
    void start(unsigned threads = 0);
    void stop();

private:
    boost::asio::io_context m_io;
    std::unique_ptr<WebServer> m_server;
    std::vector<std::thread> m_threads;
    bool m_stopped = false;
};

} // namespace web
