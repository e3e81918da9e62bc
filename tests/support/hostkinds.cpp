// SPDX-License-Identifier: MIT
#include "hostkinds.h"

#include "host/localhost.h"
#include "host/nethost.h"
#include "protocol/wireframe.h"

namespace larkloom::testing {

// Lets one test body run on either an embedded host or a network host. HostMaker builds the host
// over a shared application; for the network kind it also starts a daemon and answers the log-on
// through ScriptedNetHostUi. That class writes each question into a Record shared with its
// creator, which can still read it after the host has taken over the UI.
std::string hostKindName(const ::testing::TestParamInfo<HostKind>& info)
{
    return info.param == HostKind::Local ? "Embedded" : "Network";
}

std::optional<host::LogOnEntry> ScriptedNetHostUi::askLogOn(const host::LogOnPrompt& prompt)
{
    m_record->prompts.push_back(prompt);
    if (m_entries.empty())
        return std::nullopt;
    host::LogOnEntry e = m_entries.front();
    m_entries.erase(m_entries.begin());
    // An entry without a host accepts the server the prompt offers, port included.
    if (e.host.empty()) {
        e.host = prompt.host;
        e.port = prompt.port;
    }
    return e;
}

bool ScriptedNetHostUi::trustNewServer(const std::string& server, const std::string&, const std::string&)
{
    m_record->newServers.push_back(server);
    return m_trust;
}

bool ScriptedNetHostUi::trustChangedServer(const std::string&, const host::ServerPin& pinned, const std::string& offered,
                                           const std::string&)
{
    m_record->refusals.push_back(pinned.fingerprint + " " + offered);
    return m_trustChanged;
}

HostMaker::HostMaker(HostKind kind, std::shared_ptr<server::Application> app, std::filesystem::path root)
    : m_kind(kind)
    , m_app(std::move(app))
    , m_root(std::move(root))
{
}

HostMaker::~HostMaker() = default;

std::unique_ptr<host::Host> HostMaker::make(host::HostSettings settings)
{
    if (m_kind == HostKind::Local) {
        auto h = std::make_unique<host::LocalHost>(m_app, settings);
        EXPECT_EQ(h->error(), "");
        return h;
    }
    // The daemon is started once and serves later hosts from this maker too.
    if (!m_daemon)
        m_daemon = std::make_unique<TestDaemon>(m_app);
    // The password must be stored before connect(), which logs on with it.
    TestDaemon::setPassword(*m_app, settings.userId, "secret");
    settings.server = m_daemon->server();
    settings.knownServersFile = m_root / "known_servers";
    auto record = std::make_shared<ScriptedNetHostUi::Record>();
    // The script holds a single entry, so a further prompt is answered with Cancel. More than one
    // recorded prompt therefore means the log-on was asked again, and the last prompt's error is
    // added to the failure.
    auto h = std::make_unique<host::NetHost>(
        settings, std::make_unique<ScriptedNetHostUi>(std::vector<host::LogOnEntry>{{"", 0, settings.userId, "secret"}}, true, record));
    if (!h->connect("default")) {
        ADD_FAILURE() << "no log-on to " << settings.server
                      << (record->prompts.size() > 1 ? ": " + record->prompts.back().error : std::string());
        return nullptr;
    }
    return h;
}

} // namespace larkloom::testing
