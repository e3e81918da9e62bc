// SPDX-License-Identifier: MIT
#include "configfields.h"

#include "server/sites/dosname.h"
#include "server/sites/names.h"

#include "protocol/numbers.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace server {

namespace {

using protocol::WebConfig;
using Case = ConfigField::Case;

using M = ConfigField::Meaning;

// Ties each setting's name to a field of the configuration record and to the rule for its values;
// lookup, display, setting and checking all work from this table. ConfigField::set chooses its
// path by the field's variant type and writes to the record only once the value has passed.
// textProblem and numberProblem serve both set and check, so configRefusal holds a whole record to
// the rules of a single command. Rows that stop early take the struct's defaults, and the order of
// the rows decides which problem configRefusal reports first.
const ConfigField fields[] = {
    {"KeyWebmaster", WebConfig::KeyWebmaster, Case::Upper, true, M::Key},
    {"KeyCreateDir", WebConfig::KeyCreateDir, Case::Upper, true, M::Key},
    {"KeyCreateSubdir", WebConfig::KeyCreateSubdir, Case::Upper, true, M::Key},
    {"KeyNot", WebConfig::KeyNot, Case::Upper, true, M::Key},
    {"KeyUserlist", WebConfig::KeyUserlist, Case::Upper, true, M::Key},
    {"MinDirChars", WebConfig::MinDirChars, Case::AsIs, true, M::DirChars},
    {"DefaultSpace", WebConfig::DefaultSpace, Case::AsIs, true, M::Count},
    {"SpaceKey1", WebConfig::SpaceKey1, Case::Upper, true, M::Key},
    {"SpaceKey2", WebConfig::SpaceKey2, Case::Upper, true, M::Key},
    {"SpaceKey3", WebConfig::SpaceKey3, Case::Upper, true, M::Key},
    {"SpaceGrant1", WebConfig::SpaceGrant1, Case::AsIs, true, M::Count},
    {"SpaceGrant2", WebConfig::SpaceGrant2, Case::AsIs, true, M::Count},
    {"SpaceGrant3", WebConfig::SpaceGrant3, Case::AsIs, true, M::Count},
    {"GraceDays", WebConfig::GraceDays, Case::AsIs, true, M::Count},
    {"Flags", WebConfig::Flags},
    // Kept exactly as received; nothing of ours gives it a meaning.
    {"Opaque149", WebConfig::Opaque149, Case::AsIs, false},
    {"UserlistFile", WebConfig::UserlistFile, Case::Upper, true, M::FileName},
    {"Top10File", WebConfig::Top10File, Case::Upper, true, M::FileName},
    {"CounterDir", WebConfig::CounterDir, Case::Upper, true, M::DirName},
    {"CreditsPerHit", WebConfig::CreditsPerHit, Case::AsIs, true, M::Count},
    // Charges are per started packet: a packet of no bytes would make them free.
    {"BytesPerPacket", WebConfig::BytesPerPacket, Case::AsIs, true, M::Size},
    {"CreditsPerPacket", WebConfig::CreditsPerPacket, Case::AsIs, true, M::Count},
    {"FreeHits", WebConfig::FreeHits, Case::AsIs, true, M::Count},
    {"FreeBytes", WebConfig::FreeBytes, Case::AsIs, true, M::Count},
    {"KeyYellow", WebConfig::KeyYellow, Case::Upper, true, M::Key},
    {"YellowFile", WebConfig::YellowFile, Case::Upper, true, M::FileName},
    {"DefaultSite", WebConfig::DefaultSite, Case::Lower, true, M::Domain},
    {"NewDays", WebConfig::NewDays, Case::AsIs, true, M::Count},
    {"MultiHoming", WebConfig::MultiHoming},
    {"StartAllowed", WebConfig::StartAllowed},
    {"LogonNoticeMode", WebConfig::LogonNoticeMode, Case::AsIs, true, M::Choice, 3},
    {"DefaultPagesOnly", WebConfig::DefaultPagesOnly},
    {"SameIpMinutes", WebConfig::SameIpMinutes, Case::AsIs, true, M::Count},
    {"RealCredits", WebConfig::RealCredits},
    {"AuditMode", WebConfig::AuditMode, Case::AsIs, true, M::Choice, 2},
};

// Pairs a flag's spelling with its bit; setFlags reads the pairs from name to bit, and show reads
// them from bit to name.
struct FlagName {
    std::string_view name;
    WebConfig::Flag bit;
};

// The order here is the order in which show prints the set flags and flagList offers the known
// ones. The array's size is written out, so a new flag needs the 8 raised as well.
constexpr std::array<FlagName, 8> flagNames = {{
    {"DeleteEmptyDirs", WebConfig::DeleteEmptyDirs},
    {"UsersChooseDir", WebConfig::UsersChooseDir},
    {"UserDirsEnabled", WebConfig::UserDirsEnabled},
    {"UserlistEnabled", WebConfig::UserlistEnabled},
    {"CheckProfanities", WebConfig::CheckProfanities},
    {"DeleteWithoutDefault", WebConfig::DeleteWithoutDefault},
    {"Top10Enabled", WebConfig::Top10Enabled},
    {"CountReloads", WebConfig::CountReloads},
}};

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has, and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The characters come in as unsigned char because std::tolower is undefined for
               // negative values, which a plain char above 0x7F can be.
               return std::tolower(x) == std::tolower(y);
           });
}

std::string withCase(std::string_view text, Case c)
{
    std::string s(text);
    if (c != Case::AsIs)
        std::transform(s.begin(), s.end(), s.begin(), [c](unsigned char ch) {
            return static_cast<char>(c == Case::Upper ? std::toupper(ch) : std::tolower(ch));
        });
    return s;
}

// The number rules take the leading number of any text; on the command line a value that does
// not start with one is a mistake, not a 0.
bool startsWithNumber(std::string_view v)
{
    // Skips blanks, then at most one sign, then at most one point, and wants a digit next. So "
    // -.5" passes, while "+-5", "- 5" and "." do not. What follows the digit is not looked at:
    // "12abc" passes too.
    const auto i = v.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return false;
    v.remove_prefix(i);
    if (!v.empty() && (v.front() == '+' || v.front() == '-'))
        v.remove_prefix(1);
    if (!v.empty() && v.front() == '.')
        v.remove_prefix(1);
    return !v.empty() && std::isdigit(static_cast<unsigned char>(v.front()));
}

std::string flagList()
{
    std::string s;
    for (const auto& f : flagNames)
        s += (s.empty() ? "" : ", ") + std::string(f.name);
    return s;
}

// Takes the whole text as a number if it can, otherwise as a list of names. The result replaces
// the former flags and is not added to them: "Top10Enabled" alone clears the other bits, and an
// empty value clears them all.
std::string setFlags(WebConfig& c, std::string_view value)
{
    const std::string v = protocol::trim(value);
    unsigned number = 0;
    // std::from_chars does not accept a "0x" prefix even in base 16, so it is skipped by hand:
    // "0x1F" is read from the "1" and gives 31. A bare "0x" is too short to count as hexadecimal
    // and ends up refused as an unknown flag.
    const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
    const char* first = v.data() + (hex ? 2 : 0);
    const auto [end, ec] = std::from_chars(first, v.data() + v.size(), number, hex ? 16 : 10);
    // The number must use up the whole text. "256" is a number and gets the range message; "-1" or
    // a number too large for unsigned fails the parse, falls through to the names and is refused
    // there.
    if (!v.empty() && ec == std::errc{} && end == v.data() + v.size()) {
        if (number > 0xFF)
            return "Flags takes a number from 0 to 255";
        c.set(WebConfig::Flags, static_cast<std::uint8_t>(number));
        return {};
    }
    // The bits are gathered here and stored only after the loop, so an unknown name in the middle
    // of the list leaves the record as it was.
    std::uint8_t bits = 0;
    std::string_view rest = v;
    while (!rest.empty()) {
        const auto sep = rest.find_first_of(",|+");
        const std::string name = protocol::trim(rest.substr(0, sep));
        // The rest moves on before an empty piece is skipped; otherwise "A,,B" would never get
        // past the second comma. When no separator is left the rest becomes empty, which ends the
        // loop.
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (name.empty())
            continue;
        const auto it = std::find_if(flagNames.begin(), flagNames.end(),
                                     [&](const FlagName& f) { return equalsNoCase(f.name, name); });
        if (it == flagNames.end())
            return "unknown flag '" + name + "' (flags: " + flagList() + ", or a number)";
        bits = static_cast<std::uint8_t>(bits | it->bit);
    }
    c.set(WebConfig::Flags, bits);
    return {};
}

} // namespace

std::span<const ConfigField> ConfigField::all() { return fields; }

// The result points into the static table, so it stays valid and is not to be freed; an unknown
// name gives nullptr.
const ConfigField* ConfigField::find(std::string_view name)
{
    for (const ConfigField& f : fields)
        if (equalsNoCase(f.name, name))
            return &f;
    return nullptr;
}

std::string ConfigField::show(const WebConfig& c) const
{
    // std::visit picks the overload by the type held in field, so a new field type in the variant
    // does not compile until it has an overload here.
    struct Visitor {
        const WebConfig& c;
        std::string operator()(protocol::TextField f) const { return '"' + c.get(f) + '"'; }
        std::string operator()(protocol::IntegerField f) const { return std::to_string(c.get(f)); }
        std::string operator()(protocol::LongField f) const { return std::to_string(c.get(f)); }
        std::string operator()(protocol::ByteField f) const
        {
            const auto v = c.get(f);
            std::string names;
            // Only bits with a name are spelled out, but the number in front shows the whole byte.
            // With no bit set the result is "0 ()".
            for (const auto& n : flagNames)
                if (v & n.bit)
                    names += (names.empty() ? "" : ",") + std::string(n.name);
            return std::to_string(v) + " (" + names + ")";
        }
    };
    return std::visit(Visitor{c}, field);
}

namespace {

// Why a text does not fit the field's meaning; "" when it does.
std::string textProblem(const ConfigField& f, const std::string& text)
{
    // This test comes before the look at the meaning and so binds every text field, including
    // those that have no further rule.
    if (std::any_of(text.begin(), text.end(), [](unsigned char ch) { return ch < 0x20 || ch >= 0x7F; }))
        return std::string(f.name) + " takes printable ASCII only";
    // An empty text is accepted here, ahead of the name tests, so that a file, directory or domain
    // setting can be cleared.
    if (text.empty())
        return {};
    switch (f.meaning) {
    case M::FileName:
        return dosname::isFileName(text) ? std::string() : std::string(f.name) + " takes an 8.3 file name, not '" + text + "'";
    case M::DirName:
        return dosname::isDirName(text) ? std::string()
                                        : std::string(f.name) + " takes a directory name of at most 8 characters, not '" + text + "'";
    case M::Domain:
        return sitenames::validDomain(text) ? std::string()
                                            : std::string(f.name) + " takes a domain name (letters, digits, '-', '_' and '.'), not '" + text + "'";
    default:
        return {};
    }
}

// Takes a long long so that 16-bit and 32-bit fields share one set of rules. For Choice the upper
// bound comes from the table row: AuditMode has highest 2 and accepts 0, 1 and 2.
std::string numberProblem(const ConfigField& f, long long value)
{
    switch (f.meaning) {
    case M::Count:
        return value < 0 ? std::string(f.name) + " cannot be negative" : std::string();
    case M::Size:
        return value < 1 ? std::string(f.name) + " takes a number of 1 or more" : std::string();
    case M::DirChars:
        return value < 0 || value > 8 ? std::string(f.name) + " takes a number from 0 to 8" : std::string();
    case M::Choice:
        return value < 0 || value > f.highest ? std::string(f.name) + " takes a number from 0 to " + std::to_string(f.highest)
                                              : std::string();
    default:
        return {};
    }
}

} // namespace

std::string ConfigField::set(WebConfig& c, std::string_view value) const
{
    if (!settable)
        return std::string(name) + " is kept as received and cannot be set";
    if (const auto* f = std::get_if<protocol::TextField>(&field)) {
        // Trimming comes before the length test, so blanks that are trimmed off do not count
        // against the field's width.
        const std::string text = protocol::trim(withCase(value, textCase));
        // A cut key or name would be another key or name: refused rather than cut.
        if (text.size() > f->width)
            return std::string(name) + " holds at most " + std::to_string(f->width) + " characters";
        if (std::string problem = textProblem(*this, text); !problem.empty())
            return problem;
        c.set(*f, text);
        return {};
    }
    // setFlags is not told which field it serves and writes WebConfig::Flags itself, so another
    // byte field would need a branch of its own here and in show.
    if (std::holds_alternative<protocol::ByteField>(field))
        return setFlags(c, value);
    if (!startsWithNumber(value))
        return std::string(name) + " takes a number, not '" + std::string(value) + "'";
    // The rule is applied to the converted number and not to the typed text, so what is judged is
    // what the conversion made of it.
    const long long number = std::holds_alternative<protocol::IntegerField>(field) ? protocol::toInteger(value)
                                                                                    : protocol::toLong(value);
    if (std::string problem = numberProblem(*this, number); !problem.empty())
        return problem;
    if (const auto* f = std::get_if<protocol::IntegerField>(&field))
        c.set(*f, static_cast<std::int16_t>(number));
    else if (const auto* l = std::get_if<protocol::LongField>(&field))
        c.set(*l, static_cast<std::int32_t>(number));
    return {};
}

// Judges the value already in the record and changes nothing. A field kept as received has no rule
// and passes, and a byte field reaches the last return because each of its values is a set of
// bits.
std::string ConfigField::check(const WebConfig& c) const
{
    if (!settable)
        return {};
    if (const auto* f = std::get_if<protocol::TextField>(&field))
        return textProblem(*this, c.get(*f));
    if (const auto* f = std::get_if<protocol::IntegerField>(&field))
        return numberProblem(*this, c.get(*f));
    if (const auto* l = std::get_if<protocol::LongField>(&field))
        return numberProblem(*this, c.get(*l));
    return {};
}

// Stops at the first misfit in table order: with MinDirChars at 9 and GraceDays at -1, only
// MinDirChars is reported.
std::string configRefusal(const WebConfig& c)
{
    for (const ConfigField& f : fields)
        if (std::string problem = f.check(c); !problem.empty())
            return problem;
    return {};
}

} // namespace server
