// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

/// The certificate fingerprint of each server logged on to before, pinned on first use: one line
/// "HOST:PORT FINGERPRINT" per server in a file of the host's settings.
class KnownServers {
public:
    explicit KnownServers(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    const std::filesystem::path& file() const { return m_file; }
    /// The pinned fingerprint; nothing for a server not met before.
    std::optional<std::string> find(const std::string& server) const;
    /// Pins a fingerprint, replacing the server's line; false when the file cannot be written.
    bool remember(const std::string& server, const std::string& fingerprint) const;

private:
    std::filesystem::path m_file;
};

} // namespace host
