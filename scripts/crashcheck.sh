#!/usr/bin/env bash
# Crash safety on demand: N kills (kill -9) at random points of uploads and downloads through the
# embedded host, each over an existing file, then a look at what is on disk:
#   ./scripts/crashcheck.sh [N] [--size BYTES]     (default 40 kills of 64 MiB transfers)
# Reports per kind: old file intact, new file whole, broken (must be 0), and leftovers (must be 0):
# files beside the target or in the spool once the next start has swept (the count right after
# the kill is shown as well). Then N/2 kills in a batch: 64 files of 256 KiB uploaded 16 at a time
# over their old versions, counted per file. Exit status 1 when anything is broken or left.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-40}
shift || true
size=64M
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    *) echo "usage: crashcheck.sh [N] [--size BYTES]" >&2; exit 2 ;;
  esac
done
./scripts/build.sh >/dev/null
build_dir=${LARKLOOM_BUILD_DIR:-build}
worker=$(realpath "$build_dir/bench/crash_worker")
work=$(mktemp -d "$(realpath "$build_dir")/crashcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT
data=$work/data home=$work/home local=$work/local
mkdir -p "$home" "$local"
export QT_QPA_PLATFORM=offscreen LARKLOOM_CONFIG_FILE=/dev/null
"$worker" "$data" "$home" init
site=$data/web/www.larkloom.local/CRASH

head -c "$size" /dev/urandom >"$work/old.bin"
cp "$work/old.bin" "$work/new.bin"
head -c "$(( $(stat -c %s "$work/old.bin") / 2 ))" "$work/old.bin" >>"$work/new.bin"
printf 'x' | dd of="$work/new.bin" bs=1 seek=0 conv=notrunc status=none
old=$(sha256sum <"$work/old.bin" | cut -d' ' -f1)
new=$(sha256sum <"$work/new.bin" | cut -d' ' -f1)

# Everything that is not the target, beside it or in the spool.
others() { find "$1" "$data/spool" -mindepth 1 ! -path "$2" | wc -l; }

# How long a transfer takes uncut, so that the kills fall all over it.
prepare() {
  if [ "$1" = upload ]; then cp "$work/old.bin" "$site/X.BIN"; else cp "$work/new.bin" "$site/X.BIN"; cp "$work/old.bin" "$local/X.BIN"; fi
}
start_ns=$(date +%s%N); prepare upload; "$worker" "$data" "$home" upload "$work/new.bin" '\X.BIN'
up_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
start_ns=$(date +%s%N); prepare download; "$worker" "$data" "$home" download "$local/X.BIN" '\X.BIN'
down_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
echo "crashcheck: $n kills, $size transfers (uncut: upload ${up_ms} ms, download ${down_ms} ms)"

declare -A intact whole broken left leftNow
for kind in upload download; do intact[$kind]=0 whole[$kind]=0 broken[$kind]=0 left[$kind]=0 leftNow[$kind]=0; done
for (( i = 0; i < n; i++ )); do
  if (( i % 2 == 0 )); then kind=upload span=$up_ms target=$site/X.BIN dir=$site
  else kind=download span=$down_ms target=$local/X.BIN dir=$local; fi
  prepare "$kind"
  sync
  if [ "$kind" = upload ]; then "$worker" "$data" "$home" upload "$work/new.bin" '\X.BIN' 2>/dev/null &
  else "$worker" "$data" "$home" download "$local/X.BIN" '\X.BIN' 2>/dev/null & fi
  pid=$!
  delay=$(( RANDOM % (span * 12 / 10 + 1) ))
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  got=$(sha256sum <"$target" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$got" = "$old" ]; then intact[$kind]=$((intact[$kind] + 1))
  elif [ "$got" = "$new" ]; then whole[$kind]=$((whole[$kind] + 1))
  else broken[$kind]=$((broken[$kind] + 1)); fi
  leftNow[$kind]=$((leftNow[$kind] + $(others "$dir" "$target")))
  # The next start sweeps the spool; the next download sweeps the folder it writes into.
  "$worker" "$data" "$home" init
  if [ "$kind" = download ]; then
    cp "$work/new.bin" "$site/Y.BIN"
    "$worker" "$data" "$home" download "$local/Y.BIN" '\Y.BIN' >/dev/null 2>&1 || true
    rm -f "$site/Y.BIN" "$local/Y.BIN"
  fi
  left[$kind]=$((left[$kind] + $(others "$dir" "$target")))
  find "$dir" "$data/spool" -mindepth 1 ! -path "$target" -delete
done

# A batch, as a tree copy runs it: many uploads in flight, each over an old version.
mkdir -p "$work/batch-old" "$work/batch-new"
declare -A oldOf newOf
for (( f = 0; f < 64; f++ )); do
  name=$(printf 'F%02d.BIN' "$f")
  head -c 256K /dev/urandom >"$work/batch-old/$name"
  head -c 256K /dev/urandom >"$work/batch-new/$name"
  oldOf[$name]=$(sha256sum <"$work/batch-old/$name" | cut -d' ' -f1)
  newOf[$name]=$(sha256sum <"$work/batch-new/$name" | cut -d' ' -f1)
done
prepare_batch() { find "$site" "$data/spool" -mindepth 1 -delete; cp "$work/batch-old/"* "$site/"; }
prepare_batch
start_ns=$(date +%s%N); "$worker" "$data" "$home" batch "$work/batch-new" '\'
batch_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
kind=batch
intact[$kind]=0 whole[$kind]=0 broken[$kind]=0 left[$kind]=0 leftNow[$kind]=0
batch_others() { find "$site" "$data/spool" -mindepth 1 ! -name 'F??.BIN' | wc -l; }
for (( i = 0; i < (n + 1) / 2; i++ )); do
  prepare_batch
  sync
  "$worker" "$data" "$home" batch "$work/batch-new" '\' 2>/dev/null &
  pid=$!
  delay=$(( RANDOM % (batch_ms * 12 / 10 + 1) ))
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for name in "${!oldOf[@]}"; do
    got=$(sha256sum <"$site/$name" 2>/dev/null | cut -d' ' -f1 || true)
    if [ "$got" = "${oldOf[$name]}" ]; then intact[$kind]=$((intact[$kind] + 1))
    elif [ "$got" = "${newOf[$name]}" ]; then whole[$kind]=$((whole[$kind] + 1))
    else broken[$kind]=$((broken[$kind] + 1)); fi
  done
  leftNow[$kind]=$((leftNow[$kind] + $(batch_others)))
  "$worker" "$data" "$home" init
  left[$kind]=$((left[$kind] + $(batch_others)))
done
echo "batch: $(( (n + 1) / 2 )) kills of 64 uploads of 256K, 16 in flight (uncut: ${batch_ms} ms)"

status=0
printf '\n%-10s %8s %8s %8s %10s %16s\n' "" intact whole broken leftovers "left at the kill"
for kind in upload download batch; do
  printf '%-10s %8d %8d %8d %10d %16d\n' "$kind" "${intact[$kind]}" "${whole[$kind]}" "${broken[$kind]}" "${left[$kind]}" "${leftNow[$kind]}"
  if (( broken[$kind] > 0 || left[$kind] > 0 )); then status=1; fi
done
exit $status
