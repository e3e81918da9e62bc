// SPDX-License-Identifier: MIT
#include "filetransfer.h"

#include "protocol/asciicase.h"

#include "protocol/events.h"
#include "protocol/filewrite.h"

#include "protocol/parsedrequest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <random>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t writebackStep = 8 << 20;

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    explicit operator bool() const { return m_fd >= 0; }
    /// Closes now and reports whether the close succeeded (a late write error shows up here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The new bytes of a download, in the target's folder so that the rename is atomic. Where the
// file system allows, the file has no name until it is complete (O_TMPFILE), so a crash leaves
// nothing; elsewhere it is a named ".larkloom-*.part". Either way it is held under a lock, so that
// a sweep by another transfer leaves it alone while this one lives.
class TempFile {
public:
    TempFile(int folder, std::string name, int fd)
        : m_folder(folder)
        , m_name(std::move(name))
        , m_fd(fd)
    {
    }
    ~TempFile()
    {
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    static std::unique_ptr<TempFile> create(int folder);
    int fd() const { return m_fd.get(); }
    bool close() { return m_fd.close(); }
    /// Renames the file onto target in the folder; afterwards it is no longer ours to remove.
    bool moveTo(const std::string& target);

private:
    int m_folder;
    std::string m_name; ///< empty while the file has no name, and once it is in place
    Fd m_fd;
};

std::int64_t readFull(int fd, char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

constexpr std::string_view tempPrefix = ".larkloom-";
constexpr std::string_view tempSuffix = ".part";

std::string tempName()
{
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string name(tempPrefix);
    for (int i = 0; i < 4; ++i) {
        auto v = rd();
        for (int j = 0; j < 4; ++j, v >>= 4)
            name += hex[v & 0x0F];
    }
    return name + std::string(tempSuffix);
}

// The chunk, but no larger than the file: a small file does not pay for a large buffer.
std::size_t bufferSize(const FileTransfer::Params& params, std::int64_t fileSize)
{
    const std::size_t chunk = std::max<std::size_t>(params.chunkSize, 1);
    return fileSize <= 0 ? 1 : static_cast<std::size_t>(std::min<std::int64_t>(fileSize, static_cast<std::int64_t>(chunk)));
}

std::unique_ptr<TempFile> TempFile::create(int folder)
{
    const int unnamed = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        ::flock(unnamed, LOCK_EX);
        return std::make_unique<TempFile>(folder, std::string(), unnamed);
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = tempName();
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // A sweep may take the file between its creation and the lock; then start again.
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return std::make_unique<TempFile>(folder, std::move(name), fd);
        ::close(fd);
    }
    return nullptr;
}

bool TempFile::moveTo(const std::string& target)
{
    if (m_name.empty()) {
        // The name it gets for the rename is held under the lock like a named one.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        for (int attempt = 0; attempt < 8 && m_name.empty(); ++attempt) {
            std::string name = tempName();
            if (::linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                || ::linkat(m_fd.get(), "", m_folder, name.c_str(), AT_EMPTY_PATH) == 0)
                m_name = std::move(name);
            else if (errno != EEXIST)
                return false;
        }
        if (m_name.empty())
            return false;
    }
    if (::renameat(m_folder, m_name.c_str(), m_folder, target.c_str()) != 0)
        return false;
    m_name.clear();
    return true;
}

} // namespace

int FileTransfer::sweepPartials(int folder)
{
    // Only files nobody holds: a live download keeps its lock until its file is in place.
    DIR* d = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d)
        return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.starts_with(tempPrefix) && name.ends_with(tempSuffix) && name.size() > tempPrefix.size() + tempSuffix.size())
            stale.emplace_back(name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : stale) {
        Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0
            && ::unlinkat(folder, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

namespace {

} // namespace

FileTransfer::FileTransfer(TransferHandle handle, bool upload, std::string keyword, std::string fileName)
    : m_handle(handle)
    , m_upload(upload)
    , m_keyword(std::move(keyword))
    , m_fileName(std::move(fileName))
{
}

void FileTransfer::advance(std::int64_t bytes)
{
    const std::int64_t total = m_total.load();
    m_done = total > 0 ? std::min(bytes, total - 1) : 0;
}

void FileTransfer::finish(bool success)
{
    if (success)
        m_done = m_total.load();
    m_ended = true;
}

std::string FileTransfer::upload(const fs::path& localFile, std::int64_t length, const OpenSink& open,
                                 const Params& params)
{
    Fd in(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string(protocol::event::WriteDenied);
    std::int64_t total = st.st_size;
    if (length >= 0 && length < total)
        total = length;
    m_total = total;
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    auto up = open();
    if (!up)
        return std::string(protocol::event::WriteDenied);

    const std::size_t chunk = bufferSize(params, total);
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    std::int64_t moved = 0;
    while (moved < total) {
        if (m_cancelled)
            return std::string(protocol::event::WriteDenied);
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), total - moved));
        const std::int64_t n = readFull(in.get(), buffer.get(), want);
        // A file that shrinks or cannot be read while it is sent is not stored half.
        if (n <= 0)
            return std::string(protocol::event::WriteDenied);
        if (!up->write(std::span<const char>(buffer.get(), static_cast<std::size_t>(n))))
            return std::string(protocol::event::WriteDenied);
        moved += n;
        advance(moved);
        if (params.afterChunk)
            params.afterChunk(m_handle, moved);
    }
    if (m_cancelled)
        return std::string(protocol::event::WriteDenied);
    return std::string(up->commit(protocol::toDosStamp(st.st_mtime)) ? protocol::event::WriteOk : protocol::event::WriteDenied);
}

std::string FileTransfer::download(std::string_view request, const OpenSource& open, const Params& params)
{
    const std::string local = localFileOf(request);
    if (local.empty())
        return std::string(protocol::event::RequestAborted);
    const fs::path target = counterpart(local);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return std::string(protocol::event::RequestAborted);

    auto dl = open();
    if (!dl)
        return std::string(protocol::event::RequestAborted);
    const std::int64_t size = dl->size();
    m_total = size;

    // The new bytes go to a file of their own in the same folder, so that the rename is atomic
    // and the old file stays whole until the new one is complete. What a killed download of
    // an older version (or on a file system without unnamed files) left there goes first.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return std::string(protocol::event::RequestAborted);
    sweepPartials(dir.get());
    auto temp = TempFile::create(dir.get());
    if (!temp)
        return std::string(protocol::event::RequestAborted);
    const int out = temp->fd();

    // One byte more than announced, so that a source that sends too much is noticed in one read.
    const std::size_t chunk = bufferSize(params, size + 1);
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    std::int64_t moved = 0;
    std::int64_t writtenBack = 0;
    for (;;) {
        if (m_cancelled)
            return std::string(protocol::event::RequestAborted);
        const std::size_t n = dl->read(std::span<char>(buffer.get(), chunk));
        if (n == 0)
            break;
        if (!protocol::writeAll(out, std::span<const char>(buffer.get(), n)))
            return std::string(protocol::event::RequestAborted);
        moved += static_cast<std::int64_t>(n);
        // Keep the disk busy while the bytes arrive, so that the final fsync is short.
        if (moved - writtenBack >= writebackStep) {
            ::sync_file_range(out, writtenBack, moved - writtenBack, SYNC_FILE_RANGE_WRITE);
            writtenBack = moved;
        }
        if (moved > size)
            return std::string(protocol::event::RequestAborted);
        advance(moved);
        if (params.afterChunk)
            params.afterChunk(m_handle, moved);
    }
    if (moved != size || m_cancelled)
        return std::string(protocol::event::RequestAborted);

    if (replacing)
        ::fchmod(out, old.st_mode & 07777);
    if (const std::time_t t = protocol::fromDosStamp(dl->stamp()); t != -1) {
        const timespec times[2] = {{t, 0}, {t, 0}};
        ::futimens(out, times);
    }
    if (::fsync(out) != 0 || !temp->moveTo(target.filename().string()))
        return std::string(protocol::event::RequestAborted);
    // The lock goes with the descriptor, once the file is in place.
    if (!temp->close())
        return std::string(protocol::event::RequestAborted);
    ::fsync(dir.get());
    return std::string(protocol::event::DynapakReceived);
}

std::pair<std::int32_t, std::int32_t> FileTransfer::reported(std::int64_t total, std::int64_t done)
{
    if (total > INT32_MAX) {
        const std::int64_t unit = total / INT32_MAX + 1;
        const bool complete = done >= total;
        total /= unit;
        done = complete ? total : std::min(done / unit, total - 1);
    }
    return {static_cast<std::int32_t>(total), static_cast<std::int32_t>(std::min(done, total))};
}

fs::path FileTransfer::counterpart(const fs::path& file)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec)))
        return file;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string name = file.filename().string();
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (protocol::equalsIgnoreCase(entry, name) && it->is_regular_file(ec))
            matches.push_back(entry);
    }
    if (matches.empty())
        return file;
    // Several spellings of one DOS name: pick one the same way every time.
    std::sort(matches.begin(), matches.end());
    return file.parent_path() / matches.front();
}

std::string FileTransfer::localFileOf(std::string_view request)
{
    const auto parsed = protocol::parseRequest(request);
    return parsed ? parsed->option("f").value_or("") : std::string();
}

std::optional<std::pair<std::int64_t, protocol::DosStamp>> FileTransfer::localStateOf(std::string_view request)
{
    const auto parsed = protocol::parseRequest(request);
    const auto local = parsed ? parsed->option("f") : std::nullopt;
    if (!local || local->empty() || parsed->qualifier != "uf")
        return std::nullopt;
    return fileState(counterpart(*local));
}

std::optional<std::pair<std::int64_t, protocol::DosStamp>> FileTransfer::fileState(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair{static_cast<std::int64_t>(st.st_size), protocol::toDosStamp(st.st_mtime)};
}

} // namespace host
