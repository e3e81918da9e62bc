// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/dosdatetime.h"

#include <span>
#include <string_view>

/// Files the server ships with itself.
namespace server::builtin {

/// The date and time the built-in files carry, so that a current local copy is not fetched again.
protocol::DosStamp stamp();

/// The 16x16 envelope that template pages show as their mail link: TEMPLATE/EMAIL.GIF.
std::span<const unsigned char> emailGif();

/// The chart viewer's help file (VTCH.HLP): an HTML page.
std::string_view chartHelp();

} // namespace server::builtin
