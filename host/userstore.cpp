// SPDX-License-Identifier: MIT
#include "userstore.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace host {

namespace {

// Keeps each record in a file of its own, in a folder named after the user. User-IDs and keys both
// pass through fileName(), which leaves no separators or dots in a name. Its empty result means
// unusable, and read() and write() check for it before touching the disk.
constexpr std::size_t maxNameLength = 200;

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

} // namespace

UserStore::UserStore(const std::filesystem::path& storeDir, std::string_view userId)
    : m_folder(storeDir / fileName(userId))
{
}

std::string UserStore::fileName(std::string_view key)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            name += ch;
        } else {
            // The colon in "saul:" is 0x3A and becomes %3A. A '%' is escaped as well, so different
            // keys do not share a name.
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0x0F];
        }
    }
    if (name.size() > maxNameLength)
        return {};
    return name;
}

std::optional<std::string> UserStore::read(std::string_view key) const
{
    const std::string name = fileName(key);
    // An unusable User-ID adds an empty last part to the path, which makes filename() empty.
    if (name.empty() || m_folder.filename().empty())
        return std::nullopt;
    QFile file(qpath(m_folder / name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool UserStore::write(std::string_view key, std::string_view bytes) const
{
    const std::string name = fileName(key);
    if (name.empty() || m_folder.filename().empty())
        return false;
    std::error_code ec;
    // The error code is not examined; if the folder is missing, the open below fails.
    std::filesystem::create_directories(m_folder, ec);
    QSaveFile file(qpath(m_folder / name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    // Only the commit puts the new content in place of the old record.
    return file.commit();
}

} // namespace host
