// SPDX-License-Identifier: MIT
#include "livestatistics.h"

namespace web {

// Keeps the hits of answered requests in a tally in memory and moves them to the database in
// batches. One mutex guards the tally, since counting, new settings and flushing all touch it. A
// flush takes the pending batch out, writes it in one transaction and hands it back to the tally
// if the write throws.
void LiveStatistics::setConfig(const protocol::WebConfig& config, const server::ProtectedFiles& protectedCharges)
{
    std::lock_guard lock(m_mutex);
    m_tally.setConfig(config);
    m_tally.setProtectedCharges(protectedCharges);
}

void LiveStatistics::count(const server::AnsweredRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_tally.count(request);
}

void LiveStatistics::flush(server::Application& app)
{
    server::TrafficTally::Batch batch;
    protocol::WebConfig charges;
    {
        std::lock_guard lock(m_mutex);
        if (!m_tally.hasPending())
            return;
        batch = m_tally.takeBatch();
        // Copied under the same lock as the batch, so a change of settings during the write does
        // not reach it.
        charges = m_tally.config();
    }
    // The store is written outside the tally's lock, so requests go on being counted meanwhile.
    try {
        app.withDatabase([&](server::Database& db) {
            db.transaction([&] {
                server::Statistics stats(db);
                server::TrafficTally::write(batch, stats, charges);
            });
            return 0;
        });
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_tally.restore(batch);
        throw;
    }
}

} // namespace web
