#!/usr/bin/env bash
# Builds Brisko (build/release) and starts it; arguments are passed on to the program.
# Until the desktop program exists this starts brisko-cli: `./run.sh dump FILE`.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"
repo=$PWD
source scripts/common.sh

# Build messages go to stderr: stdout belongs to the program (brisko-cli dump prints JSON).
{
  install_missing_packages
  CXX=g++ configure_build_dir build/release -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF
  ninja -C build/release -j2
} >&2

# Relative file names in the arguments mean the caller's folder, not the repository.
cd "$caller_dir"

gui=$repo/build/release/src/app/brisko
if [[ -x $gui ]]; then
  if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "Brisko is a desktop program and needs a graphical session (neither DISPLAY nor" \
         "WAYLAND_DISPLAY is set). Start it from a desktop session or over ssh -X." >&2
    exit 1
  fi
  exec "$gui" "$@"
fi

if (($# == 0)); then
  set -- --help
fi
exec "$repo/build/release/tools/brisko-cli" "$@"
