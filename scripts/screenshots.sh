#!/usr/bin/env bash
# Takes the user guide's screenshots (docs/images/*.png) from the real programs on a virtual display,
# on demo data made here: ./scripts/screenshots.sh [--display :99]
# A program that is not built is skipped with a note; its old pictures stay.
set -euo pipefail
cd "$(dirname "$0")/.."
display=:99
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=$2; shift 2 ;;
    *) echo "screenshots.sh: unknown option $1 (--display :N)" >&2; exit 2 ;;
  esac
done
./scripts/install-deps.sh build test look
./scripts/build.sh >/dev/null
build_dir=${LARKLOOM_BUILD_DIR:-build}
out=docs/images
mkdir -p "$out"

# A short folder: the site client shows the path of its local pane.
work=$(mktemp -d -t lm.XXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if DISPLAY=$display xdpyinfo >/dev/null 2>&1; then
  echo "screenshots.sh: display $display is in use; name a free one with --display :N" >&2
  exit 1
fi
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Demo data: the embedded server's data directory with the user DEMO (the sysop, made on first
# start), a site with a few pages and a PROTECT folder, a second member's site on a second web site
# (multi-homing), and a month of visits in the statistics.
export LARKLOOM_DATA_DIR=$work/data LARKLOOM_HOME_DIR=$work/home LARKLOOM_CONFIG_FILE=/dev/null
export LARKLOOM_USER_ID=DEMO
admin() { "$build_dir/server/admin/loomsite-admin" --data "$LARKLOOM_DATA_DIR" "$@" >/dev/null; }
admin user add DEMO --sysop
admin user add ALICE
admin site add DEMO --dir MYPAGES
admin host add 127.0.0.1 localhost
admin host add 192.0.2.80 pages.larkloom.local
admin site add ALICE --dir ALICE --domain pages.larkloom.local
admin site set DEMO title "Demo's pages"
admin site set DEMO description "Walks, pictures and notes"
admin site set DEMO email demo@larkloom.local
admin site set DEMO inuserlist on
site=$LARKLOOM_DATA_DIR/web/www.larkloom.local
mkdir -p "$site/MYPAGES/PICTURES" "$site/MYPAGES/PROTECT"
printf '<html><head><title>My pages</title></head><body><h1>Welcome</h1></body></html>\n' >"$site/MYPAGES/INDEX.HTM"
printf '<html><body><p>About me</p></body></html>\n' >"$site/MYPAGES/ABOUT.HTM"
cp client/pictures/larkloom.svg "$site/MYPAGES/PICTURES/LOGO.SVG"
printf '<html><body><p>For the family</p></body></html>\n' >"$site/MYPAGES/PROTECT/FAMILY.HTM"
printf '<html><body><p>Dear diary</p></body></html>\n' >"$site/MYPAGES/PROTECT/DIARY.HTM"
# The site client's local pane opens in the home directory's LOOMSITE folder.
local=$LARKLOOM_HOME_DIR/LOOMSITE/MYPAGES
mkdir -p "$local/PICTURES"
cp "$site/MYPAGES/INDEX.HTM" "$local/INDEX.HTM"
printf '<html><body><p>News</p></body></html>\n' >"$local/NEWS.HTM"
cp client/pictures/larkloom.svg "$local/PICTURES/LOGO.SVG"
log=$work/access.log
year=$(date +%Y)
month=$(date +%b)
for day in $(seq 1 "$(date +%-d)"); do
  for n in $(seq $(( (day * 7) % 23 + 3 ))); do
    printf '10.0.%d.%d - - [%02d/%s/%s:12:%02d:00 +0000] "GET /MYPAGES/INDEX.HTM HTTP/1.1" 200 %d\n' \
      "$day" "$n" "$day" "$month" "$year" "$((n % 60))" "$((2000 + n * 150))" >>"$log"
  done
done
admin import-log --domain www.larkloom.local "$log"

# Waits for a visible window whose name matches, and prints its id.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshots.sh: no window '$1' appeared" >&2
  return 1
}
# Lets the window paint, then saves it.
shoot() {
  sleep 0.5
  import -window "$1" "$out/$2.png"
  echo "screenshots.sh: $out/$2.png"
}
start() {
  local program=$1
  if [ ! -x "$build_dir/$program" ]; then
    echo "screenshots.sh: ${program##*/} is not built; its pictures are left as they are"
    return 1
  fi
  "$build_dir/$program" >"$work/${program##*/}.log" 2>&1 &
  pids+=($!)
}
stop() {
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}

# The next or previous tab of the window's tab control, as Ctrl+Tab and Ctrl+Shift+Tab do.
next_tab() {
  xdotool windowfocus --sync "$1" key ctrl+Tab
}
previous_tab() {
  xdotool windowfocus --sync "$1" key ctrl+shift+Tab
}

# Gives the window the keyboard focus, presses Tab n times and then the button the focus is on.
press() {
  xdotool windowfocus --sync "$1"
  [ "$2" -eq 0 ] || xdotool key --repeat "$2" --delay 50 Tab
  xdotool key space
}
# Clicks at x,y of the window: the programs' windows have a fixed layout.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
# Fills the dialog of that name that has just opened: each value into the next box (Tab between
# them, an empty value skips a box), then Enter, which presses its Save; waits for it to close.
fill_dialog() {
  local id first=yes
  id=$(window "$1") || return 1
  shift
  xdotool windowfocus --sync "$id"
  for value in "$@"; do
    [ -n "$first" ] || xdotool key Tab
    first=
    [ -z "$value" ] || xdotool type --delay 30 "$value"
  done
  xdotool key Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
}
# Saves the window that appears under that name, or says which did not.
shoot_window() {
  local id
  if id=$(window "$1"); then
    shoot "$id" "$2"
  fi
}

# A first session ended with Exit, which stores the history on the server: the History tab of the
# next one shows it carried over.
if start client/lmclient && id=$(window '^Larkloom$'); then
  xdotool windowfocus --sync "$id" key alt+x
  for _ in $(seq 50); do
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  stop
fi
if start client/lmclient && id=$(window '^Larkloom$'); then
  shoot "$id" lmclient-main
  next_tab "$id"
  shoot "$id" lmclient-history
  previous_tab "$id"
  # Backwards from Main, so the Config tab, which holds the others while it is open, comes last.
  for tab in passwords about templates info config; do
    previous_tab "$id"
    if [ "$tab" = passwords ]; then
      # Two files of the PROTECT folder, each with the password visitors give: Add, then its dialog.
      click "$id" 79 420
      fill_dialog '^Password Protect A File$' FAMILY.HTM GRANDMA
      click "$id" 79 420
      fill_dialog '^Password Protect A File$' DIARY.HTM SECRET
    fi
    shoot "$id" "lmclient-$tab"
  done
  stop
fi

if start stats/lmstats && id=$(window '^Larkloom Statistics'); then
  shoot "$id" lmstats-main
  press "$id" 2 # nothing has the focus at first: About, then Months
  shoot_window '^Select Months$' lmstats-months
  stop
fi

# The sysop manager's tasks, each from a fresh start: the main window hides while one is open.
sysop_task() {
  local id
  if start sysop/lmsysop && id=$(window '^LLM Sysop Client'); then
    if [ "$1" = main ]; then
      shoot "$id" lmsysop-main
    else
      press "$id" "$2" # the focus starts on "About Larkloom"
      if [ -n "${4:-}" ] && task=$(window "$3"); then
        "$4" "$task"
      fi
      shoot_window "$3" "lmsysop-$1"
    fi
    stop
  fi
}
# What the tasks' windows are given before they are taken: the user DEMO in the editor, two
# directories (Add opens a dialog without a caption) in the list of user directories.
show_demo() {
  xdotool windowfocus --sync "$1" type --delay 50 DEMO
  xdotool key Tab # the editor reads the user when the box loses the focus
}
add_directories() {
  click "$1" 476 21
  fill_dialog '^ $' FAMILY '' www.larkloom.local
  click "$1" 476 21
  fill_dialog '^ $' CLUBS CLUB pages.larkloom.local
}
sysop_task main
sysop_task config1 1 '^Configuration Screen 1$'
sysop_task config2 2 '^Configuration Screen 2$'
sysop_task directories 3 '^Directories$' add_directories
sysop_task user 4 '^User Editor$' show_demo
sysop_task hosts 5 '^Multi Homing Setup$'
