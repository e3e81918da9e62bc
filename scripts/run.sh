#!/usr/bin/env bash
# Builds everything and starts one of the programs: lmclient (the default), lmstats, lmsysop or
# loomsited (the daemon; --web ADDRESS:PORT serves the sites over HTTP too, and alone when there is
# no certificate; without --data it serves $LARKLOOM_DATA_DIR when that is set).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-lmclient}
shift || true
./scripts/build.sh
build_dir=${LARKLOOM_BUILD_DIR:-build}
case "$program" in
  lmclient) exec "$build_dir/client/lmclient" "$@" ;;
  lmstats) exec "$build_dir/stats/lmstats" "$@" ;;
  lmsysop) exec "$build_dir/sysop/lmsysop" "$@" ;;
  loomsited)
    if [ -n "${LARKLOOM_DATA_DIR:-}" ] && [[ " $* " != *" --data "* && " $* " != *" --data="* ]]; then
      set -- --data "$LARKLOOM_DATA_DIR" "$@"
    fi
    exec "$build_dir/server/daemon/loomsited" "$@"
    ;;
  *) echo "run.sh: unknown program '$program' (lmclient, lmstats, lmsysop or loomsited)" >&2; exit 2 ;;
esac
