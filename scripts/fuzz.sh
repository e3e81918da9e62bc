#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ (or $LARKLOOM_FUZZ_BUILD_DIR) and runs each for the given seconds (default 60):
#   ./scripts/fuzz.sh [seconds] [target...]      targets: request records dispatcher logline wireframe httphead proxyheader
# Each run starts from the seed corpus in fuzz/corpus/<target> with fuzz/<target>.dict; what it
# finds goes to build-fuzz/corpus/<target>, a crash's input to build-fuzz/crashes/. Exit status 1
# when any target fails.
# LARKLOOM_JOBS caps the compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request records dispatcher logline wireframe httphead proxyheader)
build_dir=${LARKLOOM_FUZZ_BUILD_DIR:-build-fuzz}
cxx=${LARKLOOM_FUZZ_CXX:-$(command -v clang++ || true)}
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2
  exit 2
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DLARKLOOM_FUZZ=ON -DLARKLOOM_BUILD_GUI=OFF -DLARKLOOM_BUILD_TESTS=OFF -DLARKLOOM_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" -j "${LARKLOOM_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
mkdir -p "$build_dir/crashes"
for t in "${targets[@]}"; do
  corpus="$build_dir/corpus/$t"
  mkdir -p "$corpus"
  echo "fuzz.sh: $t for ${seconds}s"
  if ! "$build_dir/fuzz/fuzz_$t" "$corpus" "fuzz/corpus/$t" -dict="fuzz/$t.dict" -max_total_time="$seconds" \
      -max_len=20000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build_dir/crashes/$t-" >"$build_dir/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 60 "$build_dir/$t.log" >&2
  else
    grep -E '^(stat::number_of_executed_units|cov:|#[0-9]+ *DONE)' "$build_dir/$t.log" | tail -n 2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $build_dir/crashes/)" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${seconds}s without a finding"
