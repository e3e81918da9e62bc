// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

/// The names a site may hold: DOS names, case-insensitive, stored in upper case.
namespace protocol::dosname {

/// True for the characters a DOS name may hold (letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool legalChar(char c);
/// CON, PRN, AUX, NUL, CLOCK$, CONFIG$, COM1-9, LPT1-9, with or without an extension, in any case.
bool isDevice(std::string_view name);
/// 1-8 name characters, optionally a dot and 1-3 extension characters; no device name.
bool isFileName(std::string_view name);
/// 1-8 characters without a dot; no device name.
bool isDirName(std::string_view name);

} // namespace protocol::dosname
