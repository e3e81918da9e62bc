// SPDX-License-Identifier: MIT
#include "logline.h"

#include <array>
#include <charconv>

namespace server {

namespace {

using namespace std::chrono;

// Turns one line of a web server's access log into a LogLine, or into nothing when a field does
// not fit. LogLine::parse walks the line once with a Cursor, whose methods drop what they read
// from the front of the remaining text, so the calls must follow the order of the fields. The time
// goes through parseTime, and the unquoted request through a second Cursor. The first required
// field that fails ends the parse.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_text.empty(); }

    void skipBlanks()
    {
        while (!m_text.empty() && (m_text.front() == ' ' || m_text.front() == '\t'))
            m_text.remove_prefix(1);
    }

    /// A field up to the next blank; empty when there is none.
    std::string_view token()
    {
        skipBlanks();
        std::size_t n = 0;
        while (n < m_text.size() && m_text[n] != ' ' && m_text[n] != '\t')
            ++n;
        const auto t = m_text.substr(0, n);
        m_text.remove_prefix(n);
        return t;
    }

    /// A field between open and close; nothing when it is not there.
    std::optional<std::string_view> bracketed(char open, char close)
    {
        skipBlanks();
        if (m_text.empty() || m_text.front() != open)
            return std::nullopt;
        const auto end = m_text.find(close, 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto t = m_text.substr(1, end - 1);
        m_text.remove_prefix(end + 1);
        return t;
    }

    /// A double-quoted field in which \" and \\ stand for themselves.
    std::optional<std::string> quoted()
    {
        skipBlanks();
        if (m_text.empty() || m_text.front() != '"')
            return std::nullopt;
        std::string out;
        for (std::size_t i = 1; i < m_text.size(); ++i) {
            const char c = m_text[i];
            // A backslash before any other character, or at the end, is kept as it stands: \x16
            // comes out as the same four characters.
            if (c == '\\' && i + 1 < m_text.size() && (m_text[i + 1] == '"' || m_text[i + 1] == '\\')) {
                out += m_text[++i];
            } else if (c == '"') {
                m_text.remove_prefix(i + 1);
                return out;
            } else {
                out += c;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view m_text;
};

template <class T>
bool number(std::string_view text, T& out)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so the end check refuses "200x"; ec
    // refuses a number too large for T.
    return ec == std::errc{} && end == text.data() + text.size();
}

// Gives 1 for Jan to 12 for Dec, compared with case; 0 tells parseTime that the name is unknown.
int monthNumber(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i) + 1;
    return 0;
}

// 10/Oct/2026:13:55:36 -0700
bool parseTime(std::string_view t, LogLine& out)
{
    // The length and the separators are checked first, so that every substr below stays inside the
    // text and starts at a field.
    if (t.size() != 26 || t[2] != '/' || t[6] != '/' || t[11] != ':' || t[14] != ':' || t[17] != ':' || t[20] != ' '
        || (t[21] != '+' && t[21] != '-'))
        return false;
    int d = 0, y = 0, h = 0, mi = 0, s = 0, zh = 0, zm = 0;
    const int m = monthNumber(t.substr(3, 3));
    if (m == 0 || !number(t.substr(0, 2), d) || !number(t.substr(7, 4), y) || !number(t.substr(12, 2), h)
        || !number(t.substr(15, 2), mi) || !number(t.substr(18, 2), s) || !number(t.substr(22, 2), zh)
        || !number(t.substr(24, 2), zm))
        return false;
    // A second of 60 is let through for leap seconds and lands on the first second of the next
    // minute.
    if (h > 23 || mi > 59 || s > 60 || zh > 23 || zm > 59)
        return false;
    out.day = year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)};
    if (!out.day.ok())
        return false;
    // The offset is local time minus UTC, so it is subtracted: 13:55:36 -0700 has an offset of
    // -25200, which makes the instant 20:55:36 UTC, while out.day keeps the local date.
    const std::int64_t offset = (t[21] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
    out.instant = static_cast<std::int64_t>(sys_days{out.day}.time_since_epoch().count()) * 86400 + h * 3600
                  + mi * 60 + s - offset;
    return true;
}

} // namespace

std::optional<LogLine> LogLine::parse(std::string_view line)
{
    Cursor c(line);
    LogLine out;
    out.host = std::string(c.token());
    const auto ident = c.token();
    const auto user = c.token();
    if (out.host.empty() || ident.empty() || user.empty())
        return std::nullopt;
    // The time holds a blank before its offset, so token would cut it in two.
    const auto time = c.bracketed('[', ']');
    if (!time || !parseTime(*time, out))
        return std::nullopt;
    const auto request = c.quoted();
    if (!request)
        return std::nullopt;
    if (!number(c.token(), out.status) || out.status < 100 || out.status > 599)
        return std::nullopt;
    const auto bytes = c.token();
    if (bytes != "-" && (!number(bytes, out.bytes) || out.bytes < 0))
        return std::nullopt;

    // A request the server could not read ("-", or a single word) is still a line of the log.
    Cursor r(*request);
    const auto method = r.token();
    const auto target = r.token();
    // The target decides: with a single word both method and target stay empty, so that word is
    // not taken for a method.
    if (!target.empty()) {
        out.method = std::string(method);
        out.target = std::string(target);
    }
    return out;
}

} // namespace server
