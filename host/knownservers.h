// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

/// What a server is known by: the SHA-256 of its public key (SPKI), which a renewed certificate
/// keeps, or, in lines written before, of its whole certificate.
struct ServerPin {
    enum class Kind { PublicKey, Certificate };
    Kind kind = Kind::PublicKey;
    std::string fingerprint;
    bool operator==(const ServerPin&) const = default;
};

/// The pins of the servers logged on to before, trusted on first use: one line per server,
/// "HOST:PORT spki-sha256:FINGERPRINT", or "HOST:PORT FINGERPRINT" for a whole certificate.
class KnownServers {
public:
    explicit KnownServers(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    const std::filesystem::path& file() const { return m_file; }
    /// The server's pin; nothing for a server not met before.
    std::optional<ServerPin> find(const std::string& server) const;
    /// Pins a server, replacing its line; false when the file cannot be written.
    bool remember(const std::string& server, const ServerPin& pin) const;

private:
    std::filesystem::path m_file;
};

} // namespace host
