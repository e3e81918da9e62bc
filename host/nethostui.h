// SPDX-License-Identifier: MIT
#pragma once

#include "host/knownservers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace host {

/// What the log-on dialog starts with: the server and User-ID to offer, and why the last try
/// failed ("" on the first).
struct LogOnPrompt {
    std::string host;
    std::uint16_t port = 0;
    std::string userId;
    std::string error;
};

/// What the user entered. The password lives only in memory and is wiped after the log-on.
struct LogOnEntry {
    std::string host;
    std::uint16_t port = 0;
    std::string userId;
    std::string password;
};

/// The questions the network host asks the user while it logs on.
class NetHostUi {
public:
    virtual ~NetHostUi() = default;
    /// Server, port, User-ID and password; nothing on Cancel.
    virtual std::optional<LogOnEntry> askLogOn(const LogOnPrompt& prompt) = 0;
    /// A server met for the first time, whose certificate no authority vouches for, shows this
    /// key and certificate: true trusts it and pins the key.
    virtual bool trustNewServer(const std::string& server, const std::string& keyFingerprint,
                                const std::string& certificateFingerprint) = 0;
    /// A pinned server shows another key (or, for an older certificate pin, another certificate):
    /// true trusts the new key and pins it instead; false refuses the log-on.
    virtual bool trustChangedServer(const std::string& server, const ServerPin& pinned, const std::string& offered,
                                    const std::string& knownServersFile) = 0;
};

} // namespace host
