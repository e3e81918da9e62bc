// SPDX-License-Identifier: MIT
#pragma once

#include "webserver.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace web {

/// A WebServer with an io_context and threads of its own, for a process whose other work runs
/// elsewhere (the embedded runner, a daemon on another event loop).
class WebService {
public:
    /// threads: the connections' threads (0: one per core, at most 8).
    WebService(server::Application& app, WebOptions options = {}, unsigned threads = 0);
    /// Stops the server and joins the threads.
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    WebServer& server() { return *m_server; }
    /// Starts the server; its connections run on the threads given at construction.
    void start();
    void stop();

private:
    boost::asio::io_context m_io;
    /// One io_context per thread: connections never contend for a scheduler or need a strand.
    std::vector<std::unique_ptr<boost::asio::io_context>> m_workers;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_keepRunning;
    std::unique_ptr<WebServer> m_server;
    std::vector<std::thread> m_threads;
    bool m_stopped = false;
};

} // namespace web
