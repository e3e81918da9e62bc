// SPDX-License-Identifier: MIT
#pragma once

#include "requestcontext.h"
#include "transfers.h"

#include <memory>
#include <string>

namespace server {
class Application;
}

/// Requests on the files of the caller's site, the templates and the chart files.
namespace server::handlers {

std::string dirRead(RequestContext& ctx);
std::string filRead(RequestContext& ctx);
std::string infRead(RequestContext& ctx);
std::string deleteFile(RequestContext& ctx);
std::string removeDir(RequestContext& ctx);
std::string makeDir(RequestContext& ctx);
std::string renameFile(RequestContext& ctx);
std::string templatesRead(RequestContext& ctx);

/// UL and GRPH. The upload finishes later, under the application's lock.
std::unique_ptr<Upload> openUpload(RequestContext& ctx, Application& app, UploadRefusal* why);
/// DL, GET_TPL, GET_HLP and GET_GRPH.
std::unique_ptr<Download> openDownload(RequestContext& ctx);

} // namespace server::handlers
