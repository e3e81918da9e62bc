// SPDX-License-Identifier: MIT
#pragma once

namespace web {

/// The web listener alone on a data directory: --web ADDRESS:PORT [--data DIR] [--threads N]
/// [--trusted-proxy ADDRESS]...; runs until SIGINT or SIGTERM. The exit status.
int runWeb(int argc, char** argv);

} // namespace web
