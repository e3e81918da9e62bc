// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/webconfig.h"

#include <QString>

#include <array>
#include <cstdint>

namespace sysop {

/// The `Flags` bits each configuration screen edits; each leaves the other's as they are.
inline constexpr std::uint8_t Screen1Bits = protocol::WebConfig::UserDirsEnabled | protocol::WebConfig::UserlistEnabled |
                                            protocol::WebConfig::CheckProfanities | protocol::WebConfig::Top10Enabled;
inline constexpr std::uint8_t Screen2Bits = protocol::WebConfig::DeleteEmptyDirs | protocol::WebConfig::UsersChooseDir |
                                            protocol::WebConfig::DeleteWithoutDefault | protocol::WebConfig::CountReloads;

/// The bits of `mask` taken from `boxes`, the others from `flags`.
std::uint8_t mergeFlagBits(std::uint8_t flags, std::uint8_t mask, std::uint8_t boxes);

/// The two boxes "A/A Mode" and "C/S Mode" of `LogonNoticeMode`.
struct LogonBoxes {
    bool aaMode = false;
    bool csMode = false;
    friend bool operator==(const LogonBoxes&, const LogonBoxes&) = default;
};
/// 1 checks both, 2 "A/A Mode", 3 "C/S Mode"; 0 and any other value neither.
LogonBoxes logonBoxes(std::int16_t mode);
/// 1 for both, 2 for "A/A Mode" alone, 3 for "C/S Mode" alone, else 0.
std::int16_t LogonNoticeMode(const LogonBoxes& boxes);

/// What "Configuration Screen 1" shows: `Text1(0)`..`Text1(9)`, `SSCheck1(0)`..`SSCheck1(3)`, `Logan`.
struct Screen1Values {
    std::array<QString, 10> text;
    std::array<bool, 4> check{};
    LogonBoxes logon;
};
/// The text boxes' input limits; 0 = none.
inline constexpr std::array<int, 10> Screen1Limits = {17, 17, 17, 17, 17, 13, 13, 0, 17, 13};

Screen1Values screen1From(const protocol::WebConfig& config);
/// Stores the boxes in upper case, this screen's four flag bits and the logon notice mode.
void applyScreen1(protocol::WebConfig& config, const Screen1Values& values);

/// What "Configuration Screen 2" shows: the `Domain` text, `Text1(0)`..`Text1(15)`,
/// `SSCheck1(0)`..`SSCheck1(5)` and the `Audit` option (-1 when none is selected).
struct Screen2Values {
    QString domain;
    std::array<QString, 16> text;
    std::array<bool, 6> check{};
    int audit = -1;
};
inline constexpr int Screen2Limit = 17;

Screen2Values screen2From(const protocol::WebConfig& config);
/// The default site in lower case, numbers by the Integer and Long rules, the space keys in upper
/// case, this screen's four flag bits, the two on/off fields (-1 / 0) and the audit mode (kept
/// when no option is selected).
void applyScreen2(protocol::WebConfig& config, const Screen2Values& values);

} // namespace sysop
