#!/usr/bin/env bash
# Installs Debian packages by purpose; no purpose named means all three:
#   ./scripts/install-deps.sh build   compiling, the manual pages and the Debian packages
#   ./scripts/install-deps.sh test    the test suites and CI's checks of the installed tree and packages
#   ./scripts/install-deps.sh look    running the programs under Xvfb, clicking and screenshots
#   ./scripts/install-deps.sh bench   the peers the network benchmark measures against (never by default)
#   ./scripts/install-deps.sh cluster scripts/cluster.sh: namespaces, the balancer, wrk, PostgreSQL (never by default)
# A packager's build (-DLARKLOOM_BUILD_TESTS=OFF -DLARKLOOM_BUILD_BENCH=OFF) needs "build" only.
# Safe to run again: packages already present are left alone.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6svg6
  libgl-dev libqt6opengl6-dev libxkbcommon-dev libvulkan-dev
  libsqlite3-dev libpq-dev libssl-dev libboost-dev liburing-dev libsystemd-dev
  qt6-svg-dev
  help2man dpkg-dev
)

# What the programs load at run time (platform plugins, fonts, icons) is here too: the widget tests
# draw them, and CI installs the packages, which depend on them.
test_packages=(
  googletest libgtest-dev libgmock-dev
  postgresql
  qt6-qpa-plugins fonts-dejavu-core adwaita-icon-theme
  rsync libwmf-bin fonts-urw-base35 goaccess curl
  lintian desktop-file-utils appstream systemd
  haproxy # check-packaging checks the balancer's configuration in dist/haproxy
)

look_packages=(
  xvfb xdotool x11-apps x11-utils imagemagick
)

# scp through an sshd of the benchmark's own, and an rsync daemon.
bench_packages=(
  openssh-server openssh-client rsync
)

# Three nodes behind HAProxy in network namespaces, on one PostgreSQL.
cluster_packages=(
  iproute2 iputils-ping haproxy wrk curl openssl postgresql util-linux
)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(build test look)
packages=()
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    look) packages+=("${look_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    cluster) packages+=("${cluster_packages[@]}") ;;
    *) echo "install-deps: unknown purpose '$purpose' (build, test, look, bench or cluster)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything for ${purposes[*]} is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt may be running (unattended upgrades, a second build): DPkg::Lock::Timeout waits for
# dpkg's lock, but apt gives up at once on the locks of its package lists and its download cache,
# so those are tried again for up to ten minutes.
apt_get() {
  local out status
  out=$(mktemp)
  for attempt in $(seq 120); do
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1 | tee "$out" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock' "$out"; then
      rm -f "$out"
      return "$status"
    fi
    [ "$attempt" -gt 1 ] || echo "install-deps: another apt holds its lock; waiting for it"
    sleep 5
  done
  rm -f "$out"
  return "$status"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
