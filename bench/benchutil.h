// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

/// What the benchmarks share: sizes on the command line, test files, timing, other programs.
namespace bench {

using Clock = std::chrono::steady_clock;

/// "4096", "4K", "64M", "1G": a positive byte count; nothing for anything else.
std::optional<std::int64_t> parseSize(std::string text);
/// "1.00 GiB", "64.0 MiB".
std::string human(std::int64_t bytes);
/// Writes a file of random bytes (incompressible, so no layer can cheat on it).
bool makeFile(const std::filesystem::path& file, std::int64_t size, std::mt19937_64& rng);
double seconds(Clock::time_point since);
double median(std::vector<double> v);
/// Runs another program without a shell; true when it exits with 0.
bool run(const QString& program, const QStringList& args);

} // namespace bench
