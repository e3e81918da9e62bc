// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/dosdatetime.h"

#include <cstdint>
#include <span>

namespace server {

/// Why an upload was not stored.
enum class UploadRefusal { None, Rights, Name, Path, Quota, Io };

/// An upload in progress: the bytes go to a temporary file, which takes the place of the target
/// only when commit() finds it complete and within the space limit. Destroying an upload that was
/// not committed removes the temporary file and leaves the old file as it was.
class Upload {
public:
    virtual ~Upload() = default;
    /// What opening takes that needs no lock of the application (the temporary file's
    /// creation, which may wait for the disk); false when the upload cannot go on.
    virtual bool prepare() { return true; }
    /// Appends bytes; false when they cannot be stored (the upload then fails at commit).
    virtual bool write(std::span<const char> bytes) = 0;
    /// Stores the file with the sender's date and time; None on success.
    virtual UploadRefusal commit(protocol::DosStamp stamp) = 0;
};

/// A download in progress: a file opened for reading with its size, date and time.
class Download {
public:
    virtual ~Download() = default;
    virtual std::int64_t size() const = 0;
    virtual protocol::DosStamp stamp() const = 0;
    /// Reads the next bytes; 0 at the end.
    virtual std::size_t read(std::span<char> buffer) = 0;
};

} // namespace server
