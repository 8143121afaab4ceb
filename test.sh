#!/usr/bin/env bash
# Builds and runs every test: unit tests and fuzz-corpus replays under AddressSanitizer and
# UndefinedBehaviorSanitizer (build/debug), a short libFuzzer run per fuzz target (build/fuzz,
# clang) and a build of the benchmarks, which are not run (build/release).
# BRISKO_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages

fuzz_seconds=${BRISKO_FUZZ_SECONDS:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp" "$scratch/home" "$scratch/logs"

summary=()
failures=0

# build STAGE DIR COMPILER -DNAME=VALUE...
build() {
  local stage=$1 dir=$2 compiler=$3 started=$SECONDS
  shift 3
  echo "=== $stage: building $dir"
  if CXX=$compiler configure_build_dir "$dir" "$@" && ninja -C "$dir" -j2; then
    summary+=("$stage: built in $((SECONDS - started)) s")
    return 0
  fi
  summary+=("$stage: build FAILED")
  failures=$((failures + 1))
  return 1
}

# run_tests STAGE DIR CTEST_ARGS...
# Tests get a throw-away TMPDIR and HOME, so they never see or touch the user's own files.
run_tests() {
  local stage=$1 dir=$2 started=$SECONDS status=0 counts
  shift 2
  local log=$scratch/logs/$stage.log
  echo "=== $stage: running tests in $dir"
  (cd "$dir" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u BRISKO_HOME \
      TMPDIR="$scratch/tmp" HOME="$scratch/home" ctest --output-on-failure -j2 "$@") 2>&1 |
    tee "$log" || status=$?
  counts=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$log")
  if [[ -n $counts ]]; then
    local failed total
    read -r failed total <<<"$counts"
    summary+=("$stage: $((total - failed)) passed, $failed failed in $((SECONDS - started)) s")
  elif ((status == 0)); then
    summary+=("$stage: no tests")
  else
    summary+=("$stage: ctest FAILED (exit $status)")
  fi
  if ((status != 0)); then
    failures=$((failures + 1))
  fi
}

if build debug build/debug g++ -DCMAKE_BUILD_TYPE=Debug -DBRISKO_SANITIZE=ON; then
  run_tests debug build/debug
  # The window tests photograph every window they open; keep the pictures where one looks.
  if [[ -d build/debug/screenshots ]]; then
    rm -rf build/screenshots
    cp -r build/debug/screenshots build/screenshots
    summary+=("screenshots: $(find build/screenshots -name '*.png' | wc -l) pictures in build/screenshots")
  fi
fi

if build fuzz build/fuzz clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_FUZZ=ON \
    -DBRISKO_TESTS=OFF -DBRISKO_FUZZ_SECONDS="$fuzz_seconds"; then
  touch "$scratch/fuzz-started"
  run_tests fuzz build/fuzz -L fuzz
  # A finding is of use only where it can be replayed: the summary, which ends the output and
  # so is what a shortened CI log keeps, carries each new input that failed (its first 3000 bytes).
  while IFS= read -r found; do
    summary+=("fuzz finding ${found#build/fuzz/tests/fuzz/}, base64: $(head -c 3000 "$found" | base64 -w0)")
  done < <(find build/fuzz/tests/fuzz -path '*/artifacts/*' -type f -newer "$scratch/fuzz-started" | sort)
fi

if [[ -f bench/CMakeLists.txt ]]; then
  build bench build/release g++ -DCMAKE_BUILD_TYPE=Release -DBRISKO_BENCH=ON -DBRISKO_TESTS=OFF || true
fi

echo
echo "=== Summary"
printf '  %s\n' "${summary[@]}"
if ((failures != 0)); then
  echo "FAILED: $failures stage(s)"
  exit 1
fi
echo "All stages passed."
