// SPDX-License-Identifier: MIT
#include "accountnotice.h"

#include "host/dialogkit.h"

namespace client {

// Turns the flags of a site into one message, testing them one by one and returning at the first
// that is not zero. The order is therefore the priority: a site with both LostAccessFlag and
// OutOfSpaceFlag set gets only the LostAccess text.
AccountNotice accountNotice(const protocol::UserSite& site)
{
    using protocol::UserSite;
    if (site.get(UserSite::DirMissingFlag) != 0)
        return {AccountNotice::Kind::DirMissing,
                QStringLiteral("The Directory Of You're Home Page Is Missing!!\n Please Notify The System Operator!"),
                host::MsgStyle::Exclamation, true};
    if (site.get(UserSite::LostAccessFlag) != 0)
        return {AccountNotice::Kind::LostAccess,
                QStringLiteral("You're Home Page Has Been Disabled \n(and will be removed within ")
                    + QString::number(site.get(UserSite::DaysToExpiry))
                    + QStringLiteral(" Days! \nPlease Contact The System Operator To Update Your Account!"),
                host::MsgStyle::Exclamation, true};
    if (site.get(UserSite::ServiceDownFlag) != 0)
        return {AccountNotice::Kind::ServiceDown,
                QStringLiteral("Larkloom Is Currently Not Available! \nPlease Notify The System Operator!"),
                host::MsgStyle::Exclamation, true};
    // The one notice that leaves the session open, since the user needs it to delete files as the
    // text asks.
    if (site.get(UserSite::OutOfSpaceFlag) != 0)
        return {AccountNotice::Kind::OutOfSpace,
                QStringLiteral("You're Home Page Has Been Disabled, \nBecause it Exceeded The Space Limit. \n"
                               "Please Delete Some Files Now!"),
                host::MsgStyle::Information, false};
    // With no flag set, the defaults give Kind::None, an empty text and endsSession false.
    return {};
}

} // namespace client
