// SPDX-License-Identifier: MIT
#include "configfile.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace server {

namespace {

// Turns a file of key = value lines into command line options and joins them with the real
// arguments. takeConfigOption finds which file to read and removes --config from the arguments,
// readConfigFile makes an option of each line, and mergeOptions lets the arguments win over the
// file. Errors come back as text in the result, and reading stops at the first one.
bool isKeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // getline leaves the '\r' of a CRLF file at the end of the line where the stream doesn't
    // translate it.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

/// The value after '=': quoted, or up to a " #" comment. False when a quote is left open or text
/// other than a comment follows it.
bool parseValue(std::string_view raw, std::string& value)
{
    raw = trimmed(raw);
    value.clear();
    if (raw.starts_with('"')) {
        std::size_t i = 1;
        for (; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\'))
                ++i;
            value += raw[i];
        }
        if (i >= raw.size())
            return false;
        const std::string_view rest = trimmed(raw.substr(i + 1));
        return rest.empty() || rest.starts_with('#');
    }
    // A '#' inside a word belongs to the value: a#b # note gives a#b.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = raw.substr(0, i);
            break;
        }
    value = std::string(trimmed(raw));
    return true;
}

} // namespace

ConfigFile readConfigFile(const std::filesystem::path& file)
{
    ConfigFile config;
    config.file = file;
    std::error_code ec;
    // A missing file is not an error: found stays false, and the caller decides whether that
    // matters.
    if (!std::filesystem::exists(file, ec))
        return config;
    config.found = true;
    std::ifstream in(file);
    if (!in) {
        config.error = file.string() + ": cannot be read";
        return config;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.starts_with('#'))
            continue;
        const auto eq = text.find('=');
        // Without '=' eq is npos and the whole line is the key, so a line "verbose" becomes the
        // switch --verbose.
        std::string key(trimmed(text.substr(0, eq)));
        const auto where = file.string() + ":" + std::to_string(number) + ": ";
        if (key.empty() || !std::all_of(key.begin(), key.end(), isKeyChar)) {
            config.error = where + "expected key = value, not '" + std::string(text) + "'";
            return config;
        }
        // max_clients = 5 becomes --max-clients=5; mergeOptions compares names exactly, so both
        // spellings must end up alike.
        std::replace(key.begin(), key.end(), '_', '-');
        std::string option = "--" + key;
        if (eq != std::string_view::npos) {
            std::string value;
            if (!parseValue(text.substr(eq + 1), value)) {
                config.error = where + "the value of " + key + " is badly quoted";
                return config;
            }
            if (value.empty()) {
                config.error = where + key + " has no value";
                return config;
            }
            option += "=" + value;
        }
        // Both vectors grow together: lines[i] is the line that options[i] came from.
        config.options.push_back(std::move(option));
        config.lines.push_back(number);
    }
    return config;
}

ConfigChoice takeConfigOption(std::vector<std::string>& args, std::string_view fallback)
{
    ConfigChoice choice{std::filesystem::path(fallback), false, {}};
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--")
            break;
        if (args[i] == "--config" || args[i].starts_with("--config=")) {
            std::string value;
            std::size_t count = 1;
            if (args[i] == "--config") {
                if (i + 1 < args.size())
                    value = args[i + 1];
                count = 2;
            } else {
                value = args[i].substr(9);
            }
            // Also reached when --config is the last argument, since value then stays empty.
            if (value.empty()) {
                choice.error = "--config needs a file";
                return choice;
            }
            choice.file = value;
            choice.named = true;
            // The next argument moves to position i, so i must not advance. With several --config
            // options the last one wins.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(std::min(i + count, args.size())));
            continue;
        }
        ++i;
    }
    return choice;
}

// "--port=80" gives "--port", and an argument without '=' is returned whole. The result points
// into arg and must not outlive it.
std::string_view optionName(std::string_view arg) { return arg.substr(0, arg.find('=')); }

std::vector<std::string> mergeOptions(const std::vector<std::string>& fromFile, const std::vector<std::string>& args)
{
    std::set<std::string, std::less<>> given;
    for (const auto& a : args) {
        if (a == "--")
            break;
        if (a.starts_with("--"))
            given.emplace(optionName(a));
    }
    std::vector<std::string> merged;
    // With --port=80 and --log=a in the file and --port=90 given, the result is --log=a --port=90.
    // An option repeated within the file is kept each time.
    for (const auto& option : fromFile)
        if (!given.contains(optionName(option)))
            merged.push_back(option);
    // The arguments go last and unchanged, so a "--" among them can't cut off the options from the
    // file.
    merged.insert(merged.end(), args.begin(), args.end());
    return merged;
}

} // namespace server
