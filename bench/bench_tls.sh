#!/usr/bin/env bash
# What TLS costs on the receive path, in one run so that the ratios hold on a busy machine:
# "Collect all eMail" of the 1,000 generated messages from a private Dovecot over plain POP3
# beside the same over POP3S (bench_receive collect), and the time and processor time of one
# whole POP3 session (connect, greeting, login, QUIT) plain and over POP3S, whose difference is
# the handshake (bench_receive sessions). The processor time of the client and of Dovecot per
# collect tell apart whose work TLS adds, as both share the same processors; the waits of the
# client's main thread show how often the arriving bytes woke it.
# Needs the Debian packages dovecot-pop3d, openssl and hyperfine and the generator in
# ../shared/tools (or $BRISKO_TOOLS). Data goes to $BRISKO_BENCH_DIR (/tmp/brisko-bench), the
# Release build with BRISKO_BENCH=ON to $BRISKO_BUILD (build/release); $BRISKO_BENCH_RUNS timed
# runs per collect (5) after one warm-up run; $BRISKO_SESSIONS sessions per kind (200).
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(realpath -- "${BRISKO_TOOLS:-../shared/tools}")
work=$(realpath -m -- "${BRISKO_BENCH_DIR:-/tmp/brisko-bench}")
build=${BRISKO_BUILD:-build/release}
runs=${BRISKO_BENCH_RUNS:-5}
sessions=${BRISKO_SESSIONS:-200}
python=/usr/bin/python3
here=$work/tls
results=$here/results
export QT_QPA_PLATFORM=offscreen

for need in hyperfine ss openssl /usr/sbin/dovecot $python; do
  command -v "$need" >/dev/null ||
    { echo "bench_tls: $need is missing (apt-get install hyperfine dovecot-pop3d openssl)" >&2; exit 1; }
done
[[ -f $tools/gen_corpus.py ]] || { echo "bench_tls: no generator in $tools" >&2; exit 1; }

[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF -DBRISKO_BENCH=ON >/dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "bench_tls: $build is not a Release build" >&2; exit 1; }
ninja -C "$build" -j2 bench_receive >/dev/null
bench=$(realpath -- "$build/bench/bench_receive")

# The generator is deterministic: the same 1,000 messages as bench_receive.sh collects.
corpus=$work/corpus1000
[[ -f $corpus/msg000999.eml ]] || $python "$tools/gen_corpus.py" --count 1000 --seed 1 --out "$corpus"
mapfile -t messages < <(find "$corpus" -maxdepth 1 -name '*.eml' | sort)
count=${#messages[@]}
bytes=$(cat "${messages[@]}" | wc -c)
rm -rf -- "$results"
mkdir -p -- "$results"

# Fresh certificates every run; the client trusts their test authority and nothing else.
certs=$here/certs
tests/net/servers/make_certs.sh "$certs" >/dev/null
export SSL_CERT_FILE=$certs/ca.pem SSL_CERT_DIR=$certs/no-system-store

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
start_dovecot "$dovecot_dir" "$certs"
for ((waited = 0; waited < 50; waited++)); do
  listening "$tls_port" && break
  sleep 0.1
done
listening "$tls_port" || { echo "bench_tls: Dovecot serves no POP3S" >&2; exit 1; }

export HOME=$here/user XDG_CONFIG_HOME=$here/user/.config XDG_DATA_HOME=$here/user/.local/share
export BRISKO_REGISTRY=$here/user/brisko.registry
mkdir -p -- "$HOME"
plain_home=$here/plain_home
tls_home=$here/tls_home
plain="env BRISKO_HOME=$plain_home $bench collect --host 127.0.0.1 --port $port --user bench --mode 1"
secure="env BRISKO_HOME=$tls_home $bench collect --host 127.0.0.1 --port $tls_port --user bench --mode 1 --tls yes"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
figure() { sed -n "s/^$1 //p" "$2"; }

echo "== Collect: $count messages, $bytes bytes, Dovecot POP3 :$port, POP3S :$tls_port" \
  "(load: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/collect.json" \
  --prepare "rm -rf -- $plain_home $tls_home" \
  -n "Collect all eMail, POP3" "$plain" \
  -n "Collect all eMail, POP3S" "$secure" |
  grep -E 'Benchmark|Time|±|faster'
# Dovecot's processor time per collect: its session processes (pop3-login, which runs the
# TLS, and pop3) are children of its master, which adds their time when they end.
server_ticks() { awk '{print $16 + $17}' "/proc/$dovecot_pid/stat"; }
for ((run = 1; run <= runs; run++)); do
  for kind in plain tls; do
    rm -rf -- "$plain_home" "$tls_home"
    command=$plain
    [[ $kind == tls ]] && command=$secure
    before=$(server_ticks)
    $command >"$results/collect_${kind}_$run.txt" 2>"$results/collect_${kind}_$run.err" ||
      { cat "$results/collect_${kind}_$run.err" >&2; echo "bench_tls: $kind collect failed" >&2; exit 1; }
    sleep 0.3  # until the master has reaped the session's processes
    echo "server_processor_seconds $(awk -v t="$(($(server_ticks) - before))" -v hz="$(getconf CLK_TCK)" \
      'BEGIN {print t / hz}')" >>"$results/collect_${kind}_$run.txt"
  done
done
# The last POP3S run's Postoffice must hold the corpus byte for byte.
$python bench/postoffice_matches_corpus.py "$tls_home/eMails/Postoffice" "filed over POP3S" "${messages[@]}" |
  tee "$results/collect_identical.txt"

echo "== Sessions: $sessions one after the other, each kind (load: $(cut -d' ' -f1-3 /proc/loadavg))"
$bench sessions --host 127.0.0.1 --port "$port" --user bench --count 10 >/dev/null  # warm-up
$bench sessions --host 127.0.0.1 --port "$port" --user bench --count "$sessions" >"$results/sessions_plain.txt"
$bench sessions --host 127.0.0.1 --port "$tls_port" --user bench --tls yes --count "$sessions" \
  >"$results/sessions_tls.txt"
[[ $(figure sessions_secure "$results/sessions_tls.txt") == "$sessions" ]] ||
  { echo "bench_tls: a POP3S session was not secure" >&2; exit 1; }
stop_dovecot

# ---- Summary -----------------------------------------------------------------------------
walls=$($python -c 'import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
print(r["Collect all eMail, POP3"], r["Collect all eMail, POP3S"])' "$results/collect.json")
read -r plain_wall tls_wall <<<"$walls"
plain_s=$(for f in "$results"/collect_plain_*.txt; do figure collect_seconds "$f"; done | median)
tls_s=$(for f in "$results"/collect_tls_*.txt; do figure collect_seconds "$f"; done | median)
tls_block=$(for f in "$results"/collect_tls_*.txt; do figure collect_max_block_ms "$f"; done | sort -g | tail -n 1)
plain_cpu=$(for f in "$results"/collect_plain_*.txt; do figure collect_processor_seconds "$f"; done | median)
tls_cpu=$(for f in "$results"/collect_tls_*.txt; do figure collect_processor_seconds "$f"; done | median)
plain_wakes=$(for f in "$results"/collect_plain_*.txt; do figure collect_wake_ups "$f"; done | median)
tls_wakes=$(for f in "$results"/collect_tls_*.txt; do figure collect_wake_ups "$f"; done | median)
plain_server=$(for f in "$results"/collect_plain_*.txt; do figure server_processor_seconds "$f"; done | median)
tls_server=$(for f in "$results"/collect_tls_*.txt; do figure server_processor_seconds "$f"; done | median)
echo
echo "medians of $runs runs; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v pw="$plain_wall" -v tw="$tls_wall" -v ps="$plain_s" -v ts="$tls_s" -v tb="$tls_block" -v count="$count" \
    -v pc="$plain_cpu" -v tc="$tls_cpu" -v psv="$plain_server" -v tsv="$tls_server" \
    -v pwu="$plain_wakes" -v twu="$tls_wakes" \
    -v sp="$(figure session_ms "$results/sessions_plain.txt")" \
    -v spc="$(figure session_processor_ms "$results/sessions_plain.txt")" \
    -v st="$(figure session_ms "$results/sessions_tls.txt")" \
    -v stc="$(figure session_processor_ms "$results/sessions_tls.txt")" 'BEGIN {
  printf "%-58s %10s\n", "figure", "value"
  printf "%-58s %8.3f s\n", "Collect all eMail, " count " messages, POP3 (process)", pw
  printf "%-58s %8.3f s\n", "Collect all eMail, " count " messages, POP3S (process)", tw
  printf "%-58s %8.2f x\n", "  POP3S / POP3", tw / pw
  printf "%-58s %8.3f s\n", "  POP3 collect inside the process", ps
  printf "%-58s %8.3f s\n", "  POP3S collect inside the process", ts
  printf "%-58s %7.1f ms\n", "  longest event-loop block over POP3S (worst run)", tb
  printf "%-58s %8.3f s\n", "  client processor time of the POP3 collect", pc
  printf "%-58s %8.3f s\n", "  client processor time of the POP3S collect", tc
  printf "%-58s %8d\n", "  waits of the client's main thread, POP3 collect", pwu
  printf "%-58s %8d\n", "  waits of the client's main thread, POP3S collect", twu
  printf "%-58s %8.3f s\n", "  Dovecot processor time of the POP3 collect", psv
  printf "%-58s %8.3f s\n", "  Dovecot processor time of the POP3S collect", tsv
  printf "%-58s %7.2f ms\n", "one POP3 session (connect, login, QUIT), wall", sp
  printf "%-58s %7.2f ms\n", "  processor time of the client", spc
  printf "%-58s %7.2f ms\n", "one POP3S session, wall", st
  printf "%-58s %7.2f ms\n", "  processor time of the client", stc
  printf "%-58s %7.2f ms\n", "TLS handshake per connection, wall (difference)", st - sp
  printf "%-58s %7.2f ms\n", "TLS handshake per connection, client processor", stc - spc
}' | tee "$results/summary.txt"
