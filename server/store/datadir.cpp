// SPDX-License-Identifier: MIT
#include "datadir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace server {

// Works out the default data directory, the overload without parameters collecting the
// environment's values and passing them to this one, which tests XDG first, then home, and returns
// an empty path when neither is absolute.
std::filesystem::path defaultDataDir(std::string_view xdgDataHome, std::string_view home)
{
    const std::filesystem::path xdg(xdgDataHome);
    if (xdg.is_absolute())
        return xdg / "larkloom" / "server";
    const std::filesystem::path h(home);
    if (h.is_absolute())
        return h / ".local" / "share" / "larkloom" / "server";
    return {};
}

std::filesystem::path defaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string fromPasswd;
    if (!home || !*home) {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        // Copied into a string because pw_dir points into buf, which is gone after this block.
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            fromPasswd = found->pw_dir;
    }
    return defaultDataDir(xdg ? xdg : "", home && *home ? std::string_view(home) : std::string_view(fromPasswd));
}

} // namespace server
