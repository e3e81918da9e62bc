// SPDX-License-Identifier: MIT
#include "logreads.h"

#include "protocol/hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <vector>

namespace server {

// Remembers how far each access log has been read, by a SHA-256 of the log's first bytes instead
// of its name. find and countedLiveByAnyNode both go through findOf, which tries the recorded head
// lengths from the longest down and returns the first row whose digest matches. record uses find
// to replace the row of a file that was shorter when last seen, then stores the new offset. Rows
// are kept per node; a null node in findOf searches those of all nodes.
std::string sha256Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw DatabaseError("SHA-256 failed");
    return protocol::hexText({md.data(), len}, protocol::HexCase::Lower);
}

std::optional<LogReads::Mark> LogReads::find(std::string_view domain, std::string_view head)
{
    return findOf(domain, head, &m_node);
}

bool LogReads::countedLiveByAnyNode(std::string_view domain, std::string_view head)
{
    const auto mark = findOf(domain, head, nullptr);
    return mark && mark->reader == listener;
}

std::optional<LogReads::Mark> LogReads::findOf(std::string_view domain, std::string_view head, const std::string* node)
{
    head = head.substr(0, headLength);
    // A file read while it was shorter than the head is known by all it held then.
    std::vector<std::int64_t> lengths;
    {
        // The lengths are needed first, since digests can be compared only when made over the same
        // number of bytes.
        auto st = m_db.prepare(node ? "SELECT DISTINCT head_length FROM log_reads WHERE domain = ?1 AND node = ?2"
                                    : "SELECT DISTINCT head_length FROM log_reads WHERE domain = ?1");
        st.bind(1, domain);
        if (node)
            st.bind(2, *node);
        while (st.step())
            lengths.push_back(st.integer(0));
    }
    std::sort(lengths.rbegin(), lengths.rend());
    for (const std::int64_t length : lengths) {
        // A recorded head longer than the one given cannot be a part of it. With lengths 1024 and
        // 300 recorded and 700 bytes given, only the first 300 are hashed and looked up.
        if (length <= 0 || static_cast<std::size_t>(length) > head.size())
            continue;
        const std::string digest = sha256Hex(head.substr(0, static_cast<std::size_t>(length)));
        // Of any node, a listener's mark first.
        auto st = m_db.prepare(node ? "SELECT read_to, reader FROM log_reads WHERE domain = ?1 AND head = ?2 AND node = ?3"
                                    : "SELECT read_to, reader FROM log_reads WHERE domain = ?1 AND head = ?2 "
                                      "ORDER BY CASE WHEN reader = ?3 THEN 0 ELSE 1 END");
        st.bind(1, domain).bind(2, digest).bind(3, node ? std::string_view(*node) : listener);
        if (st.step())
            return Mark{digest, st.integer(0), st.text(1)};
    }
    return std::nullopt;
}

void LogReads::record(std::string_view domain, std::string_view head, std::int64_t offset, std::string_view reader)
{
    head = head.substr(0, headLength);
    // An empty file has no start to be known by, and all empty files would share one digest.
    if (head.empty())
        return;
    const std::string digest = sha256Hex(head);
    const auto known = find(domain, head);
    if (known && known->headDigest != digest) {
        // The file has grown past the start it was known by: it is known by the longer one now.
        offset = std::max(offset, known->offset);
        // The old row goes, or the file would have two. A log known by 300 bytes and now recorded
        // with 1024 keeps one row, under the longer head.
        m_db.prepare("DELETE FROM log_reads WHERE domain = ?1 AND head = ?2 AND node = ?3")
            .bind(1, domain)
            .bind(2, known->headDigest)
            .bind(3, m_node)
            .run();
    }
    // An existing row keeps the larger offset, but takes the reader of this call even when the
    // offset does not move.
    m_db.prepare("INSERT INTO log_reads(domain, head, head_length, read_to, reader, node) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                 "ON CONFLICT(domain, node, head) DO UPDATE SET read_to = CASE WHEN log_reads.read_to > excluded.read_to "
                 "THEN log_reads.read_to ELSE excluded.read_to END, reader = excluded.reader")
        .bind(1, domain)
        .bind(2, digest)
        .bind(3, static_cast<std::int64_t>(head.size()))
        .bind(4, offset)
        .bind(5, reader)
        .bind(6, m_node)
        .run();
}

bool LogReads::takeCountedBefore(Database& db)
{
    auto st = db.prepare("SELECT 1 FROM settings WHERE name = 'LogsCountedBefore'");
    const bool pending = st.step();
    st.reset();
    if (pending)
        db.prepare("DELETE FROM settings WHERE name = 'LogsCountedBefore'").run();
    return pending;
}

} // namespace server
