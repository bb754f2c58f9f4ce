#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, and the formula target in
# tests/vars/fuzz) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, runs each one for a bounded time
# and prints what it did (executions, executions per second). Fails when a
# target crashes, trips a sanitizer, runs out of time on one input, finds a
# broken invariant or leaks; the reproducer is left in build/fuzz/artifacts
# and the target's log in build/fuzz/logs.
#
#   VEMO_FUZZ_SECONDS  run time of each target (default 25: the CI budget)
#   VEMO_FUZZ_RUNS     run each target for this many executions instead of a
#                      time (for the long runs away from CI, e.g. 10000000);
#                      with VEMO_FUZZ_SECONDS also given, whichever ends first
#   VEMO_FUZZ_JOBS     targets run side by side (default: half the cores)
#   VEMO_FUZZ_WORKERS  processes per target (default 1), sharing its corpus;
#                      the executions (VEMO_FUZZ_RUNS) are split among them
#                      and the table gives their sum
#   VEMO_FUZZ_TARGETS  the targets to run, blank-separated (default: all)
#   VEMO_FUZZ_CXX, VEMO_FUZZ_CC  the compilers (default clang++, clang)
#
# New inputs a run finds go to build/fuzz/corpus/<target>; the seeds in the
# source tree stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/fuzz
secs=${VEMO_FUZZ_SECONDS:-25}
runs=${VEMO_FUZZ_RUNS:-}
cores=$(nproc)
jobs=${VEMO_FUZZ_JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}
workers=${VEMO_FUZZ_WORKERS:-1}
all_targets=(expr filter_xml source_panel command_panel graph_panel trigger hex_text table_file
             driver_config serial_framer udp_read ethernet_read layout_ini settings_file)
read -r -a targets <<< "${VEMO_FUZZ_TARGETS:-${all_targets[*]}}"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
echo "== fuzz: building ${#targets[@]} targets in build/fuzz"
CC=${VEMO_FUZZ_CC:-clang} CXX=${VEMO_FUZZ_CXX:-clang++} \
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Debug -DVEMO_SANITIZE="address;undefined" -DVEMO_FUZZ=ON \
    -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" --target fuzz-targets -j"$cores"

mkdir -p "$out/logs" "$out/artifacts"
# Freed memory stays with the allocator instead of going back to the system
# every few seconds (the default): a target that builds a page or opens an
# interface for each input then stops paying page faults for it. The checks
# are the same.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=dummy

# Per target: its seed folders, its largest input and its dictionary.
seeds_of() {
  if [ "$1" = expr ]; then echo "tests/vars/fuzz/corpus"; else echo "tests/fuzz/corpus/$1"; fi
}
max_len_of() {
  case $1 in
    expr) echo 512 ;;
    udp_read|ethernet_read|serial_framer) echo 8192 ;;
    *) echo 4096 ;;
  esac
}
dict_of() {
  case $1 in
    expr) echo "tests/vars/fuzz/expr.dict" ;;
    *) [ -f "tests/fuzz/dict/$1.dict" ] && echo "tests/fuzz/dict/$1.dict" || true ;;
  esac
}

# A target's logs (one per worker) and a log's exit status (1 when the
# worker left none).
logs_of() {
  local log
  for log in "$out/logs/$1.log" "$out/logs/$1".[0-9]*.log; do
    [ -f "$log" ] && echo "$log"
  done
  return 0
}
status_of() { cat "${1%.log}.status" 2>/dev/null || echo 1; }

run_one() {
  local t=$1
  local bin=$out/tests/fuzz/${t}_fuzz
  local corpus=$out/corpus/$t
  mkdir -p "$corpus"
  local limit=(-max_total_time="$secs")
  if [ -n "$runs" ]; then
    limit=(-runs="$(( (runs + workers - 1) / workers ))")
    [ -n "${VEMO_FUZZ_SECONDS:-}" ] && limit+=(-max_total_time="$secs")
  fi
  local dict
  dict=$(dict_of "$t")
  local args=("${limit[@]}" -max_len="$(max_len_of "$t")" -timeout=10 -rss_limit_mb=2048
              -artifact_prefix="$out/artifacts/${t}-" -print_final_stats=1)
  [ -n "$dict" ] && args+=(-dict="$dict")
  # Worker w logs to <target>.log (the first) or <target>.<w>.log; every
  # worker writes what it finds to the shared corpus and reads the others'.
  rm -f "$out/logs/$t".*log "$out/logs/$t".*status
  local w
  for ((w = 0; w < workers; w++)); do
    local log=$out/logs/$t.log
    [ "$w" -gt 0 ] && log=$out/logs/$t.$w.log
    (
      status=0
      "$bin" "${args[@]}" "$corpus" "$(seeds_of "$t")" >"$log" 2>&1 || status=$?
      echo "$status" >"${log%.log}.status"
    ) &
  done
  wait
}

if [ -z "$runs" ]; then
  limit_text="${secs}s"
elif [ -n "${VEMO_FUZZ_SECONDS:-}" ]; then
  limit_text="$runs executions or ${secs}s"
else
  limit_text="$runs executions"
fi
echo "== fuzz: running ${#targets[@]} targets, $jobs at a time, each $limit_text"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=()
printf '%-16s %12s %8s %10s %8s\n' target executions seconds "exec/s" corpus
for t in "${targets[@]}"; do
  execs=0
  took=0
  status=0
  mapfile -t logs < <(logs_of "$t")
  for log in "${logs[@]}"; do
    s=$(status_of "$log")
    [ "$s" -ne 0 ] && status=$s
    e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    d=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    execs=$((execs + ${e:-0}))
    [ "${d:-0}" -gt "$took" ] && took=${d:-0}
  done
  [ -f "$out/logs/$t.status" ] || status=1
  rate=$(( took > 0 ? execs / took : execs ))
  files=$(find "$out/corpus/$t" -type f | wc -l)
  printf '%-16s %12s %8s %10s %8s\n' "$t" "$execs" "$took" "$rate" "$files"
  [ "$status" -ne 0 ] && failed+=("$t")
done
if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    mapfile -t logs < <(logs_of "$t")
    for log in "${logs[@]}"; do
      [ "$(status_of "$log")" -eq 0 ] && continue
      echo "---- $t (log: ${log#"$root"/})" >&2
      tail -n 60 "$log" >&2
    done
  done
  echo "fuzz: failed: ${failed[*]}; reproducers in build/fuzz/artifacts" >&2
  exit 1
fi
echo "== fuzz: all targets clean"
