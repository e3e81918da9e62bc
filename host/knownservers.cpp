// SPDX-License-Identifier: MIT
#include "knownservers.h"

#include "protocol/asciicase.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fstream>
#include <sstream>
#include <vector>

namespace host {

namespace {

// Keeps server fingerprints in a text file, one server and its fingerprint to a line, where this
// prefix tells a public-key pin from a certificate pin. find() and remember() both read through
// readLines() and lower-case the server name, so they agree on the key. Nothing is cached: each
// call reads the file again.
constexpr std::string_view keyPrefix = "spki-sha256:";

std::vector<std::pair<std::string, std::string>> readLines(const std::filesystem::path& file)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string server;
        std::string fingerprint;
        // Blank lines and lines with a single word fail the extraction and are skipped; words
        // after the second are ignored.
        if (fields >> server >> fingerprint && !server.starts_with('#'))
            lines.emplace_back(protocol::toLower(server), fingerprint);
    }
    return lines;
}

} // namespace

std::optional<ServerPin> KnownServers::find(const std::string& server) const
{
    const std::string key = protocol::toLower(server);
    for (const auto& [name, text] : readLines(m_file))
        if (name == key) {
            if (text.starts_with(keyPrefix))
                return ServerPin{ServerPin::Kind::PublicKey, text.substr(keyPrefix.size())};
            return ServerPin{ServerPin::Kind::Certificate, text};
        }
    return std::nullopt;
}

bool KnownServers::remember(const std::string& server, const ServerPin& pin) const
{
    const std::string key = protocol::toLower(server);
    std::string text = "# The LOOMSITE servers logged on to: SHA-256 of their public key (spki-sha256:) or certificate.\n";
    // Leaving out the server's old entry makes the new pin replace it.
    for (const auto& [name, known] : readLines(m_file))
        if (name != key)
            text += name + ' ' + known + '\n';
    text += key + ' ' + (pin.kind == ServerPin::Kind::PublicKey ? std::string(keyPrefix) : std::string()) + pin.fingerprint + '\n';
    const QString path = QString::fromStdString(m_file.string());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file stays in place until commit() succeeds, and commit() also reports a failed
    // write.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.data(), static_cast<qint64>(text.size()));
    return out.commit();
}

} // namespace host
