// SPDX-License-Identifier: MIT
#include "hostsettings.h"

#include "protocol/asciicase.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

namespace host {

namespace fs = std::filesystem;

namespace {

// Builds the settings by asking the environment, then the settings file, then a default. load()
// settles the file's place first, because that decides both the values read and the folder from
// which the file's relative paths start. readFile() turns the lines into a map under lower-case
// keys, and two lambdas in load() choose between the sources, one for plain values and one for
// paths. An empty value counts as not set in either source.
std::string trimmed(std::string_view s)
{
    // The carriage return is included so that files with CRLF line ends read the same.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}


// The value after '=': a '#' after white space starts a comment, as in the examples people copy;
// a value in double quotes is taken as it stands between them, '#' and all.
std::string valueOf(std::string_view raw)
{
    const std::string text = trimmed(raw);
    if (text.size() >= 2 && text.front() == '"') {
        if (const auto close = text.find('"', 1); close != std::string::npos) {
            // The quotes count if nothing or a comment follows them: "C#1" # note gives C#1, while
            // "a" b falls through and keeps its quotes.
            const std::string rest = trimmed(std::string_view(text).substr(close + 1));
            if (rest.empty() || rest.front() == '#')
                return text.substr(1, close - 1);
        }
    }
    // Trimming has removed the white space before a '#' that follows '=' directly, so the loop
    // below would miss this comment.
    if (text.starts_with('#'))
        return {};
    // For a#b # c the first '#' follows a letter and stays; the second follows a space, so the
    // result is a#b.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t'))
            return trimmed(std::string_view(text).substr(0, i));
    return text;
}

// Returns nothing for an unknown word, so that the caller chooses what it means; load() takes it
// as off.
std::optional<bool> parseSwitch(const std::string& value)
{
    const std::string v = protocol::toLower(value);
    if (v == "1" || v == "on" || v == "true" || v == "yes")
        return true;
    if (v == "0" || v == "off" || v == "false" || v == "no" || v.empty())
        return false;
    return std::nullopt;
}

std::map<std::string, std::string> readFile(const fs::path& file)
{
    std::map<std::string, std::string> values;
    // A file that cannot be opened yields no lines, hence an empty map, and the defaults apply.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        // The split is at the first '=', so a value may contain more of them. When a key is
        // repeated, the last line wins.
        values[protocol::toLower(trimmed(std::string_view(text).substr(0, eq)))] = valueOf(std::string_view(text).substr(eq + 1));
    }
    return values;
}

// The base directory of an XDG variable; relative values are ignored, as the XDG rules ask.
fs::path xdgBase(const HostSettings::Environment& env, std::string_view name, std::string_view fallback)
{
    if (const auto v = env(name); v && !v->empty() && fs::path(*v).is_absolute())
        return *v;
    // Without a HOME the fallback hangs off the root, as in "/.config".
    const auto home = env("HOME");
    return fs::path(home && !home->empty() ? *home : "/") / fallback;
}

// The programs change the current directory, so every path is fixed against the one at start.
fs::path absolute(const fs::path& p, const fs::path& base)
{
    // An empty path stays empty instead of becoming the base directory; ca_file relies on this to
    // mean that no file is set.
    if (p.empty() || p.is_absolute())
        return p.lexically_normal();
    return (base / p).lexically_normal();
}

} // namespace

fs::path HostSettings::hostStoreDir() const
{
    fs::path d = dataDir.lexically_normal();
    // After a trailing slash the file name is empty, and parent_path() would strip just the slash.
    // This step makes "/srv/lark/" and "/srv/lark" both give "/srv/host".
    if (d.filename().empty())
        d = d.parent_path();
    return d.parent_path() / "host";
}

std::string HostSettings::loginUserId()
{
    std::string name;
    // getpwuid() returns null for a user without an account entry; USER is then tried, and the
    // fixed name comes last.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        name = pw->pw_name;
    if (name.empty())
        if (const char* user = std::getenv("USER"))
            name = user;
    if (name.empty())
        name = "SYSOP";
    return protocol::toUpper(name.substr(0, 29));
}

HostSettings HostSettings::load()
{
    return load([](std::string_view name) -> std::optional<std::string> {
        // getenv() needs a terminated string, which a string_view does not promise, hence the
        // copy.
        if (const char* v = std::getenv(std::string(name).c_str()))
            return std::string(v);
        return std::nullopt;
    });
}

HostSettings HostSettings::load(const Environment& env)
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    const fs::path configHome = xdgBase(env, "XDG_CONFIG_HOME", ".config");
    const fs::path dataHome = xdgBase(env, "XDG_DATA_HOME", ".local/share");

    HostSettings s;
    const auto file = env("LARKLOOM_CONFIG_FILE");
    s.configFile = absolute(file && !file->empty() ? fs::path(*file) : configHome / "larkloom" / "host.conf", cwd);

    const auto values = readFile(s.configFile);
    auto setting = [&](const char* key, const char* envName) -> std::optional<std::string> {
        if (const auto v = env(envName); v && !v->empty())
            return v;
        if (const auto it = values.find(key); it != values.end() && !it->second.empty())
            return it->second;
        return std::nullopt;
    };
    // Paths in the file are taken from the file's folder, paths in the environment from the start directory.
    auto path = [&](const char* key, const char* envName, const fs::path& fallback) {
        if (const auto v = env(envName); v && !v->empty())
            return absolute(*v, cwd);
        if (const auto it = values.find(key); it != values.end() && !it->second.empty())
            return absolute(it->second, s.configFile.parent_path());
        return absolute(fallback, cwd);
    };

    s.dataDir = path("data_dir", "LARKLOOM_DATA_DIR", dataHome / "larkloom" / "server");
    s.homeDir = path("home_dir", "LARKLOOM_HOME_DIR", dataHome / "larkloom" / "home");
    s.userId = protocol::toUpper(setting("user_id", "LARKLOOM_USER_ID").value_or(loginUserId()));
    if (const auto v = setting("trace", "LARKLOOM_TRACE"))
        s.trace = parseSwitch(*v).value_or(false);
    // Has to follow home_dir, since the default lies inside that directory.
    s.traceFile = path("trace_file", "LARKLOOM_TRACE_FILE", s.homeDir / "trace.log");
    s.server = setting("server", "LARKLOOM_SERVER").value_or("");
    s.knownServersFile = path("known_servers", "LARKLOOM_KNOWN_SERVERS", configHome / "larkloom" / "known_servers");
    s.caFile = path("ca_file", "LARKLOOM_CA_FILE", {});
    if (const auto v = setting("timeout", "LARKLOOM_TIMEOUT")) {
        int seconds = 0;
        const auto [end, err] = std::from_chars(v->data(), v->data() + v->size(), seconds);
        // The whole text must be a positive number that fits an int: "45" is taken, while "45s",
        // "0" or an overflow keep the default of 30.
        if (err == std::errc() && end == v->data() + v->size() && seconds > 0)
            s.timeoutSeconds = seconds;
    }
    return s;
}

} // namespace host
