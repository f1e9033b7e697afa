#!/usr/bin/env bash
# Builds plaintx and runs every test.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --unsigned-char   with -funsigned-char, in build-uchar/
#   scripts/test.sh --clang      the optimised build with clang 14, in build-clang/
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
scripts/deps.sh --test

case "$mode" in
  "")          dir=build;       flags=() ;;
  --sanitize)  dir=build-asan;  flags=(-DPLAINTX_SANITIZE=ON -DPLAINTX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  --unsigned-char) dir=build-uchar; flags=(-DPLAINTX_UNSIGNED_CHAR=ON -DPLAINTX_BUILD_BENCH=OFF) ;;
  # Everything, benchmarks included, so that clang's own warnings and its
  # optimiser see the whole tree.
  --clang)     dir=build-clang; flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "usage: scripts/test.sh [--sanitize|--unsigned-char|--clang]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
# Editors and clang tools find the compile commands of the normal build here.
[[ "$dir" == build ]] && ln -sfn build/compile_commands.json compile_commands.json
jobs=$(nproc)
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
