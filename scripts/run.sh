#!/usr/bin/env bash
# Builds everything and starts one of the programs: lmclient (the default), lmstats, lmsysop or
# loomsited (the server; --web ADDRESS:PORT serves the sites of the embedded data directory).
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
  loomsited) exec "$build_dir/server/web/loomsite-web" "$@" ;;
  *) echo "run.sh: unknown program '$program' (lmclient, lmstats, lmsysop or loomsited)" >&2; exit 2 ;;
esac
