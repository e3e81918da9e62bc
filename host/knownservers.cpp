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

// Looks up and pins server fingerprints in a small text file. Nothing is cached: find and remember
// each read the file afresh through readLines, which returns server names in lower case, so both
// lower-case their key before comparing.
std::vector<std::pair<std::string, std::string>> readLines(const std::filesystem::path& file)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string server;
        std::string fingerprint;
        // A line needs two fields to count; blank lines, comments and lines with a single word are
        // skipped.
        if (fields >> server >> fingerprint && !server.starts_with('#'))
            lines.emplace_back(protocol::toLower(server), fingerprint);
    }
    return lines;
}

} // namespace

std::optional<std::string> KnownServers::find(const std::string& server) const
{
    const std::string key = protocol::toLower(server);
    for (const auto& [name, fingerprint] : readLines(m_file))
        if (name == key)
            return fingerprint;
    return std::nullopt;
}

bool KnownServers::remember(const std::string& server, const std::string& fingerprint) const
{
    const std::string key = protocol::toLower(server);
    std::string text = "# Certificate fingerprints (SHA-256) of the LOOMSITE servers logged on to.\n";
    for (const auto& [name, known] : readLines(m_file))
        if (name != key)
            text += name + ' ' + known + '\n';
    text += key + ' ' + fingerprint + '\n';
    const QString path = QString::fromStdString(m_file.string());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the earlier pins intact; commit also reports write errors.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.data(), static_cast<qint64>(text.size()));
    return out.commit();
}

} // namespace host
