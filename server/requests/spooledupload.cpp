// SPDX-License-Identifier: MIT
#include "spooledupload.h"

#include "application.h"

#include <utility>

namespace server {

SpooledUpload::SpooledUpload(Application& app, std::unique_ptr<SpoolFile> file, std::int64_t limit)
    : m_app(app)
    , m_file(std::move(file))
    , m_limit(limit)
{
}

SpooledUpload::SpooledUpload(Application& app, std::function<std::unique_ptr<SpoolFile>()> makeFile, std::int64_t limit,
                             std::string site)
    : m_app(app)
    , m_makeFile(std::move(makeFile))
    , m_limit(limit)
    , m_site(std::move(site))
{
}

SpooledUpload::~SpooledUpload()
{
    // Gives back what an upload dropped without a commit still holds. After a commit m_reserved is
    // 0.
    if (m_reserved > 0)
        m_app.spooled().release(m_site, m_reserved);
}

bool SpooledUpload::prepare()
{
    // The maker is taken out before it is called, so it runs at most once, and a later prepare
    // does not retry one that gave no file.
    if (!m_file && m_makeFile && !m_committed)
        m_file = std::exchange(m_makeFile, {})();
    return m_file != nullptr;
}

bool SpooledUpload::write(std::span<const char> bytes)
{
    if (m_failed || m_overLimit || m_committed || !m_file)
        return false;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (m_limit > 0 && m_file->size() + size > m_limit) {
        m_overLimit = true;
        return false;
    }
    // Uploads held open together take no more of the disk than the site may have.
    if (m_limit > 0 && !m_site.empty()) {
        // Reserved before the bytes are written, so that uploads running side by side see each
        // other's share. With a limit of 100 and 70 held by another upload of the site, 40 bytes
        // are refused here although this file alone would fit.
        if (!m_app.spooled().reserve(m_site, size, m_limit)) {
            m_overLimit = true;
            return false;
        }
        // Counted even if the write below fails, because the reservation stands until the commit
        // or the destructor returns it.
        m_reserved += size;
    }
    if (!m_file->write(bytes))
        m_failed = true;
    return !m_failed;
}

UploadRefusal SpooledUpload::commit(protocol::DosStamp stamp)
{
    if (m_committed)
        return UploadRefusal::Io;
    // Set before store runs, so a second commit is refused and later writes are turned away,
    // whatever the outcome.
    m_committed = true;
    // A failed write or a missing spool file outranks the limit: Io is reported even when
    // m_overLimit is set too.
    UploadRefusal result = m_failed || !m_file ? UploadRefusal::Io : m_overLimit ? UploadRefusal::Quota : UploadRefusal::None;
    if (result == UploadRefusal::None) {
        // A failure of the store refuses the upload; nothing throws out of a transfer.
        try {
            result = store(stamp);
        } catch (const std::exception& e) {
            m_app.log().refused("", "upload commit", e.what());
            result = UploadRefusal::Io;
        }
    }
    // The spool file is let go before its reservation, so other uploads are not granted the bytes
    // while this object still holds the file.
    m_file.reset();
    if (m_reserved > 0)
        m_app.spooled().release(m_site, std::exchange(m_reserved, 0));
    return result;
}

} // namespace server
