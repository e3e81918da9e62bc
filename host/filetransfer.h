// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include "protocol/dosdatetime.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

/// Where the bytes of an upload go: the server's side of the transfer, whichever host reaches it.
class RemoteSink {
public:
    virtual ~RemoteSink() = default;
    /// Appends bytes; false when the server takes no more.
    virtual bool write(std::span<const char> bytes) = 0;
    /// Stores the file with the local file's date and time; true when the server stored it.
    virtual bool commit(protocol::DosStamp stamp) = 0;
};

/// Where the bytes of a download come from: a remote file with its size, date and time.
class RemoteSource {
public:
    virtual ~RemoteSource() = default;
    virtual std::int64_t size() const = 0;
    virtual protocol::DosStamp stamp() const = 0;
    /// Reads the next bytes; 0 at the end or when the transfer broke.
    virtual std::size_t read(std::span<char> buffer) = 0;
};

/// One transfer of a host: its progress counters, shared between the thread that moves the bytes
/// and the GUI thread that polls them, and the local half of the two routines that move them. The
/// remote half comes from the host (a server in the same process or one over the network).
///
/// Done stays below Total until the end event is delivered (finish()), so a caller that waits for
/// Done to reach Total never runs ahead of the event.
class FileTransfer {
public:
    /// Called on the transfer's thread after each chunk with the bytes moved so far.
    using ChunkHook = std::function<void(TransferHandle, std::int64_t done)>;
    /// Opens the server's side once the local file is known to be readable; null refuses.
    using OpenSink = std::function<std::unique_ptr<RemoteSink>()>;
    using OpenSource = std::function<std::unique_ptr<RemoteSource>()>;

    struct Params {
        std::size_t chunkSize = 1 << 20;
        ChunkHook afterChunk;
    };

    FileTransfer(TransferHandle handle, bool upload, std::string keyword, std::string fileName);

    TransferHandle handle() const { return m_handle; }
    bool isUpload() const { return m_upload; }
    /// The request's keyword ("UL", "DL", ...), the name of the message the transfer raises.
    const std::string& keyword() const { return m_keyword; }
    /// The local file's name, for the progress display.
    const std::string& fileName() const { return m_fileName; }

    std::int64_t total() const { return m_total.load(); }
    std::int64_t done() const { return m_done.load(); }
    /// Asks the transfer to stop at the next chunk; the old file stays as it was.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled.load(); }
    /// True once the end event has been delivered.
    bool ended() const { return m_ended.load(); }
    /// Marks the end (GUI thread); a transfer that succeeded shows all its bytes done.
    void finish(bool success);

    /// Sends a local file (length -1: all of it). The end event text: "Write ok" or "Write denied".
    std::string upload(const std::filesystem::path& localFile, std::int64_t length, const OpenSink& open,
                       const Params& params);
    /// Receives a download request into the local file it names: a temporary file in the target's
    /// folder, renamed over the target once complete. "Dynapak received" or "Request aborted".
    std::string download(std::string_view request, const OpenSource& open, const Params& params);

    /// Total and Done as the 32-bit progress record carries them: larger counts are reported in
    /// larger units, Done staying below Total until the transfer is complete.
    static std::pair<std::int32_t, std::int32_t> reported(std::int64_t total, std::int64_t done);

    /// The file a download into this path writes: the existing file of that name in any letter
    /// case, else the path as given.
    static std::filesystem::path counterpart(const std::filesystem::path& file);
    /// Removes the partial files (".larkloom-*.part") that killed downloads left in the folder
    /// open at folderFd and that no running download holds; the number removed.
    static int sweepPartials(int folderFd);
    /// Size and DOS stamp of a local regular file.
    static std::optional<std::pair<std::int64_t, protocol::DosStamp>> fileState(const std::filesystem::path& file);
    /// Size and DOS stamp of the local counterpart of the file a download request names; nothing
    /// when there is none (or the request is no transfer).
    static std::optional<std::pair<std::int64_t, protocol::DosStamp>> localStateOf(std::string_view request);
    /// The local file a download request names (its f option); "" when it names none.
    static std::string localFileOf(std::string_view request);

private:
    void advance(std::int64_t bytes);

    TransferHandle m_handle;
    bool m_upload;
    std::string m_keyword;
    std::string m_fileName;
    std::atomic<std::int64_t> m_total{0};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ended{false};
};

} // namespace host
