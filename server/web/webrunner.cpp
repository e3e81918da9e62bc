// SPDX-License-Identifier: MIT
#include "webrunner.h"

#include "webservice.h"

#include "server/datadir.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace web {

namespace {

// Turns the command line into a data directory and an endpoint, serves them through a WebService
// and blocks until SIGINT or SIGTERM. Bad arguments end the run with status 2 before the store is
// opened, a failure while starting or serving with 1, and help or a normal stop with 0. While the
// service runs, a ListenerNote keeps its address in a file of the data directory.
constexpr const char* usage = "usage: loomsited --web ADDRESS:PORT [--data DIR] [--threads N] [--trusted-proxy ADDRESS]...\n"
                              "Serves the sites of the data directory (default: $LARKLOOM_DATA_DIR, else\n"
                              "~/.local/share/larkloom/server) over HTTP until interrupted.\n";

/// The address a browser on this machine reaches a listener at.
std::string localAddress(const boost::asio::ip::tcp::endpoint& bound)
{
    auto address = bound.address();
    if (address.is_unspecified())
        address = address.is_v6() ? boost::asio::ip::address(boost::asio::ip::address_v6::loopback())
                                  : boost::asio::ip::address(boost::asio::ip::address_v4::loopback());
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(bound.port());
}

/// Tells the programs on the same data directory where its sites are served, while this runs.
class ListenerNote {
public:
    ListenerNote(std::filesystem::path file, std::string address)
        : m_file(std::move(file))
        , m_address(std::move(address))
    {
        // The temporary stream closes at the end of this statement, so the note is on disk when
        // the constructor returns.
        std::ofstream(m_file) << m_address << "\n";
    }
    ~ListenerNote()
    {
        // A listener started later on the same data directory keeps its own note.
        std::string found;
        std::getline(std::ifstream(m_file), found);
        std::error_code ec;
        if (found == m_address)
            std::filesystem::remove(m_file, ec);
    }
    // A copy's destructor would remove the file while the original still runs.
    ListenerNote(const ListenerNote&) = delete;
    ListenerNote& operator=(const ListenerNote&) = delete;

private:
    std::filesystem::path m_file;
    std::string m_address;
};

} // namespace

int runWeb(int argc, char** argv)
{
    std::string listen;
    std::filesystem::path dataDir;
    unsigned threads = 0;
    WebOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails every test below and ends up in the error
        // branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--web" && hasValue)
            listen = argv[++i];
        else if (arg == "--data" && hasValue)
            dataDir = argv[++i];
        else if (arg == "--threads" && hasValue)
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--trusted-proxy" && hasValue)
            options.trustedProxies.emplace_back(argv[++i]);
        else {
            std::cerr << "loomsited: unknown or incomplete option " << arg << "\n" << usage;
            return 2;
        }
    }
    // Without --web the text is empty and gives no endpoint, so the option is required.
    const auto endpoint = parseEndpoint(listen);
    if (!endpoint) {
        std::cerr << "loomsited: --web needs ADDRESS:PORT, for example 127.0.0.1:8080\n" << usage;
        return 2;
    }
    if (dataDir.empty()) {
        if (const char* env = std::getenv("LARKLOOM_DATA_DIR"); env && *env)
            dataDir = env;
        else
            dataDir = server::defaultDataDir();
    }
    if (dataDir.empty()) {
        std::cerr << "loomsited: no data directory; name one with --data DIR\n";
        return 2;
    }

    // The signals are taken by this thread alone, so the server's threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, so this has to come before the
    // application and the service exist. sigwait also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        server::Application app(std::filesystem::absolute(dataDir));
        WebService service(app, options, threads);
        const auto bound = service.server().listen(*endpoint);
        service.start();
        // Written from the bound endpoint, so port 0 shows up as the real port. Declared last, the
        // note is destroyed first, before the service and the application.
        const ListenerNote note(app.paths().webListener(), localAddress(bound));
        std::cout << "loomsited: serving " << app.paths().webRoot().string() << " on " << localAddress(bound) << "/"
                  << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        std::cout << "loomsited: stopping" << std::endl;
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "loomsited: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace web
