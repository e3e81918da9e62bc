// SPDX-License-Identifier: MIT
#include "chartupload.h"

#include "protocol/asciicase.h"

#include "application.h"
#include "dosname.h"

#include <array>
#include <mutex>

namespace server {

// Keeps chart definitions in the charts table, one row per file name. The base class is handed the
// spool file, store() turns its contents into a row, and openStoredChart() reads that row back as
// an in-memory download. Lookups use the lower-case spelling that chartName() returns, so an
// upload has to be constructed with that spelling to be found again.
std::optional<std::string> ChartUpload::chartName(std::string_view requested)
{
    static constexpr std::array<std::string_view, 3> names = {"hitgraph.vtc", "bytgraph.vtc", "crdgraph.vtc"};
    for (std::string_view name : names)
        if (protocol::equalsIgnoreCase(name, requested))
            return std::string(name);
    return std::nullopt;
}

ChartUpload::ChartUpload(Application& app, std::string name, std::unique_ptr<SpoolFile> file)
    : m_app(app)
    , m_name(std::move(name))
    , m_file(std::move(file))
{
}

bool ChartUpload::write(std::span<const char> bytes)
{
    if (m_failed || m_overLimit || m_committed)
        return false;
    if (m_file->size() + static_cast<std::int64_t>(bytes.size()) > maxSize) {
        m_overLimit = true;
        return false;
    }
    if (!m_file->write(bytes))
        m_failed = true;
    return !m_failed;
}

UploadRefusal ChartUpload::commit(protocol::DosStamp stamp)
{
    if (m_committed)
        return UploadRefusal::Io;
    m_committed = true;
    // One commit only: whatever it finds, the spool file goes with it.
    const UploadRefusal result = m_failed ? UploadRefusal::Io : m_overLimit ? UploadRefusal::Quota : store(stamp);
    m_file.reset();
    return result;
}

UploadRefusal ChartUpload::store(protocol::DosStamp stamp)
{
    std::string body;
    if (!m_file->readAll(body))
        return UploadRefusal::Io;
    std::time_t modified = protocol::fromDosStamp(stamp);
    std::lock_guard lock(m_app.mutex());
    if (modified == -1)
        modified = m_app.now();
    try {
        m_app.database()
            .prepare("INSERT INTO charts(name, body, updated) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(name) DO UPDATE SET body = excluded.body, updated = excluded.updated")
            .bind(1, m_name)
            .bindBlob(2, body)
            .bind(3, static_cast<std::int64_t>(modified))
            .run();
    } catch (const DatabaseError&) {
        return UploadRefusal::Io;
    }
    return UploadRefusal::None;
}

} // namespace server
