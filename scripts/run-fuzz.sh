#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs each for a bounded time.
# Fails when a target crashes, trips a sanitizer, times out on one input or
# finds a broken invariant (the reproducer is left in build/fuzz).
#   VEMO_FUZZ_SECONDS  run time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
secs=${VEMO_FUZZ_SECONDS:-60}
out=$root/build/fuzz
cxx=${VEMO_FUZZ_CXX:-clang++}
mkdir -p "$out"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root")

echo "== fuzz: building expr_fuzz"
"$cxx" "${flags[@]}" tests/vars/fuzz/expr_fuzz.cpp \
  vars/expr_node.cpp vars/expr_parse.cpp vars/expr_text.cpp platform/numtext.cpp \
  -o "$out/expr_fuzz"

# New inputs go to the build tree; the seeds in the source tree stay as they are.
mkdir -p "$out/expr_corpus"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== fuzz: running expr_fuzz for ${secs}s"
status=0
"$out/expr_fuzz" \
  -max_total_time="$secs" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/vars/fuzz/expr.dict -artifact_prefix="$out/expr_" -print_final_stats=1 \
  "$out/expr_corpus" tests/vars/fuzz/corpus >"$out/expr_fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$out/expr_fuzz.log" >&2
  echo "fuzz: expr_fuzz failed (status $status); reproducers: $out/expr_*" >&2
  exit "$status"
fi
grep -E '^(Done|stat::)' "$out/expr_fuzz.log" || true
echo "== fuzz: expr_fuzz clean"
