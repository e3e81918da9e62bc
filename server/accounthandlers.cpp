// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

namespace server::handlers {

// Defines eighteen request handlers of one shape: each takes a RequestContext by reference,
// neither reads nor changes it, and returns an empty string. They share no state and do not call
// one another, so they may run in any order. A caller gets the same empty reply whatever the
// request holds, and no error is raised here.
std::string webAccessRead(RequestContext&) { return {}; }
std::string webAccessWrite(RequestContext&) { return {}; }
std::string userItemRead(RequestContext&) { return {}; }
std::string userItemWrite(RequestContext&) { return {}; }
std::string passwordRead(RequestContext&) { return {}; }
std::string passwordWrite(RequestContext&) { return {}; }
std::string webConfigRead(RequestContext&) { return {}; }
std::string webConfigWrite(RequestContext&) { return {}; }
std::string hostsRead(RequestContext&) { return {}; }
std::string hostsWrite(RequestContext&) { return {}; }
std::string userDirsRead(RequestContext&) { return {}; }
std::string userDirsWrite(RequestContext&) { return {}; }
std::string userListRead(RequestContext&) { return {}; }
std::string sysUserRead(RequestContext&) { return {}; }
std::string sysUserWrite(RequestContext&) { return {}; }
std::string userDelete(RequestContext&) { return {}; }
std::string nextUser(RequestContext&) { return {}; }
std::string prevUser(RequestContext&) { return {}; }

} // namespace server::handlers
