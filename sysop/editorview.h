// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/usersite.h"

#include <QString>


namespace sysop {

/// What the User Editor shows for a site record read with SYSUSR (the steps of "Show a user").
/// A date text that is empty is a hidden label.
struct EditorView {
    QString userId, dir, domain, title, description, email, maxSpace, spaceUsed;
    bool inDirectory = false, inUserlist = false, allowEmail = false, allowDirs = false;
    bool newShown = false, deleteShown = false;
    bool outOfSpace = false, dirMissing = false, lostAccess = false;
    /// "Page currently active". A new site shows what the server proposes for it (active), so
    /// that a site the sysop creates does not start disabled and run towards its expiry.
    bool active = false;
    QString created, updated, disabled, expire;
};

EditorView editorView(const protocol::UserSite& site);

/// The space box's width: a Long's whole range as decimal text (" 2147483647", "-2147483647"),
/// so that a shown limit is never cut and saved cut.
inline constexpr int MaxSpaceLength = 11;

/// What Save takes from the editor's boxes.
struct EditorInput {
    QString dir, domain, title, description, email, maxSpace;
    bool inDirectory = false, inUserlist = false, allowEmail = false, allowDirs = false, active = false;
};

/// The record Save sends: the one read, with the boxes put in (directory in upper case, e-mail in
/// lower case, the space by the Long rule); every other byte as read.
void applyEditor(protocol::UserSite& site, const EditorInput& input);

/// A packed date in the system's short date format.
QString dateText(std::uint16_t packedDate);

} // namespace sysop
