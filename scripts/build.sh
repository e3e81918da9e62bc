#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/ (or $LARKLOOM_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
# The default build has the tests in it, so it needs what they build against too.
./scripts/install-deps.sh build test
build_dir=${LARKLOOM_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" -j "$(nproc)"
