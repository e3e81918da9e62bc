// SPDX-License-Identifier: MIT
#include "protocol/usersite.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Record, TextIsBlankPaddedCutAndReadUpToNul)
{
    UserSite s;
    s.set(UserSite::SiteDir, "abcdefghijkl");
    EXPECT_EQ(s.get(UserSite::SiteDir), "abcdefghi");
    s.set(UserSite::SiteDir, "AB");
    EXPECT_EQ(s.data()[34 + 2], ' ');
    EXPECT_EQ(s.get(UserSite::SiteDir), "AB");
    s.data()[35] = 0;
    EXPECT_EQ(s.get(UserSite::SiteDir), "A");
}

TEST(Record, IntegersAreLittleEndianAtTheirOffsets)
{
    UserSite s;
    s.set(UserSite::SpaceLimit, 0x01020304);
    EXPECT_EQ(s.data()[271], 0x04);
    EXPECT_EQ(s.data()[274], 0x01);
    s.set(UserSite::PasswordsAllowed, -1);
    EXPECT_EQ(s.data()[327], 0xFF);
    EXPECT_EQ(s.data()[328], 0xFF);
    EXPECT_EQ(s.get(UserSite::PasswordsAllowed), -1);
}
