// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "arguments.h"

#include "protocol/hex.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

// A backup is a folder: the store as SQLite's online backup saw it at one moment, the sites' and
// logs' files under their committed names (never the spool), the key and certificate, the
// configuration file, and last a MANIFEST in sha256sum's format ("HEX  PATH"), so that
// `sha256sum -c MANIFEST` checks it too.
namespace server::admin {

namespace {

namespace fs = std::filesystem;

// Copies a data directory into a new folder and brings such a folder back into an empty data
// directory. The backup side collects a path and a SHA-256 for each file it copies and turns that
// list into the manifest at the very end, so a folder without one is unfinished. The restore side
// trusts nothing but that list: it verifies the files first, then copies them and compares the
// sums again. Refusals print a message and return a status, while failures in the helpers are
// thrown as std::runtime_error.
constexpr std::string_view program = "loomsite-admin";
constexpr std::string_view manifestName = "MANIFEST";
constexpr std::string_view storeName = "loomsite.db";
/// Where the packaged daemon's configuration file lives; copied into a backup when it is there.
const fs::path configFile = "/etc/loomsite/loomsited.conf";
constexpr std::string_view configInBackup = "etc/loomsited.conf";

// Owns one descriptor and closes it at the end of the scope, so a throw in the middle of a copy
// leaks nothing. It may hold the negative result of a failed open, which the caller tests.
struct Fd {
    int fd = -1;
    explicit Fd(int f)
        : fd(f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Two owners would close the same number twice, the second time perhaps a descriptor opened in
    // between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A digest over data given in pieces: add as often as needed, then hex once, because finalising
// ends the context's use.
class Sha256 {
public:
    Sha256()
        : m_ctx(EVP_MD_CTX_new())
    {
        // A failed allocation leaves m_ctx null, so that is tested before OpenSSL is handed the
        // context.
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("cannot start a SHA-256 digest");
    }
    void add(const char* data, std::size_t size)
    {
        if (EVP_DigestUpdate(m_ctx.get(), data, size) != 1)
            throw std::runtime_error("cannot take a SHA-256 digest");
    }
    std::string hex()
    {
        // The buffer fits OpenSSL's largest digest. For SHA-256 size comes back as 32, which gives
        // 64 hex digits, the length restore demands of each sum.
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_ctx.get(), digest.data(), &size) != 1)
            throw std::runtime_error("cannot take a SHA-256 digest");
        return protocol::hexText({digest.data(), size}, protocol::HexCase::Lower);
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> m_ctx;
};

// Reads errno at the moment of the call, so it has to be used before another system call can
// change the value.
std::string errnoText(const fs::path& p) { return p.string() + ": " + std::strerror(errno); }

// Makes missing parents first by recursion. The mode, narrowed by the umask, goes to each
// directory created on the way; one that exists keeps its own.
void makeDirs(const fs::path& dir, mode_t mode)
{
    if (fs::is_directory(dir))
        return;
    if (dir.has_parent_path())
        makeDirs(dir.parent_path(), mode);
    // EEXIST covers a directory made by another process between the test above and this call.
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + errnoText(dir));
}

/// Copies one regular file (not through a link), keeping its time; returns the SHA-256 of the
/// bytes written. The source is read from one open file, so a rename over it meanwhile leaves
/// the copy whole.
std::string copyFile(const fs::path& from, const fs::path& to, mode_t mode)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        throw std::runtime_error("cannot read " + errnoText(from));
    struct stat st {};
    // The open descriptor is asked, not the path, so the file checked is the one that is read.
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(from.string() + " is not a file");
    makeDirs(to.parent_path(), 0750);
    // With O_EXCL an existing target is an error, so a copy never overwrites a file.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.fd < 0)
        throw std::runtime_error("cannot write " + errnoText(to));
    Sha256 sum;
    std::array<char, 65536> buf{};
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read " + errnoText(from));
        if (n == 0)
            break;
        sum.add(buf.data(), static_cast<std::size_t>(n));
        // write may take fewer bytes than asked. If it takes 40000 of 65536, done is 40000 and the
        // next round writes the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw std::runtime_error("cannot write " + errnoText(to));
            done += w;
        }
    }
    // The times are set after the last write, which would move the modification time again. The
    // fsync comes before the sum is returned, so a sum the caller records belongs to a file
    // already flushed.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, times) != 0 || ::fsync(out.fd) != 0)
        throw std::runtime_error("cannot write " + errnoText(to));
    return sum.hex();
}

// Digests a file that copyFile did not write or that has to be checked again: the store written by
// SQLite, and the files of a backup before a restore.
std::string fileSha256(const fs::path& file)
{
    Fd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        throw std::runtime_error("cannot read " + errnoText(file));
    Sha256 sum;
    std::array<char, 65536> buf{};
    for (ssize_t n; (n = ::read(in.fd, buf.data(), buf.size())) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read " + errnoText(file));
        sum.add(buf.data(), static_cast<std::size_t>(n));
    }
    return sum.hex();
}

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;

Sqlite openSqlite(const fs::path& file, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // SQLite usually gives a handle even when opening fails. Owning it before the test means it is
    // closed on the throw, after its error message has been taken.
    Sqlite db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
    // A call that meets a lock waits up to 5 seconds before it reports busy.
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

/// The store as one read transaction sees it, while the daemon goes on writing.
void backupStore(const fs::path& from, const fs::path& to)
{
    // Without SQLITE_OPEN_CREATE a missing store is an error, not a new empty database.
    const Sqlite source = openSqlite(from, SQLITE_OPEN_READWRITE);
    // The target is made here so that it has mode 0600 from the start, instead of the permissions
    // SQLite would choose. SQLite then takes the empty file for a new database.
    if (const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    else
        throw std::runtime_error("cannot write " + errnoText(to));
    const Sqlite target = openSqlite(to, SQLITE_OPEN_READWRITE);
    sqlite3_backup* b = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    // SQLite leaves the error of a failed init in the target's handle, not in the source's.
    if (!b)
        throw std::runtime_error("cannot back up the store: " + std::string(sqlite3_errmsg(target.get())));
    int rc = SQLITE_OK;
    // All pages in one step: the copy is the store at one moment, however busy the daemon is.
    for (int tries = 0; tries < 100; ++tries) {
        // -1 asks for all remaining pages, and success is SQLITE_DONE, not SQLITE_OK. Busy or
        // locked is tried again up to 100 times, 50 ms apart, which adds about 5 seconds of pauses
        // to the busy timeout.
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Runs whatever the result, since it frees the backup object. rc still holds the last step's
    // result, so running out of tries ends in the throw below.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("cannot back up the store: " + std::string(sqlite3_errstr(rc)));
    // A restored store needs no -wal beside it.
    sqlite3_exec(target.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

bool isEmptyOrMissing(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return true;
    // A path that is a file gives false, so both commands refuse it like a folder with something
    // in it.
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec);
}

/// A manifest's path: relative, plain names only.
bool safeRelative(const fs::path& p)
{
    if (p.empty() || p.is_absolute())
        return false;
    // "tls/key.pem" is seen as two parts and passes, "../x" fails on its first part, and a
    // trailing slash fails because it yields an empty last part.
    return std::none_of(p.begin(), p.end(), [](const fs::path& part) {
        return part == ".." || part == "." || part.empty();
    });
}

} // namespace

// The refusals come before the first write. A failure later on throws and leaves DEST partly
// filled without a manifest, and the next try needs another folder or an emptied one.
int AdminCommand::backup(const std::vector<std::string>& args)
{
    const std::string command = "backup";
    const Parsed p = parseArgs(args, 1, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    if (p.positional.size() != 1)
        return usageError("backup needs a DEST folder", command);
    // The data directory may still hold the SQLite file the store was copied from: never that.
    if (!m_database.empty()) {
        m_io.err << program << ": the store is in PostgreSQL (--database); backup copies only a data directory's "
                    "SQLite store: back that one up with pg_dump\n";
        return 1;
    }
    const fs::path dest = p.positional[0];
    if (!isEmptyOrMissing(dest)) {
        m_io.err << program << ": " << dest.string() << " is not empty; a backup goes into a new folder\n";
        return 1;
    }
    const Paths& paths = app().paths();
    if (!fs::exists(paths.database())) {
        m_io.err << program << ": no SQLite store at " << paths.database().string()
                 << "; backup copies only that store (back up another one with its own tools)\n";
        return 1;
    }
    // The backup holds the password hashes and the key.
    makeDirs(dest, 0700);
    ::chmod(dest.c_str(), 0700);

    // Only what is entered here reaches the manifest, and restore brings back only what the
    // manifest names.
    std::vector<std::pair<std::string, std::string>> sums; // path, SHA-256
    backupStore(paths.database(), dest / storeName);
    // Taken once backupStore has closed the target, because its change of journal mode can still
    // rewrite part of the file.
    sums.emplace_back(std::string(storeName), fileSha256(dest / storeName));

    std::size_t skipped = 0;
    for (const fs::path& tree : {paths.webRoot(), paths.accessLogs()}) {
        std::error_code ec;
        // A data directory may have no such tree yet; that is no error.
        if (!fs::is_directory(tree, ec))
            continue;
        // The error_code forms do not throw. A failed step ends the loop with ec set, and the test
        // after the loop reports it, so an unreadable folder cannot pass as a finished walk.
        for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // The entry itself is examined, so a link counts as a link whatever it points to. The
            // iterator does not enter linked directories by default either.
            const auto type = it->symlink_status(ec).type();
            const std::string rel = fs::relative(it->path(), paths.dataDir).string();
            if (type == fs::file_type::directory) {
                makeDirs(dest / rel, 0750);
                continue;
            }
            // Links and devices are no files of a site; a newline would break the manifest.
            if (type != fs::file_type::regular || rel.find('\n') != std::string::npos || rel.find('\\') != std::string::npos) {
                // A backslash counts too, because sha256sum marks and escapes names holding one in
                // its own lists.
                ++skipped;
                continue;
            }
            struct stat st {};
            // The mask keeps the permission bits and drops setuid, setgid and sticky.
            const mode_t mode = ::lstat(it->path().c_str(), &st) == 0 ? (st.st_mode & 0777) : 0640;
            // When copyFile throws, emplace_back has not run, so a file that vanished leaves no
            // line in the manifest.
            try {
                sums.emplace_back(rel, copyFile(it->path(), dest / rel, mode));
            } catch (const std::runtime_error&) {
                // Deleted or replaced by a member since the walk saw it: the backup is of a moment.
                if (fs::exists(it->path()))
                    throw;
            }
        }
        if (ec)
            throw std::runtime_error("cannot read " + tree.string() + ": " + ec.message());
    }
    // The configuration file lies outside the data directory, so it gets a name of its own under
    // etc/, by which restore recognises it.
    const std::pair<fs::path, std::string> singles[] = {
        {paths.tlsKey(), "tls/key.pem"},
        {paths.tlsCertificate(), "tls/cert.pem"},
        {paths.log(), "loomsite.log"},
        {configFile, std::string(configInBackup)},
    };
    for (const auto& [from, rel] : singles)
        if (std::error_code ec; fs::is_regular_file(from, ec))
            sums.emplace_back(rel, copyFile(from, dest / rel, rel == "tls/key.pem" ? 0600 : 0640));

    // Sorting by path makes the manifest independent of the order in which the walk met the files.
    std::sort(sums.begin(), sums.end());
    std::ostringstream manifest;
    for (const auto& [rel, sum] : sums)
        manifest << sum << "  " << rel << '\n';
    {
        // Written under another name and renamed only when all went well, so a failed write leaves
        // no MANIFEST behind.
        const fs::path temp = dest / "MANIFEST.new";
        std::ofstream out(temp, std::ios::binary);
        out << manifest.str();
        // Closing flushes the last bytes, and a full disk may show only then, so the stream is
        // tested afterwards.
        out.close();
        if (!out || ::rename(temp.c_str(), (dest / manifestName).c_str()) != 0)
            throw std::runtime_error("cannot write " + (dest / manifestName).string());
    }
    audit("", "backup", dest.string());
    m_io.out << "backed up " << sums.size() << " files to " << dest.string() << '\n';
    if (skipped > 0)
        m_io.out << "left out " << skipped << " links and other entries that are no files\n";
    return 0;
}

// Two passes over the manifest: the first verifies and writes nothing, the second copies. A throw
// in the second leaves the data directory partly filled, and it must be emptied before another
// try.
int AdminCommand::restore(const std::vector<std::string>& args)
{
    const std::string command = "restore";
    const Parsed p = parseArgs(args, 1, {}, {});
    if (!p.error.empty())
        return usageError(p.error, command);
    if (p.positional.size() != 1)
        return usageError("restore needs the SRC folder of a backup", command);
    if (!m_database.empty()) {
        m_io.err << program << ": the store is in PostgreSQL (--database); restore brings back only a data "
                    "directory's SQLite store: restore that one from pg_dump's copy\n";
        return 1;
    }
    const fs::path src = p.positional[0];
    if (m_dataDir.empty())
        throw std::runtime_error("no data directory known: set HOME or XDG_DATA_HOME, or give --data DIR");
    if (!isEmptyOrMissing(m_dataDir)) {
        m_io.err << program << ": " << m_dataDir.string() << " is not empty; restore goes into an empty data directory\n";
        return 1;
    }
    std::ifstream in(src / manifestName, std::ios::binary);
    if (!in) {
        m_io.err << program << ": " << (src / manifestName).string() << " is missing: not a whole backup\n";
        return 1;
    }

    // Every file is checked before anything is written.
    std::vector<std::pair<fs::path, std::string>> files;
    bool hasStore = false;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // With a 64-digit sum the gap is at 64 and the path starts at 66. The first gap counts, so
        // a name with double spaces stays whole. Without a gap both parts are empty and the line
        // is refused.
        const auto gap = line.find("  ");
        const fs::path rel = gap == std::string::npos ? fs::path() : fs::path(line.substr(gap + 2));
        const std::string sum = line.substr(0, gap == std::string::npos ? 0 : gap);
        if (sum.size() != 64 || !safeRelative(rel)) {
            m_io.err << program << ": " << (src / manifestName).string() << ':' << lineNo << ": not a line of a manifest\n";
            return 1;
        }
        std::error_code ec;
        // The test for a regular file comes first because fileSha256 throws on a file it cannot
        // open; this way a missing one gets the message below.
        if (!fs::is_regular_file(fs::symlink_status(src / rel, ec)) || fileSha256(src / rel) != sum) {
            m_io.err << program << ": " << (src / rel).string() << " is missing or differs from the manifest; nothing restored\n";
            return 1;
        }
        hasStore = hasStore || rel == storeName;
        files.emplace_back(rel, sum);
    }
    // An empty manifest passes the loop without complaint and is caught here.
    if (!hasStore) {
        m_io.err << program << ": the backup holds no " << storeName << "; nothing restored\n";
        return 1;
    }

    makeDirs(m_dataDir, 0750);
    ::chmod(m_dataDir.c_str(), 0750);
    std::size_t restored = 0;
    bool config = false;
    for (const auto& [rel, sum] : files) {
        // Verified like the others but not copied, since its place is outside the data directory.
        if (rel == configInBackup) {
            config = true;
            continue;
        }
        struct stat st {};
        mode_t mode = ::lstat((src / rel).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0640;
        // The store and the key get 0600 whatever mode their copies in the backup have by now.
        if (rel == storeName || rel == "tls/key.pem")
            mode = 0600;
        // copyFile sums the bytes it wrote, so a source altered since the first pass is noticed.
        if (copyFile(src / rel, m_dataDir / rel, mode) != sum)
            throw std::runtime_error((src / rel).string() + " changed while it was restored");
        ++restored;
    }
    // Opens the store as the daemon will, bringing an older schema up to date.
    m_create = true;
    // Called for its effect, and after the copies, so that it finds the restored store.
    app();
    audit("", "restore", src.string());
    m_io.out << "restored " << restored << " files into " << m_dataDir.string() << '\n';
    if (config)
        m_io.out << "the configuration file is in " << (src / configInBackup).string() << "; copy it to "
                 << configFile.string() << " if that one was lost\n";
    return 0;
}

} // namespace server::admin
