#!/usr/bin/env bash
# The daemon's systemd unit as installed (the unit file given, default: from a fresh install of
# the build's server component): systemd-analyze verify passes, and systemd-analyze security
# rates its exposure 3.0 or lower.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LARKLOOM_BUILD_DIR:-build}
unit=${1:-}
if [ -z "$unit" ]; then
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$build_dir" --prefix "$prefix" --component server >/dev/null
  unit=$prefix/lib/systemd/system/loomsited.service
fi
command -v systemd-analyze >/dev/null || { echo "check-unit: systemd-analyze is missing (./scripts/install-deps.sh test)" >&2; exit 1; }
# The manual pages are checked with the packages; here the unit alone.
systemd-analyze verify --man=no "$unit"
# The threshold counts tenths: 30 is an exposure of 3.0.
if ! report=$(systemd-analyze security --offline=yes --threshold=30 "$unit" 2>&1); then
  echo "$report" >&2
  echo "check-unit: $unit is exposed above 3.0" >&2
  exit 1
fi
echo "check-unit: $(tail -n 1 <<<"$report" | sed 's/^→ //')"
