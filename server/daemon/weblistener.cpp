// SPDX-License-Identifier: MIT
#include "weblistener.h"

#include "websites.h"

namespace server::daemon {

namespace {

// Adapts WebSites to the Listener interface. m_sites is constructed before the log line runs, so
// an address that cannot be served throws out of the constructor and nothing is logged as being
// served.
class WebListener : public Listener {
public:
    explicit WebListener(Daemon& daemon)
        : m_sites(daemon.application(),
                  {daemon.options().web, daemon.options().webThreads, daemon.options().trustedProxies})
    {
        daemon.log()("serving the sites of " + daemon.application().paths().webRoot().string() + " on "
                     + m_sites.address() + "/");
    }

    void stop() override { m_sites.stop(); }

private:
    WebSites m_sites;
};

} // namespace

std::unique_ptr<Listener> makeWebListener(Daemon& daemon) { return std::make_unique<WebListener>(daemon); }

} // namespace server::daemon
