// SPDX-License-Identifier: MIT
#include "defaulthost.h"

#include "hostsettings.h"
#include "localhost.h"

#include <QtGlobal>

namespace host {

std::unique_ptr<Host> makeDefaultHost()
{
    const HostSettings settings = HostSettings::load();
    auto local = std::make_unique<LocalHost>(settings);
    if (!local->error().empty())
        qWarning("larkloom: %s", local->error().c_str());
    return local;
}

} // namespace host
