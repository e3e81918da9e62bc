// SPDX-License-Identifier: MIT
#pragma once

#include "host/nethostui.h"

#include <optional>
#include <string>

namespace lmsync {

/// Where the password comes from: a file (--password-file, LMSYNC_PASSWORD_FILE), else the
/// terminal when there is one. Never the command line.
struct PasswordSource {
    std::string file;
    bool terminal = false;
};

/// Reads the first line of a password file (at most 1,024 bytes, no NUL); nothing with `error`
/// set when it cannot.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error);

/// The network host's questions answered for a script: the User-ID as given, the password once
/// (a refused log-on is not tried again), a new server trusted only with --trust-new, a changed
/// key never. What stopped the log-on is kept for the message.
class ScriptLogOn : public host::NetHostUi {
public:
    ScriptLogOn(std::string userId, PasswordSource password, bool trustNew);
    ~ScriptLogOn() override;

    std::optional<host::LogOnEntry> askLogOn(const host::LogOnPrompt& prompt) override;
    bool trustNewServer(const std::string& server, const std::string& keyFingerprint,
                        const std::string& certificateFingerprint) override;
    bool trustChangedServer(const std::string& server, const host::ServerPin& pinned, const std::string& offered,
                            const std::string& knownServersFile) override;

    /// Why the log-on did not happen, for the user; "" when nothing was refused here.
    const std::string& failure() const { return m_failure; }

private:
    std::string m_userId;
    PasswordSource m_source;
    bool m_trustNew;
    bool m_asked = false;
    std::string m_failure;
};

} // namespace lmsync
