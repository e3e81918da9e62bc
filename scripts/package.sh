#!/usr/bin/env bash
# Builds the Debian packages, one per install component, into build/packages/ (or
# $LARKLOOM_BUILD_DIR/packages/): larkloom-client and larkloom-server.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
build_dir=${LARKLOOM_BUILD_DIR:-build}
rm -rf "$build_dir/packages"
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/packages" -G DEB
ls "$build_dir"/packages/*.deb
