// SPDX-License-Identifier: MIT
#pragma once

#include "transfers.h"

#include <algorithm>
#include <string>

namespace server {

/// A download of bytes the server holds itself (a template, the chart help file).
class MemoryDownload : public Download {
public:
    MemoryDownload(std::string bytes, protocol::DosStamp stamp)
        : m_bytes(std::move(bytes))
        , m_stamp(stamp)
    {
    }

    std::int64_t size() const override { return static_cast<std::int64_t>(m_bytes.size()); }
    protocol::DosStamp stamp() const override { return m_stamp; }
    std::size_t read(std::span<char> buffer) override
    {
        const std::size_t n = std::min(buffer.size(), m_bytes.size() - m_position);
        std::copy_n(m_bytes.data() + m_position, n, buffer.data());
        m_position += n;
        return n;
    }

private:
    std::string m_bytes;
    protocol::DosStamp m_stamp;
    std::size_t m_position = 0;
};

} // namespace server
