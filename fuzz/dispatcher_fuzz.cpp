// SPDX-License-Identifier: MIT
// The server's dispatcher over a scratch data directory: the first byte picks the caller and
// the call (read, write, upload, download), the bytes up to the first LF are the request text,
// the rest is the payload. Besides crashes and undefined behaviour, anything that changes the
// folder outside the sites stops the run.
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/sites.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Runs fuzz inputs against one server Application that lives for the whole process.
// LLVMFuzzerInitialize calls setUp once to build accounts, sites, files and links in a temporary
// directory; after that each input is decoded into one call. What a call writes stays for the
// inputs after it, so a finding may depend on earlier ones. The global scratch ties the parts
// together and must be set before the first input.
struct Scratch {
    fs::path dir;
    fs::path outside;
    std::unique_ptr<server::Application> app;
    // The state of the outside folder at the end of setUp, which outsideChanged compares with
    // after each input.
    struct stat before {};
};

Scratch* scratch = nullptr;

void put(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

bool outsideChanged()
{
    struct stat now {};
    if (::stat(scratch->outside.c_str(), &now) != 0)
        return true;
    // Adding, removing or renaming an entry changes the folder's time, and a new subfolder its
    // link count on many file systems. Overwriting a file in place changes neither, so the size is
    // compared too: "secret" has 6 bytes.
    return now.st_mtim.tv_sec != scratch->before.st_mtim.tv_sec || now.st_mtim.tv_nsec != scratch->before.st_mtim.tv_nsec
        || now.st_nlink != scratch->before.st_nlink
        || fs::file_size(scratch->outside / "SECRET.HTM") != 6;
}

void setUp()
{
    std::string pattern = (fs::temp_directory_path() / "llfuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable string, which
    // then holds the real path.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    scratch = new Scratch;
    scratch->dir = pattern;
    scratch->outside = scratch->dir / "outside";
    put(scratch->outside / "SECRET.HTM", "secret");
    // A fixed clock keeps the time from making the same input behave differently between runs.
    scratch->app = std::make_unique<server::Application>(scratch->dir / "data", [] { return std::time_t{1'700'000'000}; });
    scratch->app->withDatabase([](server::Database& db) {
        server::AccountStore accounts(db);
        // NOSITE gets an account but no site row below, so calls by a user without a site are
        // covered too.
        for (const char* id : {"ALICE", "BOB", "NOSITE"})
            accounts.create(id, false, 0);
        accounts.create("SYSOP", true, 0);
        server::SiteStore sites(db);
        for (const auto& [user, dir] : {std::pair{"ALICE", "ALICE"}, std::pair{"BOB", "BOB"}, std::pair{"SYSOP", ""}}) {
            server::SiteRow row;
            row.userId = user;
            row.siteDir = dir;
            row.domain = "www.fuzz.local";
            row.canCreateSubdirs = true;
            sites.put(row);
        }
        return 0;
    });
    const fs::path web = scratch->app->paths().webRoot() / "www.fuzz.local";
    put(web / "ALICE" / "INDEX.HTM", "alice");
    put(web / "ALICE" / "SUB" / "PAGE.HTM", "page");
    put(web / "BOB" / "INDEX.HTM", "bob");
    // OUT leads from ALICE's site into the watched folder, while INSIDE stays within the site, so
    // links of both kinds can be named in requests.
    fs::create_directory_symlink(scratch->outside, web / "ALICE" / "OUT");
    fs::create_directory_symlink("SUB", web / "ALICE" / "INSIDE");
    fs::create_symlink("../BOB/INDEX.HTM", web / "ALICE" / "SUB" / "REL.HTM");
    ::stat(scratch->outside.c_str(), &scratch->before);
    std::atexit([] {
        // The application goes first, so that nothing of it still uses the files when they are
        // removed.
        scratch->app.reset();
        std::error_code ec;
        fs::remove_all(scratch->dir, ec);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr std::string_view users[] = {"ALICE", "SYSOP", "NOSITE", "BOB"};
    const std::string_view user = users[data[0] & 3];
    // The lowest two bits pick the user and the next two the call; the upper four are ignored. A
    // first byte of 0x0D gives user 1, SYSOP, and call 3, a download.
    const int call = (data[0] >> 2) & 3;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto lf = rest.find('\n');
    // Without a line feed the whole rest is the request and the payload is empty.
    const std::string_view request = rest.substr(0, lf);
    const std::string_view payload = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);

    server::Application& app = *scratch->app;
    switch (call) {
    case 0: (void)app.read(user, request); break;
    case 1: (void)app.write(user, request, payload); break;
    case 2:
        if (auto up = app.upload(user, request)) {
            up->write(std::span<const char>(payload.data(), payload.size()));
            // The first two payload bytes serve as the file's date as well, low byte first: 0x21
            // 0x5A gives 0x5A21. A shorter payload gives 0.
            const std::uint16_t date = payload.size() >= 2 ? static_cast<std::uint16_t>(payload[0] | payload[1] << 8) : 0;
            (void)up->commit({date, 0});
        }
        break;
    case 3:
        if (auto down = app.download(user, request)) {
            char buffer[4096];
            std::int64_t total = 0;
            while (const std::size_t n = down->read(buffer))
                total += static_cast<std::int64_t>(n);
            // A download must not deliver more bytes than the size it announces.
            if (total > down->size())
                std::abort();
        }
        break;
    }
    if (outsideChanged())
        std::abort();
    return 0;
}
