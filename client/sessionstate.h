// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/localconfig.h"
#include "protocol/usersite.h"

#include <QString>

#include <cstdint>

namespace client {

/// Which pane last had the user's attention.
enum class Pane : int { Remote = 0, Local = 1 };

/// What the main window and its pages share for one run: the user's site record, the client's
/// own settings, the shape of the remote tree and the local pane's place.
struct SessionState {
    protocol::UserSite site;
    protocol::LocalConfig config;
    /// Set when the settings were read (or their defaults built); only then are they stored back.
    bool configLoaded = false;

    /// The site has no home directory: the tree is read one level deep.
    bool flatTree = false;
    /// "" or "\" and the one top-level directory opened in a flat tree, upper case.
    QString openedSubdir;
    /// Sum of the listed remote file sizes since the last refresh. Wider than the record's Long so
    /// a large unlimited site cannot wrap it.
    std::int64_t totalRemoteBytes = 0;

    QString localPath;
    Pane activePane = Pane::Remote;
    bool aborted = false;
    /// The user closed the window during a copy: what runs is aborted and nothing more starts.
    bool closing = false;

    bool siteExists() const { return site.get(protocol::UserSite::SiteExists) != 0; }
    bool expert() const { return config.get(protocol::LocalConfig::ExpertOption) != 0; }
    bool showHistoryTab() const { return config.get(protocol::LocalConfig::ShowHistoryTab) != 0; }
    bool outOfSpace() const { return site.get(protocol::UserSite::OutOfSpaceFlag) != 0; }
    bool canCreateSubdirs() const { return site.get(protocol::UserSite::CanCreateSubdirs) != 0; }
};

} // namespace client
