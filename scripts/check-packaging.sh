#!/usr/bin/env bash
# CI's check of what users install, on the build that ./scripts/test.sh made:
# the installed tree runs from a temporary prefix, the daemon's systemd unit verifies and stays at an
# exposure of 3.0 or lower, the desktop entries and the metainfo validate, HAProxy accepts the
# balancer's configuration,
# the Debian packages pass lintian, install with dpkg and remove again, keeping the data directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LARKLOOM_BUILD_DIR:-build}
./scripts/install-deps.sh build test
version=$(sed -n 's/^project(Larkloom VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

prefix=$(mktemp -d)
installed=
# A check that fails half-way leaves neither the packages nor its marker in the machine.
cleanup() {
  rm -rf "$prefix"
  if [ -n "$installed" ]; then
    "${sudo_cmd[@]}" dpkg --purge larkloom-client larkloom-server >/dev/null 2>&1 || true
    [ -z "$marker" ] || "${sudo_cmd[@]}" rm -f "$marker"
installed=
  fi
}
sudo_cmd=()
marker=
trap cleanup EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# Every installed program answers --version with the suite's version, from the prefix alone.
check_version() {
  local program=$1 line
  line=$(QT_QPA_PLATFORM=offscreen "$program" --version | head -n 1)
  if [ "$line" != "$(basename "$program") (Larkloom) $version" ]; then
    echo "check-packaging: $program --version said '$line', not version $version" >&2
    exit 1
  fi
  echo "check-packaging: $line"
}
shopt -s nullglob
programs=("$prefix"/bin/* "$prefix"/sbin/*)
shopt -u nullglob
for program in "${programs[@]}"; do
  check_version "$program"
done
"$prefix/bin/loomsite-admin" --help | grep -q '^Usage: loomsite-admin' \
  || { echo "check-packaging: loomsite-admin --help printed no usage" >&2; exit 1; }
for program in "${programs[@]}"; do
  page=$(compgen -G "$prefix/share/man/man[18]/${program##*/}.[18].gz") \
    || { echo "check-packaging: ${program##*/} has no manual page" >&2; exit 1; }
  # groff -ww names what it could not typeset (a stray request, an unknown escape).
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || { echo "check-packaging: the manual page of ${program##*/}: $warnings" >&2; exit 1; }
done
# A program with a bash completion in dist/completion has it installed, and sourcing it registers it.
completions=()
for program in "${programs[@]}"; do
  name=${program##*/}
  [ -f "dist/completion/$name" ] || continue
  completion=$prefix/share/bash-completion/completions/$name
  bash -c 'source "$1" && complete -p "$2"' _ "$completion" "$name" >/dev/null \
    || { echo "check-packaging: the bash completion of $name is not installed or registers nothing" >&2; exit 1; }
  completions+=("/usr/share/bash-completion/completions/$name")
done
[ ${#completions[@]} -eq 0 ] || echo "check-packaging: the bash completions load: ${completions[*]##*/}"
[ -f "$prefix/share/larkloom/help/lmhlp000.html" ] \
  || { echo "check-packaging: the site client's help page is not installed" >&2; exit 1; }

./scripts/check-unit.sh "$prefix/lib/systemd/system/loomsited.service"

desktop-file-validate --no-hints "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
echo "check-packaging: desktop entries and metainfo validate"

# The balancer's configuration that dist/ gives, as HAProxy itself reads it.
haproxy -q -c -f dist/haproxy/loomsite.cfg \
  || { echo "check-packaging: HAProxy refuses dist/haproxy/loomsite.cfg" >&2; exit 1; }
echo "check-packaging: HAProxy accepts dist/haproxy/loomsite.cfg"

./scripts/package.sh >/dev/null
packages=("$build_dir"/packages/*.deb)
lintian --fail-on error "${packages[@]}"
echo "check-packaging: lintian finds no errors in ${packages[*]##*/}"

if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "check-packaging: dpkg -i / -r skipped (needs root)"
    exit 0
  fi
  sudo_cmd=(sudo)
fi
# dpkg waits for nobody: while another apt or dpkg holds its lock, try again, for up to ten minutes.
dpkg_() {
  local out
  for attempt in $(seq 300); do
    if out=$("${sudo_cmd[@]}" dpkg "$@" 2>&1); then
      return 0
    fi
    grep -qE 'is locked|was locked' <<<"$out" || break
    [ "$attempt" -gt 1 ] || echo "check-packaging: another apt or dpkg holds its lock; waiting for it"
    sleep 2
  done
  echo "$out" >&2
  return 1
}
# The packages go into the machine itself: a second check running beside this one (another
# checkout's CI) would install and remove them under it, so one check at a time holds this lock.
exec 9>>/tmp/larkloom-check-packaging.lock
if ! flock -n 9; then
  echo "check-packaging: another packaging check is installing; waiting for it"
  flock -w 1200 9 || { echo "check-packaging: the other packaging check did not finish" >&2; exit 1; }
fi
installed=yes
dpkg_ -i "${packages[@]}"
for program in $(dpkg -L larkloom-client larkloom-server | grep -E '^/usr/s?bin/.'); do
  check_version "$program"
done
for completion in "${completions[@]}"; do
  dpkg -L larkloom-client | grep -qx "$completion" \
    || { echo "check-packaging: larkloom-client does not carry $completion" >&2; exit 1; }
done
data=/var/lib/loomsite
[ "$(stat -c %U "$data")" = loomsite ] \
  || { echo "check-packaging: $data is not the loomsite user's" >&2; exit 1; }
[ -f /usr/lib/systemd/system/loomsited.service ] \
  || { echo "check-packaging: the server package has no systemd unit" >&2; exit 1; }
if [ -e /etc/systemd/system/multi-user.target.wants/loomsited.service ]; then
  echo "check-packaging: installing the server package enabled its unit" >&2
  exit 1
fi
"${sudo_cmd[@]}" runuser -u loomsite -- /usr/bin/loomsite-admin --data "$data" user list >/dev/null
marker="$data/.kept-by-removal-$$"
"${sudo_cmd[@]}" touch "$marker"
dpkg_ -r larkloom-client larkloom-server
if dpkg-query -W -f='${Status}\n' larkloom-client larkloom-server 2>/dev/null | grep -q 'ok installed'; then
  echo "check-packaging: dpkg -r left the programs behind" >&2
  exit 1
fi
kept() {
  if [ ! -e "$marker" ] || [ ! -f "$data/loomsite.db" ]; then
    echo "check-packaging: $1 the server package lost $data" >&2
    exit 1
  fi
}
kept removing
dpkg_ --purge larkloom-client larkloom-server
kept purging
"${sudo_cmd[@]}" rm -f "$marker"
installed=
echo "check-packaging: the packages install, remove and purge; $data stays"
