// SPDX-License-Identifier: MIT
#include "firststart.h"

#include "accountstore.h"
#include "application.h"
#include "configstore.h"
#include "sitetables.h"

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

void setUpOwner(Application& app, std::string_view userId)
{
    app.withDatabase([&](Database& db) {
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
        AccountStore accounts(db);
        if (accounts.exists(userId))
            return;
        accounts.create(userId, true, app.now());
        accounts.setKeys(userId, configKeys(loadConfig(db)));
    });
}

} // namespace server
