// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"
#include "siteupload.h"
#include "server/sites/transfers.h"

#include <memory>
#include <optional>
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

/// GRPH, on a reader. The upload finishes later on a writer.
std::unique_ptr<Upload> openChartUpload(RequestContext& ctx, Application& app, UploadRefusal* why);
/// The first half of a UL, on a reader; nothing (and why) when it is refused.
std::optional<UploadTarget> uploadTarget(RequestContext& ctx, UploadRefusal* why);
/// The second half, without the lock: the path is resolved (which reads folders) and checked
/// again when the upload commits.
std::unique_ptr<Upload> openSiteUpload(Application& app, UploadTarget target, UploadRefusal* why);
/// DL, GET_TPL, GET_HLP and GET_GRPH.
std::unique_ptr<Download> openDownload(RequestContext& ctx);

} // namespace server::handlers
