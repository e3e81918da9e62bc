// SPDX-License-Identifier: MIT
#include "configscreens.h"

#include "protocol/asciicase.h"
#include "protocol/numbers.h"

#include <variant>

namespace sysop {

namespace {

using protocol::WebConfig;

// Translates between the configuration record and the plain values of the two screens. Tables tie
// each box index to a record field, so reading and writing loop over the same table and cannot
// disagree about which box is which. The order of the entries is therefore the numbering of the
// boxes, and moving one moves a box to another field. Both screens own part of one flags byte,
// which is merged by mask so that saving one screen keeps the other's bits.
constexpr std::array<protocol::TextField, 10> screen1Fields = {
    WebConfig::KeyWebmaster, WebConfig::KeyCreateDir, WebConfig::KeyCreateSubdir, WebConfig::KeyNot,
    WebConfig::KeyUserlist,  WebConfig::UserlistFile, WebConfig::Top10File,       WebConfig::CounterDir,
    WebConfig::KeyYellow,    WebConfig::YellowFile,
};
constexpr std::array<WebConfig::Flag, 4> screen1Flags = {WebConfig::UserlistEnabled, WebConfig::CheckProfanities,
                                                         WebConfig::UserDirsEnabled, WebConfig::Top10Enabled};

using Box = std::variant<protocol::IntegerField, protocol::LongField, protocol::TextField>;
// Entry i belongs to box Text1(i). The field's type in the variant also picks the conversion: text
// as it is, integers and longs through their number text.
const std::array<Box, 16> screen2Boxes = {
    WebConfig::SameIpMinutes, WebConfig::MinDirChars,  WebConfig::DefaultSpace,     WebConfig::SpaceKey1,
    WebConfig::SpaceGrant1,   WebConfig::SpaceKey2,    WebConfig::SpaceGrant2,      WebConfig::SpaceKey3,
    WebConfig::SpaceGrant3,   WebConfig::GraceDays,    WebConfig::FreeHits,         WebConfig::CreditsPerHit,
    WebConfig::FreeBytes,     WebConfig::BytesPerPacket, WebConfig::CreditsPerPacket, WebConfig::NewDays,
};
constexpr std::array<WebConfig::Flag, 4> screen2Flags = {WebConfig::UsersChooseDir, WebConfig::DeleteEmptyDirs,
                                                         WebConfig::DeleteWithoutDefault, WebConfig::CountReloads};

QString shown(const WebConfig& c, protocol::TextField f) { return QString::fromStdString(c.get(f)); }
std::string upper(const QString& s) { return protocol::toUpper(s.toStdString()); }

// Looks at the first N boxes only. On the second screen N is 4, so boxes 4 and 5 are left out;
// they are kept in integer fields of their own.
template <std::size_t N>
std::uint8_t boxBits(const std::array<WebConfig::Flag, N>& flags, const std::array<bool, 6>& check)
{
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (check[i])
            bits |= flags[i];
    return bits;
}

} // namespace

// Takes the bits under the mask from the boxes and the rest from the old flags: flags 0xA5, mask
// 0x0F and boxes 0x0A give 0xA0 | 0x0A = 0xAA.
std::uint8_t mergeFlagBits(std::uint8_t flags, std::uint8_t mask, std::uint8_t boxes)
{
    return static_cast<std::uint8_t>((flags & ~mask) | (boxes & mask));
}

// Mode 1 checks both boxes, 2 only A/A, 3 only C/S, and any other value neither. LogonNoticeMode
// is the way back.
LogonBoxes logonBoxes(std::int16_t mode) { return {mode == 1 || mode == 2, mode == 1 || mode == 3}; }

// Both boxes must be tested first, or the pair would end as mode 2. Mode 3 becomes {false, true}
// and returns as 3; neither box gives 0.
std::int16_t LogonNoticeMode(const LogonBoxes& b)
{
    if (b.aaMode && b.csMode)
        return 1;
    if (b.aaMode)
        return 2;
    if (b.csMode)
        return 3;
    return 0;
}

Screen1Values screen1From(const WebConfig& config)
{
    Screen1Values v;
    for (std::size_t i = 0; i < screen1Fields.size(); ++i)
        v.text[i] = shown(config, screen1Fields[i]);
    for (std::size_t i = 0; i < screen1Flags.size(); ++i)
        v.check[i] = config.flag(screen1Flags[i]);
    v.logon = logonBoxes(config.get(WebConfig::LogonNoticeMode));
    return v;
}

void applyScreen1(WebConfig& config, const Screen1Values& v)
{
    for (std::size_t i = 0; i < screen1Fields.size(); ++i)
        config.set(screen1Fields[i], upper(v.text[i]));
    // boxBits takes six boxes, so this screen's values are copied into a wider array whose
    // remaining entries stay false.
    std::array<bool, 6> check{};
    std::copy(v.check.begin(), v.check.end(), check.begin());
    config.set(WebConfig::Flags, mergeFlagBits(config.get(WebConfig::Flags), Screen1Bits, boxBits(screen1Flags, check)));
    config.set(WebConfig::LogonNoticeMode, LogonNoticeMode(v.logon));
}

Screen2Values screen2From(const WebConfig& config)
{
    Screen2Values v;
    v.domain = shown(config, WebConfig::DefaultSite);
    for (std::size_t i = 0; i < screen2Boxes.size(); ++i) {
        std::visit(
            [&](const auto& f) {
                // The test is made at compile time for each field type, so the number conversion
                // is never compiled for a text field.
                if constexpr (std::is_same_v<std::decay_t<decltype(f)>, protocol::TextField>)
                    v.text[i] = shown(config, f);
                else
                    v.text[i] = QString::fromStdString(protocol::numberText(config.get(f)));
            },
            screen2Boxes[i]);
    }
    for (std::size_t i = 0; i < screen2Flags.size(); ++i)
        v.check[i] = config.flag(screen2Flags[i]);
    v.check[4] = config.get(WebConfig::DefaultPagesOnly) != 0;
    v.check[5] = config.get(WebConfig::RealCredits) != 0;
    const int audit = config.get(WebConfig::AuditMode);
    // A mode such as 5 becomes -1, which the window shows as no option chosen.
    v.audit = audit >= 0 && audit <= 2 ? audit : -1;
    return v;
}

void applyScreen2(WebConfig& config, const Screen2Values& v)
{
    // The site is stored in lower case, unlike the keys below, which go to upper case.
    config.set(WebConfig::DefaultSite, protocol::toLower(v.domain.toStdString()));
    for (std::size_t i = 0; i < screen2Boxes.size(); ++i) {
        const std::string text = v.text[i].toStdString();
        std::visit(
            [&](const auto& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, protocol::TextField>)
                    config.set(f, protocol::toUpper(text));
                else if constexpr (std::is_same_v<F, protocol::IntegerField>)
                    config.set(f, protocol::toInteger(text));
                else
                    config.set(f, protocol::toLong(text));
            },
            screen2Boxes[i]);
    }
    config.set(WebConfig::Flags, mergeFlagBits(config.get(WebConfig::Flags), Screen2Bits, boxBits(screen2Flags, v.check)));
    // A checked box is written as -1, but reading accepts any value other than 0, so a stored 1
    // shows as checked and is saved as -1.
    config.set(WebConfig::DefaultPagesOnly, static_cast<std::int16_t>(v.check[4] ? -1 : 0));
    config.set(WebConfig::RealCredits, static_cast<std::int16_t>(v.check[5] ? -1 : 0));
    // With no option chosen the record keeps its mode, so a stored 5 survives a Save that did not
    // touch the audit row.
    if (v.audit >= 0 && v.audit <= 2)
        config.set(WebConfig::AuditMode, static_cast<std::int16_t>(v.audit));
}

} // namespace sysop
