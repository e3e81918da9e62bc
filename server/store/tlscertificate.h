// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace server {

/// Makes a new private key (EC P-256) and a self-signed certificate for it, valid for `days` days,
/// naming `hostName` as subject and as the only DNS name. The key file is readable by its owner
/// only. Both files are written whole or not at all; an existing file is replaced only when
/// `replace` is set. Throws std::runtime_error with OpenSSL's reason when anything fails.
void writeSelfSignedCertificate(const std::filesystem::path& keyFile, const std::filesystem::path& certFile,
                                const std::string& hostName, int days, bool replace);

/// The SHA-256 fingerprint of the certificate in a PEM file, as hex pairs joined by ':'; throws
/// when the file holds no certificate.
std::string certificateFingerprint(const std::filesystem::path& certFile);

/// The SHA-256 fingerprint of the certificate's public key (its DER SubjectPublicKeyInfo), which
/// the programs pin and which a renewal with the same key keeps; throws as above.
std::string publicKeyFingerprint(const std::filesystem::path& certFile);

} // namespace server
