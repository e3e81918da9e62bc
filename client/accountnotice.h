// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/usersite.h"

#include <QString>

namespace client {

/// What the account state says before a session goes on.
struct AccountNotice {
    enum class Kind { None, DirMissing, LostAccess, ServiceDown, OutOfSpace };
    Kind kind = Kind::None;
    QString text;
    int style = 0;             ///< message box style
    bool endsSession = false;  ///< the window unloads after the message
};

/// The first notice that applies to an existing site, in the order the account flags are checked.
AccountNotice accountNotice(const protocol::UserSite& site);

} // namespace client
