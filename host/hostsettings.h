// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

/// The host's own settings: where the embedded server keeps its data, or which daemon to log on
/// to; the client home directory, the User-ID the programs run as, and the request trace.
///
/// Read from a key=value file (data_dir, home_dir, user_id, trace, trace_file, server,
/// known_servers, ca_file, timeout; '#' at the start of a line or after white space starts a
/// comment, a value in double quotes keeps its '#'), then overridden by LARKLOOM_DATA_DIR,
/// LARKLOOM_HOME_DIR, LARKLOOM_USER_ID, LARKLOOM_TRACE, LARKLOOM_TRACE_FILE, LARKLOOM_SERVER,
/// LARKLOOM_KNOWN_SERVERS, LARKLOOM_CA_FILE and LARKLOOM_TIMEOUT. LARKLOOM_CONFIG_FILE names the
/// file itself. Every path comes back absolute.
class HostSettings {
public:
    /// Looks up an environment variable; nothing when it is not set.
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    std::filesystem::path configFile;
    std::filesystem::path dataDir;
    std::filesystem::path homeDir;
    std::string userId;
    bool trace = false;
    std::filesystem::path traceFile;
    /// The daemon as HOST:PORT; empty runs the embedded server.
    std::string server;
    /// The certificate fingerprints of the servers logged on to before.
    std::filesystem::path knownServersFile;
    /// Certificate authorities trusted beside the system's (PEM); empty for the system's alone.
    std::filesystem::path caFile;
    /// Seconds a request waits for the daemon.
    int timeoutSeconds = 30;

    /// Where the host keeps its per-user records: "host" beside the data directory.
    std::filesystem::path hostStoreDir() const;

    /// The settings from the process environment and the settings file.
    static HostSettings load();
    /// The same from a given environment, for tests.
    static HostSettings load(const Environment& env);

    /// The login name in upper case; "SYSOP" when there is none.
    static std::string loginUserId();
};

} // namespace host
