// SPDX-License-Identifier: MIT
#pragma once

#include "statsfixture.h"

#include "server/admin/admincommand.h"

#include <sstream>

namespace {

using protocol::WebConfig;

// Holds what a single in-process command run gave back: its exit code and the complete text of
// both output streams, kept apart so tests can check them separately.
struct Result {
    int code = 0;
    std::string out;
    std::string err;
};

class AdminTest : public servertest::StatsFixture {
protected:
    Result admin(std::vector<std::string> args, const std::string& input = {})
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        // The clock reads m_now at each call, so a test that moves m_now is seen by the next
        // command.
        server::admin::AdminIo io{in, out, err, false, m_dir, [this] { return m_now; }};
        // Inserted at the front, so it precedes the command word and the test's own options.
        if (!m_database.empty())
            args.insert(args.begin(), {"--database", m_database});
        const int code = server::admin::AdminCommand(io).run(std::move(args));
        return {code, out.str(), err.str()};
    }

    std::optional<server::Caller> account(const std::string& id)
    {
        return app().withDatabase([&](server::Database& db) { return server::AccountStore(db).find(id); });
    }
    WebConfig config()
    {
        return app().withDatabase([](server::Database& db) { return server::loadConfig(db); });
    }
};

} // namespace
