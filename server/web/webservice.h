// SPDX-License-Identifier: MIT
#pragma once

#include "webserver.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace web {

/// A WebServer with an io_context and threads of its own, for a process that runs nothing else
/// on Asio (loomsited runs its WebServer on the daemon's io_context instead).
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

/// The address a browser on this machine reaches a listener bound at (an unspecified address is
/// reached on the loopback one): "http://127.0.0.1:8080".
std::string localAddress(const boost::asio::ip::tcp::endpoint& bound);

/// The address a listener is bound at, for its start line: "http://192.0.2.7:8080/", and for an
/// unspecified one "http://0.0.0.0:8080/ (all addresses)".
std::string boundAddress(const boost::asio::ip::tcp::endpoint& bound);

/// Tells the programs on the same data directory where its sites are served, while it lives:
/// writes the address into server::Paths::webListener() and takes it away again.
class ListenerNote {
public:
    ListenerNote(std::filesystem::path file, std::string address);
    ~ListenerNote();
    ListenerNote(const ListenerNote&) = delete;
    ListenerNote& operator=(const ListenerNote&) = delete;

private:
    std::filesystem::path m_file;
    std::string m_address;
};

} // namespace web
