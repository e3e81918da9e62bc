#!/usr/bin/env bash
# Builds everything and runs every test. Widget tests use Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "${LARKLOOM_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
