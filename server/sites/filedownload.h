// SPDX-License-Identifier: MIT
#pragma once

#include "transfers.h"

#include <filesystem>
#include <memory>

namespace server {

/// A download of a file on disk, read in pieces as the host asks for them.
class FileDownload : public Download {
public:
    /// The regular file open at fd, which it takes over (closed on failure); nothing for -1.
    static std::unique_ptr<FileDownload> fromDescriptor(int fd);
    ~FileDownload() override;
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    std::int64_t size() const override { return m_size; }
    protocol::DosStamp stamp() const override { return m_stamp; }
    std::size_t read(std::span<char> buffer) override;

private:
    FileDownload(int fd, std::int64_t size, protocol::DosStamp stamp)
        : m_fd(fd)
        , m_size(size)
        , m_stamp(stamp)
    {
    }

    int m_fd;
    std::int64_t m_size;
    protocol::DosStamp m_stamp;
};

} // namespace server
