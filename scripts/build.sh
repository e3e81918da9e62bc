#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/ (or $LARKLOOM_BUILD_DIR).
# $LARKLOOM_CMAKE_ARGS, when set, goes to the first configure (CI: -DLARKLOOM_WERROR=ON ...).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LARKLOOM_BUILD_DIR:-build}
# The default build has the tests in it, so it needs what they build against too; a build without
# them (a packager's: LARKLOOM_CMAKE_ARGS="-DLARKLOOM_BUILD_TESTS=OFF -DLARKLOOM_BUILD_BENCH=OFF")
# needs only what compiling does.
purposes=(build test)
if [ -f "$build_dir/CMakeCache.txt" ]; then
  if grep -qx 'LARKLOOM_BUILD_TESTS:BOOL=OFF' "$build_dir/CMakeCache.txt"; then
    purposes=(build)
  fi
elif [[ " ${LARKLOOM_CMAKE_ARGS:-} " == *" -DLARKLOOM_BUILD_TESTS=OFF "* ]]; then
  purposes=(build)
fi
./scripts/install-deps.sh "${purposes[@]}"
if [ ! -f "$build_dir/build.ninja" ]; then
  # shellcheck disable=SC2086 # the settings are words of their own
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${LARKLOOM_CMAKE_ARGS:-}
fi
# One compile job per core, but no more than the free memory holds: the web listener's sources
# take close to 1 GB each to compile. LARKLOOM_JOBS overrides.
jobs=${LARKLOOM_JOBS:-}
if [ -z "$jobs" ]; then
  jobs=$(nproc)
  avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  by_memory=$(( avail_kb / (1200 * 1024) ))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
cmake --build "$build_dir" -j "$jobs"
