// SPDX-License-Identifier: MIT
#pragma once

#include "server/requests/application.h"
#include "server/stats/traffictally.h"

#include <mutex>

namespace web {

/// The web listener's hits, counted in memory by the shared rule and written to the store in
/// batches.
class LiveStatistics {
public:
    explicit LiveStatistics(const protocol::WebConfig& config)
        : m_tally(config)
    {
    }

    /// The counting rules and charges from now on.
    void setConfig(const protocol::WebConfig& config, const server::ProtectedFiles& protectedCharges);
    void count(const server::AnsweredRequest& request);
    /// Writes what was counted in one transaction; on failure it stays for the next time (and the
    /// error is thrown).
    void flush(server::Application& app);

private:
    std::mutex m_mutex;
    server::TrafficTally m_tally;
};

} // namespace web
