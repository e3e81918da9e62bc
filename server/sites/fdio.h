// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace server {

/// Reads out.size() bytes of an open file from offset into out; false when the file ends sooner or
/// a read fails.
bool readFully(int fd, std::int64_t offset, std::string& out);

} // namespace server
