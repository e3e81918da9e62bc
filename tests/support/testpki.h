// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace larkloom::testing {

/// A certificate authority of the test's own, made with OpenSSL in a folder: a root (the file a
/// host's ca_file names) and an intermediate that issues the servers' certificates.
class TestPki {
public:
    explicit TestPki(std::filesystem::path dir);

    const std::filesystem::path& rootFile() const { return m_root; }
    /// A server certificate for `dnsName`, issued by the intermediate, written with the
    /// intermediate after it as a daemon serves its chain. The key in `keyFile` is used, or made
    /// when there is none.
    void issue(const std::filesystem::path& keyFile, const std::filesystem::path& chainFile, const std::string& dnsName) const;

    /// A self-signed certificate for the key in `keyFile` (made when there is none), as a renewal
    /// with the same key makes.
    static void selfSign(const std::filesystem::path& keyFile, const std::filesystem::path& certFile,
                         const std::string& dnsName);

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_root;
};

} // namespace larkloom::testing
