// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace server {

/// The SHA-256 of data, in lower-case hex; how the statistics know a log's head and its lines.
std::string sha256Hex(std::string_view data);

/// How far each access log has been counted, in `log_reads`: a row per file, known by its domain
/// and its first bytes (up to `headLength`), so a log keeps its row when it is renamed by a
/// rotation, copied or piped in, and a file that starts differently is another log. Servers that
/// share the store each write their own logs, and each knows its own by its node's name.
class LogReads {
public:
    /// The bytes of a file's start that tell it from another.
    static constexpr std::size_t headLength = 1024;
    /// The reader that counts a log live: the web listener of this data directory.
    static constexpr std::string_view listener = "web";

    struct Mark {
        std::string headDigest; ///< the row's key
        std::int64_t offset = 0; ///< bytes counted from the start
        std::string reader;      ///< "" for an import
    };

    /// node: whose logs ("" for those of the one server of a data directory).
    explicit LogReads(Database& db, std::string node = {})
        : m_db(db)
        , m_node(std::move(node))
    {
    }

    /// The row of the log that starts with head (a file's first bytes, up to headLength): the
    /// one whose recorded start is the longest part of it.
    std::optional<Mark> find(std::string_view domain, std::string_view head);
    /// Whether a web listener of any node counts the log that starts with head itself.
    bool countedLiveByAnyNode(std::string_view domain, std::string_view head);
    /// Notes that a log starting with head has been counted up to offset; never moves a mark
    /// back. Call inside the transaction that adds what was counted.
    void record(std::string_view domain, std::string_view head, std::int64_t offset, std::string_view reader);

    /// True once, for the first listener after the upgrade that brought the marks: the logs it
    /// finds were counted before they had any.
    static bool takeCountedBefore(Database& db);

private:
    std::optional<Mark> findOf(std::string_view domain, std::string_view head, const std::string* node);

    Database& m_db;
    std::string m_node;
};

} // namespace server
