// SPDX-License-Identifier: MIT
#include "mimetypes.h"

#include "protocol/asciicase.h"

#include <fstream>
#include <sstream>

namespace web {

namespace {

// Turns a file name's extension into a content type, using the system's MIME table or a short
// built-in one when that file cannot be opened or yields no extension. Both go through the same
// line reader, which stores extensions in lower case; lookups lower theirs to match.
constexpr std::string_view fallbackType = "application/octet-stream";

constexpr std::string_view fallbackTable = "text/html htm html\n"
                                           "text/plain txt asc\n"
                                           "text/css css\n"
                                           "application/javascript js\n"
                                           "image/gif gif\n"
                                           "image/jpeg jpg jpeg\n"
                                           "image/png png\n";

} // namespace

MimeTypes MimeTypes::system()
{
    std::ifstream in("/etc/mime.types");
    if (in) {
        MimeTypes table = read(in);
        if (!table.m_byExtension.empty())
            return table;
    }
    std::istringstream fallback{std::string(fallbackTable)};
    return read(fallback);
}

MimeTypes MimeTypes::read(std::istream& in)
{
    MimeTypes table;
    std::string line;
    while (std::getline(in, line)) {
        // A line without "#" stays whole, because substr takes npos as "to the end".
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string type, ext;
        if (!(words >> type) || type.find('/') == std::string::npos)
            continue;
        // The first type that names an extension keeps it, as the table's readers do.
        while (words >> ext)
            table.m_byExtension.emplace(protocol::toLower(ext), type);
    }
    return table;
}

std::string_view MimeTypes::typeOf(std::string_view fileName) const
{
    const auto dot = fileName.rfind('.');
    // A dot before the last "/" belongs to a folder, so "a.b/readme" gets the fallback type, while
    // "x.tar.gz" is looked up as "gz".
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return fallbackType;
    const auto it = m_byExtension.find(protocol::toLower(fileName.substr(dot + 1)));
    // The view points into the table's own string, so it must not outlive the table.
    return it == m_byExtension.end() ? fallbackType : std::string_view(it->second);
}

} // namespace web
