#!/usr/bin/env bash
# The longer checks CI runs after the normal and the sanitizer test runs:
#
#   1. the test suite under valgrind memcheck, in the normal build (build/
#      as scripts/test.sh makes it, so built already when CI gets here),
#      leaving out the tests that convert whole documents through outside
#      programs (office suites, pandoc, browsers): they spend their time in
#      those programs, not in ours, and take too long under valgrind;
#   2. the test suite built with -funsigned-char (build-uchar/);
#   3. the whole tree built with clang 14 (Release, benchmarks included) and
#      the whole test suite run on it (build-clang/);
#   4. the test suite under ThreadSanitizer (build-tsan/), for the threads
#      a large import runs its pairing, writing and reflow on;
#   5. a clang build of the libFuzzer harnesses with AddressSanitizer and
#      UndefinedBehaviorSanitizer (build-fuzz/), each fuzzer run for
#      PTX_FUZZ_SECONDS (60) from the seeds in fuzz/corpus/.
#
# Every step runs even when an earlier one failed; the exit status is 1 when
# any failed. Needs no standard input. A fuzzer that finds a fault leaves the
# input in build-fuzz/fuzz-findings/ (printed; keep it under fuzz/crashes/ so
# that every build replays it) and fails the run.
#
#   scripts/ci-extra.sh [valgrind|uchar|clang|tsan|fuzz ...]   default: all five
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

fuzz_seconds=${PTX_FUZZ_SECONDS:-60}
jobs=$(nproc)
# Test names (ctest regular expression) that memcheck leaves out: whole
# documents through outside programs; a test that starts itself again
# through /proc/self/exe, which under valgrind is valgrind's own tool; and
# the batch tests, whose work is done in worker processes that valgrind does
# not follow, and which wait a bounded time for a killed worker's status.
# Tests labelled slow or document are left out too.
memcheck_exclude=${PTX_MEMCHECK_EXCLUDE:-roundtrip|round_trip|libreoffice|soffice|pandoc|chromium|pdf|RemovableFromEnvironment|HostBatch}

steps=("$@")
[[ ${#steps[@]} -gt 0 ]] || steps=(valgrind uchar clang tsan fuzz)

scripts/deps.sh --test

stamp() { date -u +%H:%M:%S; }

run_valgrind() {
  echo "== $(stamp) valgrind memcheck of the test suite (build/)"
  # The same configuration as scripts/test.sh, so that nothing is rebuilt.
  cmake -S . -B build -G Ninja >/dev/null || return 1
  cmake --build build || return 1
  # --error-exitcode makes every memory error a failing test; leaks count
  # when they are definite. The suppression-free run is the point.
  ctest --test-dir build -T memcheck -j "$jobs" --output-on-failure \
    -E "$memcheck_exclude" -LE '^(slow|document)$' \
    --overwrite MemoryCheckCommand=/usr/bin/valgrind \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes --quiet --suppressions=$(pwd)/scripts/valgrind-gtest.supp" \
    --timeout 900
}

run_uchar() {
  echo "== $(stamp) the test suite built with -funsigned-char (build-uchar/)"
  scripts/test.sh --unsigned-char
}

run_clang() {
  echo "== $(stamp) the whole tree and the test suite built with clang (build-clang/)"
  scripts/test.sh --clang
}

run_tsan() {
  echo "== $(stamp) the test suite under ThreadSanitizer (build-tsan/)"
  # A race report makes the program that saw it exit non-zero.
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" scripts/test.sh --thread
}

run_fuzz() {
  echo "== $(stamp) libFuzzer harnesses, ${fuzz_seconds} s each (build-fuzz/)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLAINTX_FUZZ=ON -DPLAINTX_SANITIZE=ON -DPLAINTX_BUILD_BENCH=OFF >/dev/null || return 1
  cmake --build build-fuzz --target fuzz_import fuzz_dialog fuzz_file_manager fuzz_reflow || return 1
  local findings=build-fuzz/fuzz-findings
  rm -rf "$findings"
  mkdir -p "$findings"
  local pids=() names=()
  for h in fuzz_import fuzz_dialog fuzz_file_manager fuzz_reflow; do
    local work=build-fuzz/fuzz-corpus/$h
    mkdir -p "$work"
    # New inputs go to the work corpus; the seeds in the repository are read only.
    build-fuzz/fuzz/$h -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/$h-" \
      "$work" "fuzz/corpus/$h" >"$findings/$h.log" 2>&1 &
    pids+=($!)
    names+=("$h")
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "   ${names[$i]}: $(grep -a 'stat::number_of_executed_units' "$findings/${names[$i]}.log" | awk '{ print $2 }') runs, no fault"
    else
      failed=1
      echo "   ${names[$i]}: FAULT FOUND" >&2
      grep -a -E '^fuzz_|ERROR|SUMMARY|runtime error' "$findings/${names[$i]}.log" | head -20 >&2
      for f in "$findings/${names[$i]}"-*; do
        [[ -f "$f" ]] || continue
        echo "   input $f (base64 $(base64 -w0 "$f" | head -c 400)); keep it in fuzz/crashes/${names[$i]}/" >&2
      done
    fi
  done
  return $failed
}

status=0
for step in "${steps[@]}"; do
  case "$step" in
    valgrind) run_valgrind || status=1 ;;
    uchar) run_uchar || status=1 ;;
    clang) run_clang || status=1 ;;
    tsan) run_tsan || status=1 ;;
    fuzz) run_fuzz || status=1 ;;
    *) echo "ci-extra.sh: unknown step $step" >&2; exit 2 ;;
  esac
done
echo "== $(stamp) ci-extra done: $([[ $status -eq 0 ]] && echo passed || echo FAILED)"
exit $status
