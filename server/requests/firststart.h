// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace server {

class Application;

/// What setUpOwner found for the User-ID.
enum class OwnerSetUp {
    Created, ///< the store had no account yet; the User-ID is its sysop now
    Known,   ///< the User-ID has an account, left as it is
    Unknown, ///< other accounts exist and this User-ID is not one of them; nothing was created
};

/// Makes a data directory ready for the one user of an embedded server: stores the default
/// configuration when none is stored (with multi-homing on and, when no host is stored yet, a host
/// 127.0.0.1 "localhost"), and, when the store has no account at all, creates the User-ID's account
/// as sysop with every key the configuration names except the "NOT" key (which takes rights away).
/// A User-ID that a store with accounts does not know is never created: only the sysop adds users.
/// Throws when the store cannot be written.
OwnerSetUp setUpOwner(Application& app, std::string_view userId);

} // namespace server
