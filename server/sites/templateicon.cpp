// SPDX-License-Identifier: MIT
#include "templateicon.h"

#include "dirwalk.h"
#include "names.h"
#include "path.h"
#include "spoolfile.h"
#include "server/store/builtinassets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace server {

bool installTemplateIcon(const Paths& paths, std::string_view domain, SiteUsage* usage)
{
    // The domain comes from a site record; it names one directory of the web root, nothing else.
    if (!sitenames::validDomain(domain))
        return false;
    // Below the web root every step is taken on descriptors without following links, so a
    // folder swapped for a link never gets the icon written elsewhere.
    const int web = ::open(paths.webRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (web < 0)
        return false;
    const DirHandle webDir(web);
    const std::string domainName(domain);
    ::mkdirat(web, domainName.c_str(), 0755);
    const int domainFd = dirwalk::openDir(web, domainName);
    if (domainFd < 0)
        return false;
    const DirHandle domainDir(domainFd);
    ::mkdirat(domainFd, std::string(templateDir).c_str(), 0755);
    const int dirFd = dirwalk::openDir(domainFd, std::string(templateDir));
    if (dirFd < 0)
        return false;
    const DirHandle dir(dirFd);
    struct stat st {};
    if (::fstatat(dirFd, "EMAIL.GIF", &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    auto file = SpoolFile::create(paths.spool());
    if (!file)
        return false;
    const auto gif = builtin::emailGif();
    const bool stored = file->write({reinterpret_cast<const char*>(gif.data()), gif.size()})
        && file->finish(protocol::fromDosStamp(builtin::stamp()), 0644) && file->moveTo(dirFd, "EMAIL.GIF");
    if (stored && usage)
        usage->forget(paths.webRoot() / domainName / std::string(templateDir) / "EMAIL.GIF");
    return stored;
}

} // namespace server
