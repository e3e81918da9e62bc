// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "server/store/configfile.h"
#include "server/store/datadir.h"

#include <unistd.h>

#include <iostream>

// Joins the standard streams, the default data directory and the configuration path to
// AdminCommand, whose result becomes the exit status.
int main(int argc, char** argv)
{
    server::admin::AdminIo io{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1, server::defaultDataDir()};
    io.configFile = server::defaultConfigFile;
    return server::admin::AdminCommand(io).run(std::vector<std::string>(argv + 1, argv + argc));
}
