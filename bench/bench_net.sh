#!/usr/bin/env bash
# Brisko's POP3 and SMTP clients (through brisko-cli) beside the reference clients of this
# workplace: Python poplib, a raw-socket RETR loop, curl over one connection and smtplib,
# against a private Dovecot and the tests' SMTP sink on loopback, all in one run so that the
# ratios hold even when the machine is busy. Then the CPU a client burns while a server says
# nothing for 5 seconds.
# Needs the Debian packages dovecot-pop3d, python3-aiosmtpd, hyperfine and curl, and the
# reference programs in ../shared/tools/anchors (or $BRISKO_ANCHORS). Data goes to
# $BRISKO_BENCH_DIR (/tmp/brisko-bench), the Release build to $BRISKO_BUILD (build/release);
# $BRISKO_BENCH_RUNS timed runs per client (5) after one warm-up run.
set -euo pipefail
cd "$(dirname "$0")/.."
anchors=$(realpath -- "${BRISKO_ANCHORS:-../shared/tools/anchors}")
work=$(realpath -m -- "${BRISKO_BENCH_DIR:-/tmp/brisko-bench}")
build=${BRISKO_BUILD:-build/release}
runs=${BRISKO_BENCH_RUNS:-5}
python=/usr/bin/python3
here=$work/net
results=$here/results
sink=tests/net/servers/smtp_sink.sh

for need in hyperfine curl ss /usr/sbin/dovecot /usr/bin/time $python; do
  command -v "$need" >/dev/null ||
    { echo "bench_net: $need is missing (apt-get install hyperfine curl dovecot-pop3d python3-aiosmtpd time)" >&2; exit 1; }
done
$python -c 'import aiosmtpd' 2>/dev/null || { echo "bench_net: python3-aiosmtpd is missing" >&2; exit 1; }
[[ -f $anchors/pop3/pop3_fetch.py && -f $anchors/smtp/smtp_send.py ]] ||
  { echo "bench_net: no reference programs in $anchors" >&2; exit 1; }

[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF >/dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "bench_net: $build is not a Release build" >&2; exit 1; }
ninja -C "$build" -j2 brisko-cli >/dev/null
cli=$(realpath -- "$build/tools/brisko-cli")

corpus=$work/corpus1k
[[ -f $corpus/msg000999.eml ]] || $python bench/gen_corpus.py --count 1000 --seed 1 --out "$corpus"
mapfile -t messages < <(find "$corpus" -maxdepth 1 -name '*.eml' | sort)
count=${#messages[@]}
bytes=$(cat "${messages[@]}" | wc -c)
mkdir -p "$results"

# ---- the private Dovecot: the reference programs log in as "bench" with "benchpw" ----------
dovecot_dir=$here/dovecot
dovecot_pid=
listener_pid=
export BRISKO_PASSWORD=benchpw

source bench/bench_dovecot.sh

cleanup() {
  set +e
  if [[ -n $listener_pid ]]; then
    kill "$listener_pid" 2>/dev/null
    wait "$listener_pid" 2>/dev/null
  fi
  stop_dovecot
  "$sink" stop "$here" >/dev/null 2>&1
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_dovecot "$dovecot_dir"

pop3=(--host 127.0.0.1 --port "$port" --user bench)
out=$here/out
rm -rf -- "$out"
mkdir -p -- "$out"
# One untimed session builds Dovecot's index before any timing.
$python "$anchors/pop3/pop3_fetch.py" retr "$out/warm" --port "$port" >/dev/null
rm -rf -- "$out/warm"

measure() {  # measure NAME HYPERFINE-ARGUMENTS...: one warm-up run, then $runs timed runs
  local name=$1
  shift
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/$name.json" "$@" |
    grep -E 'Benchmark|Time|±|faster'
}

echo "== POP3: $count messages, $bytes bytes, Dovecot on 127.0.0.1:$port"
echo "-- TOP+LIST of every message"
measure pop3_list \
  -n "brisko-cli pop3 list" "$cli pop3 list ${pop3[*]}" \
  -n "poplib list" "$python $anchors/pop3/pop3_fetch.py list $out/poplib_list --port $port"
echo "-- TOP+LIST of every message, then RETR of every message written to a file"
measure pop3_all \
  -n "brisko-cli pop3 list + fetch" "$cli pop3 fetch --list ${pop3[*]} --out $out/brisko_all" \
  -n "poplib TOP+LIST+RETR" "$python $anchors/pop3/pop3_fetch.py toplist $out/poplib_toplist --port $port"
echo "-- RETR of every message written to a file, one connection"
measure pop3_fetch \
  -n "brisko-cli pop3 fetch" "$cli pop3 fetch ${pop3[*]} --out $out/brisko_fetch" \
  -n "raw socket RETR" "$python $anchors/pop3/pop3_fetch.py raw $out/raw --port $port" \
  -n "curl one connection" \
  "curl -sS -u bench:benchpw -o $out/curl/#1.eml --create-dirs pop3://127.0.0.1:$port/[1-$count]"

echo "-- every download against the corpus, byte for byte"
$python - "$out" "${messages[@]}" <<'PY' | tee "$results/pop3_identical.txt"
import sys
from pathlib import Path
out, corpus = Path(sys.argv[1]), [Path(name).read_bytes() for name in sys.argv[2:]]
for folder in ("brisko_all", "brisko_fetch", "poplib_toplist", "raw", "curl"):
    same = sum((out / folder / f"{n}.eml").is_file() and (out / folder / f"{n}.eml").read_bytes() == data
               for n, data in enumerate(corpus, 1))
    print(f"   {folder}: {same} of {len(corpus)} identical")
    if folder.startswith("brisko") and same != len(corpus):
        sys.exit(f"bench_net: Brisko's download differs from the corpus in {out / folder}")
PY
stop_dovecot

# ---- SMTP: the tests' sink keeps every message, so it is emptied before each run ----------
"$sink" start "$here" >/dev/null
smtp_port=$(sed -n 's/^SMTP_PORT=//p' "$here/smtp.env")
smtp_messages=$(sed -n 's/^SMTP_SINK=//p' "$here/smtp.env")
echo "== SMTP: $count messages over one connection to the sink on 127.0.0.1:$smtp_port"
measure smtp_send --prepare "$sink clear $here" \
  -n "brisko-cli smtp send" "$cli smtp send --host 127.0.0.1 --port $smtp_port ${messages[*]}" \
  -n "smtplib one connection" "$python $anchors/smtp/smtp_send.py one $corpus --port $smtp_port"
"$sink" clear "$here"
"$cli" smtp send --host 127.0.0.1 --port "$smtp_port" "${messages[@]}" 2>/dev/null
stored=$(find "$smtp_messages" -name '*.envelope' | wc -l)
echo "   brisko-cli: the sink stored $stored of $count messages"
echo "$stored $count" >"$results/smtp_stored.txt"
((stored == count)) || { echo "bench_net: messages went missing on the way to the sink" >&2; exit 1; }
"$sink" stop "$here" >/dev/null

# ---- Idle: a server that accepts the connection and never answers ------------------------
$python - "$here/silent.port" <<'PY' &
import os, socket, sys
server = socket.create_server(("127.0.0.1", 0))
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(f"{server.getsockname()[1]}\n")
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    held.append(server.accept()[0])
PY
listener_pid=$!
rm -f -- "$here/silent.port"
for ((waited = 0; waited < 50; waited++)); do
  [[ -s $here/silent.port ]] && break
  sleep 0.1
done
silent_port=$(<"$here/silent.port")
echo "== Idle: brisko-cli pop3 list --timeout 5 against a server that never answers"
# /usr/bin/time counts in 10 ms steps; wait4 reports the same run in microseconds.
$python - "$results/idle.txt" /usr/bin/time -f '%U %S %e' -o "$results/idle_time.txt" \
  "$cli" pop3 list --host 127.0.0.1 --port "$silent_port" --user bench --timeout 5 <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
message = child.stderr.read().decode(errors="replace").strip()
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
with open(sys.argv[1], "w") as f:
    f.write(f"{usage.ru_utime} {usage.ru_stime} {wall} {os.waitstatus_to_exitcode(status)}\n")
print(f"   exit {os.waitstatus_to_exitcode(status)}: {message.splitlines()[-1] if message else ''}")
PY
echo "   /usr/bin/time -f '%U %S %e': $(tail -n 1 "$results/idle_time.txt")"

# ---- Summary -----------------------------------------------------------------------------
$python - "$results" "$count" "$bytes" <<'PY'
import json, statistics, sys
from pathlib import Path
results, count, size = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
figures = {}
for name in ("pop3_list", "pop3_all", "pop3_fetch", "smtp_send"):
    for r in json.loads((results / f"{name}.json").read_text())["results"]:
        figures[r["command"]] = (statistics.median(r["times"]), r["user"] + r["system"])
def wall(name): return figures[name][0]
def cpu(name): return figures[name][1]
print()
print(f"{'client':32s} {'wall median':>12s} {'CPU (mean)':>11s} {'MB/s':>7s} {'msg/s':>7s}")
for name, (w, c) in figures.items():
    print(f"{name:32s} {w:10.3f} s {c:9.3f} s {size / w / 1e6:7.1f} {count / w:7.0f}")
user, system, idle_wall, _ = map(float, (results / "idle.txt").read_text().split())
idle = 100 * (user + system) / idle_wall
print(f"{'brisko-cli idle 5 s':32s} {idle_wall:10.3f} s {user + system:9.4f} s   CPU {idle:.3f} %")
print()
rows = [
    ("TOP+LIST all, then RETR all (wall)", "poplib / Brisko",
     wall("poplib TOP+LIST+RETR") / wall("brisko-cli pop3 list + fetch"), ">= 2.0", lambda x: x >= 2.0),
    ("TOP+LIST all (wall)", "poplib / Brisko",
     wall("poplib list") / wall("brisko-cli pop3 list"), "(no target)", None),
    ("RETR all, one connection (wall)", "Brisko / curl",
     wall("brisko-cli pop3 fetch") / wall("curl one connection"), "<= 1.2", lambda x: x <= 1.2),
    ("RETR all, one connection (wall)", "Brisko / raw socket",
     wall("brisko-cli pop3 fetch") / wall("raw socket RETR"), "(no target)", None),
    ("SMTP send all (client CPU)", "Brisko / smtplib",
     cpu("brisko-cli smtp send") / cpu("smtplib one connection"), "<= 0.5", lambda x: x <= 0.5),
    ("waiting 5 s on a silent server", "CPU %", idle, "about 0 (< 1 %)", lambda x: x < 1.0),
]
print(f"{'workload':38s} {'ratio':22s} {'figure':>8s}  {'target':16s} met")
for workload, ratio, value, target, met in rows:
    verdict = "-" if met is None else ("yes" if met(value) else "NO")
    print(f"{workload:38s} {ratio:22s} {value:8.2f}  {target:16s} {verdict}")
PY
