#!/usr/bin/env bash
# Three loomsited nodes on one PostgreSQL database and one site tree, behind HAProxy, each part in
# a network namespace of its own on this machine, and a member load that survives a node:
#   sudo ./scripts/cluster.sh [--seconds 60] [--sessions 1000] [--concurrent 200] [--users 50]
#                             [--measure-seconds 10] [--rounds 2] [--no-kill] [--keep] [--hold SECONDS]
# Namespaces lkc<PID>-{br,db,lb,n1,n2,n3,cl}: a bridge in its own namespace, each part joined to it
# by a veth pair, on 10.0.0.0/24 as dist/haproxy/loomsite.cfg names the nodes (balancer .2,
# nodes .11-.13, database .5, members .100). Nothing is routed to or from this machine's own
# network; everything goes on exit, Ctrl-C included.
#
# The run: the members' sessions (mixed reads and 4 KiB uploads, NetHost sessions that are made
# again when they drop) and wrk on the web port for --seconds; node2 is killed (kill -9) at a
# third of it and started again at two thirds. Then the same loads for --measure-seconds against
# one node and against three, in alternated rounds. It prints what was served and failed, the
# sessions that were made again, the hits stored against the hits served, and one summary line;
# the exit status is 1 when an invariant failed: a request failed that the lost node did not cut
# off (or without a word to its program), a session was not made again, the hits stored differ
# from the hits served by more than the web requests node2 held when it was killed.
# --hold SECONDS builds the scene, prints how to reach it and keeps it that long (or until Ctrl-C)
# instead of the run, to try the programs against it by hand.
# Needs root (namespaces, bind mounts); installs what it needs (./scripts/install-deps.sh cluster:
# wrk, haproxy, iproute2, PostgreSQL) and builds the suite when it is not built.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

seconds=60
sessions=1000
concurrent=200
users=50
measure=10
rounds=2
keep=0
kill_node=1
hold=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --sessions) sessions=$2; shift 2 ;;
    --concurrent) concurrent=$2; shift 2 ;;
    --users) users=$2; shift 2 ;;
    --measure-seconds) measure=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-kill) kill_node=0; shift ;;
    --hold) hold=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "cluster: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
[[ "$hold" =~ ^[0-9]+$ ]] || { echo "cluster: --hold takes a number of seconds" >&2; exit 2; }
for n in "$seconds" "$sessions" "$concurrent" "$users" "$measure" "$rounds"; do
  [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ] || { echo "cluster: '$n' is not a whole number above 0" >&2; exit 2; }
done
[ "$seconds" -ge 9 ] || { echo "cluster: --seconds must be 9 or more (a node is killed at a third)" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "cluster: needs root for network namespaces and bind mounts; run it with sudo (CI runs it as root)" >&2
  exit 1
fi
./scripts/install-deps.sh cluster >&2
for tool in ip wrk haproxy curl openssl psql; do
  command -v "$tool" >/dev/null || { echo "cluster: $tool is missing (./scripts/install-deps.sh cluster)" >&2; exit 1; }
done

build=${LARKLOOM_BUILD_DIR:-build}
daemon=$repo/$build/server/daemon/loomsited
admin=$repo/$build/server/admin/loomsite-admin
driver=$repo/$build/bench/cluster_driver
if [ ! -x "$daemon" ] || [ ! -x "$admin" ] || [ ! -x "$driver" ]; then
  echo "cluster: building the suite" >&2
  ./scripts/build.sh >&2
fi

tag=lkc$$
net=10.0.0
declare -A addr=([db]=$net.5 [lb]=$net.2 [n1]=$net.11 [n2]=$net.12 [n3]=$net.13 [cl]=$net.100)
parts=(db lb n1 n2 n3 cl)
work=$(mktemp -d "${TMPDIR:-/tmp}/larkloom-cluster-XXXXXX")
chmod 755 "$work"
pids=()
mounts=()
made_ns=()

# A wait the traps can break into (bash runs a trap only once the command in the foreground ends).
pause() { sleep "$1" & wait $!; }
say() { echo "cluster: $*" >&2; }
in_ns() { local ns=$1; shift; ip netns exec "$tag-$ns" "$@"; }

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # (bash's word on each job it killed goes to the same place as the errors)
  {
    for p in "${pids[@]}"; do kill -KILL "$p" || true; done
    for p in "${pids[@]}"; do wait "$p" || true; done
  } 2>/dev/null
  [ -f "$work/pg/cluster" ] && "$repo/scripts/pgcluster.sh" stop "$work/pg" || true
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  for ns in "${made_ns[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
  if [ "$keep" -eq 1 ]; then
    say "kept $work"
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'say "interrupted"; exit 130' INT TERM

# --- the network: a bridge in a namespace of its own, a veth pair to each part
ip netns add "$tag-br"
made_ns+=("$tag-br")
in_ns br ip link set lo up
in_ns br ip link add br0 type bridge
in_ns br ip link set br0 up
for part in "${parts[@]}"; do
  ip netns add "$tag-$part"
  made_ns+=("$tag-$part")
  ip link add "$tag$part" type veth peer name "${tag}b$part"
  ip link set "$tag$part" netns "$tag-$part"
  ip link set "${tag}b$part" netns "$tag-br"
  in_ns "$part" ip link set lo up
  in_ns "$part" ip link set "$tag$part" name eth0
  in_ns "$part" ip addr add "${addr[$part]}/24" dev eth0
  in_ns "$part" ip link set eth0 up
  in_ns br ip link set "${tag}b$part" master br0
  in_ns br ip link set "${tag}b$part" up
done
for i in $(seq 50); do
  in_ns cl ping -c 1 -W 1 "${addr[db]}" >/dev/null 2>&1 && break
  [ "$i" -lt 50 ] || { say "the bridge does not carry packets"; exit 1; }
  sleep 0.1
done
say "namespaces $tag-* on $net.0/24"

# --- PostgreSQL on the bridge, a password for the network (never on a command line)
openssl rand -hex 24 >"$work/pgpassword"
chmod 600 "$work/pgpassword"
LARKLOOM_PG_LISTEN=${addr[db]} LARKLOOM_PG_NETWORK=$net.0/24 LARKLOOM_PG_PASSWORD_FILE=$work/pgpassword \
  ip netns exec "$tag-db" "$repo/scripts/pgcluster.sh" start "$work/pg" >/dev/null
socket_conninfo=$(cat "$work/pg/conninfo")
(umask 077 && echo "${addr[db]}:5432:*:larkloom:$(cat "$work/pgpassword")" >"$work/pgpass")
database="host=${addr[db]} port=5432 user=larkloom dbname=postgres"
say "PostgreSQL on ${addr[db]}:5432"

# --- one data directory for all (NFS or CephFS in production): each node mounts the shared
# folder as its own data directory. The store is PostgreSQL's; the site tree, the spool, the
# certificate and, given --node, each node's own access-log journal (logs/nodes/NAME) lie there.
mkdir -p "$work/shared"
chmod 750 "$work/shared"
for n in 1 2 3; do
  mkdir -p "$work/node$n"
  mount --bind "$work/shared" "$work/node$n"
  mounts+=("$work/node$n")
done
"$driver" setup --data "$work/shared" --database "$socket_conninfo" --users "$users" --secret "$work/secret" >"$work/setup.out"
domain=$(sed -n 's/^domain=//p' "$work/setup.out")
"$admin" --data "$work/shared" tls init --host loomsite.test >/dev/null
say "$users members with a site each at $domain"

# --- the nodes
# Read whole first: grep -q would stop reading at its match, and a SIGPIPE of the writer is a
# failure under pipefail, so a loaded machine could run the nodes without their names.
daemon_help=$("$daemon" --help)
if [[ "$daemon_help" == *"--node "* ]]; then
  has_node=1
else
  has_node=0
fi
start_node() {
  local n=$1
  local extra=()
  [ "$has_node" -eq 1 ] && extra=(--node "node$n")
  # Every member comes from the one client address: the places per address must hold them all.
  PGPASSFILE=$work/pgpass ip netns exec "$tag-n$n" "$daemon" --config /dev/null --data "$work/node$n" \
    --database "$database" --listen 0.0.0.0:5170 --web 0.0.0.0:8080 --admin-listen "${addr[n$n]}:9170" \
    --proxy-from "${addr[lb]}" --log "$work/node$n.log" \
    --pending-per-address 1024 --max-pending 2048 --sessions-per-member 256 --transfers-per-member 512 \
    --drain-grace 3 --threads 4 "${extra[@]}" >>"$work/node$n.out" 2>&1 &
  node_pid[$n]=$!
  pids+=("$!")
}
ready() { in_ns cl curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://${addr[n$1]}:9170/healthz" 2>/dev/null || true; }
wait_ready() {
  for i in $(seq 150); do
    [ "$(ready "$1")" = 200 ] && return 0
    kill -0 "${node_pid[$1]}" 2>/dev/null || { say "node$1 ended:"; tail -5 "$work/node$1.log" >&2; return 1; }
    sleep 0.2
  done
  say "node$1 is not ready after 30 s"; tail -5 "$work/node$1.log" >&2; return 1
}
declare -A node_pid
for n in 1 2 3; do start_node "$n"; done
for n in 1 2 3; do wait_ready "$n"; done
say "nodes ready on ${addr[n1]} ${addr[n2]} ${addr[n3]} (--node given: $has_node)"

# --- HAProxy: dist/haproxy/loomsite.cfg with this scene's addresses, and a second pair of
# frontends that reach node1 alone, for the one-node figures.
sed -e '/log \/dev\/log/d' -e '/^    log global/d' -e '/option tcplog/d' -e '/option httplog/d' \
  -e "s/^    maxconn 20000/    maxconn $(( ($(ulimit -Hn) - 100) / 2 < 20000 ? ($(ulimit -Hn) - 100) / 2 : 20000 ))/" "$repo/dist/haproxy/loomsite.cfg" >"$work/haproxy.cfg"
cat >>"$work/haproxy.cfg" <<EOF

# The simulation's one-node frontends.
frontend loomsite_sessions_one
    mode tcp
    bind :5171
    default_backend loomsite_session_one

backend loomsite_session_one
    mode tcp
    option httpchk GET /healthz
    http-check expect status 200
    default-server send-proxy-v2 check port 9170 inter 2s fall 2 rise 2
    server node1 ${addr[n1]}:5170

frontend loomsite_web_one
    mode http
    timeout client 30s
    bind :81
    default_backend loomsite_web_one

backend loomsite_web_one
    mode http
    timeout server 30s
    option httpchk GET /healthz
    http-check expect status 200
    default-server send-proxy-v2 check port 9170 inter 2s fall 2 rise 2
    server node1 ${addr[n1]}:8080
EOF
cat >>"$work/haproxy.cfg" <<EOF

# The balancer's own counters, on its loopback: what it answered members is what was served.
frontend stats
    mode http
    bind 127.0.0.1:8404
    stats enable
    stats uri /stats
EOF
haproxy -c -q -f "$work/haproxy.cfg" || { say "the derived HAProxy configuration is refused"; exit 1; }
# Its maxconn wants twice as many descriptors (lowered above to what this shell may have).
(ulimit -n "$(ulimit -Hn)"; exec ip netns exec "$tag-lb" haproxy -db -f "$work/haproxy.cfg") \
  >"$work/haproxy.log" 2>&1 &
pids+=("$!")
page=/SIM001/F3.HTM
for i in $(seq 150); do
  [ "$(in_ns cl curl -s -o /dev/null -w '%{http_code}' --max-time 2 -H "Host: $domain" "http://${addr[lb]}$page" 2>/dev/null)" = 200 ] && break
  [ "$i" -lt 150 ] || { say "HAProxy does not serve $page"; tail -5 "$work/haproxy.log" >&2; exit 1; }
  sleep 0.2
done
# Up only once every node passed its check twice.
sleep 5
say "HAProxy on ${addr[lb]}: sessions :5170, web :80 (node1 alone: :5171, :81)"

if [ "$hold" -gt 0 ]; then
  say "the scene is up for $hold s (Ctrl-C ends it); folder $work"
  say "  a member: ip netns exec $tag-cl env LARKLOOM_SERVER=${addr[lb]}:5170 $repo/$build/client/lmclient"
  say "  User-ID SIM001 to SIM$(printf %03d "$users"), password in $work/secret"
  say "  a node: kill -9 \$(cat $work/node2.pid); health: ip netns exec $tag-cl curl http://${addr[n2]}:9170/healthz"
  for n in 1 2 3; do echo "${node_pid[$n]}" >"$work/node$n.pid"; done
  pause "$hold"
  exit 0
fi

hits_stored() {
  # The hits the nodes stored for the members' sites, over all days.
  psql -X -A -t -q -h "$(sed -n 's/^host=\([^ ]*\).*/\1/p' "$work/pg/conninfo")" -p 5432 -U larkloom -d postgres \
    -c "SELECT COALESCE(SUM(hits), 0) FROM stats_daily" 2>/dev/null || echo "?"
}
web_current() {
  # The web requests node $1 holds now (HAProxy's current sessions of that server): the answers
  # that can be on their way out of it, not yet in its access log.
  in_ns lb curl -s --max-time 5 "http://127.0.0.1:8404/stats;csv" | awk -F, -v r="node$1" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == "scur") c = i; next }
    $1 == "loomsite_web_nodes" && $2 == r { print $c }'
}
web_2xx() {
  # 2xx answers so far, from HAProxy's counters: of the web frontend, or ($1) of one node.
  local proxy=loomsite_web row=FRONTEND
  [ $# -eq 0 ] || { proxy=loomsite_web_nodes; row=$1; }
  in_ns lb curl -s --max-time 5 "http://127.0.0.1:8404/stats;csv" | awk -F, -v p="$proxy" -v r="$row" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == "hrsp_2xx") c = i; next }
    $1 == p && $2 == r { print $c }'
}
logged() {
  local logs=$work/shared/logs/nodes/node$1
  [ "$has_node" -eq 1 ] || logs=$work/shared/logs
  { cat "$logs"/*/access.log* 2>/dev/null || true; } | wc -l
}
wrk_figure() { sed -n "s/^$1=//p" "$2"; }
run_wrk() {
  # $1 port, $2 seconds, $3 out file: key=value lines of requests, errors, rps and p99.
  in_ns cl wrk -t 4 -c 64 -d "${2}s" --latency -H "Host: $domain" "http://${addr[lb]}:$1$page" >"$3.raw" 2>&1 || true
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    / requests in / { print "requests=" $1 }
    /Non-2xx or 3xx responses:/ { bad += $NF }
    /Socket errors:/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) err += $i }
    /Requests\/sec:/ { print "rps=" $2 }
    /^ +99%/ { print "p99_ms=" ms($2) }
    END { print "non2xx=" bad + 0; print "socket_errors=" err + 0 }' "$3.raw" >"$3"
}
metric() { in_ns cl curl -s --max-time 2 "http://${addr[n$1]}:9170/metrics" 2>/dev/null | awk -v m="$2" '$1 == m { print $2 }'; }

# --- the run: members and wrk together, node2 killed at a third, back at two thirds
hits_before=$(hits_stored)
served_before=$(web_2xx)
declare -A node_before logged_before
for n in 1 2 3; do node_before[$n]=$(web_2xx "node$n"); logged_before[$n]=$(logged "$n"); done
kill_at=$((seconds / 3))
back_at=$((2 * seconds / 3))
say "the run: $sessions sessions ($concurrent at a time) and wrk for ${seconds} s; node2 killed at ${kill_at} s, back at ${back_at} s"
start=$(date +%s.%N)
in_ns cl "$driver" run --server "${addr[lb]}:5170" --users "$users" --secret "$work/secret" --sessions "$sessions" \
  --concurrent "$concurrent" --seconds "$seconds" --dir "$work" >"$work/run.out" 2>"$work/run.err" &
driver_pid=$!
pids+=("$driver_pid")
run_wrk 80 "$seconds" "$work/wrk-run" &
wrk_pid=$!
pids+=("$wrk_pid")
sleep_until() { local left; left=$(awk -v s="$start" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }'); pause "$left"; }
on_killed=none
in_flight=0
if [ "$kill_node" -eq 1 ]; then
  sleep_until "$kill_at"
  on_killed=$(metric 2 loomsite_sessions)
  in_flight=$(web_current 2)
  kill -KILL "${node_pid[2]}"
  wait "${node_pid[2]}" 2>/dev/null || true
  in_flight=${in_flight:-0}
  say "node2 killed with ${on_killed:-?} connections open and $in_flight web requests in flight"
  sleep_until "$back_at"
  start_node 2
  wait_ready 2 || true
  say "node2 started again"
fi
wait "$driver_pid" || say "the members' driver ended with $?"
wait "$wrk_pid" || true
cat "$work/run.err" >&2 || true

# Every node writes its counted hits on SIGTERM; the hits served are wrk's 2xx and 3xx answers.
# A second SIGTERM ends the drain grace.
stop_nodes() {
  for n in 1 2 3; do kill -TERM "${node_pid[$n]}" 2>/dev/null || true; done
  sleep 0.5
  for n in 1 2 3; do kill -TERM "${node_pid[$n]}" 2>/dev/null || true; done
  for n in 1 2 3; do
    for i in $(seq 300); do kill -0 "${node_pid[$n]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${node_pid[$n]}" 2>/dev/null || true
    wait "${node_pid[$n]}" 2>/dev/null || true
  done
}
served_after=$(web_2xx)
declare -A node_served
for n in 1 2 3; do node_served[$n]=$(( $(web_2xx "node$n") - node_before[$n] )); done
stop_nodes
per_node=""
for n in 1 2 3; do per_node+=" node$n ${node_served[$n]}/$(( $(logged "$n") - logged_before[$n] ))"; done
hits_after=$(hits_stored)
wrk_requests=$(wrk_figure requests "$work/wrk-run")
wrk_bad=$(( $(wrk_figure non2xx "$work/wrk-run") ))
wrk_errors=$(( $(wrk_figure socket_errors "$work/wrk-run") ))
# wrk counts only the answers it read before its time was up; the balancer counts every one.
hits_served=$(( served_after - served_before ))
hits_new=$(( hits_after - hits_before ))

# --- one node against three, alternated rounds, nodes up again
for n in 1 2 3; do start_node "$n"; done
for n in 1 2 3; do wait_ready "$n"; done
sleep 5
measure_sessions=$(( concurrent * 2 ))
for r in $(seq "$rounds"); do
  for shape in one three; do
    if [ "$shape" = one ]; then wport=81; sport=5171; else wport=80; sport=5170; fi
    run_wrk "$wport" "$measure" "$work/wrk-$shape-$r"
    in_ns cl "$driver" run --server "${addr[lb]}:$sport" --users "$users" --secret "$work/secret" \
      --sessions "$measure_sessions" --concurrent "$concurrent" --seconds "$measure" --dir "$work" \
      >"$work/sessions-$shape-$r" 2>/dev/null || true
  done
done
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "?"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure_of() { # shape, kind (wrk|sessions), key
  for r in $(seq "$rounds"); do sed -n "s/^$3=//p" "$work/$2-$1-$r"; done | median
}
stop_nodes

# --- the report
get() { sed -n "s/^$1=//p" "$work/run.out"; }
served=$(( $(get requests) - $(get failed) ))
failed=$(get failed)
excused=$(get excused)
reported=$(get reported)
reconnected=$(get reconnected)
gave_up=$(get gave_up)
logon_failed=$(get logon_failed)
ran=$(get sessions)
echo
echo "members' sessions:      $ran run ($sessions asked), $concurrent at a time, for ${seconds} s"
echo "requests served:        $served (of $(get requests)); $(get rps) per second, p99 $(get p99_ms) ms"
echo "requests failed:        $failed ($excused cut off by the lost node, $reported told to their program)"
echo "sessions made again:    $reconnected (node2 held ${on_killed:-?} connections when killed); $gave_up gave up; $logon_failed log-ons refused"
echo "web requests (wrk):     ${wrk_requests:-0}, $wrk_bad answered other than 2xx/3xx, $wrk_errors socket errors"
echo "hits stored / served:   $hits_new / $hits_served ($in_flight web requests in flight on node2 when killed)"
echo "  answered by the node / its access log's lines:$per_node"
printf '%-24s%14s %10s %14s %10s\n' "one node against three" "web req/s" "web p99" "session req/s" "p99"
for shape in one three; do
  printf '%-24s%14s %8s ms %14s %7s ms\n' "  $shape" "$(figure_of $shape wrk rps)" "$(figure_of $shape wrk p99_ms)" \
    "$(figure_of $shape sessions rps)" "$(figure_of $shape sessions p99_ms)"
done
grep '^sample=' "$work/run.out" | sed 's/^sample=/  failed: /' || true
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

wrong=()
[ "$ran" -ge 1 ] || wrong+=("no session ran")
[ "$failed" -eq "$excused" ] || wrong+=("$((failed - excused)) requests failed that the lost node did not cut off")
[ "$failed" -eq "$reported" ] || wrong+=("$((failed - reported)) failures not told to their program")
[ "$gave_up" -eq 0 ] || wrong+=("$gave_up sessions were not made again")
[ "$logon_failed" -eq 0 ] || wrong+=("$logon_failed log-ons failed")
[ "$kill_node" -eq 0 ] || [ "$reconnected" -ge 1 ] || wrong+=("no session was made again, though node2 was killed")
# A node logs each hit as soon as its answer is out; only the answers in flight on the node at its
# kill can have reached the balancer and not its log.
if ! [[ "$hits_new" =~ ^[0-9]+$ ]] || [ "$hits_new" -gt "$hits_served" ] || [ $((hits_served - hits_new)) -gt "$in_flight" ]; then
  wrong+=("hits stored ($hits_new) differ from hits served ($hits_served) by more than the $in_flight in flight at the kill")
fi
verdict=ok
[ ${#wrong[@]} -eq 0 ] || verdict="FAILED: $(IFS=';'; echo "${wrong[*]}")"
echo "cluster: served=$served failed=$failed cut_off=$excused reconnected=$reconnected hits_stored=$hits_new hits_served=$hits_served in_flight=$in_flight" \
  "web_rps_1=$(figure_of one wrk rps) web_rps_3=$(figure_of three wrk rps) web_p99_1=$(figure_of one wrk p99_ms)ms web_p99_3=$(figure_of three wrk p99_ms)ms" \
  "session_rps_1=$(figure_of one sessions rps) session_rps_3=$(figure_of three sessions rps) session_p99_1=$(figure_of one sessions p99_ms)ms session_p99_3=$(figure_of three sessions p99_ms)ms $verdict"
[ "$verdict" = ok ]
