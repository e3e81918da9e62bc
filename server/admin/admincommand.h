// SPDX-License-Identifier: MIT
#pragma once

#include "server/requests/application.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server::admin {

/// Where the administration command reads and writes, and what it knows of its surroundings.
struct AdminIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    /// Standard input is a terminal: a password is read without echo and asked for twice.
    bool interactive = false;
    /// The data directory when no --data is given.
    std::filesystem::path defaultDataDir;
    Application::Clock clock = {};
    /// The daemon's configuration file, read when no --config names another (and when it
    /// exists): its data directory stands for --data. Empty: none.
    std::filesystem::path configFile = {};
};

/// The `loomsite-admin` command: users, keys and passwords, the configuration record and the
/// import of access logs, users' sites and the multi-homing hosts, on a data directory.
///
/// Exit status: 0 done, 1 the command failed (unknown user, unreadable file, store error),
/// 2 the command line is wrong.
class AdminCommand {
public:
    explicit AdminCommand(AdminIo& io)
        : m_io(io)
    {
    }

    /// Runs one command line, the program name left out.
    int run(std::vector<std::string> args);

private:
    int user(const std::vector<std::string>& args);
    int config(const std::vector<std::string>& args);
    int importLog(const std::vector<std::string>& args);
    int stats(const std::vector<std::string>& args);
    static bool wantsHelpIn(const std::vector<std::string>& args);
    int tls(const std::vector<std::string>& args);
    int templates(const std::vector<std::string>& args);
    int site(const std::vector<std::string>& args);
    int host(const std::vector<std::string>& args);
    int db(const std::vector<std::string>& args);
    int backup(const std::vector<std::string>& args);
    int restore(const std::vector<std::string>& args);
    int status(const std::vector<std::string>& args);
    int hostUrl(const std::vector<std::string>& args);
    int usageError(std::string_view message, std::string_view command);
    Application& app();
    std::string actAsOwner();
    /// Logs a change made, as the daemon logs the members' changes.
    void audit(std::string_view site, std::string_view what, std::string_view path);

    AdminIo& m_io;
    std::filesystem::path m_dataDir;
    std::string m_database;
    /// A data directory that does not exist may be made (--create, or a first-start command).
    bool m_create = false;
    /// Who ran the command, when it gave up root for the data directory's owner.
    std::string m_startedAs;
    std::unique_ptr<Application> m_app;
};

} // namespace server::admin
