#!/usr/bin/env bash
# Builds, then runs one benchmark:
#   ./scripts/bench.sh transfer [--size 1G] [--small 64M] [--dir FOLDER]
#   ./scripts/bench.sh copy [--dirs 100] [--files 100] [--file-size 4K] [--size 1G] [--repeat 3] [--dir FOLDER]
#     [--limit BYTES]
# transfer: upload and download of a large file through the embedded host beside cp + sync, and the
# peak memory of a small run against the large one. Files go to a temporary folder in FOLDER
# (default: the build folder), which must have room for about four times the size.
# copy: the site client's copy routines on the embedded host (window offscreen): a tree of small files
# copied, then copied again unchanged, and one large file, beside rsync -a and cp + sync.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-}
shift || true
build_dir=${LARKLOOM_BUILD_DIR:-build}
case "$name" in
  transfer)
    ./scripts/build.sh
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/transfer_bench" "${args[@]}"
    ;;
  copy)
    ./scripts/build.sh
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/copy_bench" "${args[@]}"
    ;;
  *)
    echo "bench.sh: name a benchmark: transfer, copy" >&2
    exit 2
    ;;
esac
