#!/usr/bin/env bash
# Brisko against misbehaving servers, in one run so that the ratios hold on a busy machine:
# "Collect all eMail" (Copy + leave) of $BRISKO_HOSTILE_COUNT (20,000) small messages from a
# scripted server that keeps Nagle's algorithm on, beside `brisko-cli pop3 fetch` of the same
# (plain, and with --list as the receive view lists first); then the peak memory of the POP3
# and SMTP clients against answers that never end, and the memory "Get eMail list" takes per
# listed row (messages with a header of about 1.5 KB, as relays leave them).
# Data goes to $BRISKO_BENCH_DIR (/tmp/brisko-bench), the Release build with BRISKO_BENCH=ON
# to $BRISKO_BUILD (build/release); $BRISKO_BENCH_RUNS timed runs per program (3).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m -- "${BRISKO_BENCH_DIR:-/tmp/brisko-bench}")
build=${BRISKO_BUILD:-build/release}
runs=${BRISKO_BENCH_RUNS:-3}
count=${BRISKO_HOSTILE_COUNT:-20000}
here=$work/hostile
results=$here/results
export QT_QPA_PLATFORM=offscreen BRISKO_PASSWORD=bench

[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF -DBRISKO_BENCH=ON >/dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "bench_hostile: $build is not a Release build" >&2; exit 1; }
ninja -C "$build" -j2 brisko-cli bench_receive bench_hostile >/dev/null
cli=$(realpath -- "$build/tools/brisko-cli")
receive=$(realpath -- "$build/bench/bench_receive")
hostile=$(realpath -- "$build/bench/bench_hostile")

rm -rf -- "$here"
mkdir -p -- "$results" "$here/user"
# The programs run with their own data root and registry, never the caller's.
export HOME=$here/user XDG_CONFIG_HOME=$here/user/.config XDG_DATA_HOME=$here/user/.local/share
export BRISKO_REGISTRY=$here/user/brisko.registry

"$hostile" serve --count "$count" --port-file "$here/port" >"$results/serve.txt" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT
for ((i = 0; i < 100; i++)); do [[ -s $here/port ]] && break; sleep 0.1; done
port=$(cat "$here/port")

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== $count small messages from a scripted server with Nagle on, 127.0.0.1:$port (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# Alternating runs, so a busy moment of the machine hits all three alike.
for ((run = 1; run <= runs; run++)); do
  rm -rf -- "$here/fetch" "$here/fetch_list" "$here/collect_home"
  start=$(now)
  "$cli" pop3 fetch --host 127.0.0.1 --port "$port" --user bench --out "$here/fetch" 2>/dev/null
  echo "$(now) - $start" | bc >>"$results/fetch.txt"
  start=$(now)
  "$cli" pop3 fetch --list --host 127.0.0.1 --port "$port" --user bench --out "$here/fetch_list" >/dev/null 2>&1
  echo "$(now) - $start" | bc >>"$results/fetch_list.txt"
  start=$(now)
  BRISKO_HOME=$here/collect_home "$receive" collect --host 127.0.0.1 --port "$port" --user bench --mode 1 \
    >"$results/collect_$run.txt" 2>"$results/collect_$run.err" ||
    { cat "$results/collect_$run.err" >&2; echo "bench_hostile: collect failed" >&2; exit 1; }
  echo "$(now) - $start" | bc >>"$results/collect.txt"
done
filed=$(find "$here/collect_home/eMails/Postoffice" -name 'E*.EML' | wc -l)
fetched=$(find "$here/fetch" -name '*.eml' | wc -l)
fetch=$(median <"$results/fetch.txt")
fetch_list=$(median <"$results/fetch_list.txt")
collect_process=$(median <"$results/collect.txt")
# The time of "Collect all eMail" itself; the process also starts a widget toolkit and reads
# the filed messages back for its byte count.
collect=$(for f in "$results"/collect_[0-9]*.txt; do sed -n 's/^collect_seconds //p' "$f"; done | median)

echo "== Answers that never end"
for case in pop3-retr pop3-retr-unsized pop3-top pop3-capa pop3-line smtp-greeting smtp-line; do
  "$hostile" endless "$case" >"$results/endless_$case.txt" ||
    { cat "$results/endless_$case.txt" >&2; echo "bench_hostile: $case was not ended" >&2; exit 1; }
done

echo "== Memory per listed row"
"$hostile" serve --count "$count" --header-bytes 1500 --port-file "$here/rows_port" >/dev/null &
rows_server=$!
for ((i = 0; i < 100; i++)); do [[ -s $here/rows_port ]] && break; sleep 0.1; done
BRISKO_HOME=$here/rows_home "$receive" rows --host 127.0.0.1 --port "$(cat "$here/rows_port")" --user bench \
  >"$results/rows.txt" 2>/dev/null || { kill "$rows_server"; echo "bench_hostile: listing failed" >&2; exit 1; }
kill "$rows_server"
wait "$rows_server" 2>/dev/null || true

echo
echo "medians of $runs runs; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v f="$fetch" -v fl="$fetch_list" -v c="$collect" -v cp="$collect_process" -v n="$count" -v filed="$filed" \
    -v fetched="$fetched" 'BEGIN {
  printf "%-60s %10s %10s\n", "figure", "value", "target"
  printf "%-60s %8.3f s   (%d files)\n", "brisko-cli pop3 fetch, " n " messages", f, fetched
  printf "%-60s %8.3f s\n", "brisko-cli pop3 fetch --list", fl
  printf "%-60s %8.3f s   (%d files)\n", "Collect all eMail, Copy + leave", c, filed
  printf "%-60s %8.3f s\n", "  its whole process (toolkit start, files read back)", cp
  printf "%-60s %8.2f x %10s %s\n", "  Collect / pop3 fetch", c / f, "<= 2", (c / f <= 2 ? "met" : "MISSED")
  printf "%-60s %8.2f x\n", "  Collect / pop3 fetch --list", c / fl
}' | tee "$results/summary.txt"
for case in pop3-retr pop3-retr-unsized pop3-top pop3-capa pop3-line smtp-greeting smtp-line; do
  file=$results/endless_$case.txt
  peak=$(sed -n 's/^endless_peak_mb //p' "$file")
  sent=$(sed -n 's/^endless_server_bytes //p' "$file")
  awk -v c="$case" -v p="$peak" -v s="$sent" 'BEGIN {
    printf "%-60s %7.1f MB %8s %s\n", "peak memory, endless " c " (" int(s / 1048576) " MB sent)", p, "< 300", (p < 300 ? "met" : "MISSED")
  }'
  echo "    ended by: $(sed -n 's/^endless_outcome //p' "$file")"
done | tee -a "$results/summary.txt"
awk -v r="$(sed -n 's/^rows_bytes_per_row //p' "$results/rows.txt")" \
    -v e="$(sed -n 's/^rows_bytes_per_row_after_session //p' "$results/rows.txt")" 'BEGIN {
  printf "%-60s %8d B\n", "memory per listed row, header of 1.5 KB, while listed", r
  printf "%-60s %8d B\n", "  after the session ended (its log block written)", e
}' | tee -a "$results/summary.txt"
