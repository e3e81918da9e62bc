// SPDX-License-Identifier: MIT
#include "defaulthost.h"

#include "hostsettings.h"
#include "localhost.h"
#include "logondialog.h"
#include "nethost.h"
#include "tracinghost.h"

#include <QtGlobal>

#include <filesystem>

namespace host {

namespace {

struct OwnedHost {
    std::unique_ptr<Host> inner;
};

// The trace decorator holds its inner host by reference; this one also owns it, and the base
// order makes the inner host outlive the decorator.
class OwningTracingHost : private OwnedHost, public TracingHost {
public:
    OwningTracingHost(std::unique_ptr<Host> host, const QString& traceFile)
        : OwnedHost{std::move(host)}
        , TracingHost(*inner, traceFile, true)
    {
    }
};

} // namespace

std::unique_ptr<Host> makeDefaultHost() { return makeDefaultHost(HostSettings::load()); }

std::unique_ptr<Host> makeDefaultHost(const HostSettings& settings)
{
    std::unique_ptr<Host> chosen;
    if (!settings.server.empty()) {
        chosen = std::make_unique<NetHost>(settings, std::make_unique<QtNetHostUi>());
    } else {
        auto local = std::make_unique<LocalHost>(settings);
        if (!local->error().empty())
            qWarning("larkloom: %s", local->error().c_str());
        chosen = std::move(local);
    }
    if (!settings.trace)
        return chosen;
    std::error_code ec;
    std::filesystem::create_directories(settings.traceFile.parent_path(), ec);
    return std::make_unique<OwningTracingHost>(std::move(chosen), QString::fromStdString(settings.traceFile.string()));
}

} // namespace host
