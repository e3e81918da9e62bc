#!/usr/bin/env bash
# The web listener against nginx on the same site folder, in the same run, on the same cores:
# a 4 KiB page with keep-alive (requests per second, p99 latency) and a 1 GiB file (throughput).
# Both keep an access log; the web listener counts its hits live, as it does in service.
#   bench/webbench.sh SERVER [--duration 10] [--threads 4] [--connections 64] [--size 1G]
#     [--server-cpus 0-3] [--client-cpus 4-7] [--port 18410] [--dir FOLDER] [--rounds 3]
# The two servers take turns, round after round, and the median round of each counts: on a shared
# machine the load of others comes and goes, and alternating keeps it from favouring one of them.
# Answers other than 2xx/3xx and socket errors are counted over all rounds.
# SERVER is loomsited (it serves the sites alone: the temporary data directory has no
# certificate); loomsite-admin must sit in ../admin beside its folder or on PATH. Needs wrk and nginx (scripts/bench.sh installs them).
set -euo pipefail
server=$1
shift
duration=10
threads=4
connections=64
size=1G
server_cpus=0-3
client_cpus=4-7
port=18410
dir=${TMPDIR:-/tmp}
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --server-cpus) server_cpus=$2; shift 2 ;;
    --client-cpus) client_cpus=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "webbench: unknown option $1" >&2; exit 2 ;;
  esac
done
admin=$(dirname "$server")/../admin/loomsite-admin
[ -x "$admin" ] || admin=loomsite-admin
for tool in wrk nginx taskset; do
  command -v "$tool" >/dev/null || { echo "webbench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "$(realpath "$dir")/llwebbench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

data=$work/data
"$admin" --data "$data" --create user add BENCH >/dev/null
"$admin" --data "$data" site add BENCH --dir BENCH >/dev/null
domain=$("$admin" --data "$data" config show | awk -F'"' '/^DefaultSite / { print $2 }')
site=$data/web/$domain/BENCH
mkdir -p "$site"
head -c 4096 /dev/urandom >"$site/PAGE.HTM"
echo "webbench: writing the $size file" >&2
dd if=/dev/zero of="$site/BIG.BIN" bs=1M count=$(numfmt --from=iec "$size" | awk '{print int($1/1048576)}') status=none

ours_port=$port
nginx_port=$((port + 1))
cpu_count=$(taskset -c "$server_cpus" nproc)

taskset -c "$server_cpus" "$server" --web "127.0.0.1:$ours_port" --data "$data" --web-threads "$cpu_count" \
  >"$work/ours.out" 2>&1 &
pids+=($!)

mkdir -p "$work/nginx"
# As root, nginx's workers would drop to nobody, who cannot read the temporary folder.
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes $cpu_count;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log $work/nginx/access.log combined;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location /BENCH/ { alias $site/; }
  }
}
CONF
taskset -c "$server_cpus" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>"$work/nginx/start.log" &
pids+=($!)

for p in $ours_port $nginx_port; do
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$p/BENCH/PAGE.HTM" && break
    sleep 0.1
  done
  curl -sf -o /dev/null "http://127.0.0.1:$p/BENCH/PAGE.HTM" || { echo "webbench: nothing answers on $p" >&2; cat "$work"/*.out "$work/nginx/"*.log >&2; exit 1; }
done

# Prints requests per second, p99 latency in ms, bytes per second, non-2xx/3xx answers, socket errors.
measure() {
  local url=$1 t=$2 c=$3
  taskset -c "$client_cpus" wrk -t"$t" -c"$c" -d"${duration}s" --latency "$url" | awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    function bytes(v) { n = v + 0; if (v ~ /GB$/) n *= 1073741824; else if (v ~ /MB$/) n *= 1048576; else if (v ~ /KB$/) n *= 1024; return n }
    /Requests\/sec:/ { rps = $2 }
    / 99%/ { p99 = ms($2) }
    /Transfer\/sec:/ { bps = bytes($2) }
    /Non-2xx or 3xx responses:/ { bad = $NF }
    /Socket errors:/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) sock += $i + 0 }
    END { printf "%.0f %.3f %.0f %d %d\n", rps, p99, bps, bad, sock }'
}

# The median round by its first field (requests per second, or bytes for the large file), with
# that round's other figures.
middle() {
  sort -k1,1n | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}
# Non-2xx/3xx answers and socket errors over all rounds.
errors() {
  awk '{ bad += $4; sock += $5 } END { printf "%d %d\n", bad, sock }'
}
echo "webbench: 4 KiB page, $connections connections, $rounds rounds of ${duration}s each" >&2
: >"$work/ours.page"
: >"$work/nginx.page"
for _ in $(seq "$rounds"); do
  measure "http://127.0.0.1:$ours_port/BENCH/PAGE.HTM" "$threads" "$connections" >>"$work/ours.page"
  measure "http://127.0.0.1:$nginx_port/BENCH/PAGE.HTM" "$threads" "$connections" >>"$work/nginx.page"
done
read -r ours_rps ours_p99 _ < <(middle <"$work/ours.page")
read -r nginx_rps nginx_p99 _ < <(middle <"$work/nginx.page")
read -r ours_bad ours_sock < <(errors <"$work/ours.page")
echo "webbench: $size file, one connection, $rounds rounds of ${duration}s each" >&2
: >"$work/ours.big"
: >"$work/nginx.big"
for _ in $(seq "$rounds"); do
  measure "http://127.0.0.1:$ours_port/BENCH/BIG.BIN" 1 1 | awk '{ print $3, $2, $1, $4, $5 }' >>"$work/ours.big"
  measure "http://127.0.0.1:$nginx_port/BENCH/BIG.BIN" 1 1 | awk '{ print $3, $2, $1, $4, $5 }' >>"$work/nginx.big"
done
read -r ours_bps _ _ < <(middle <"$work/ours.big")
read -r nginx_bps _ _ < <(middle <"$work/nginx.big")
read -r ours_big_bad ours_big_sock < <(errors <"$work/ours.big")

awk -v orps="$ours_rps" -v nrps="$nginx_rps" -v op="$ours_p99" -v np="$nginx_p99" -v ob="$ours_bps" -v nb="$nginx_bps" \
    -v cpus="$server_cpus" -v rounds="$rounds" -v bad="$((ours_bad + ours_big_bad))" -v sock="$((ours_sock + ours_big_sock))" 'BEGIN {
  printf "%-28s %14s %14s %10s\n", "", "loomsited", "nginx", "ratio"
  printf "%-28s %14.0f %14.0f %10.2f  (nginx / ours, target < 1: ahead of nginx)\n", "4 KiB page, requests/s", orps, nrps, nrps / orps
  printf "%-28s %14.2f %14.2f %10.2f  (ours / nginx)\n", "4 KiB page, p99 ms", op, np, op / np
  printf "%-28s %14.0f %14.0f %10.2f  (nginx / ours, target < 1: ahead of nginx)\n", "large file, MiB/s", ob / 1048576, nb / 1048576, nb / ob
  printf "loomsited over all rounds: %d answers not 2xx/3xx, %d socket errors (target 0)\n", bad, sock
  printf "servers on cpus %s, live statistics and access logs on, median of %d rounds each\n", cpus, rounds
}'
