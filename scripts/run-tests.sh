#!/usr/bin/env bash
# Installs what is missing, builds vemoview with its tests and runs every test:
#  1. the whole suite built with AddressSanitizer + UndefinedBehaviorSanitizer,
#     GUI tests on a virtual X display (Xvfb); among them the acceptance runs
#     of the real program (start, acquire, save, close, restart), the kill
#     test and the full-disk test of its files;
#  2. the packet-path threading tests again, built with ThreadSanitizer (those
#     that open windows on the virtual X display as well), and the acceptance
#     runs with the program itself built with ThreadSanitizer;
#  3. the bounded fuzzing runs, where the tree has fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

echo "== ASan+UBSan build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVEMO_SANITIZE="address;undefined" -DVEMO_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
echo "== ASan+UBSan tests"
(cd build/asan && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs")

echo "== TSan build"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVEMO_SANITIZE=thread -DVEMO_BUILD_BENCH=OFF -DVEMO_WERROR=ON >/dev/null
cmake --build build/tsan --target tsan-tests -j"$jobs"
echo "== TSan tests"
# ThreadSanitizer needs a narrower address-space layout than this kernel's
# default randomisation gives; setarch -R turns randomisation off for the run.
# Threading tests of the pages open windows: they run on a virtual X display.
(cd build/tsan && xvfb-run -a -s "-screen 0 1280x1024x24" \
  setarch "$(uname -m)" -R ctest -L tsan --output-on-failure -j"$jobs")

if [ -x scripts/run-fuzz.sh ]; then
  echo "== Fuzzing"
  bash scripts/run-fuzz.sh
fi
