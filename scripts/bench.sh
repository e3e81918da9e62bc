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
#   ./scripts/bench.sh net [--size 1G] [--sessions 100] [--requests 1000] [--idle 200] [--dir FOLDER] [--skip-peers]
# net: the network host on a loomsited on loopback: one large file up and down beside scp (an sshd of
# its own on a loopback port, with temporary keys) and an rsync daemon, each followed by sync; many
# sessions of mixed requests at once; the daemon's memory per idle session. Installs openssh-server.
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
  net)
    ./scripts/build.sh
    ./scripts/install-deps.sh bench
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/net_bench" "${args[@]}"
    ;;
  *)
    echo "bench.sh: name a benchmark: transfer, copy, net" >&2
    exit 2
    ;;
esac
