// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace server {

/// A home page template the server ships: "[questions]", NAME=question lines, "[html]", the page.
struct BuiltinTemplate {
    std::string_view name;  ///< 11 characters at most
    std::string_view title; ///< 51 characters at most
    std::int16_t pictureCount; ///< pictures the page shows that the user uploads
    std::string_view body;
};

/// The templates in the order the catalog lists them.
std::span<const BuiltinTemplate> builtinTemplates();

} // namespace server
