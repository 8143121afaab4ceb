#!/usr/bin/env bash
# Builds Brisko (build/release) and starts the desktop program; arguments are passed on to
# it (`./run.sh FILE.eml`, `./run.sh FILE.eml SEND`). brisko-cli is built beside it in
# build/release/tools/.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"
repo=$PWD
source scripts/common.sh

# Build messages go to stderr: stdout belongs to the program.
{
  install_missing_packages
  CXX=g++ configure_build_dir build/release -DCMAKE_BUILD_TYPE=Release -DBRISKO_TESTS=OFF
  ninja -C build/release -j2
} >&2

# Relative file names in the arguments mean the caller's folder, not the repository.
cd "$caller_dir"

gui=$repo/build/release/src/app/brisko
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} || -n ${QT_QPA_PLATFORM:-} ]]; then
  exec "$gui" "$@"
fi
# Without a graphical session Qt would abort; a virtual X display keeps the program usable
# for scripts and checks (it runs until it is ended, e.g. with Ctrl+C).
if command -v xvfb-run >/dev/null; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting Brisko on a virtual" \
       "X display (xvfb-run); end it with Ctrl+C." >&2
  exec xvfb-run -a "$gui" "$@"
fi
echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set and xvfb-run is not installed." \
     "Brisko is a desktop program; start it from a desktop session or over ssh -X." >&2
exit 1
