// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "arguments.h"

#include "protocol/wireframe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <charconv>
#include <map>
#include <ostream>
#include <sstream>

// status asks the daemon's administrative address for its metrics and prints the daemon's state.
namespace server::admin {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::string_view program = "loomsite-admin";
constexpr std::string_view defaultAdmin = "127.0.0.1:9170";

/// One sample line: its name, its labels as written ("{...}" or ""), its value.
struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

std::vector<Sample> readSamples(std::string_view text)
{
    std::vector<Sample> samples;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        Sample s;
        std::size_t at = line.find_first_of("{ ");
        s.name = line.substr(0, at);
        if (at != std::string::npos && line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const auto eq = line.find("=\"", at);
                if (eq == std::string::npos)
                    break;
                const std::string key = line.substr(at, eq - at);
                std::string value;
                std::size_t i = eq + 2;
                for (; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        value += line[i] == 'n' ? '\n' : line[i];
                    } else {
                        value += line[i];
                    }
                }
                s.labels[key] = value;
                at = i + 1;
                if (at < line.size() && line[at] == ',')
                    ++at;
            }
            at = line.find(' ', at);
        }
        if (at == std::string::npos)
            continue;
        const std::string number = line.substr(at + 1);
        std::from_chars(number.data(), number.data() + number.size(), s.value);
        samples.push_back(std::move(s));
    }
    return samples;
}

std::string duration(long long seconds)
{
    std::ostringstream out;
    if (seconds >= 86400)
        out << seconds / 86400 << "d ";
    if (seconds >= 3600)
        out << seconds % 86400 / 3600 << "h ";
    if (seconds >= 60)
        out << seconds % 3600 / 60 << "m ";
    out << seconds % 60 << 's';
    return out.str();
}

} // namespace

int AdminCommand::status(const std::vector<std::string>& args)
{
    const std::string command = "status";
    const Parsed p = parseArgs(args, 1, {"--admin"}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    if (!p.positional.empty())
        return usageError("status takes no arguments", command);
    const std::string address = p.option("--admin").value_or(std::string(defaultAdmin));
    std::string host;
    std::uint16_t port = 0;
    if (!protocol::wire::parseAddress(address, host, port) || port == 0)
        return usageError("--admin takes ADDRESS:PORT, not '" + address + "'", command);

    std::string body;
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(5));
        asio::ip::tcp::resolver resolver(io);
        stream.connect(resolver.resolve(host, std::to_string(port)));
        http::request<http::empty_body> req(http::verb::get, "/metrics", 11);
        req.set(http::field::host, address);
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        if (res.result() != http::status::ok) {
            m_io.err << program << ": " << address << " answered " << res.result_int() << " to /metrics\n";
            return 1;
        }
        body = std::move(res.body());
    } catch (const boost::system::system_error& e) {
        m_io.err << program << ": no daemon answers on " << address << " (" << e.code().message()
                 << "); start loomsited with --admin-listen " << address << ", or give --admin ADDRESS:PORT\n";
        return 1;
    }

    std::string version = "?";
    long long uptime = 0;
    long long sessions = 0;
    std::map<std::string, long long> logOns;
    std::vector<std::string> listeners;
    for (const Sample& s : readSamples(body)) {
        if (s.name == "loomsite_build_info" && s.labels.contains("version"))
            version = s.labels.at("version");
        else if (s.name == "loomsite_uptime_seconds")
            uptime = static_cast<long long>(s.value);
        else if (s.name == "loomsite_sessions")
            sessions = static_cast<long long>(s.value);
        else if (s.name == "loomsite_listener_info" && s.labels.contains("name"))
            listeners.push_back(s.labels.at("name") + " " + (s.labels.contains("address") ? s.labels.at("address") : ""));
        else if (s.name == "loomsite_logons_total" && s.labels.contains("result"))
            logOns[s.labels.at("result")] = static_cast<long long>(s.value);
    }
    m_io.out << "version:   " << version << '\n'
             << "uptime:    " << duration(uptime) << '\n'
             << "sessions:  " << sessions << '\n'
             << "log-ons:   " << logOns["ok"] << " ok, " << logOns["failed"] << " failed\n";
    for (std::size_t i = 0; i < listeners.size(); ++i)
        m_io.out << (i == 0 ? "listeners: " : "           ") << listeners[i] << '\n';
    return 0;
}

} // namespace server::admin
