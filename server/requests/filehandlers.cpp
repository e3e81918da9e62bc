// SPDX-License-Identifier: MIT
#include "filehandlers.h"

#include "application.h"
#include "chartupload.h"
#include "siteupload.h"
#include "server/sites/access.h"
#include "server/sites/filedownload.h"
#include "server/sites/files.h"
#include "server/sites/memorydownload.h"
#include "server/sites/path.h"
#include "server/sites/spoolfile.h"
#include "server/sites/templateicon.h"
#include "server/sites/tree.h"
#include "server/sites/updates.h"
#include "server/store/builtinassets.h"
#include "server/store/config.h"
#include "server/store/sites.h"
#include "server/store/templates.h"

#include "protocol/dosname.h"
#include "protocol/fileinforecord.h"
#include "protocol/remotepath.h"
#include "protocol/renamerecord.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <fcntl.h>

#include <algorithm>

namespace server::handlers {

namespace {

// Answers requests that list, inspect and change the files of the caller's own site, and opens
// uploads and downloads. File handlers start from callerSite, and without a usable site they
// return the empty string, which is the failure form. Those that change something act through
// SiteFiles, then bring the usage figures into line where bytes may have moved, and end in
// changed, which dates the site and answers "OK". A site upload is opened in two steps:
// uploadTarget collects what comes from the request and the database, and openSiteUpload continues
// from that target without the request context.
constexpr std::string_view ok = "OK";

// The row travels with the opened tree because handlers need both: the tree to reach files, the
// row for the domain, the rights and the date of the last update.
struct CallerSite {
    SiteRow row;
    SitePath site;
};

// The caller's site record when the caller may work on its files: the module's keys let the
// caller in and the site has not lost its access.
std::optional<SiteRow> usableSite(const RequestContext& ctx)
{
    auto row = SiteStore(ctx.db).find(ctx.caller.userId);
    // The tests run from left to right, so the row is looked into only when there is one, and the
    // configuration is loaded only for a site that still has its access.
    if (!row || row->lostAccess || !mayUseSites(ctx.caller, loadConfig(ctx.db)))
        return std::nullopt;
    return row;
}

// The caller's own site tree; nothing as above, or when its directory is missing. Only the
// sysop's site at a domain's root reaches the other users' sites below it.
std::optional<CallerSite> callerSite(const RequestContext& ctx)
{
    auto row = usableSite(ctx);
    if (!row)
        return std::nullopt;
    auto site = openSiteTree(ctx.db, ctx.paths, *row, ctx.caller.sysop);
    if (!site)
        return std::nullopt;
    site->useNames(&ctx.names);
    return CallerSite{std::move(*row), std::move(*site)};
}

// A path field of a request record. A NUL ends the text only when nothing but padding follows
// it; a name hidden behind a NUL refuses the request.
std::optional<std::string> pathField(std::span<const std::uint8_t> field)
{
    const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
    // "A.HTM", a NUL and then blanks passes; "A.HTM", a NUL and then ".EXE" is refused. Without
    // any NUL the search ends at the field's end and the range is empty, so a path that fills its
    // whole field passes.
    if (std::any_of(nul, field.end(), [](std::uint8_t b) { return b != 0 && b != ' '; }))
        return std::nullopt;
    return protocol::trim(protocol::readText(field));
}

std::optional<std::string> requestPath(std::string_view payload)
{
    protocol::FileInfoRecord record;
    if (!record.assign(payload))
        return std::nullopt;
    // The span looks into the local record; pathField copies the text out, so nothing refers to
    // the record after the return.
    return pathField(record.bytes().subspan(protocol::FileInfoRecord::Path.offset, protocol::FileInfoRecord::Path.width));
}

// The failure form, with the reason for whoever asked for one.
std::string refuse(const RequestContext& ctx, std::string why)
{
    if (ctx.refusal)
        *ctx.refusal = std::move(why);
    return {};
}

// Why the names of a path are refused: the first one that is no DOS name; "" when all are.
std::string nameRefusal(std::string_view path, bool lastIsFile)
{
    // Splits at backslashes and skips empty parts: "\PICS\A.HTM" yields "", "PICS" and "A.HTM".
    // Only a part that reaches the end of the path is tested as a file name, so in "PICS\" the
    // name is held to the directory rule even when lastIsFile is set.
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        if (lastIsFile && end == path.size()) {
            if (!protocol::dosname::isFileName(name))
                return "\"" + std::string(name)
                    + "\" is not a DOS file name (up to 8 letters or digits, a period and up to 3 more)";
        } else if (!protocol::dosname::isDirName(name)) {
            return "\"" + std::string(name) + "\" is not a DOS directory name (up to 8 letters or digits, no period)";
        }
    }
    return {};
}

std::string unlistedFolderRefusal()
{
    // The figure is worked out from the protocol constants, so the message follows them when they
    // change.
    return "the site cannot list what is in a folder whose path is longer than "
        + std::to_string(protocol::MaxDirRequest - protocol::request::Dir.size() - 1) + " characters";
}

// Called after makeDirectory has failed, to find the reason by looking again. The tests go from
// the spelling of the path to the state of the disk, and the last message stands for whatever none
// of them explains.
std::string makeDirRefusal(const SitePath& site, std::string_view path)
{
    if (auto why = nameRefusal(path, false); !why.empty())
        return why;
    const auto place = site.directory(path);
    if (!place)
        return "the path is not allowed on this site";
    if (place->isRoot())
        return "the site's root cannot be made again";
    if (!place->parentExists)
        return "the folder it would go in does not exist";
    if (place->exists() && !place->isDirectory())
        return "a file of that name is there";
    return "the directory could not be made on the server's disk";
}

// Looks for the reason after a rename has failed, the source first and then the target. The order
// matters for the message: the link is blamed only once the target itself has been found
// acceptable.
std::string renameRefusal(const SitePath& site, std::string_view from, std::string_view to)
{
    const auto old = site.file(from);
    if (!old || !old->isFile())
        return "the file is no longer there";
    if (auto why = nameRefusal(to, true); !why.empty())
        return why;
    const auto place = site.file(to);
    if (!place)
        return "the new name is not allowed on this site";
    if (!place->parentExists)
        return "the folder it would go in does not exist";
    if (place->exists())
        return "a file or folder of that name already exists";
    if (old->link)
        return "it is a link that would lead out of the site from its new place";
    return "the file could not be renamed on the server's disk";
}

std::string changed(const RequestContext& ctx, const CallerSite& site, bool done)
{
    if (!done)
        return {};
    // The date is written only when it differs from today's, so further changes on the same day
    // cost no database write.
    if (site.row.updatedDate != dosToday(ctx.now))
        markSiteUpdated(ctx.db, site.row.userId, ctx.now);
    return std::string(ok);
}

} // namespace

std::string dirRead(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    if (!site)
        return {};
    // Asking for the root is taken as the occasion to install the icon; this happens before the
    // folder is read, and requests for other folders skip it.
    if (protocol::trim(ctx.request.argument) == "\\")
        installTemplateIcon(ctx.paths, site->row.domain, &ctx.usage);
    const auto names = SiteFiles(site->site).subdirectories(ctx.request.argument);
    if (!names)
        return {};
    std::string reply;
    // Each name is followed by a tab, the last one too: "A" and "B" give "A", tab, "B", tab. A
    // folder without subdirectories gives an empty reply, the same text as a failure.
    for (const std::string& name : *names)
        reply += name + protocol::Tab;
    return reply;
}

std::string filRead(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    if (!site)
        return {};
    // (a=NAME) asks for the page after NAME of a folder too large for one listing.
    const auto listing = SiteFiles(site->site).listing(ctx.request.argument, ctx.request.option("a").value_or(""));
    return listing ? listing->toString() : std::string();
}

std::string infRead(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    if (!site)
        return {};
    const auto info = SiteFiles(site->site).info(ctx.request.argument);
    return info ? info->toString() : std::string();
}

std::string deleteFile(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    const auto path = requestPath(ctx.payload);
    if (!site || !path)
        return {};
    SiteFiles::Freed freed;
    const bool done = SiteFiles(site->site).removeFile(*path, &freed);
    // One file's size is known exactly, so the figure is corrected by the difference instead of
    // being walked anew: 500 bytes freed adjusts it by -500. A failed removal leaves it alone.
    if (done)
        ctx.usage.adjust(freed.local, -freed.bytes);
    return changed(ctx, *site, done);
}

std::string removeDir(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    const auto path = requestPath(ctx.payload);
    if (!site || !path)
        return {};
    const bool done = SiteFiles(site->site).removeDirectory(*path);
    // Whatever went (links, nested sites), the figures of this tree are walked anew.
    ctx.usage.forget(site->site.root());
    return changed(ctx, *site, done);
}

std::string makeDir(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    const auto path = requestPath(ctx.payload);
    if (!site || !path)
        return {};
    if (!mayCreateSubdirs(ctx.caller, loadConfig(ctx.db), site->row))
        return refuse(ctx, "this site may not have sub-directories");
    // A folder the listings cannot reach would hide what is put into it.
    if (!protocol::isListedFolder(*path))
        return refuse(ctx, unlistedFolderRefusal());
    // makeDirectory only tells that it failed; makeDirRefusal then works out the words. The right
    // to have sub-directories and the length of the path were settled before the disk is touched.
    if (!SiteFiles(site->site).makeDirectory(*path))
        return refuse(ctx, makeDirRefusal(site->site, *path));
    return changed(ctx, *site, true);
}

std::string renameFile(RequestContext& ctx)
{
    const auto site = callerSite(ctx);
    protocol::RenameRecord record;
    if (!site || !record.assign(ctx.payload))
        return {};
    // Both paths are cut from the same record by offset and width, and one bad field refuses the
    // whole request before either path is used.
    const auto from = pathField(record.bytes().subspan(protocol::RenameRecord::OldPath.offset, protocol::RenameRecord::OldPath.width));
    const auto to = pathField(record.bytes().subspan(protocol::RenameRecord::NewPath.offset, protocol::RenameRecord::NewPath.width));
    if (!from || !to)
        return {};
    // Only the folder of the new name is tested, so this check does not stop a file from being
    // moved out of a folder that cannot be listed.
    if (!protocol::isListedFolder(protocol::remoteParent(*to)))
        return refuse(ctx, unlistedFolderRefusal());
    if (!SiteFiles(site->site).rename(*from, *to))
        return refuse(ctx, renameRefusal(site->site, *from, *to));
    // A file renamed into a site below this one moves bytes between figures.
    ctx.usage.forget(site->site.root());
    return changed(ctx, *site, true);
}

std::string templatesRead(RequestContext& ctx)
{
    // A page made from a template goes into the caller's site: no usable site, no templates.
    const auto row = usableSite(ctx);
    if (!row)
        return {};
    TemplateStore store(ctx.db);
    // The store is seeded before it is read, here and for GET_TPL in openDownload, so the catalog
    // and the template bodies are read from the same state.
    store.seed();
    installTemplateIcon(ctx.paths, row->domain, &ctx.usage);
    return store.catalog().toString();
}

// The spool file is created only after rights and name have passed, so a refused request leaves
// none behind. A null result goes with a reason other than None, and the upload is given the
// lower-case name from chartName, not the one the client sent.
std::unique_ptr<Upload> openChartUpload(RequestContext& ctx, Application& app, UploadRefusal* why)
{
    UploadRefusal refusal = UploadRefusal::None;
    std::unique_ptr<Upload> upload;
    const auto name = ChartUpload::chartName(protocol::trim(ctx.request.argument));
    if (!ctx.caller.sysop)
        refusal = UploadRefusal::Rights;
    else if (!name)
        refusal = UploadRefusal::Name;
    else if (auto file = SpoolFile::create(ctx.paths.spool()))
        upload = std::make_unique<ChartUpload>(app, *name, std::move(file), ctx.caller.userId);
    else
        refusal = UploadRefusal::Io;
    if (why)
        *why = refusal;
    return upload;
}

std::optional<UploadTarget> uploadTarget(RequestContext& ctx, UploadRefusal* why)
{
    auto row = usableSite(ctx);
    if (!row) {
        if (why)
            *why = UploadRefusal::Rights;
        return std::nullopt;
    }
    UploadTarget target;
    // The fenced sites must be worked out before the next line moves the row away.
    target.fenced = fencedSites(ctx.db, *row, ctx.caller.sysop);
    target.row = std::move(*row);
    target.wholeDomain = ctx.caller.sysop;
    target.remote = protocol::trim(ctx.request.argument);
    return target;
}

std::unique_ptr<Upload> openSiteUpload(Application& app, UploadTarget target, UploadRefusal* why)
{
    UploadRefusal refusal = UploadRefusal::None;
    std::unique_ptr<Upload> upload;
    auto site = openSiteTree(app.paths(), target.row, target.fenced);
    if (site)
        site->useNames(&app.names());
    // Declared ahead of the chain of tests because the lookup fills it in one of the conditions
    // and the last branch builds the upload from it.
    std::optional<SitePath::Place> place;
    if (!site)
        refusal = UploadRefusal::Path;
    else if (!SitePath::isFilePath(target.remote))
        refusal = UploadRefusal::Name;
    else if (!protocol::isListedFolder(protocol::remoteParent(target.remote)))
        refusal = UploadRefusal::Path; // stored there, the file would never be listed
    else if (place = site->file(target.remote); !place || !place->parentExists || (place->exists() && !place->isFile()))
        refusal = UploadRefusal::Path;
    else {
        // The spool file is made once the upload is prepared: a new inode may wait for the disk.
        target.remote = place->remote;
        upload = std::make_unique<SiteUpload>(
            app, std::move(target),
            [spool = app.paths().spool(), folder = place->entry.dir] { return SpoolFile::create(spool, folder->fd()); });
    }
    if (why)
        *why = refusal;
    return upload;
}

// Chooses the source by keyword. Chart help and stored charts need no usable site, templates need
// one but no opened tree, and any other keyword is taken as a file of the caller's own site. A
// null result means there is nothing to send.
std::unique_ptr<Download> openDownload(RequestContext& ctx)
{
    const std::string& keyword = ctx.request.keyword;
    if (keyword == "GET_HLP")
        return std::make_unique<MemoryDownload>(std::string(builtin::chartHelp()), builtin::stamp());
    if (keyword == "GET_GRPH")
        return openStoredChart(ctx.db, ctx.request.argument);
    if (keyword == "GET_TPL") {
        if (!usableSite(ctx))
            return nullptr;
        TemplateStore store(ctx.db);
        store.seed();
        auto body = store.body(ctx.request.argument);
        if (!body)
            return nullptr;
        return std::make_unique<MemoryDownload>(std::move(*body), builtin::stamp());
    }
    const auto site = callerSite(ctx);
    if (!site)
        return nullptr;
    const auto place = site->site.file(ctx.request.argument);
    // Directories stop here too: only a plain file is opened for sending.
    if (!place || !place->isFile())
        return nullptr;
    return FileDownload::fromDescriptor(place->open(O_RDONLY));
}

} // namespace server::handlers
