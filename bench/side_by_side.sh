#!/usr/bin/env bash
# Brisko's reader and coders beside GMime 3 (the reference figures of this workplace), on
# the same machine in one run, so that the ratios hold even when the machine is busy.
# Needs the Debian packages libgmime-3.0-dev and hyperfine, and the reference programs in
# ../shared/tools/anchors (or $BRISKO_ANCHORS). Data goes to $BRISKO_BENCH_DIR (/tmp/brisko-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
anchors=${BRISKO_ANCHORS:-../shared/tools/anchors}
work=${BRISKO_BENCH_DIR:-/tmp/brisko-bench}
build=build/release
for need in hyperfine pkg-config cc; do
  command -v $need >/dev/null || { echo "side_by_side: $need is missing (apt-get install hyperfine libgmime-3.0-dev)"; exit 1; }
done
pkg-config --exists gmime-3.0 || { echo "side_by_side: libgmime-3.0-dev is missing"; exit 1; }
[ -f "$anchors/mime/gmime_parse.c" ] || { echo "side_by_side: no reference programs in $anchors"; exit 1; }

cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISKO_BENCH=ON -DBRISKO_TESTS=OFF >/dev/null
ninja -C $build bench_mime bench_codecs >/dev/null
mkdir -p "$work"
[ -f "$work/corpus1k/msg000999.eml" ] || /usr/bin/python3 bench/gen_corpus.py --count 1000 --seed 1 --out "$work/corpus1k"
if [ ! -d "$work/small1k" ]; then
  mkdir -p "$work/small1k"
  find "$work/corpus1k" -name '*.eml' -size -64k -exec ln -f {} "$work/small1k/" \;
fi
cc -O2 -o "$work/gmime_parse" "$anchors/mime/gmime_parse.c" $(pkg-config --cflags --libs gmime-3.0)
cc -O2 -o "$work/codec_bench" "$anchors/codec/codec_bench.c" $(pkg-config --cflags --libs gmime-3.0)

echo "== Reading every message of a folder, all parts decoded to memory (whole process)"
for corpus in corpus1k small1k; do
  count=$(ls "$work/$corpus" | wc -l)
  bytes=$(cat "$work/$corpus"/*.eml | wc -c)
  echo "-- $corpus: $count messages, $bytes bytes"
  hyperfine -N --warmup 1 --runs 7 --export-json "$work/read_$corpus.json" \
    "$work/gmime_parse $work/$corpus" "$build/bench/bench_mime --read $work/$corpus" | grep -E 'Time|±|faster|Benchmark'
  /usr/bin/python3 - "$work/read_$corpus.json" "$count" "$bytes" <<'PY'
import json, statistics, sys
runs, count, size = json.load(open(sys.argv[1]))["results"], int(sys.argv[2]), int(sys.argv[3])
for r in runs:
    m = statistics.median(r["times"])
    print(f"   {r['command'].split()[0].split('/')[-1]:12s} median {m*1000:8.1f} ms  {size/m/1e6:8.0f} MB/s  {count/m:8.0f} msg/s")
PY
done

echo "== Coders on 64 MiB (GMime: one call on the whole buffer; Brisko: line by line, as the reader does)"
[ -f "$work/codec/text64.qp" ] || PYTHONPATH=bench /usr/bin/python3 "$anchors/codec/make_codec_inputs.py" "$work/codec" >/dev/null
"$work/codec_bench" b64enc "$work/codec/bin64.bin"
"$work/codec_bench" b64dec "$work/codec/bin64.b64"
"$work/codec_bench" qpenc "$work/codec/text64.lf.txt"
"$work/codec_bench" qpdec "$work/codec/text64.qp"
"$build/bench/bench_codecs" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'

echo "== Peak memory"
/usr/bin/time -f "gmime_parse: %M KB peak" "$work/gmime_parse" "$(ls -S "$work"/corpus1k/*.eml | head -1)" >/dev/null
"$build/bench/bench_mime" --benchmark_filter=none 2>/dev/null | grep Peak || true
