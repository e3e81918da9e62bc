// SPDX-License-Identifier: MIT
// Serves the sites of a data directory over HTTP until SIGINT or SIGTERM.
#include "webrunner.h"

int main(int argc, char** argv) { return web::runWeb(argc, argv); }
