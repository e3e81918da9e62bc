// SPDX-License-Identifier: MIT
#include "webservice.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace web {

WebService::WebService(server::Application& app, WebOptions options)
    : m_server(std::make_unique<WebServer>(m_io, app, std::move(options)))
{
}

WebService::~WebService() { stop(); }

void WebService::start(unsigned threads)
{
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    m_server->start();
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { m_io.run(); });
}

void WebService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // The server's stop closes the sockets on their strands; the threads then run out of work.
    boost::asio::post(m_io, [this] { m_server->stop(); });
    if (m_threads.empty())
        m_server->stop();
    for (auto& t : m_threads)
        t.join();
    m_threads.clear();
    m_server->flush();
}

} // namespace web
