// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <string_view>

namespace web {

/// Content types by file extension, as the system's MIME table (/etc/mime.types) gives them.
class MimeTypes {
public:
    /// The system's table; a few common types when it cannot be read.
    static MimeTypes system();
    /// Lines of "type ext ext ..."; "#" starts a comment.
    static MimeTypes read(std::istream& in);

    /// The type of a file name by its extension, without regard to case; text and HTML types carry
    /// no charset, since the sites' pages come in whatever encoding their authors used.
    std::string_view typeOf(std::string_view fileName) const;

private:
    std::map<std::string, std::string, std::less<>> m_byExtension; ///< lower case
};

} // namespace web
