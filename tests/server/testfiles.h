// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace servertest {

/// Writes a file (and its folders) with the bytes given and, unless 0, that modification time.
inline void writeFile(const std::filesystem::path& file, std::string_view bytes, std::time_t modified = 0)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    if (modified) {
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
}

} // namespace servertest
