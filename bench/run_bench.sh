#!/usr/bin/env bash
# Times plaintx beside iconv -f CP437 -t UTF-8, in one run, on two workloads:
#
#   generated  code page 437 text with CR LF line ends (bench/gen_dos_text)
#   real       the CR LF files of the corpus (../shared/corpus by default)
#              concatenated and repeated, with Ctrl-Z and zero bytes removed
#
# For every option set of the dialog, on each workload (200 MB, best of
# --runs runs, warm page cache): the filter alone (import --discard), import
# to RTF and import to text, each with its ratio to an iconv run made right
# beside it. Then the peak memory of those runs at every size of --sizes;
# the reflow (--reflow); what glyph recovery (the default, against --ansi)
# and the LF-only view (the real workload with LF line ends, against the
# same text with CR LF) cost; and a batch of small real files with --jobs
# beside a shell loop that runs iconv on each. Checks the targets and writes
# bench/RESULTS.md.
#
#   bench/run_bench.sh [--runs N] [--sizes "1M 1G"] [--size 200M] [--work DIR]
#                      [--build DIR] [--corpus DIR] [--sets all|short]
#                      [--batch N] [--jobs N] [--no-results] [--profile]
#
# --sets short keeps the five option sets named in the issue tracker.
# --profile adds where the time goes (perf, when installed) for the slowest
# filter-alone run of each workload. Exits 1 when a target is missed, 2 on a
# usage or build error.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=3
sizes="1M 1G"
size=200M
work=${TMPDIR:-/tmp}/plaintx-bench
build=$root/build-bench
corpus=$root/../shared/corpus
sets=all
batch=10000
jobs=8
write_results=1
profile=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --sets) sets=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-results) write_results=0; shift ;;
    --profile) profile=1; shift ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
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
if [[ ! -f $corpus/MANIFEST.tsv ]]; then
  echo "run_bench.sh: no corpus at $corpus (give --corpus DIR)" >&2
  exit 2
fi

echo "== building (Release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPLAINTX_BUILD_TESTS=OFF -DPLAINTX_BUILD_BENCH=ON >/dev/null
targets=(plaintx_program plaintx gen_dos_text)
cmake --build "$build" --target "${targets[@]}" >/dev/null 2>&1 ||
  cmake --build "$build" --target "${targets[@]}"
plaintx=$build/host/plaintx
gen=$build/bench/gen_dos_text
[[ -x "$plaintx" ]] || { echo "run_bench.sh: the plaintx command was not built" >&2; exit 2; }

bytes_of() {
  case "$1" in
    *G) echo $(( ${1%G} * 1000000000 )) ;;
    *M) echo $(( ${1%M} * 1000000 )) ;;
    *K) echo $(( ${1%K} * 1000 )) ;;
    *) echo "$1" ;;
  esac
}

# The workloads, by name and size.
mkdir -p "$work"
real_once=$work/real-once.txt
awk -F'\t' 'NR > 1 && $3 == "yes" { print $1 }' "$corpus/MANIFEST.tsv" >"$work/crlf-files.txt"
(cd "$corpus" && xargs cat <"$work/crlf-files.txt") | tr -d '\032\000' >"$real_once.new"
mv "$real_once.new" "$real_once"
real_files=$(wc -l <"$work/crlf-files.txt")

workload() {  # workload NAME SIZE: the file's path, made when missing
  local name=$1 s=$2 f want
  f=$work/$name-$s.txt
  want=$(bytes_of "$s")
  if [[ ! -f $f || ( $name != real-lf && $(stat -c %s "$f") -ne $want ) ]]; then
    echo "== making $f ($want bytes)" >&2
    case "$name" in
      generated) "$gen" "$f" "$want" 1 ;;
      real) { while cat "$real_once"; do :; done; } 2>/dev/null | head -c "$want" >"$f" || true ;;
      real-lf) tr -d '\r' <"$(workload real "$s")" >"$f.lf"; mv "$f.lf" "$f" ;;
    esac
  fi
  echo "$f"
}

# run FILE CMD... : runs the command with the file on standard input and
# standard output to /dev/null; sets secs (wall time) and rss_kb (peak
# resident set); stops the script on a non-zero exit.
run() {
  local f=$1; shift
  local t0 t1 rssf
  rssf=$(mktemp)
  t0=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$rssf" "$@" <"$f" >/dev/null 2>"$work/stderr.txt"; then
    echo "run_bench.sh: failed: $*" >&2
    cat "$work/stderr.txt" >&2
    rm -f "$rssf"
    exit 2
  fi
  t1=$(date +%s%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  rss_kb=$(tail -1 "$rssf")
  rm -f "$rssf"
}

# turns FILE CMD... : runs each command (one string each) $runs times, taking
# turns, so that a burst of load on the shared machine falls on all of them
# rather than on whichever ran during it; sets turn_mbs[i] (MB/s of the best
# wall time of the i-th command) and turn_rss[i] (its largest peak memory).
turns() {
  local f=$1 i j c n
  shift
  n=$(stat -c %s "$f")
  local -a fastest=()
  turn_mbs=()
  turn_rss=()
  for ((i = 0; i < runs; i++)); do
    j=0
    for c in "$@"; do
      # shellcheck disable=SC2086
      run "$f" $c
      if [[ -z "${fastest[j]:-}" ]] || awk -v x="$secs" -v y="${fastest[j]}" 'BEGIN { exit !(x < y) }'; then
        fastest[j]=$secs
      fi
      (( rss_kb > ${turn_rss[j]:-0} )) && turn_rss[j]=$rss_kb
      j=$((j + 1))
    done
  done
  for ((j = 0; j < $#; j++)); do
    turn_mbs[j]=$(awk -v n="$n" -v s="${fastest[j]}" 'BEGIN { printf "%.0f", n / s / 1e6 }')
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_least() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t) ? 1 : 0 }'; }

# The option sets of the dialog: remove extra carriage returns, keep tables
# (only with it), spaces to a tab, monospace.
if [[ $sets == short ]]; then
  option_sets=("" "--strip-cr" "--strip-cr --keep-tables" "--spaces 3"
               "--strip-cr --keep-tables --spaces 3 --mono")
else
  option_sets=()
  for strip in "" "--strip-cr" "--strip-cr --keep-tables"; do
    for spaces in "" "--spaces 3"; do
      for mono in "" "--mono"; do
        o=$(echo "$strip $spaces $mono" | xargs)
        option_sets+=("$o")
      done
    done
  done
  option_sets+=("--spaces 79" "--strip-cr --keep-tables --spaces 79")
fi
label() { [[ -n "$1" ]] && echo "\`$1\`" || echo "none"; }

cmd_of() {  # cmd_of KIND FILE OPTIONS
  local kind=$1 f=$2 o=$3
  case "$kind" in
    filter) echo "$plaintx import $f --discard $o" ;;
    rtf) echo "$plaintx import $f --format rtf -o - $o" ;;
    text) echo "$plaintx import $f --format text -o - $o" ;;
    iconv) echo "iconv -f CP437 -t UTF-8 $f" ;;
  esac
}
kinds=(filter rtf text)
declare -A target=([filter]=3 [rtf]=2.5 [text]=2.5)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
fail=0
misses=()
throughput=""
declare -A slowest_set slowest_ratio
for w in generated real; do
  f=$(workload "$w" "$size")
  cat "$f" >/dev/null  # warm the page cache
  echo "== $w, $size, best of $runs" >&2
  throughput+=$'\n'"### $w ($size)"$'\n\n'
  throughput+="| option set | iconv MB/s | filter alone MB/s (ratio) | RTF MB/s (ratio) | text MB/s (ratio) | peak KB |"$'\n'
  throughput+="|---|---:|---:|---:|---:|---:|"$'\n'
  slowest_ratio[$w]=99
  for o in "${option_sets[@]}"; do
    turns "$f" "$(cmd_of iconv "$f" "")" "$(cmd_of filter "$f" "$o")" \
      "$(cmd_of rtf "$f" "$o")" "$(cmd_of text "$f" "$o")"
    ic=${turn_mbs[0]}
    row="| $(label "$o") | $ic |"
    peak=0
    j=0
    for k in "${kinds[@]}"; do
      j=$((j + 1))
      mbs=${turn_mbs[j]}
      rss_kb=${turn_rss[j]}
      r=$(ratio "$mbs" "$ic")
      (( rss_kb > peak )) && peak=$rss_kb
      mark=""
      if [[ $(at_least "$r" "${target[$k]}") -eq 0 ]]; then
        mark=" **missed**"
        fail=1
        misses+=("$w, $(label "$o"), $k: ${r}x (target ${target[$k]}x)")
      fi
      row+=" $mbs (${r}x)$mark |"
      if [[ $k == filter ]] && awk -v a="$r" -v b="${slowest_ratio[$w]}" 'BEGIN { exit !(a < b) }'; then
        slowest_ratio[$w]=$r
        slowest_set[$w]=$o
      fi
    done
    row+=" $peak |"
    echo "  $row" >&2
    throughput+="$row"$'\n'
  done
done

# Peak memory at every size, every option set, both workloads, one run each.
first=$(echo $sizes | awk '{ print $1 }')
last=$(echo $sizes | awk '{ print $NF }')
maxpeak=0
flat=1
memory="| workload, option set | command |"
for s in $sizes; do memory+=" $s |"; done
memory+=$'\n'"|---|---|"
for s in $sizes; do memory+="---:|"; done
memory+=$'\n'
# memory_row WORKLOAD KIND OPTIONS: one run at every size, into the table.
memory_row() {
  local w=$1 k=$2 o=$3 s g d row
  local -A peak_at=()
  row="| $w, $(label "$o") | $k |"
  for s in $sizes; do
    g=$(workload "$w" "$s")
    # shellcheck disable=SC2046
    run "$g" $(cmd_of "$k" "$g" "$o")
    peak_at[$s]=$rss_kb
    (( rss_kb > maxpeak )) && maxpeak=$rss_kb
    row+=" $rss_kb |"
  done
  d=$(( peak_at[$last] - peak_at[$first] ))
  (( d < 0 )) && d=$(( -d ))
  (( d < 1024 )) || flat=0
  memory+="$row"$'\n'
}
for w in generated real; do
  for o in "${option_sets[@]}"; do
    for k in "${kinds[@]}"; do memory_row "$w" "$k" "$o"; done
  done
  # The reflow holds batches of lines on threads of its own.
  for k in rtf text; do memory_row "$w" "$k" "--reflow"; done
  echo "== memory, $w: done" >&2
done
(( maxpeak < 16384 )) || { fail=1; misses+=("peak memory ${maxpeak} KB (target < 16384 KB)"); }
(( flat )) || { fail=1; misses+=("peak memory not flat from $first to $last (within 1 MB)"); }

# The reflow end to end, and what glyph recovery and the LF view cost.
extras="| workload | command | MB/s | iconv MB/s | ratio to iconv | target |"$'\n|---|---|---:|---:|---:|---|\n'
for w in generated real; do
  f=$(workload "$w" "$size")
  for k in rtf text; do
    turns "$f" "$(cmd_of iconv "$f" "")" "$(cmd_of "$k" "$f" "--reflow")"
    ic=${turn_mbs[0]}
    mbs=${turn_mbs[1]}
    r=$(ratio "$mbs" "$ic")
    v="met"
    if [[ $(at_least "$r" 2.5) -eq 0 ]]; then v="**missed**"; fail=1; misses+=("$w, --reflow, $k: ${r}x (target 2.5x)"); fi
    extras+="| $w | \`import --reflow\` to $k | $mbs | $ic | ${r}x | >= 2.5x: $v |"$'\n'
  done
done
echo "== reflow: done" >&2

# The costs and the one-thread rows under the five option sets of the issue tracker.
cost_sets=("" "--strip-cr" "--strip-cr --keep-tables" "--spaces 3"
           "--strip-cr --keep-tables --spaces 3 --mono")

# The same imports kept on one thread (PLAINTX_THREADS=0), as on a machine
# whose processors are all busy: for the record, with no target.
single="| workload, option set | iconv MB/s | RTF MB/s (ratio) | text MB/s (ratio) |"$'\n|---|---:|---:|---:|\n'
for w in generated real; do
  f=$(workload "$w" "$size")
  for o in "${cost_sets[@]}" "--reflow"; do
    one="env PLAINTX_THREADS=0"
    turns "$f" "$(cmd_of iconv "$f" "")" "$one $(cmd_of rtf "$f" "$o")" "$one $(cmd_of text "$f" "$o")"
    row="| $w, $(label "$o") | ${turn_mbs[0]} |"
    for j in 1 2; do
      row+=" ${turn_mbs[j]} ($(ratio "${turn_mbs[j]}" "${turn_mbs[0]}")x) |"
    done
    single+="$row"$'\n'
  done
done
echo "== one thread: done" >&2

# A cost is the ratio of the two best wall times, not of their MB/s: the
# LF-only copy holds the same text in fewer bytes. The two commands take
# turns, so that a burst of load on the shared machine falls on both rather
# than on whichever ran during it.
cost="| what | workload, command | without ms | with ms | cost | target |"$'\n|---|---|---:|---:|---:|---|\n'
cost_row() {  # cost_row WHAT DESCRIPTION FILE_WITHOUT ARGS_WITHOUT FILE_WITH ARGS_WITH
  local what=$1 desc=$2 f0=$3 a0=$4 f1=$5 a1=$6 t0="" t1="" m0 m1 c v i
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    run "$f0" $plaintx import "$f0" $a0
    if [[ -z "$t0" ]] || awk -v x="$secs" -v y="$t0" 'BEGIN { exit !(x < y) }'; then t0=$secs; fi
    # shellcheck disable=SC2086
    run "$f1" $plaintx import "$f1" $a1
    if [[ -z "$t1" ]] || awk -v x="$secs" -v y="$t1" 'BEGIN { exit !(x < y) }'; then t1=$secs; fi
  done
  m0=$(awk -v s="$t0" 'BEGIN { printf "%.0f", s * 1000 }')
  m1=$(awk -v s="$t1" 'BEGIN { printf "%.0f", s * 1000 }')
  c=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", (b / a - 1) * 100 }')
  v="met"
  if (( c > 15 )); then v="**missed**"; fail=1; misses+=("$what, $desc: +${c}% (target <= 15%)"); fi
  cost+="| $what | $desc | $m0 | $m1 | +${c}% | <= 15%: $v |"$'\n'
}
for w in generated real; do
  f=$(workload "$w" "$size")
  for k in rtf text; do
    for o in "${cost_sets[@]}"; do
      cost_row "glyph recovery" "$w, to $k, $(label "$o") (\`--ansi\` against the default)" \
        "$f" "--format $k -o - --ansi $o" "$f" "--format $k -o - $o"
    done
  done
done
fr=$(workload real "$size")
flf=$(workload real-lf "$size")
for k in filter rtf text; do
  case "$k" in
    filter) a="--discard" ;;
    *) a="--format $k -o -" ;;
  esac
  for o in "${cost_sets[@]}"; do
    cost_row "LF view" "real, $k, $(label "$o") (CR LF file against its LF-only copy)" "$fr" "$a $o" "$flf" "$a $o"
  done
done
echo "== glyph recovery and LF view: done" >&2

# A batch of small real files: plaintx with --jobs beside a shell loop of
# iconv, files per second.
bdir=$work/batch-$batch
if [[ ! -f $bdir.complete ]]; then
  echo "== making $batch small files in $bdir" >&2
  rm -rf "$bdir"
  mkdir -p "$bdir"
  mapfile -t names <"$work/crlf-files.txt"
  for ((i = 0; i < batch; i++)); do
    n=${names[i % ${#names[@]}]}
    cp "$corpus/$n" "$bdir/$(printf '%05d' "$i")-$n"
  done
  touch "$bdir.complete"
fi
batch_bytes=$(find "$bdir" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
out=$work/batch-out
batch_rate() {  # batch_rate CMD...: files per second of the best of 2 runs
  local b="" i t0 t1 s
  for ((i = 0; i < 2; i++)); do
    rm -rf "$out"; mkdir -p "$out"
    t0=$(date +%s%N)
    "$@" >/dev/null 2>"$work/stderr.txt" || { echo "run_bench.sh: batch failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 2; }
    t1=$(date +%s%N)
    s=$(( t1 - t0 ))
    [[ -z "$b" || $s -lt $b ]] && b=$s
  done
  awk -v n="$batch" -v s="$b" 'BEGIN { printf "%.0f", n / (s / 1e9) }'
}
iconv_loop() {
  local f
  for f in "$bdir"/*; do iconv -f CP437 -t UTF-8 "$f" >"$out/${f##*/}.txt" || return 1; done
}
batch_table="| command | files per second | ratio to the iconv loop |"$'\n|---|---:|---:|\n'
fps_iconv=$(batch_rate iconv_loop)
for a in "--jobs $jobs" "--jobs $jobs --strip-cr --keep-tables" "--jobs 1"; do
  # shellcheck disable=SC2086
  fps=$(batch_rate "$plaintx" import --recursive "$bdir" --output-dir "$out" --format rtf $a)
  batch_table+="| \`plaintx import --recursive DIR --output-dir OUT --format rtf $a\` | $fps | $(ratio "$fps" "$fps_iconv")x |"$'\n'
done
batch_table+="| shell loop: \`for f in DIR/*; do iconv -f CP437 -t UTF-8 \$f >OUT/\$f.txt; done\` | $fps_iconv | 1.00x |"$'\n'
echo "== batch: done" >&2
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# profile WORKLOAD OPTIONS: the functions that take the time of one run.
profile_of() {
  local f=$1 o=$2 data
  data=$(mktemp)
  # shellcheck disable=SC2046
  perf record -q -F 4999 -o "$data" $(cmd_of filter "$f" "$o") <"$f" >/dev/null 2>&1 || { rm -f "$data"; return; }
  echo '```'
  perf report -i "$data" --no-children --sort symbol --stdio 2>/dev/null |
    grep -E '^ +[0-9]+\.[0-9]+%' | head -8 | sed -E 's/[ -]+$//; s/  +/  /g'
  echo '```'
  rm -f "$data"
}

report() {
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run_bench.sh\` on $(date -u +%Y-%m-%d\ %H:%M\ UTC)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores,"
  echo "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo) memory, Linux $(uname -r)."
  echo "Load average (1, 5, 15 minutes) $load_before at the start, $load_after at the end: the"
  echo "machine is shared, so every ratio compares runs made one right after the other."
  echo "Compiler: $(c++ --version | head -1). Build: Release (-O3). Filter kernel: the widest the"
  echo "processor supports. Output of every command goes to /dev/null; the page cache is warm."
  echo "Workloads: \`generated\`, code page 437 text with CR LF line ends (\`bench/gen_dos_text\`,"
  echo "seed 1); \`real\`, the $real_files CR LF files of the corpus concatenated and repeated, with"
  echo "Ctrl-Z and zero bytes removed."
  echo
  echo "## Throughput, every option set (best of $runs; each row has its own iconv runs, taking turns with its commands)"
  echo
  echo "Targets: the filter alone (\`import --discard\`) at least 3x \`iconv -f CP437 -t UTF-8\`;"
  echo "\`import\` to RTF and to text (\`-o -\`) at least 2.5x."
  echo "$throughput"
  echo "## Peak memory (KB, one run each)"
  echo
  echo "Target: below 16 MB and flat (within 1 MB) from $first to $last. Largest: $maxpeak KB."
  echo
  echo "$memory"
  echo "## Reflow"
  echo
  echo "$extras"
  echo "## On one thread (\`PLAINTX_THREADS=0\`)"
  echo
  echo "Where processors stand idle, an import of 256 KB or more pairs the file's own bytes, writes"
  echo "and reflows on threads of its own beside the filter (plaintx(1), \`PLAINTX_THREADS\`): the"
  echo "import rows above have those threads, the filter alone runs on one. Here the same imports"
  echo "on one thread, as on a machine whose processors are all busy; no target."
  echo
  echo "$single"
  echo "## What glyph recovery and the LF view cost"
  echo
  echo "$cost"
  echo "## A batch of $batch small real files ($(( batch_bytes / 1000 )) KB, copies of the corpus's CR LF files)"
  echo
  echo "$batch_table"
  echo "## Targets missed"
  echo
  if (( ${#misses[@]} == 0 )); then echo "None."; else printf -- '- %s\n' "${misses[@]}"; fi
  if [[ $profile -eq 1 ]] && command -v perf >/dev/null; then
    echo
    echo "## Where the time goes (perf, the slowest filter-alone run of each workload)"
    for w in generated real; do
      echo
      echo "### $w, $(label "${slowest_set[$w]}")"
      echo
      profile_of "$(workload "$w" "$size")" "${slowest_set[$w]}"
    done
  fi
}

out_text=$(report)
echo "$out_text"
if [[ $write_results -eq 1 ]]; then
  echo "$out_text" >"$root/bench/RESULTS.md"
  echo "== wrote bench/RESULTS.md" >&2
fi
exit $fail
