#!/usr/bin/env bash
# Builds when out of date, then runs one benchmark:
#   ./scripts/bench.sh transfer [--size 1G] [--small 64M] [--dir FOLDER]
#   ./scripts/bench.sh copy [--dirs 100] [--files 100] [--file-size 4K] [--size 1G] [--repeat 3] [--dir FOLDER]
#     [--limit BYTES] [--shape DIRSxFILES] [--memory-files N] [--clean-state]
#     (--clean-state: waits until the last run's removed files are 6 minutes old)
#   ./scripts/bench.sh web [--duration 10] [--size 1G] [--threads 4] [--connections 64] [--rounds 3]
#     [--server-cpus 0-3] [--client-cpus 4-7] [--port 18410] [--dir FOLDER]
# transfer: upload and download of a large file through the embedded host beside cp + sync, and the
# peak memory of a small run against the large one. Files go to a temporary folder in FOLDER
# (default: the build folder), which must have room for about four times the size.
# copy: the site client's copy routines on the embedded host (window offscreen): a tree of small files
# copied, then copied again unchanged, and one large file, beside rsync -a and cp + sync.
#   ./scripts/bench.sh net [--size 1G] [--rounds 3] [--ports BASE] [--dirs 100] [--files 100] [--file-size 4K] [--sessions 100] [--members 1]
#     [--requests 1000] [--idle 200] [--dir FOLDER] [--skip-peers] [--database postgresql://...]
# net: the network host on a loomsited on loopback: one large file up and down beside scp (an sshd of
# its own on a loopback port, with temporary keys) and an rsync daemon, each followed by sync; a tree
# of small files through the site client's copy routines beside rsync -a over ssh; many sessions of
# mixed requests at once; the daemon's memory per idle session. Installs openssh-server.
# web: wrk against the web listener and against nginx serving the same site folder (bench/webbench.sh).
#   ./scripts/bench.sh sync [--dirs 100] [--files 100] [--file-size 4K] [--rounds 3] [--jobs 32] [--port 7310]
#     [--dir FOLDER]
# sync: lmsync push of a tree of small files, first copy and unchanged re-run, on the embedded host
# beside rsync -a and over a loomsited on loopback beside rsync -a over ssh (an sshd of its own on a
# loopback port, with keys made for the run), and the requests of the unchanged re-run
# (bench/lmsyncbench.sh). Installs openssh-server.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-}
shift || true
build_dir=${LARKLOOM_BUILD_DIR:-build}
# Builds only when something is out of date: the install check and the build's own checks take
# time and load the machine just before a measurement.
build() {
  if [ -f "$build_dir/build.ninja" ] && ninja -C "$build_dir" -n 2>/dev/null | grep -q '^ninja: no work to do'; then
    return
  fi
  ./scripts/build.sh
}
case "$name" in
  transfer)
    build
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/transfer_bench" "${args[@]}"
    ;;
  copy)
    build
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/copy_bench" "${args[@]}"
    ;;
  net)
    build
    ./scripts/install-deps.sh bench
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec "$build_dir/bench/net_bench" "${args[@]}"
    ;;
  web)
    build
    # The peers of this benchmark only; the build's own needs come from install-deps.sh.
    for p in wrk nginx; do
      if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        sudo_cmd=()
        [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wrk nginx
        break
      fi
    done
    exec bench/webbench.sh "$build_dir/server/daemon/loomsited" "$@"
    ;;
  sync)
    build
    ./scripts/install-deps.sh bench
    lmsync=$build_dir/sync/lmsync
    if [ ! -x "$lmsync" ]; then
      echo "bench.sh: $lmsync is not built: this tree has no lmsync program yet (sync/)" >&2
      exit 1
    fi
    dir=$build_dir
    args=("$@")
    for a in "$@"; do [ "$a" = "--dir" ] && dir=""; done
    if [ -n "$dir" ]; then args+=(--dir "$dir"); fi
    exec bench/lmsyncbench.sh "$lmsync" "$build_dir/server/daemon/loomsited" "$build_dir/server/admin/loomsite-admin" "${args[@]}"
    ;;
  *)
    echo "bench.sh: name a benchmark: transfer, copy, net, web, sync" >&2
    exit 2
    ;;
esac
