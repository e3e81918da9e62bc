// SPDX-License-Identifier: MIT
#include "chartupload.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

#include "application.h"
#include "server/sites/dosname.h"
#include "server/sites/memorydownload.h"

#include <array>
#include <mutex>

namespace server {

// Keeps three fixed chart definitions in the database, one row per name. chartName maps a
// requested name in whatever case onto its lower-case form, and upload and download both use that
// form as the row key. An upload waits in its spool file until store reads it whole and writes the
// row; openStoredChart reads the row back as an in-memory download. The time is a DOS stamp
// towards the client and Unix seconds in the table.
std::optional<std::string> ChartUpload::chartName(std::string_view requested)
{
    static constexpr std::array<std::string_view, 3> names = {"hitgraph.vtc", "bytgraph.vtc", "crdgraph.vtc"};
    for (std::string_view name : names)
        if (protocol::equalsIgnoreCase(name, requested))
            return std::string(name);
    return std::nullopt;
}

ChartUpload::ChartUpload(Application& app, std::string name, std::unique_ptr<SpoolFile> file, std::string userId)
    : SpooledUpload(app, std::move(file), maxSize)
    , m_name(std::move(name))
    , m_userId(std::move(userId))
{
}

UploadRefusal ChartUpload::store(protocol::DosStamp stamp)
{
    std::string body;
    if (!m_file->readAll(body))
        return UploadRefusal::Io;
    // A stamp that converts to -1 gives way to the current time, so that the row still gets a
    // usable date.
    std::time_t modified = protocol::fromDosStamp(stamp);
    if (modified == -1)
        modified = m_app.now();
    try {
        m_app.withDatabase([&](Database& db) {
            // The upsert relies on name being unique: a second hitgraph.vtc replaces body and date
            // in its one row.
            db.prepare("INSERT INTO charts(name, body, updated) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(name) DO UPDATE SET body = excluded.body, updated = excluded.updated")
            .bind(1, m_name)
            .bindBlob(2, body)
            .bind(3, static_cast<std::int64_t>(modified))
            .run();
        });
    } catch (const DatabaseError&) {
        return UploadRefusal::Io;
    }
    m_app.log().change(m_userId, "", "chart upload", m_name);
    return UploadRefusal::None;
}

std::unique_ptr<Download> openStoredChart(Database& db, std::string_view requested)
{
    const auto name = ChartUpload::chartName(protocol::trim(requested));
    if (!name)
        return nullptr;
    auto st = db.prepare("SELECT body, updated FROM charts WHERE name = ?1");
    st.bind(1, *name);
    if (!st.step())
        return nullptr;
    return std::make_unique<MemoryDownload>(st.blob(0), protocol::toDosStamp(static_cast<std::time_t>(st.integer(1))));
}

} // namespace server
