// SPDX-License-Identifier: MIT
#include "firststart.h"

#include "application.h"
#include "server/sites/tables.h"
#include "server/store/accounts.h"
#include "server/store/config.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"
#include "protocol/webconfig.h"

#include <algorithm>
#include <string>
#include <vector>

namespace server {

namespace {

std::vector<std::string> configKeys(const protocol::WebConfig& c)
{
    using protocol::WebConfig;
    std::vector<std::string> keys;
    for (auto f : {WebConfig::KeyWebmaster, WebConfig::KeyCreateDir, WebConfig::KeyCreateSubdir, WebConfig::KeyUserlist,
                   WebConfig::SpaceKey1, WebConfig::SpaceKey2, WebConfig::SpaceKey3, WebConfig::KeyYellow}) {
        std::string k = protocol::toUpper(protocol::trim(c.get(f)));
        if (k.empty())
            continue;
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(std::move(k));
    }
    return keys;
}

} // namespace

OwnerSetUp setUpOwner(Application& app, std::string_view userId)
{
    return app.withDatabase([&](Database& db) {
        if (!db.prepare("SELECT 1 FROM config WHERE id = 1").step()) {
            auto config = defaultConfig();
            config.set(protocol::WebConfig::StartAllowed, 1);
            // One host for this machine, so that every task of the sysop manager can be tried at once,
            // unless loomsite-admin has already added hosts to the new data directory.
            config.set(protocol::WebConfig::MultiHoming, 1);
            storeConfig(db, config);
            if (sitetables::loadHosts(db).empty())
                sitetables::storeHosts(db, "127.0.0.1\tlocalhost");
        }
        const auto keys = configKeys(loadConfig(db));
        // One transaction, so that two programs starting on a new data directory under different
        // User-IDs cannot both find it without accounts.
        return db.transaction([&] {
            AccountStore accounts(db);
            if (accounts.exists(userId))
                return OwnerSetUp::Known;
            if (db.prepare("SELECT 1 FROM accounts LIMIT 1").step())
                return OwnerSetUp::Unknown;
            accounts.create(userId, true, app.now());
            for (const auto& k : keys)
                accounts.addKey(userId, k);
            return OwnerSetUp::Created;
        });
    });
}

} // namespace server
