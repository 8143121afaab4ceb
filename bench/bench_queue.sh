#!/usr/bin/env bash
# "Send all" of a queue of 1,000 generated messages (brisko-cli queue send: each queued file
# composed again, sent over one connection and filed in "Sent") beside smtplib sending the
# same files over one connection, in one hyperfine run against the tests' SMTP sink. Then
# the longest block of the event loop while the window's queue is sent (bench_queue_loop).
# Needs python3-aiosmtpd, hyperfine and the reference programs in ../shared/tools/anchors
# (or $BRISKO_ANCHORS). Data goes to $BRISKO_BENCH_DIR (/tmp/brisko-bench), the Release build
# to $BRISKO_BUILD (build/release); $BRISKO_BENCH_RUNS timed runs per client (5).
set -euo pipefail
cd "$(dirname "$0")/.."
anchors=$(realpath -- "${BRISKO_ANCHORS:-../shared/tools/anchors}")
work=$(realpath -m -- "${BRISKO_BENCH_DIR:-/tmp/brisko-bench}")
build=${BRISKO_BUILD:-build/release}
runs=${BRISKO_BENCH_RUNS:-5}
python=/usr/bin/python3
here=$work/queue
results=$here/results
sink=tests/net/servers/smtp_sink.sh

for need in hyperfine $python; do
  command -v "$need" >/dev/null || { echo "bench_queue: $need is missing" >&2; exit 1; }
done
$python -c 'import aiosmtpd' 2>/dev/null || { echo "bench_queue: python3-aiosmtpd is missing" >&2; exit 1; }
[[ -f $anchors/smtp/smtp_send.py ]] || { echo "bench_queue: no reference programs in $anchors" >&2; exit 1; }

[[ -f $build/CMakeCache.txt ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF -DBRISKO_BENCH=ON >/dev/null
grep -q '^BRISKO_BENCH:BOOL=ON$' "$build/CMakeCache.txt" || cmake "$build" -DBRISKO_BENCH=ON >/dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "bench_queue: $build is not a Release build" >&2; exit 1; }
ninja -C "$build" -j2 brisko-cli bench_queue_loop >/dev/null
cli=$(realpath -- "$build/tools/brisko-cli")
loop=$(realpath -- "$build/bench/bench_queue_loop")

corpus=$work/corpus1k
[[ -f $corpus/msg000999.eml ]] || $python bench/gen_corpus.py --count 1000 --seed 1 --out "$corpus"
messages=$here/messages
[[ -f $messages/msg000999.eml ]] || $python bench/queue_messages.py "$corpus" "$messages"

export BRISKO_HOME=$here/home BRISKO_REGISTRY=$here/Brisko.registry BRISKO_PASSWORD=unused
cleanup() {
  set +e
  "$sink" stop "$here" >/dev/null 2>&1
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$sink" start "$here" >/dev/null
smtp_port=$(sed -n 's/^SMTP_PORT=//p' "$here/smtp.env")
mkdir -p "$results"

# The queue: the messages stored once by "queue add"; every run starts from a copy of it,
# and smtplib sends the same files.
rm -rf -- "$BRISKO_HOME" "$BRISKO_REGISTRY" "$here/queued"
"$cli" set new bench --smtp "127.0.0.1:$smtp_port" --pop3 127.0.0.1:1 --user bench --address bench@example.net \
  --name Bench --lan --timeout 60 --activate
"$cli" queue add "$messages"/*.eml >/dev/null
mkdir -p "$here/queued"
for file in "$BRISKO_HOME"/eMails/Postoffice/S*.EML; do
  name=$(basename "$file")
  cp -- "$file" "$here/queued/${name%.EML}.eml"
done
count=$(find "$here/queued" -name '*.eml' | wc -l)
bytes=$(cat "$here/queued"/*.eml | wc -c)
cat >"$here/restore.sh" <<SH
#!/usr/bin/env bash
set -e
rm -f -- "$BRISKO_HOME"/eMails/Postoffice/* "$BRISKO_HOME"/eMails/Sent/*
for file in "$here"/queued/*.eml; do name=\$(basename "\$file"); cp -- "\$file" "$BRISKO_HOME/eMails/Postoffice/\${name%.eml}.EML"; done
"$PWD/$sink" clear "$here"
SH
chmod +x "$here/restore.sh"

echo "== Send all: $count queued messages, $bytes bytes, over one connection to the sink on 127.0.0.1:$smtp_port"
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/queue_send.json" \
  --prepare "$here/restore.sh" \
  -n "brisko-cli queue send" "$cli queue send" \
  -n "smtplib one connection" "$python $anchors/smtp/smtp_send.py one $here/queued --port $smtp_port" |
  grep -E 'Benchmark|Time|±|faster'
$python - "$results/queue_send.json" <<'PY' | tee "$results/queue_send.txt"
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
brisko, smtplib = runs["brisko-cli queue send"], runs["smtplib one connection"]
cpu = lambda r: r["user"] + r["system"]
print(f"   wall: brisko {brisko['median']:.3f} s, smtplib {smtplib['median']:.3f} s, "
      f"ratio {brisko['median'] / smtplib['median']:.2f}")
print(f"   client CPU: brisko {cpu(brisko):.3f} s, smtplib {cpu(smtplib):.3f} s, ratio {cpu(brisko) / cpu(smtplib):.2f}")
PY

"$here/restore.sh"
"$cli" queue send >/dev/null 2>&1 || { echo "bench_queue: not every message went" >&2; exit 1; }
sent=$(find "$BRISKO_HOME/eMails/Sent" -name 'S*.EML' | wc -l)
$python - "$BRISKO_HOME/eMails/Sent" "$(sed -n 's/^SMTP_SINK=//p' "$here/smtp.env")" <<'PY' | tee "$results/queue_identical.txt"
import sys
from pathlib import Path
sent = sorted(Path(sys.argv[1]).glob("S*.EML"), key=lambda p: p.stat().st_mtime_ns)
sink = sorted(Path(sys.argv[2]).glob("*.eml"), key=lambda p: int(p.stem))
same = sum(a.read_bytes() == b.read_bytes() for a, b in zip(sent, sink))
print(f"   {len(sink)} messages at the sink, {len(sent)} in Sent, {same} Sent files equal to what arrived")
if same != len(sink) or len(sent) != len(sink):
    sys.exit("bench_queue: the Sent folder differs from what the server got")
PY

echo "== The window's event loop while it sends the queue"
"$here/restore.sh"
QT_QPA_PLATFORM=offscreen "$loop" | tee "$results/queue_loop.txt"
