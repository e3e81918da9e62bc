// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

/// The per-user records the host keeps under a key ("saul:" & key, window placements): one file
/// per key in the user's folder. A key only ever names a file in that folder, never a path.
class UserStore {
public:
    /// The store of one User-ID below the host's store directory.
    UserStore(const std::filesystem::path& storeDir, std::string_view userId);

    /// The record under a key; nothing when none is stored or the key is unusable.
    std::optional<std::string> read(std::string_view key) const;
    /// Replaces the record under a key, atomically; false when it cannot be stored.
    bool write(std::string_view key, std::string_view bytes) const;

    const std::filesystem::path& folder() const { return m_folder; }

    /// The file name for a key or a User-ID: letters, digits, '_' and '-' as they are, every other
    /// byte as %XX. "" when the key is empty or its name would be too long.
    static std::string fileName(std::string_view key);

private:
    std::filesystem::path m_folder;
};

} // namespace host
