#!/usr/bin/env bash
# The receive view beside its yardsticks, in one run so that the ratios hold on a busy machine:
# "Collect all eMail" of the 1,000 generated messages from a private Dovecot (bench_receive
# collect, with its event-loop probe) beside Python poplib's TOP+LIST+RETR writing the same
# files; then the receive list filled with a Postoffice of the 10,000 generated messages
# beside reading those files whole.
# Needs the Debian packages dovecot-pop3d and hyperfine, the generator and reference programs
# in ../shared/tools (or $BRISKO_TOOLS). Data goes to $BRISKO_BENCH_DIR (/tmp/brisko-bench),
# the Release build with BRISKO_BENCH=ON to $BRISKO_BUILD (build/release); $BRISKO_BENCH_RUNS
# timed runs per program (5) after one warm-up run; $BRISKO_LIST_COUNT messages listed (10000).
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(realpath -- "${BRISKO_TOOLS:-../shared/tools}")
anchors=$tools/anchors
work=$(realpath -m -- "${BRISKO_BENCH_DIR:-/tmp/brisko-bench}")
build=${BRISKO_BUILD:-build/release}
runs=${BRISKO_BENCH_RUNS:-5}
list_count=${BRISKO_LIST_COUNT:-10000}
python=/usr/bin/python3
here=$work/receive
results=$here/results
export QT_QPA_PLATFORM=offscreen

for need in hyperfine ss /usr/sbin/dovecot $python; do
  command -v "$need" >/dev/null ||
    { echo "bench_receive: $need is missing (apt-get install hyperfine dovecot-pop3d)" >&2; exit 1; }
done
[[ -f $anchors/pop3/pop3_fetch.py && -f $tools/gen_corpus.py ]] ||
  { echo "bench_receive: no generator or reference programs in $tools" >&2; exit 1; }

[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF -DBRISKO_BENCH=ON >/dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "bench_receive: $build is not a Release build" >&2; exit 1; }
ninja -C "$build" -j2 bench_receive >/dev/null
bench=$(realpath -- "$build/bench/bench_receive")

# The generator is deterministic: the first 1,000 files of the 10,000 are the 1,000 corpus.
corpus_all=$work/corpus$list_count
last=$(printf 'msg%06d.eml' $((list_count - 1)))
[[ -f $corpus_all/$last ]] || $python "$tools/gen_corpus.py" --count "$list_count" --seed 1 --out "$corpus_all"
mapfile -t all_messages < <(find "$corpus_all" -maxdepth 1 -name '*.eml' | sort)
messages=("${all_messages[@]:0:1000}")
count=${#messages[@]}
bytes=$(cat "${messages[@]}" | wc -c)
mkdir -p "$results"

# ---- the private Dovecot: the reference programs log in as "bench" with "benchpw" ----------
dovecot_dir=$here/dovecot
dovecot_pid=
export BRISKO_PASSWORD=benchpw

source bench/bench_dovecot.sh

cleanup() {
  set +e
  stop_dovecot
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_dovecot "$dovecot_dir"

# bench_receive runs with its own data root and registry, never the caller's.
export HOME=$here/user XDG_CONFIG_HOME=$here/user/.config XDG_DATA_HOME=$here/user/.local/share
export BRISKO_REGISTRY=$here/user/brisko.registry
mkdir -p -- "$HOME"
collect_home=$here/collect_home
out=$here/out
rm -rf -- "$out"
mkdir -p -- "$out"
# One untimed session builds Dovecot's index before any timing.
$python "$anchors/pop3/pop3_fetch.py" retr "$out/warm" --port "$port" >/dev/null
rm -rf -- "$out/warm"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
figure() { sed -n "s/^$1 //p" "$2"; }

echo "== Collect: $count messages, $bytes bytes, Dovecot on 127.0.0.1:$port (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# Mode 1 (copy, leave on the server) keeps the mailbox as it is for the next run, as poplib does.
collect="env BRISKO_HOME=$collect_home $bench collect --host 127.0.0.1 --port $port --user bench --mode 1"
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/collect.json" \
  --prepare "rm -rf -- $collect_home $out/poplib" \
  -n "Brisko Collect all eMail" "$collect" \
  -n "poplib TOP+LIST+RETR" "$python $anchors/pop3/pop3_fetch.py toplist $out/poplib --port $port" |
  grep -E 'Benchmark|Time|±|faster'
for ((run = 1; run <= runs; run++)); do
  rm -rf -- "$collect_home"
  $collect >"$results/collect_$run.txt" 2>"$results/collect_$run.err" ||
    { cat "$results/collect_$run.err" >&2; echo "bench_receive: collect failed" >&2; exit 1; }
done
$python bench/postoffice_matches_corpus.py "$collect_home/eMails/Postoffice" "filed messages" "${messages[@]}" |
  tee "$results/collect_identical.txt"
stop_dovecot

# ---- The receive list over a Postoffice of $list_count messages --------------------------
list_home=$here/list_home
postoffice=$list_home/eMails/Postoffice
if [[ ! -f $postoffice/E$((1450000000 + list_count - 1)).EML ]]; then
  rm -rf -- "$list_home"
  mkdir -p -- "$postoffice"
  for ((i = 0; i < list_count; i++)); do
    ln -- "${all_messages[i]}" "$postoffice/E$((1450000000 + i)).EML"
  done
fi
list_bytes=$(du -sb --apparent-size "$corpus_all" | cut -f1)
echo "== Receive list: $list_count messages, $list_bytes bytes (load: $(cut -d' ' -f1-3 /proc/loadavg))"
BRISKO_HOME=$list_home "$bench" list >/dev/null  # warm-up
for ((run = 1; run <= runs; run++)); do
  BRISKO_HOME=$list_home "$bench" list >"$results/list_$run.txt" 2>"$results/list_$run.err" ||
    { cat "$results/list_$run.txt" "$results/list_$run.err" >&2; echo "bench_receive: list failed" >&2; exit 1; }
done
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/read_whole.json" \
  -n "Python read whole files" "$python $anchors/listing/list_messages.py whole $corpus_all" |
  grep -E 'Benchmark|Time|±'

# ---- Summary -----------------------------------------------------------------------------
poplib=$($python -c 'import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
print(r["poplib TOP+LIST+RETR"], r["Brisko Collect all eMail"])' "$results/collect.json")
read -r poplib_wall brisko_wall <<<"$poplib"
python_whole=$($python -c 'import json, statistics, sys
print(statistics.median(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$results/read_whole.json")
collect_s=$(for f in "$results"/collect_[0-9]*.txt; do figure collect_seconds "$f"; done | median)
collect_rate=$(for f in "$results"/collect_[0-9]*.txt; do figure collect_msg_per_s "$f"; done | median)
collect_block=$(for f in "$results"/collect_[0-9]*.txt; do figure collect_max_block_ms "$f"; done | sort -g | tail -n 1)
fill=$(for f in "$results"/list_[0-9]*.txt; do figure list_fill_seconds "$f"; done | median)
list_block=$(for f in "$results"/list_[0-9]*.txt; do figure list_max_block_ms "$f"; done | sort -g | tail -n 1)
read_whole=$(for f in "$results"/list_[0-9]*.txt; do figure read_whole_seconds "$f"; done | median)
named=$(figure list_rows_with_attachments "$results/list_1.txt")
rows=$(figure list_rows "$results/list_1.txt")
echo
echo "medians of $runs runs; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v pw="$poplib_wall" -v bw="$brisko_wall" -v cs="$collect_s" -v cr="$collect_rate" -v cb="$collect_block" \
    -v fill="$fill" -v lb="$list_block" -v rw="$read_whole" -v pyw="$python_whole" -v named="$named" -v rows="$rows" \
    -v count="$count" -v lc="$list_count" 'BEGIN {
  printf "%-58s %10s %10s\n", "figure", "value", "target"
  printf "%-58s %8.3f s\n", "poplib TOP+LIST+RETR, write " count " files (process)", pw
  printf "%-58s %8.3f s\n", "Brisko Collect all eMail, " count " messages (process)", bw
  printf "%-58s %8.2f x %10s %s\n", "  poplib / Brisko", pw / bw, ">= 2", (pw / bw >= 2 ? "met" : "MISSED")
  printf "%-58s %8.3f s\n", "  Brisko collect inside the process", cs
  printf "%-58s %8.0f\n", "  Brisko messages per second (inside the process)", cr
  printf "%-58s %7.1f ms %10s %s\n", "  longest event-loop block (worst run)", cb, "<= 100 ms", (cb <= 100 ? "met" : "MISSED")
  printf "%-58s %8.3f s\n", "read " lc " whole files (same process)", rw
  printf "%-58s %8.3f s\n", "Python read " lc " whole files (process)", pyw
  printf "%-58s %8.3f s\n", "fill the receive list, " rows " rows (" named " with attachments)", fill
  printf "%-58s %8.2f x %10s %s\n", "  fill / read whole (same process)", fill / rw, "<= 2", (fill / rw <= 2 ? "met" : "MISSED")
  printf "%-58s %8.2f x %10s %s\n", "  fill / Python read whole", fill / pyw, "<= 2", (fill / pyw <= 2 ? "met" : "MISSED")
  printf "%-58s %7.1f ms\n", "  longest event-loop block while filling (worst run)", lb
}' | tee "$results/summary.txt"
