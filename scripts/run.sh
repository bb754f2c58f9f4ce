#!/usr/bin/env bash
# Installs what is missing, builds vemoview (release build) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
if [ -x build/release/app/vemoview ]; then
  exec build/release/app/vemoview "$@"
fi
echo "vemoview: the libraries are built; the main window is not part of this build yet."
