#!/usr/bin/env bash
# Times the import against the tools people would otherwise use, on the same
# generated file of code page 437 text with CR LF line ends, in one run:
#
#   plaintx import to text, plaintx import to RTF, the filter alone (an import
#   whose tokens are discarded), iconv -f CP437 -t UTF-8, cat, and read_1024
#   (a program that only reads the file 1024 bytes at a time)
#
# on a 200 MB file (best of --runs runs each, warm page cache), and the three
# plaintx runs again on 1 MB and 1 GB files to show that peak memory stays
# flat as the file grows. Prints throughput, ratios to iconv and peak memory,
# checks the targets, and writes bench/RESULTS.md.
#
#   bench/run_bench.sh [--runs N] [--sizes "1M 200M 1G"] [--work DIR]
#                      [--build DIR] [--no-results] [--options "ARGS"] [--profile]
#
# --profile adds where the time goes (perf, when installed) for the three
# plaintx runs on the largest file but one.
# --options gives the conversion options of every plaintx run (for example
# "--strip-cr --spaces 3"); by default the import runs with every option off.
# Exits 1 when a target is missed, 2 on a usage or build error.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=3
sizes="1M 200M 1G"
work=${TMPDIR:-/tmp}/plaintx-bench
build=$root/build-bench
write_results=1
options=""
profile=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --no-results) write_results=0; shift ;;
    --options) options=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "run_bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

# GNU time reports the peak resident set size of a child.
if [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    echo "run_bench.sh needs GNU time: sudo apt-get install time" >&2
    exit 2
  fi
fi

echo "== building (Release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPLAINTX_BUILD_TESTS=OFF -DPLAINTX_BUILD_BENCH=ON >/dev/null
targets=(plaintx_program plaintx read_1024 gen_dos_text)
cmake --build "$build" --target "${targets[@]}" >/dev/null 2>&1 ||
  cmake --build "$build" --target "${targets[@]}"

plaintx=$build/host/plaintx
read1024=$build/bench/read_1024
gen=$build/bench/gen_dos_text
if [[ ! -x "$plaintx" ]]; then
  echo "run_bench.sh: the plaintx command was not built" >&2
  exit 2
fi

bytes_of() {
  case "$1" in
    *G) echo $(( ${1%G} * 1000000000 )) ;;
    *M) echo $(( ${1%M} * 1000000 )) ;;
    *K) echo $(( ${1%K} * 1000 )) ;;
    *) echo "$1" ;;
  esac
}

mkdir -p "$work"
declare -A file
for s in $sizes; do
  file[$s]=$work/dos-$s.txt
  want=$(bytes_of "$s")
  if [[ ! -f ${file[$s]} || $(stat -c %s "${file[$s]}") -ne $want ]]; then
    echo "== generating ${file[$s]} ($want bytes)" >&2
    "$gen" "${file[$s]}" "$want" 1
  fi
done

# run NAME FILE CMD... : runs the command with stdout to /dev/null, sets
# secs (wall time) and rss_kb (peak resident set), fails on a non-zero exit.
run() {
  local name=$1; shift
  local f=$1; shift
  local t0 t1 rssf
  rssf=$(mktemp)
  t0=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$rssf" "$@" <"$f" >/dev/null 2>"$work/stderr.txt"; then
    echo "run_bench.sh: $name failed:" >&2
    cat "$work/stderr.txt" >&2
    rm -f "$rssf"
    exit 2
  fi
  t1=$(date +%s%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  rss_kb=$(tail -1 "$rssf")
  rm -f "$rssf"
}

# best NAME FILE CMD... : best wall time of $runs runs, and the largest peak
# memory seen.
best() {
  local name=$1
  local b="" m=0 i
  for ((i = 0; i < runs; i++)); do
    run "$@"
    if [[ -z "$b" ]] || awk -v x="$secs" -v y="$b" 'BEGIN { exit !(x < y) }'; then b=$secs; fi
    (( rss_kb > m )) && m=$rss_kb
  done
  secs=$b
  rss_kb=$m
}

# The commands, by name, each given the file by name. Standard input is the
# file as well, so that no command ever waits for a terminal.
# shellcheck disable=SC2086
cmd_of() {
  local name=$1 f=$2
  case "$name" in
    import-text) echo "$plaintx import $f --format text -o - $options" ;;
    import-rtf)  echo "$plaintx import $f --format rtf -o - $options" ;;
    filter-only) echo "$plaintx import $f --discard $options" ;;
    iconv)       echo "iconv -f CP437 -t UTF-8 $f" ;;
    cat)         echo "cat $f" ;;
    read_1024)   echo "$read1024 $f" ;;
  esac
}

main_size=200M
[[ " $sizes " == *" $main_size "* ]] || main_size=$(echo $sizes | awk '{ print $NF }')
f=${file[$main_size]}
n=$(stat -c %s "$f")
cat "$f" >/dev/null  # warm the page cache

declare -A tput mem
names=(import-text import-rtf filter-only iconv cat read_1024)
echo "== $main_size file, best of $runs" >&2
for name in "${names[@]}"; do
  # shellcheck disable=SC2046
  best "$name" "$f" $(cmd_of "$name" "$f")
  tput[$name]=$(awk -v n="$n" -v s="$secs" 'BEGIN { printf "%.1f", n / s / 1e6 }')
  mem[$name]=$rss_kb
  printf '  %-12s %8s MB/s  %7s KB peak\n' "$name" "${tput[$name]}" "$rss_kb" >&2
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Peak memory of the three plaintx runs at every size.
declare -A peak speed
for s in $sizes; do
  g=${file[$s]}
  gn=$(stat -c %s "$g")
  cat "$g" >/dev/null
  for name in import-text import-rtf filter-only; do
    # shellcheck disable=SC2046
    run "$name" "$g" $(cmd_of "$name" "$g")
    peak[$s,$name]=$rss_kb
    speed[$s,$name]=$(awk -v n="$gn" -v s="$secs" 'BEGIN { printf "%.1f", n / s / 1e6 }')
  done
done

check() {  # check LABEL OK(0/1) DETAIL
  local verdict=met
  [[ $2 -eq 1 ]] || verdict=MISSED
  printf '| %s | %s | %s |\n' "$1" "$3" "$verdict"
}

r_filter=$(ratio "${tput[filter-only]}" "${tput[iconv]}")
r_rtf=$(ratio "${tput[import-rtf]}" "${tput[iconv]}")
ok_filter=$(awk -v r="$r_filter" 'BEGIN { print (r >= 3) ? 1 : 0 }')
ok_rtf=$(awk -v r="$r_rtf" 'BEGIN { print (r >= 2) ? 1 : 0 }')
first=$(echo $sizes | awk '{ print $1 }')
last=$(echo $sizes | awk '{ print $NF }')
maxpeak=0
flat=1
for name in import-text import-rtf filter-only; do
  for s in $sizes; do
    (( peak[$s,$name] > maxpeak )) && maxpeak=${peak[$s,$name]}
  done
  d=$(( peak[$last,$name] - peak[$first,$name] ))
  (( d < 0 )) && d=$(( -d ))
  (( d < 1024 )) || flat=0
done
ok_peak=$(( maxpeak < 16384 ? 1 : 0 ))
fail=0
(( ok_filter && ok_rtf && ok_peak && flat )) || fail=1

report() {
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run_bench.sh\` on $(date -u +%Y-%m-%d\ %H:%M\ UTC)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores,"
  echo "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo) memory, Linux $(uname -r)."
  echo "Compiler: $(c++ --version | head -1). Build: Release (-O3)."
  echo "Input: generated code page 437 text, CR LF line ends (\`bench/gen_dos_text\`, seed 1)."
  echo "Conversion options of the plaintx runs: ${options:-none (every option off)}."
  echo "Output of every command goes to /dev/null; the page cache is warm."
  echo
  echo "## Throughput on the $main_size file (best of $runs)"
  echo
  echo "| Command | MB/s | Ratio to iconv | Peak memory (KB) |"
  echo "|---|---:|---:|---:|"
  for name in "${names[@]}"; do
    echo "| $(cmd_label "$name") | ${tput[$name]} | $(ratio "${tput[$name]}" "${tput[iconv]}") | ${mem[$name]} |"
  done
  echo
  echo "## Peak memory as the file grows (KB; MB/s in brackets)"
  echo
  printf '| Command |'; for s in $sizes; do printf ' %s |' "$s"; done; echo
  printf '|---|'; for s in $sizes; do printf -- '---:|'; done; echo
  for name in import-text import-rtf filter-only; do
    printf '| %s |' "$(cmd_label "$name")"
    for s in $sizes; do printf ' %s (%s) |' "${peak[$s,$name]}" "${speed[$s,$name]}"; done
    echo
  done
  echo
  echo "## Targets"
  echo
  echo "| Target | Measured | Verdict |"
  echo "|---|---|---|"
  check "filter alone >= 3x iconv" "$ok_filter" "${r_filter}x"
  check "import to RTF >= 2x iconv" "$ok_rtf" "${r_rtf}x"
  check "peak memory < 16 MB" "$ok_peak" "largest $maxpeak KB"
  check "peak memory flat ($first to $last, within 1 MB)" "$flat" \
    "$(for name in import-text import-rtf filter-only; do printf '%s %+d KB; ' "$name" $(( peak[$last,$name] - peak[$first,$name] )); done)"
}

cmd_label() {
  case "$1" in
    import-text) echo "\`plaintx import --format text\`" ;;
    import-rtf)  echo "\`plaintx import --format rtf\`" ;;
    filter-only) echo "\`plaintx import --discard\` (the filter alone)" ;;
    iconv)       echo "\`iconv -f CP437 -t UTF-8\`" ;;
    cat)         echo "\`cat\`" ;;
    read_1024)   echo "\`read_1024\` (1024-byte reads only)" ;;
  esac
}

# profile NAME: the functions that take the time of one run, by share.
profile_of() {
  local name=$1 data
  data=$(mktemp)
  # shellcheck disable=SC2046
  perf record -q -F 4999 -o "$data" $(cmd_of "$name" "$f") <"$f" >/dev/null 2>&1 || { rm -f "$data"; return; }
  echo
  echo "### $(cmd_label "$name")"
  echo
  echo '```'
  perf report -i "$data" --no-children --sort symbol --stdio 2>/dev/null |
    grep -E '^ +[0-9]+\.[0-9]+%' | head -8 | sed -E 's/[ -]+$//; s/  +/  /g'
  echo '```'
  rm -f "$data"
}

profiles=""
if [[ $profile -eq 1 ]] && command -v perf >/dev/null; then
  profiles=$(
    echo
    echo "## Where the time goes ($main_size file, perf)"
    for name in filter-only import-text import-rtf; do profile_of "$name"; done
  )
fi

out=$(report; echo "$profiles")
echo "$out"
if [[ $write_results -eq 1 ]]; then
  echo "$out" >"$root/bench/RESULTS.md"
  echo "== wrote bench/RESULTS.md" >&2
fi
exit $fail
