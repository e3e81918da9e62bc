// SPDX-License-Identifier: MIT
#include "adminlistener.h"
#include "daemon.h"
#include "daemoncommand.h"
#include "weblistener.h"

#include "server/store/configfile.h"
#include "server/store/datadir.h"

#include <sys/resource.h>

#include <csignal>
#include <iostream>
#include <sstream>

// Starts the daemon: reads the options, raises the descriptor limit, builds the Daemon, adds the
// optional web and admin listeners and then runs it until it ends. An exception from the set-up or
// the run ends the program with status 1.
int main(int argc, char** argv)
{
    int status = 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = server::daemon::loadOptions(args, server::defaultDataDir(), server::defaultConfigFile,
                                                     std::cout, std::cerr, status);
    if (!options)
        return status;
    // Every session is a descriptor: take as many as the system allows.
    if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Writing to a connection the peer has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        server::daemon::Daemon daemon(*options);
        daemon.catchSignals();
        // Reads the file and the same arguments again on request. args is captured by reference
        // and outlives the daemon, which is local to the try block.
        daemon.setOptionsSource([&args](std::string& error) {
            std::ostringstream sink;
            std::ostringstream why;
            int ignored = 0;
            auto fresh = server::daemon::loadOptions(args, server::defaultDataDir(), server::defaultConfigFile, sink,
                                                     why, ignored);
            // Keeps only the first line of the message; without a newline find() gives npos and
            // the whole text stays.
            error = why.str().substr(0, why.str().find('\n'));
            return fresh;
        });
        if (daemon.port() != 0) {
            std::cout << "listening on " << options->listenHost << ':' << daemon.port() << std::endl;
            daemon.metrics().listener("programs", options->listenHost + ':' + std::to_string(daemon.port()));
        }
        if (!options->web.empty())
            daemon.addListener(server::daemon::makeWebListener(daemon));
        if (!options->adminListen.empty())
            daemon.addListener(server::daemon::makeAdminListener(daemon));
        daemon.run(true);
    } catch (const std::exception& e) {
        std::cerr << "loomsited: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
