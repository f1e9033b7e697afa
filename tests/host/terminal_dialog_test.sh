#!/usr/bin/env bash
# The options dialog in a terminal, driven under tmux as a person would:
# keys, a validation failure and its correction, mouse clicks, a disabled
# control that takes nothing, Cancel, and the prompt for a file whose disk
# has gone. Usage: terminal_dialog_test.sh PLAINTX DATA_DIR
set -euo pipefail
program=$1
data=$2
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed (scripts/deps.sh --test installs it)"; exit 77; }

work=$(mktemp -d)
socket="plaintx-test-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
session=0
screen() { tmux -L "$socket" capture-pane -p -t "s$session" 2>/dev/null || true; }
screen_attrs() { tmux -L "$socket" capture-pane -p -e -t "s$session" 2>/dev/null || true; }
keys() { tmux -L "$socket" send-keys -t "s$session" "$@"; }
# A mouse click on a 1-based row and column, as a terminal reports one: the
# button going down, then up (xterm's normal mouse reports). click_held
# keeps the button down a moment, as a person does, so that the two reports
# arrive apart.
mouse_report() { keys -H 1b 5b 4d "$1" "$(printf '%x' $((32 + $3)))" "$(printf '%x' $((32 + $2)))"; }
click() {
  local x y
  x=$(printf '%x' $((32 + $2))) y=$(printf '%x' $((32 + $1)))
  keys -H 1b 5b 4d 20 "$x" "$y" 1b 5b 4d 23 "$x" "$y"
}
click_held() { mouse_report 20 "$1" "$2"; sleep 0.3; mouse_report 23 "$1" "$2"; }
# Waits until the screen shows a text: polls, never measures time.
wait_for() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed: $1"
}
# Each scenario in a session of its own on a private server, 80 by 24
# unless SIZE says otherwise. Afterwards the session's terminal modes are
# kept in $work/stty.N.
start() {
  session=$((session + 1))
  local size=${SIZE:-80x24}
  tmux -L "$socket" -f /dev/null new-session -d -s "s$session" -x "${size%x*}" -y "${size#*x}" \
    "env LANG=C.UTF-8 TERM=screen $* ; echo \"EXIT=\$?\"; stty -a > $work/stty.$session; sleep 600"
}
# The program's process id, once the wrapper has written it.
cat > "$work/run.sh" <<'WRAP'
#!/bin/sh
echo $$ > "$PIDFILE.tmp" && mv "$PIDFILE.tmp" "$PIDFILE"
exec "$@"
WRAP
chmod +x "$work/run.sh"
wait_pid() {
  for _ in $(seq 200); do [[ -s "$1" ]] && { cat "$1"; return 0; }; sleep 0.05; done
  fail "the program never started"
}
# Lets a stopped process run in small steps until it has read more than N
# bytes, and leaves it stopped there.
run_until_read() {
  local pid=$1 bytes=$2
  kill -STOP "$pid"
  for _ in $(seq 2000); do
    (( $(awk '/^rchar:/ { print $2 }' "/proc/$pid/io") > bytes )) && return 0
    kill -CONT "$pid"; sleep 0.005; kill -STOP "$pid"
  done
  fail "the import never read $bytes bytes"
}
# The terminal of the session is as a shell wants it: line mode, echo, and
# the normal screen.
terminal_restored() {
  [[ -s "$work/stty.$session" ]] || { sleep 0.5; }
  grep -qE '(^| )icanon( |$)' "$work/stty.$session" || fail "line mode was left off"
  grep -qE '(^| )echo( |$)' "$work/stty.$session" || fail "echo was left off"
  [[ $(tmux -L "$socket" display-message -p -t "s$session" '#{alternate_on}') == 0 ]] || fail "the alternate screen was not left"
}
row_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }
col_of() { screen | grep -F -- "$1" | head -1 | awk -v s="$1" '{ print index($0, s) }'; }

cp "$data/HISTORY.TXT" "$work/HISTORY.TXT"

# 1. Keys: check boxes with arrows and Space, a number the dialog refuses,
#    its message box, the correction, Enter for OK.
start "$program" import "$work/HISTORY.TXT" -o "$work/keys.rtf"
wait_for "Textwise import filter"
screen | grep -qF "[x] No conversion, import as is" || fail "No conversion starts checked"
screen_attrs | grep -qF $'\e[2m[ ] Keep tables' || fail "the disabled box does not look disabled"
keys Down Down Space
wait_for "[x] Remove extra carriage returns"
screen | grep -qF "[ ] No conversion" || fail "No conversion stays checked"
keys Down Down Space
wait_for "[x] Replace 3"
# The field's text is selected: typing replaces it, and what does not fit is
# refused rather than drawn over the words beside it.
keys 1
wait_for "[x] Replace 1  or more"
keys 2
wait_for "[x] Replace 12 or more"
# The third digit, then a key that shows it has been dealt with.
keys 3 Tab
for _ in $(seq 100); do screen_attrs | grep -qF $'\e[1;7m< OK >' && break; sleep 0.05; done
screen | grep -qF "[x] Replace 12 or more spaces with a tab" || fail "a third digit went into the field"
keys BTab BSpace 2 Enter
wait_for "Ascii import filter"
wait_for "Number of spaces must be greater"
screen | grep -qF "[ OK ]" || fail "the message box has no OK"
keys Enter
wait_for "[x] Replace 2"
# Sent back to the field, the refused number is replaced, not added to.
keys 4
wait_for "[x] Replace 4  or more"
keys Enter
wait_for "EXIT=0"
grep -qF '\tab' "$work/keys.rtf" || fail "four spaces did not become tabs"
terminal_restored

# 2. Mouse and Esc: a click checks a box, a click on a disabled box does
#    nothing, Tab reaches Cancel, Esc cancels and nothing is written.
start "$program" import "$work/HISTORY.TXT" -o "$work/mouse.rtf"
wait_for "Textwise import filter"
r=$(row_of "Monospace, import as Courier"); c=$(col_of "Monospace, import as Courier")
click_held "$r" "$c"
wait_for "[x] Monospace, import as Courier"
# The next key leaves the click as it was (it once brought out a second one).
keys Down
for _ in $(seq 100); do screen_attrs | grep -qF $'\e[1;7m< OK >' && break; sleep 0.05; done
screen | grep -qF "[x] Monospace, import as Courier" || fail "a key press undid the click on Monospace"
screen | grep -qF "[ ] No conversion" || fail "No conversion stays checked after the click"
r=$(row_of "Keep tables"); c=$(col_of "Keep tables")
click "$r" "$c"
for _ in 1 2 3; do
  screen_attrs | grep -qF $'\e[7m[ Cancel ]' && break
  keys Tab
  sleep 0.1
done
screen_attrs | grep -qF $'\e[7m[ Cancel ]' || fail "Tab did not reach Cancel"
keys BTab
for _ in $(seq 100); do screen_attrs | grep -qF $'\e[1;7m< OK >' && break; sleep 0.05; done
screen_attrs | grep -qF $'\e[1;7m< OK >' || fail "Shift-Tab did not go back to OK"
keys Tab
for _ in $(seq 100); do screen_attrs | grep -qF $'\e[7m[ Cancel ]' && break; sleep 0.05; done
# The keys came after the click, so the click has been dealt with by now.
screen | grep -qF "[ ] Keep tables" || fail "the disabled box took a click"
keys Escape
wait_for "EXIT=3"
screen | grep -qF "HISTORY.TXT: cancelled" || fail "no word of the cancel"
[[ ! -e "$work/mouse.rtf" ]] || fail "a cancelled import left an output"

# 3. The disk goes while the dialog is open: the prompt names the file as the
#    user knows it, Retry after the disk is back finishes the import.
mkdir -p "$work/floppy" "$work/away"
long="$work/floppy/$(printf 'a%.0s' {1..130}).TXT"
cp "$data/HISTORY.TXT" "$long"
start "$program" import "$long" -o "$work/disk.txt" --removable "$work/floppy"
wait_for "Textwise import filter"
mv "$long" "$work/away/"
keys Enter
wait_for "Retry"
screen | grep -qF "[ Cancel ]" || fail "the prompt has no Cancel"
screen | grep -qF "aaaaaaaa" || fail "the prompt does not name the file"
mv "$work/away/$(basename "$long")" "$long"
keys Enter
wait_for "EXIT=0"
[[ -s "$work/disk.txt" ]] || fail "the import after Retry wrote nothing"
# 4. A terminal that curses does not know: said so, nothing hangs.
session=$((session + 1))
tmux -L "$socket" -f /dev/null new-session -d -s "s$session" -x 80 -y 24 \
  "env TERM=no-such-terminal $program import $work/HISTORY.TXT -o $work/unknown.rtf; echo \"EXIT=\$?\"; sleep 600"
wait_for "EXIT=3"
screen | grep -qF "cannot show the options dialog on this terminal" || fail "no word of the unknown terminal"

# 5. Many files: one dialog, and its choices go to every file, also in
#    worker processes.
mkdir -p "$work/many"
for i in 1 2 3; do cp "$data/HISTORY.TXT" "$work/many/H$i.TXT"; done
start "$program" import "$work"/many/H*.TXT --output-dir "$work/many-out" --format text --jobs 2
wait_for "Textwise import filter"
keys Down Down Space
wait_for "[x] Remove extra carriage returns"
keys Enter
wait_for "EXIT=0"
"$program" import "$data/HISTORY.TXT" -o "$work/expected.txt" --strip-cr
for i in 1 2 3; do
  cmp -s "$work/expected.txt" "$work/many-out/H$i.txt" || fail "H$i.TXT did not get the dialog's choices"
done
# 6. A signal while the dialog is open: the terminal is given back in line
#    mode, with echo, on the normal screen. SIGTERM has the program's own
#    handler (it removes temporary files); SIGUSR1 only the default.
for sig in TERM USR1; do
  rm -f "$work/pid"
  start PIDFILE="$work/pid" "$work/run.sh" "$program" import "$work/HISTORY.TXT" -o "$work/signal.rtf"
  pid=$(wait_pid "$work/pid")
  wait_for "Textwise import filter"
  kill -"$sig" "$pid"
  wait_for "EXIT="
  terminal_restored
  [[ ! -e "$work/signal.rtf" ]] || fail "SIG$sig left an output"
done

# 7. A terminal smaller than the dialog: said so, with the options of the
#    command line; made larger, the dialog appears; Esc cancels and the
#    advice stays on the terminal.
SIZE=50x12 start "$program" import "$work/HISTORY.TXT" -o "$work/small.rtf"
wait_for "needs a terminal of"
tmux -L "$socket" resize-window -t "s$session" -x 80 -y 24
wait_for "Textwise import filter"
tmux -L "$socket" resize-window -t "s$session" -x 50 -y 12
wait_for "needs a terminal of"
keys Escape
wait_for "EXIT=3"
screen | grep -qF -- "--strip-cr" || fail "the command line's options are not offered"
terminal_restored

# 8. Conversion options on a terminal, and the disk goes while the file is
#    read: the prompt appears; one Cancel ends the import and says so.
mkdir -p "$work/disk"
awk 'BEGIN { for (i = 0; i < 500000; i++) printf "A line of DOS text, long enough to be read in many pieces.\r\n" }' \
  > "$work/disk/BIG.TXT"
rm -f "$work/pid"
start PIDFILE="$work/pid" "$work/run.sh" "$program" import "$work/disk/BIG.TXT" -o "$work/big.txt" \
  --strip-cr --removable "$work/disk"
pid=$(wait_pid "$work/pid")
run_until_read "$pid" 4000000
mv "$work/disk/BIG.TXT" "$work/away/BIG.TXT"
kill -CONT "$pid"
wait_for "Insert the disk"
screen | grep -qF "BIG.TXT" || fail "the prompt does not name the file"
keys Escape
wait_for "EXIT=3"
screen | grep -qF "BIG.TXT: cancelled" || fail "no word of the cancel"
[[ ! -e "$work/big.txt" ]] || fail "a cancelled import left an output"
terminal_restored

# 9. The same without a terminal: no prompt, and the failure says the disk
#    or file went missing and how to run again.
mv "$work/away/BIG.TXT" "$work/disk/BIG.TXT"
"$program" import "$work/disk/BIG.TXT" -o "$work/big.txt" --strip-cr --removable "$work/disk" \
  </dev/null >"$work/out" 2>"$work/err" &
pid=$!
run_until_read "$pid" 4000000
mv "$work/disk/BIG.TXT" "$work/away/BIG.TXT"
kill -CONT "$pid"
status=0
wait "$pid" || status=$?
[[ $status == 1 ]] || fail "exit status $status without a terminal"
grep -qF "went missing" "$work/err" || { cat "$work/err"; fail "the failure does not say the file went missing"; }
grep -qF "run the import again" "$work/err" || fail "the failure does not say how to run again"

# 10. Two worker processes (--jobs 2) and both disks go while the files are
#    read: the parent asks for one at a time, Retry after the files are back
#    finishes that import, Cancel ends the other as in a serial run.
mv "$work/away/BIG.TXT" "$work/disk/A.TXT"
cp "$work/disk/A.TXT" "$work/disk/B.TXT"
rm -f "$work/pid"
start PIDFILE="$work/pid" "$work/run.sh" "$program" import "$work/disk/A.TXT" "$work/disk/B.TXT" \
  --output-dir "$work/jobs-out" --format text --strip-cr --removable "$work/disk" --jobs 2
pid=$(wait_pid "$work/pid")
# The whole process group goes in small steps, so that each worker is
# stopped as soon as it has been made; then until both are reading.
group=$(ps -o pgid= -p "$pid" | tr -d ' ')
kill -STOP -- "-$group"
workers_read() {
  local least=-1 n=0 c r
  for c in $(pgrep -P "$pid"); do
    r=$(awk '/^rchar:/ { print $2 }' "/proc/$c/io" 2>/dev/null || echo 0)
    (( least < 0 || r < least )) && least=$r
    n=$((n + 1))
  done
  (( n == 2 && least > $1 ))
}
step_group_until_read() {
  for _ in $(seq 4000); do
    workers_read "$1" && return 0
    kill -CONT -- "-$group"; sleep 0.005; kill -STOP -- "-$group"
  done
  kill -CONT -- "-$group"
  fail "the workers never read $1 bytes each"
}
step_group_until_read 4000000
mv "$work/disk/A.TXT" "$work/disk/B.TXT" "$work/away/"
kill -CONT -- "-$group"
wait_for "Insert the disk"
first=A; screen | grep -qF "B.TXT" && first=B
second=B; [[ $first == B ]] && second=A
screen | grep -qF "$second.TXT" && fail "both questions are on the screen at once"
mv "$work/away/A.TXT" "$work/away/B.TXT" "$work/disk/"
keys Enter
wait_for "$second.TXT"
wait_for "Insert the disk"
keys Escape
wait_for "EXIT=3"
screen | grep -qF "$second.TXT: cancelled while its disk was asked for" || fail "no word of the cancel"
cmp -s "$work/jobs-out/$first.txt" <("$program" import "$work/disk/$first.TXT" -o - --format text --strip-cr) ||
  fail "the import answered Retry is not whole"
[[ ! -e "$work/jobs-out/$second.txt" ]] || fail "the cancelled import left an output"
terminal_restored

# 11. The parent killed while a worker waits for its answer: the worker
#     takes it as Cancel and ends, as does the other once its file is done.
rm -f "$work/pid"
start PIDFILE="$work/pid" "$work/run.sh" "$program" import "$work/disk/A.TXT" "$work/disk/B.TXT" \
  --output-dir "$work/jobs-killed" --format text --strip-cr --removable "$work/disk" --jobs 2
pid=$(wait_pid "$work/pid")
group=$(ps -o pgid= -p "$pid" | tr -d ' ')
kill -STOP -- "-$group"
step_group_until_read 4000000
children=$(pgrep -P "$pid")
mv "$work/disk/A.TXT" "$work/away/"
kill -CONT -- "-$group"
wait_for "Insert the disk"
kill -KILL "$pid"
mv "$work/away/A.TXT" "$work/disk/"
for _ in $(seq 400); do
  alive=0
  # Gone, or a zombie that no one has reaped yet: either has ended.
  for c in $children; do
    state=$(awk '{ print $3 }' "/proc/$c/stat" 2>/dev/null || true)
    [[ -n $state && $state != Z ]] && alive=1
  done
  (( alive == 0 )) && break
  sleep 0.05
done
(( alive == 0 )) || fail "a worker lives on after its parent was killed"

# 12. The same without a terminal: the workers ask no one, and each import
#     fails saying the file went missing.
#     (A group of its own, so that stepping it leaves this script alone.)
rm -f "$work/pid"
setsid -w env PIDFILE="$work/pid" "$work/run.sh" "$program" import "$work/disk/A.TXT" "$work/disk/B.TXT" \
  --output-dir "$work/jobs-none" --format text --strip-cr --removable "$work/disk" --jobs 2 \
  </dev/null >"$work/out" 2>"$work/err" &
waiter=$!
pid=$(wait_pid "$work/pid")
group=$pid
kill -STOP -- "-$group"
step_group_until_read 4000000
mv "$work/disk/A.TXT" "$work/disk/B.TXT" "$work/away/"
kill -CONT -- "-$group"
status=0
wait "$waiter" || status=$?
[[ $status == 1 ]] || { cat "$work/err"; fail "exit status $status without a terminal under --jobs"; }
[[ $(grep -cF "went missing" "$work/err") == 2 ]] || { cat "$work/err"; fail "the failures do not say the files went missing"; }
echo "PASS"
