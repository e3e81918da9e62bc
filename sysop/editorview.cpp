// SPDX-License-Identifier: MIT
#include "editorview.h"

#include "tables.h"

#include "ui/dostexts.h"

#include "protocol/asciicase.h"
#include "protocol/numbers.h"

namespace sysop {

namespace {

using protocol::UserSite;

// Translates between a site record and the texts and check boxes of the editor. editorView reads a
// record into display values, and applyEditor puts the boxes back into the same record.
// applyEditor sets just the fields that have a box, so the usage figure, the dates and the status
// flags go back as they were read. Numbers and dates pass through shared helpers on the way to
// text.
QString shown(const UserSite& s, protocol::TextField f) { return QString::fromStdString(s.get(f)); }
QString number(std::int64_t v) { return QString::fromStdString(protocol::numberText(v)); }
// A checked box is stored as -1, not 1. editorView tests flags for nonzero, so either value would
// show as checked.
std::int16_t onOff(bool b) { return b ? -1 : 0; }

} // namespace

QString dateText(std::uint16_t packedDate) { return ui::shortDateText(ui::DosDateToDate(packedDate)); }

// The four date and expiry texts start empty and are filled in only where they apply, since an
// empty text means a hidden label.
EditorView editorView(const UserSite& s)
{
    EditorView v;
    v.userId = shown(s, UserSite::UserId);
    v.dir = shown(s, UserSite::SiteDir);
    v.domain = shown(s, UserSite::SiteDomain);
    v.title = shown(s, UserSite::Title);
    v.description = shown(s, UserSite::Description);
    v.email = shown(s, UserSite::Email);
    v.maxSpace = number(s.get(UserSite::SpaceLimit));
    v.spaceUsed = QStringLiteral("bytes (") + number(s.get(UserSite::SpaceInUse)) + QStringLiteral(" used)");
    v.inDirectory = s.get(UserSite::InDirectoryFlag) != 0;
    v.inUserlist = s.get(UserSite::InUserlistFlag) != 0;
    v.allowEmail = s.get(UserSite::AllowEmailFlag) != 0;
    v.allowDirs = s.get(UserSite::CanCreateSubdirs) != 0;
    // The new and delete markers are opposites drawn from one field, so exactly one of them is
    // shown.
    v.newShown = s.get(UserSite::SiteExists) == 0;
    v.deleteShown = !v.newShown;
    v.active = s.get(UserSite::PageActive) != 0;
    // A site that does not exist yet stops here: its status flags stay false and its date texts
    // empty. Whatever a new site must show, such as the active box, has to be set above this
    // point.
    if (v.newShown)
        return v;
    v.outOfSpace = s.get(UserSite::OutOfSpaceFlag) != 0;
    v.dirMissing = s.get(UserSite::DirMissingFlag) != 0;
    v.lostAccess = s.get(UserSite::LostAccessFlag) != 0;
    v.created = QStringLiteral("Creation Date: ") + dateText(s.getWord(UserSite::CreatedDate));
    // A zero date means there is no update to show, so the label stays hidden instead of showing a
    // converted zero.
    if (s.getWord(UserSite::UpdatedDate) != 0)
        v.updated = QStringLiteral("Last Updated: ") + dateText(s.getWord(UserSite::UpdatedDate));
    // The disabling date and the days left are shown only for an existing page that is switched
    // off.
    if (!v.active) {
        v.disabled = QStringLiteral("Disabled Since: ") + dateText(s.getWord(UserSite::DisabledDate));
        v.expire = QStringLiteral("Days Until Page Expires:") + number(s.get(UserSite::DaysToExpiry));
    }
    return v;
}

// The record must be the one read earlier, because fields without a box are not filled in here.
void applyEditor(UserSite& s, const EditorInput& in)
{
    // Only trailing spaces are cut; a leading space stays part of the name.
    s.set(UserSite::SiteDir, protocol::toUpper(trimRight(in.dir).toStdString()));
    s.set(UserSite::SiteDomain, trimRight(in.domain).toStdString());
    s.set(UserSite::Title, trimRight(in.title).toStdString());
    s.set(UserSite::Description, trimRight(in.description).toStdString());
    s.set(UserSite::Email, protocol::toLower(trimRight(in.email).toStdString()));
    s.set(UserSite::SpaceLimit, protocol::toLong(trimRight(in.maxSpace).toStdString()));
    s.set(UserSite::InDirectoryFlag, onOff(in.inDirectory));
    s.set(UserSite::InUserlistFlag, onOff(in.inUserlist));
    s.set(UserSite::AllowEmailFlag, onOff(in.allowEmail));
    s.set(UserSite::CanCreateSubdirs, onOff(in.allowDirs));
    s.set(UserSite::PageActive, onOff(in.active));
}

} // namespace sysop
