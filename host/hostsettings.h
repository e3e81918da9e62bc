// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

/// The embedded host's own settings: where the server keeps its data, the client home directory,
/// the User-ID the programs run as, and the request trace.
///
/// Read from a key=value file (data_dir, home_dir, user_id, trace, trace_file; '#' starts a
/// comment line), then overridden by LARKLOOM_DATA_DIR, LARKLOOM_HOME_DIR, LARKLOOM_USER_ID and
/// LARKLOOM_TRACE. LARKLOOM_CONFIG_FILE names the file itself. Every path comes back absolute.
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
