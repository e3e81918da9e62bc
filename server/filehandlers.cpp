// SPDX-License-Identifier: MIT
#include "filehandlers.h"

#include "application.h"

namespace server::handlers {

// Answers the file requests without reading the request or touching a file: the handlers return an
// empty reply, an upload is refused for want of rights, and a download is not opened.
std::string dirRead(RequestContext&) { return {}; }
std::string filRead(RequestContext&) { return {}; }
std::string infRead(RequestContext&) { return {}; }
std::string deleteFile(RequestContext&) { return {}; }
std::string removeDir(RequestContext&) { return {}; }
std::string makeDir(RequestContext&) { return {}; }
std::string renameFile(RequestContext&) { return {}; }
std::string templatesRead(RequestContext&) { return {}; }

std::unique_ptr<Upload> openUpload(RequestContext&, Application&, UploadRefusal* why)
{
    // The caller may pass null when it does not need the reason.
    if (why)
        *why = UploadRefusal::Rights;
    return nullptr;
}

std::unique_ptr<Download> openDownload(RequestContext&) { return nullptr; }

} // namespace server::handlers
