// SPDX-License-Identifier: MIT
#include "benchutil.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

// Gives the benchmarks byte counts as text, random test files, elapsed time, a median and a way to
// run programs. No function keeps state between calls, but makeFile() advances its caller's
// generator, so the same seed and order of calls give the same files. parseSize() reports failure
// with an empty optional, makeFile() and run() with false.
std::optional<std::int64_t> parseSize(std::string text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t unit = 1;
    switch (text.back()) {
    case 'K': case 'k': unit = 1LL << 10; break;
    case 'M': case 'm': unit = 1LL << 20; break;
    case 'G': case 'g': unit = 1LL << 30; break;
    default: break;
    }
    if (unit != 1)
        text.pop_back();
    try {
        std::size_t used = 0;
        const long long n = std::stoll(text, &used);
        // Characters left unread refuse the text: "4KK" loses one K and stops at the other, while
        // "64M" gives 64 * 1048576 = 67108864.
        if (used != text.size() || n <= 0)
            return std::nullopt;
        return n * unit;
    } catch (...) {
        return std::nullopt;
    }
}

std::string human(std::int64_t bytes)
{
    char buf[32];
    if (bytes >= (1LL << 30))
        std::snprintf(buf, sizeof buf, "%.2f GiB", static_cast<double>(bytes) / (1LL << 30));
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1LL << 20));
    return buf;
}

bool makeFile(const std::filesystem::path& file, std::int64_t size, std::mt19937_64& rng)
{
    // The fill loop writes whole 8-byte words, so 8 spare bytes let it cover a partial last word:
    // size 10 makes an 18-byte block, of which 16 are filled and 10 written.
    std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)) + 8);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    for (std::int64_t left = size; left > 0;) {
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            const auto v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()) - 8));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
            ::close(fd);
            return false;
        }
        left -= static_cast<std::int64_t>(n);
    }
    return ::close(fd) == 0;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count takes the upper middle value: 1, 2, 3, 4 gives 3.
    return v.empty() ? 0 : v[v.size() / 2];
}

bool run(const QString& program, const QStringList& args) { return QProcess::execute(program, args) == 0; }

} // namespace bench
