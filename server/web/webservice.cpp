// SPDX-License-Identifier: MIT
#include "webservice.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <fstream>
#include <thread>

namespace web {

namespace {

unsigned threadCount(unsigned threads)
{
    return threads ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::vector<boost::asio::io_context*> pointers(const std::vector<std::unique_ptr<boost::asio::io_context>>& all)
{
    std::vector<boost::asio::io_context*> out;
    for (const auto& c : all)
        out.push_back(c.get());
    return out;
}

} // namespace

WebService::WebService(server::Application& app, WebOptions options, unsigned threads)
    : m_io(1)
{
    for (unsigned i = 0; i < threadCount(threads); ++i)
        m_workers.push_back(std::make_unique<boost::asio::io_context>(1));
    m_server = std::make_unique<WebServer>(m_io, app, std::move(options), pointers(m_workers));
}

WebService::~WebService() { stop(); }

void WebService::start()
{
    m_server->start();
    // The workers wait for connections; the accepting context has the listeners and timers.
    for (const auto& w : m_workers)
        m_keepRunning.push_back(boost::asio::make_work_guard(*w));
    m_threads.emplace_back([this] { m_io.run(); });
    for (const auto& w : m_workers)
        m_threads.emplace_back([w = w.get()] { w->run(); });
}

void WebService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_threads.empty()) {
        m_server->stop();
        return;
    }
    // The server's stop closes the listeners, timers and connections; then every context runs out
    // of work and its thread ends. The workers are let go only after that, so no connection accepted
    // meanwhile lands on a worker that has already returned.
    boost::asio::post(m_io, [this] {
        m_server->stop();
        m_keepRunning.clear();
    });
    for (auto& t : m_threads)
        t.join();
    m_threads.clear();
    m_server->flush();
}

std::string localAddress(const boost::asio::ip::tcp::endpoint& bound)
{
    auto address = bound.address();
    if (address.is_unspecified())
        address = address.is_v6() ? boost::asio::ip::address(boost::asio::ip::address_v6::loopback())
                                  : boost::asio::ip::address(boost::asio::ip::address_v4::loopback());
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(bound.port());
}

std::string boundAddress(const boost::asio::ip::tcp::endpoint& bound)
{
    const auto address = bound.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(bound.port()) + "/" + (address.is_unspecified() ? " (all addresses)" : "");
}

ListenerNote::ListenerNote(std::filesystem::path file, std::string address)
    : m_file(std::move(file))
    , m_address(std::move(address))
{
    std::ofstream(m_file) << m_address << "\n";
}

ListenerNote::~ListenerNote()
{
    // A listener started later on the same data directory keeps its own note.
    std::string found;
    std::getline(std::ifstream(m_file), found);
    std::error_code ec;
    if (found == m_address)
        std::filesystem::remove(m_file, ec);
}

} // namespace web
