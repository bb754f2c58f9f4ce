#!/usr/bin/env bash
# Installs what is missing, builds vemoview (release build) and starts it.
# Arguments are handed to the program (vemoview -c settings.xvmo -t ...).
# VEMO_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"${VEMO_JOBS:-$(nproc)}"
exec build/release/app/vemoview "$@"
