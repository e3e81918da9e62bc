#!/usr/bin/env bash
# lmsync push of a tree of small files beside rsync -a, in the same run:
#   on the embedded host, against rsync -a from folder to folder;
#   over a loomsited on loopback, against rsync -a over ssh to localhost (an sshd of its own on a
#   loopback port, with a host key and a client key made for the run);
# each the first copy into an empty site (an empty folder) and the unchanged re-run. The two take
# turns, round after round (A B, then B A), and the median round of each counts. The requests of
# one more unchanged re-run, untimed, are counted twice: by the daemon's /metrics (reads, stats,
# uploads) and by the program's own trace (each listing request by its text).
#   bench/lmsyncbench.sh LMSYNC LOOMSITED LOOMSITE-ADMIN [--dirs 100] [--files 100] [--file-size 4K]
#     [--rounds 3] [--jobs 32] [--port 7310] [--dir FOLDER]
# The daemon listens on PORT, its /metrics on PORT+1, the sshd on PORT+2, all on 127.0.0.1.
# Needs rsync, ssh and sshd (scripts/bench.sh installs them).
set -euo pipefail
lmsync=$(realpath "$1")
daemon=$(realpath "$2")
admin=$(realpath "$3")
shift 3
dirs=100
files=100
file_size=4K
rounds=3
jobs=32
port=7310
dir=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --dirs) dirs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --file-size) file_size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "lmsyncbench: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in rsync ssh ssh-keygen curl; do
  command -v "$tool" >/dev/null || { echo "lmsyncbench: $tool is missing" >&2; exit 1; }
done
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || { echo "lmsyncbench: sshd is missing (openssh-server)" >&2; exit 1; }
size=$(numfmt --from=iec "$file_size")
total=$((dirs * files))
daemon_port=$port
metrics_port=$((port + 1))
ssh_port=$((port + 2))

work=$(mktemp -d "$(realpath "$dir")/lmsync-bench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
umask 077

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
echo "lmsyncbench: writing $dirs folders of $files files of $size bytes" >&2
tree=$work/tree
for ((d = 0; d < dirs; d++)); do
  folder=$(printf '%s/d%03d' "$tree" "$d")
  mkdir -p "$folder"
  head -c $((files * size)) /dev/urandom | split -b "$size" -a 4 -d --additional-suffix=.htm - "$folder/f"
done

# One data directory made once, copied for each round: BENCH, a sysop without a space limit, with
# the password "bench" and a certificate for the daemon.
template=$work/template
"$admin" --data "$template" --create user add BENCH --sysop >/dev/null
"$admin" --data "$template" site add BENCH --dir BENCH --space 0 >/dev/null
printf 'bench\n' | "$admin" --data "$template" user password BENCH >/dev/null
"$admin" --data "$template" tls init --host 127.0.0.1 >/dev/null
printf 'bench\n' >"$work/password"
: >"$work/host.conf"
export LARKLOOM_CONFIG_FILE=$work/host.conf
export LARKLOOM_HOME_DIR=$work/home
export LARKLOOM_USER_ID=BENCH
export LARKLOOM_KNOWN_SERVERS=$work/known_servers
export LMSYNC_PASSWORD_FILE=$work/password

# The seconds a command takes; its output goes to FILE.
timed() {
  local out=$1 start end
  shift
  start=$EPOCHREALTIME
  "$@" >"$out" 2>&1 || { echo "lmsyncbench: '$*' failed:" >&2; tail -n 5 "$out" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
# The copied and skipped counts of lmsync's summary line, which must be as expected.
expect_summary() {
  local out=$1 copied=$2 skipped=$3 line
  line=$(tail -n 1 "$out")
  if ! [[ $line =~ ^([0-9]+)\ copied,\ ([0-9]+)\ skipped,\ ([0-9]+)\ refused ]] \
    || [ "${BASH_REMATCH[1]}" != "$copied" ] || [ "${BASH_REMATCH[2]}" != "$skipped" ] || [ "${BASH_REMATCH[3]}" != 0 ]; then
    echo "lmsyncbench: lmsync said '$line', not $copied copied and $skipped skipped" >&2
    exit 1
  fi
}
site_of() {
  echo "$1/web/www.larkloom.local/BENCH"
}
files_in() {
  find "$1" -type f | wc -l
}

# The embedded host: lmsync on a fresh data directory, rsync into a fresh folder.
embedded_lmsync() {
  local r=$1 data=$work/embedded$1
  cp -a "$template" "$data"
  LARKLOOM_DATA_DIR=$data timed "$work/out" "$lmsync" push --jobs "$jobs" "$tree" >>"$work/embedded.first"
  expect_summary "$work/out" "$total" 0
  LARKLOOM_DATA_DIR=$data timed "$work/out" "$lmsync" push --jobs "$jobs" "$tree" >>"$work/embedded.again"
  expect_summary "$work/out" 0 "$total"
  [ "$(files_in "$(site_of "$data")")" -eq "$total" ] || { echo "lmsyncbench: the embedded site lacks files" >&2; exit 1; }
  [ "$r" -lt "$rounds" ] && rm -rf "$data"
  return 0
}
# rsync -a, and for comparison with lmsync's durable uploads, rsync -a followed by a sync of each
# file and folder it wrote (not of the whole system, which would flush others' work too).
rsync_synced() {
  rsync -a "$tree/" "$1/" && find "$1" -exec sync {} +
}
embedded_rsync() {
  local target=$work/rsync$1
  timed "$work/out" rsync -a "$tree/" "$target/" >>"$work/rsync.first"
  timed "$work/out" rsync -a "$tree/" "$target/" >>"$work/rsync.again"
  timed "$work/out" rsync_synced "$target-synced" >>"$work/rsync.synced"
  rm -rf "$target" "$target-synced"
}

# The daemon on a fresh copy of the data directory for each round.
daemon_pid=
start_daemon() {
  "$daemon" --data "$1" --listen "127.0.0.1:$daemon_port" --admin-listen "127.0.0.1:$metrics_port" \
    --log "$work/daemon.log" >>"$work/daemon.log" 2>&1 &
  daemon_pid=$!
  pids+=("$daemon_pid")
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$metrics_port/healthz" && return 0
    sleep 0.1
  done
  echo "lmsyncbench: loomsited does not answer on $metrics_port" >&2
  tail -n 20 "$work/daemon.log" >&2
  exit 1
}
stop_daemon() {
  kill "$daemon_pid"
  wait "$daemon_pid" 2>/dev/null || true
}
net_lmsync() {
  local r=$1 data=$work/daemon$1
  cp -a "$template" "$data"
  start_daemon "$data"
  if [ ! -f "$LARKLOOM_KNOWN_SERVERS" ]; then
    # The first log-on pins the run's own certificate; every timed run after it checks the pin.
    "$lmsync" --server "127.0.0.1:$daemon_port" --trust-new info >"$work/out" 2>&1 \
      || { echo "lmsyncbench: lmsync cannot log on to the daemon:" >&2; tail -n 5 "$work/out" >&2; exit 1; }
  fi
  timed "$work/out" "$lmsync" --server "127.0.0.1:$daemon_port" push --jobs "$jobs" "$tree" >>"$work/net.first"
  expect_summary "$work/out" "$total" 0
  timed "$work/out" "$lmsync" --server "127.0.0.1:$daemon_port" push --jobs "$jobs" "$tree" >>"$work/net.again"
  expect_summary "$work/out" 0 "$total"
  [ "$(files_in "$(site_of "$data")")" -eq "$total" ] || { echo "lmsyncbench: the daemon's site lacks files" >&2; exit 1; }
  if [ "$r" -eq "$rounds" ]; then
    count_requests
  fi
  stop_daemon
  [ "$r" -lt "$rounds" ] && rm -rf "$data"
  return 0
}

# The requests of one more unchanged re-run, untimed, on the last round's daemon.
metric() {
  awk -v k="$1" -F'[{}" ]+' '$1 == "loomsite_requests_total" && $3 == k { n += $(NF) } END { print n + 0 }' "$2"
}
count_requests() {
  curl -sf "http://127.0.0.1:$metrics_port/metrics" >"$work/metrics.before"
  LARKLOOM_TRACE=on LARKLOOM_TRACE_FILE=$work/trace.log \
    "$lmsync" --server "127.0.0.1:$daemon_port" push --jobs "$jobs" "$tree" >"$work/out" 2>&1
  expect_summary "$work/out" 0 "$total"
  curl -sf "http://127.0.0.1:$metrics_port/metrics" >"$work/metrics.after"
  for k in read write stat upload download; do
    echo "$k $(($(metric "$k" "$work/metrics.after") - $(metric "$k" "$work/metrics.before")))"
  done >"$work/requests"
  if [ -s "$work/trace.log" ]; then
    awk -F'\t' '$3 ~ /:(DIR|FIL); / { listings++ } $3 ~ /:INF; / { infos++ } $3 ~ /:UL; / { uploads++ }
      END { printf "listings %d\ninfos %d\ntraced-uploads %d\n", listings, infos, uploads }' "$work/trace.log" >>"$work/requests"
  fi
}

# rsync over ssh, into a fresh folder each round.
mkdir -p "$work/ssh" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1-2 "$work/ssh/host_key.pub")" >"$work/ssh/known_hosts"
cat >"$work/ssh/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/ssh/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
CONF
"$sshd" -D -e -f "$work/ssh/sshd_config" 2>"$work/ssh/sshd.log" &
pids+=($!)
ssh_command="ssh -p $ssh_port -i $work/ssh/client_key -o UserKnownHostsFile=$work/ssh/known_hosts -o BatchMode=yes -o LogLevel=ERROR"
for _ in $(seq 50); do
  $ssh_command 127.0.0.1 true 2>/dev/null && break
  sleep 0.1
done
$ssh_command 127.0.0.1 true || { echo "lmsyncbench: the sshd on $ssh_port does not let us in" >&2; cat "$work/ssh/sshd.log" >&2; exit 1; }
ssh_rsync() {
  local target=$work/ssh$1
  timed "$work/out" rsync -a -e "$ssh_command" "$tree/" "127.0.0.1:$target/" >>"$work/ssh.first"
  timed "$work/out" rsync -a -e "$ssh_command" "$tree/" "127.0.0.1:$target/" >>"$work/ssh.again"
  rm -rf "$target"
}

for ((r = 1; r <= rounds; r++)); do
  echo "lmsyncbench: round $r of $rounds" >&2
  if ((r % 2)); then
    embedded_lmsync "$r"; embedded_rsync "$r"
    net_lmsync "$r"; ssh_rsync "$r"
  else
    embedded_rsync "$r"; embedded_lmsync "$r"
    ssh_rsync "$r"; net_lmsync "$r"
  fi
done

median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
requests=$(cat "$work/requests")
request() {
  awk -v k="$1" '$1 == k { print $2 }' <<<"$requests"
}
folders=$((dirs + 1))
awk -v ef="$(median "$work/embedded.first")" -v ea="$(median "$work/embedded.again")" \
    -v rf="$(median "$work/rsync.first")" -v ra="$(median "$work/rsync.again")" -v rs="$(median "$work/rsync.synced")" \
    -v nf="$(median "$work/net.first")" -v na="$(median "$work/net.again")" \
    -v sf="$(median "$work/ssh.first")" -v sa="$(median "$work/ssh.again")" \
    -v reads="$(request read)" -v writes="$(request write)" -v stats="$(request stat)" \
    -v uploads="$(request upload)" -v listings="$(request listings)" -v infos="$(request infos)" \
    -v folders="$folders" -v total="$total" -v size="$size" -v rounds="$rounds" -v jobs="$jobs" \
    -v loads="$load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  verdict = "met"
  printf "lmsync push of %d files of %d bytes in %d folders, --jobs %d, median of %d rounds (A B, B A, ...)\n\n", total, size, folders - 1, jobs, rounds
  printf "  %-48s %9s %9s %7s  %s\n", "", "lmsync", "peer", "ratio", "target"
  row("embedded host vs rsync -a, first copy", ef, rf, 1, 0)
  row("embedded host vs rsync -a, unchanged", ea, ra, 1, 0)
  row("daemon on loopback vs rsync over ssh, first", nf, sf, 1, 0)
  row("daemon on loopback vs rsync over ssh, unchanged", na, sa, 1, 1)
  printf "\n  one more unchanged re-run over the daemon: %d uploads (target 0), %d reads, %d writes, %d stats\n", uploads, reads, writes, stats
  if (uploads != 0) verdict = "MISSED"
  if (listings != "") {
    printf "  in its trace: %d listing requests for %d folders (target at most %d), %d file-information requests\n", listings, folders, folders, infos
    if (listings > folders) verdict = "MISSED"
  } else {
    printf "  lmsync wrote no trace: listing requests not counted (the reads above hold them)\n"
    if (reads > folders) verdict = "MISSED"
  }
  printf "\n  lmsync stores each file durably before it counts as copied; rsync -a does not sync. Against\n"
  printf "  rsync -a followed by a sync of each file and folder (%.2fs), the first copy on the embedded\n", rs
  printf "  host takes %.2f times as long.\n", (rs > 0 ? ef / rs : 0)
  printf "  load average (1, 5, 15 minutes) at the start %s\n", loads
  printf "verdict: %s\n", verdict
}
function row(what, ours, peer, most, strict,   ratio, ok) {
  ratio = peer > 0 ? ours / peer : 0
  ok = strict ? ratio < most : ratio <= most
  if (!ok) verdict = "MISSED"
  printf "  %-48s %8.2fs %8.2fs %7.2f  %s %.1f: %s\n", what, ours, peer, ratio, strict ? "<" : "<=", most, ok ? "met" : "MISSED"
}'
