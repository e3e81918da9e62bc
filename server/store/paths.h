// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace server {

/// Where the server keeps its files below its data directory.
struct Paths {
    std::filesystem::path dataDir;

    std::filesystem::path database() const { return dataDir / "loomsite.db"; }
    /// Sites: web/<domain>/<SITEDIR>/...
    std::filesystem::path webRoot() const { return dataDir / "web"; }
    /// The web listener's access logs: logs/<domain>/access.log
    std::filesystem::path accessLogs() const { return dataDir / "logs"; }
    /// A node's own access logs, when servers share the store and the data directory:
    /// logs/nodes/<node>/<domain>/access.log; those of the one server (node "") as above.
    std::filesystem::path accessLogs(const std::string& node) const
    {
        return node.empty() ? accessLogs() : accessLogs() / "nodes" / node;
    }
    /// Uploads in progress, on the same file system as the sites so that renames are atomic.
    std::filesystem::path spool() const { return dataDir / "spool"; }
    /// The address the web listener of this data directory answers on, while one runs
    /// ("http://127.0.0.1:8080"): the embedded host opens its sites there.
    std::filesystem::path webListener() const { return dataDir / "web-listener"; }
    /// The daemon's TLS key and certificate, as `loomsite-admin tls init` writes them.
    std::filesystem::path tlsKey() const { return dataDir / "tls" / "key.pem"; }
    std::filesystem::path tlsCertificate() const { return dataDir / "tls" / "cert.pem"; }
    /// The server's log (refused requests and their reasons).
    std::filesystem::path log() const { return dataDir / "loomsite.log"; }
};

} // namespace server
