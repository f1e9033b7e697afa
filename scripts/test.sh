#!/usr/bin/env bash
# Builds plaintx and runs every test.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --thread     ThreadSanitizer, in build-tsan/
#   scripts/test.sh --unsigned-char   with -funsigned-char, in build-uchar/
#   scripts/test.sh --clang      the optimised build with clang 14, in build-clang/
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
scripts/deps.sh --test
ctest_args=()

case "$mode" in
  "")          dir=build;       flags=() ;;
  --sanitize)  dir=build-asan;  flags=(-DPLAINTX_SANITIZE=ON -DPLAINTX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  # Left out: the builds of outside projects against the installed package,
  # which link without the sanitizer's runtime, and the terminal dialog,
  # which runs no threads of ours.
  --thread)    dir=build-tsan;  flags=(-DPLAINTX_THREAD_SANITIZE=ON -DPLAINTX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
               ctest_args=(-E 'install_and_find_package|consumer_header|terminal_dialog') ;;
  --unsigned-char) dir=build-uchar; flags=(-DPLAINTX_UNSIGNED_CHAR=ON -DPLAINTX_BUILD_BENCH=OFF) ;;
  # Everything, benchmarks included, so that clang's own warnings and its
  # optimiser see the whole tree.
  --clang)     dir=build-clang; flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "usage: scripts/test.sh [--sanitize|--thread|--unsigned-char|--clang]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
# Editors and clang tools find the compile commands of the normal build here.
[[ "$dir" == build ]] && ln -sfn build/compile_commands.json compile_commands.json
jobs=$(nproc)
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
