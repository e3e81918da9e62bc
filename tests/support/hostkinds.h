// SPDX-License-Identifier: MIT
#pragma once

#include "testdaemon.h"

#include "host/hostsettings.h"
#include "host/nethostui.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
class Host;
}

namespace larkloom::testing {

/// The two hosts the host-level and end-to-end tests run against.
enum class HostKind { Local, Net };
std::string hostKindName(const ::testing::TestParamInfo<HostKind>& info);
inline const auto bothHosts = ::testing::Values(HostKind::Local, HostKind::Net);

/// The network host's questions answered from a script: log-on entries in order (none left:
/// Cancel), one answer for a new certificate and one for a changed key, and a record of every prompt.
class ScriptedNetHostUi : public host::NetHostUi {
public:
    struct Record {
        std::vector<host::LogOnPrompt> prompts;
        std::vector<std::string> newServers;
        std::vector<std::string> refusals; ///< changed keys asked about: "PINNED OFFERED"
    };

    ScriptedNetHostUi(std::vector<host::LogOnEntry> entries, bool trust, std::shared_ptr<Record> record)
        : m_entries(std::move(entries))
        , m_trust(trust)
        , m_record(std::move(record))
    {
    }

    std::optional<host::LogOnEntry> askLogOn(const host::LogOnPrompt& prompt) override;
    bool trustNewServer(const std::string& server, const std::string& keyFingerprint,
                        const std::string& certificateFingerprint) override;
    bool trustChangedServer(const std::string& server, const host::ServerPin& pinned, const std::string& offered,
                            const std::string& knownServersFile) override;
    /// The answer to a changed key; no unless set.
    void trustChangedKeys(bool trust) { m_trustChanged = trust; }

private:
    std::vector<host::LogOnEntry> m_entries;
    bool m_trust;
    bool m_trustChanged = false;
    std::shared_ptr<Record> m_record;
};

/// Makes hosts of one kind on one application: the embedded host directly on it, or a network
/// host logged on to a daemon on it (started on first use). Accounts must exist; a network host's
/// user gets the password "secret".
class HostMaker {
public:
    HostMaker(HostKind kind, std::shared_ptr<server::Application> app, std::filesystem::path root);
    ~HostMaker();

    /// A host for the settings' User-ID, online; null (with a test failure) when it cannot log on.
    std::unique_ptr<host::Host> make(host::HostSettings settings);
    HostKind kind() const { return m_kind; }
    /// The daemon of a network host; null for the embedded one.
    TestDaemon* daemon() { return m_daemon.get(); }

private:
    HostKind m_kind;
    std::shared_ptr<server::Application> m_app;
    std::filesystem::path m_root;
    std::unique_ptr<TestDaemon> m_daemon;
};

} // namespace larkloom::testing
