#!/usr/bin/env bash
# Installs every build, test and look-at-it dependency from Debian packages.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6svg6
  libgl-dev libqt6opengl6-dev libxkbcommon-dev libvulkan-dev
  libsqlite3-dev libasio-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  qt6-svg-dev
  xvfb xdotool x11-apps imagemagick libwmf-bin fonts-urw-base35
  rsync
  fonts-dejavu-core adwaita-icon-theme
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
