// SPDX-License-Identifier: MIT
#pragma once

/// The texts of the host's notifications, as the callback control raises them.
namespace protocol::event {

inline constexpr char SessionShutdown[] = "Session shutdown";
inline constexpr char SwitchingToAscii[] = "Switching to ASCII/ANSI";
inline constexpr char ConnectionDown[] = "Connection down";
inline constexpr char DynapakReceived[] = "Dynapak received";
inline constexpr char WriteOk[] = "Write ok";
inline constexpr char WriteDenied[] = "Write denied";
inline constexpr char RequestAborted[] = "Request aborted";

// What a network host tells the program about its session; the program goes on.
inline constexpr char ConnectedAgainPrefix[] = "Connected again to ";
inline constexpr char InterruptedPrefix[] = "The copy of ";

} // namespace protocol::event
