#!/usr/bin/env bash
# CI's hardening checks, in a build of their own (build-check/, or $LARKLOOM_CHECK_BUILD_DIR):
# the server-side suites (protocol, server, web: everything that reads outside input) under
# AddressSanitizer and UndefinedBehaviorSanitizer with -Werror, then, when clang is there, every
# fuzz target for the given seconds (default 30) on the same build.
#   ./scripts/check-hardening.sh [seconds]
# LARKLOOM_JOBS caps the compile jobs (default: one per core).
# The whole suite under the sanitizers: configure with -DLARKLOOM_SANITIZE=address,undefined.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build_dir=${LARKLOOM_CHECK_BUILD_DIR:-build-check}
./scripts/install-deps.sh build test >/dev/null
cxx=$(command -v clang++ || true)
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKLOOM_SANITIZE=address,undefined -DLARKLOOM_WERROR=ON
      -DLARKLOOM_BUILD_GUI=OFF -DLARKLOOM_BUILD_BENCH=OFF)
if [ -n "$cxx" ]; then
  args+=(-DCMAKE_CXX_COMPILER="$cxx" -DLARKLOOM_FUZZ=ON)
else
  echo "check-hardening: no clang++, so no fuzzing (apt-get install clang)"
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja "${args[@]}" >/dev/null
fi
cmake --build "$build_dir" -j "${LARKLOOM_JOBS:-$(nproc)}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
if [ -n "$cxx" ]; then
  LARKLOOM_FUZZ_BUILD_DIR=$build_dir ./scripts/fuzz.sh "$seconds"
fi
