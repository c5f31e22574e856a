# shellcheck shell=bash
# Drives the real planecut window under Xvfb for end-to-end tests.
#
# A test is a bash script named tests/e2e/<topic>_test.sh (CTest registers every such file) that
# sources this file and calls the functions below. It passes when it reaches its end; the first failed
# check stops it. Example:
#
#   source "$(dirname "$0")/lib.sh"
#   start_viewer samples/torus.off          # samples/ is the source tree's, seen from $E2E_WORK
#   wait_line "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, -0.642857)"
#   key p;  wait_line "Pressed key: 112 (only valid for ascii keys)"
#   expect_pixel_near 5 5 FFFFFF
#   key Escape;  expect_exit 0
#
# Exit status: 0 pass, 1 a check failed or timed out, 2 the test called a function wrongly,
# 3 set-up failed (tools missing, no viewer binary, Xvfb did not start).
#
# Launching (the viewer runs in $E2E_WORK, a fresh temporary folder; `samples` there links to the
# source tree's samples, so messages show the path exactly as given; put input files such as
# "plane.txt" into $E2E_WORK before the launch and read what the viewer wrote from there):
#   start_viewer ARGS...           launch, wait for the window, focus it ($E2E_WID, $E2E_PID)
#   launch_viewer [--no-display] ARGS...
#                                  launch without waiting for a window; --no-display runs it with no X
#                                  display at all, for the paths that must end before any window exists
#   expect_exit STATUS [SECS]      wait for the viewer to end and check its exit status
#   expect_no_window               the last --no-display launch never tried to open a window
#   stop_viewer                    TERM, then KILL after a grace period (also done at the end)
#   viewer_running                 status 0 while the viewer process runs
#   wait_first_frame               wait until the window shows a drawn frame
# The X server (Xvfb runs with -noreset unless E2E_XVFB_RESETS=1 is set before the first launch; then,
# like a server started plainly, it resets whenever its last client leaves and drops the clients that
# connect during the reset):
#   wait_display_idle              wait until the server has handled everything, a reset included, and
#                                  sleeps waiting for clients (it reads the server's state in /proc, so
#                                  the test itself need not connect)
#   start_cpu_load N               N busy processes that compete for the processors until the test ends
# Output (each launch starts a cursor at the top of stdout; a match moves it past the matched line, so
# identical lines match in order; --stderr reads standard error with its own cursor):
#   wait_line [--stderr] TEXT [SECS]      next line equal to TEXT; the line is kept in $E2E_LINE
#   wait_line_re [--stderr] ERE [SECS]    next line matching the extended regular expression (anchor it)
#   expect_lines [--stderr] LINE...       the next lines are exactly these, in this order
#   expect_no_line [--stderr] TEXT        no line equal to TEXT in the whole output so far
#   expect_no_line_re [--stderr] ERE      no line matching ERE in the whole output so far
#   $E2E_STDOUT, $E2E_STDERR              the files of the current launch
# Keys (xdotool names: a, p, space, grave, Escape, Return, BackSpace, Tab, Up, Prior, Next, F1, shift+a):
#   key NAME...                    press and release each, in order
#   key_down NAME / key_up NAME    hold a key / release it (Xvfb runs without auto-repeat)
#   type_text TEXT                 type a string
# Mouse (window coordinates; buttons 1 left, 2 middle, 3 right arrive as GLUT buttons 0, 1, 2):
#   mouse_move X Y;  mouse_down [B];  mouse_up [B];  click X Y [B]
#   drag X1 Y1 X2 Y2 [STEPS] [B]   press at the start, move in STEPS steps (default 10), release
# Pixels (the checks after one action share one screenshot; a failing check takes fresh ones until
# its deadline, as the next frame may not be drawn yet. Colours are RRGGBB hex, TOL the largest
# difference allowed per channel, 0..255, default 0; a region is X Y W H in window pixels, default the
# whole window):
#   screenshot [FILE]              take a screenshot (FILE: also save it, format by extension, e.g.
#                                  .png) and print the path
#   pixel_at X Y                   print the colour of one pixel
#   count_pixels_of_color COLOR [TOL [X Y W H]]   print how many pixels of the region are near COLOR
#   expect_pixel_near X Y COLOR [TOL]              retried until the deadline
#   expect_pixel_count COLOR TOL X Y W H OP N      OP one of -eq -ne -lt -le -gt -ge; retried
# Checks:
#   fail MESSAGE;  expect_eq ACTUAL EXPECTED [WHAT];  note MESSAGE
#
# Environment: PLANECUT_BIN (viewer binary; default build/app/planecut), PLANECUT_SOURCE_DIR (default:
# two folders above this file), E2E_WAIT (seconds each wait may take, default 10), E2E_TEST_TIMEOUT
# (seconds for the whole script, default 300), E2E_EVIDENCE_DIR (where a failure leaves the output,
# the screenshot and the reason), E2E_WORKDIR (use this folder instead of a temporary one; kept),
# E2E_KEEP=1 (keep the temporary folder), E2E_QUIET=1 (print failures only).
#
# The test runs with `set -euo pipefail`: a command that fails ends it, like a failed check.
#
# Everything started here (Xvfb, the viewer) is stopped by process id when the script ends, however
# it ends; a watchdog stops it too if the script itself is killed.

set -euo pipefail

E2E_NAME=$(basename "${0%.sh}")
E2E_SOURCE_DIR=${PLANECUT_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_BIN=${PLANECUT_BIN:-$E2E_SOURCE_DIR/build/app/planecut}
E2E_WAIT=${E2E_WAIT:-10}
E2E_TEST_TIMEOUT=${E2E_TEST_TIMEOUT:-300}
E2E_EVIDENCE_DIR=${E2E_EVIDENCE_DIR:-${TMPDIR:-/tmp}/planecut-e2e-evidence}
E2E_TITLE='OpenGL Window'

E2E_PID=""           # the viewer of the current launch
E2E_WID=""           # its window
E2E_XVFB_PID=""
E2E_XVFB_RESETS=${E2E_XVFB_RESETS:-0}
E2E_LOAD_PIDS=()     # busy processes of start_cpu_load
E2E_DISPLAY=""
E2E_NO_DISPLAY=0     # the current launch runs without a display
E2E_STATUS=""        # exit status of the current launch, once known
E2E_LINE=""
E2E_LAUNCHES=0
E2E_STDOUT=/dev/null
E2E_STDERR=/dev/null
_e2e_shot_ok=0
_e2e_img=""
_e2e_iw=0
_e2e_ih=0
_e2e_hdr=0
_e2e_cursor_out=0
_e2e_cursor_err=0
_e2e_watchdog_pid=""

# ---------------------------------------------------------------- messages and checks

note() { [[ -n ${E2E_QUIET:-} ]] || printf 'e2e: %s\n' "$*"; }

# Stops the test: a check failed or a wait timed out.
fail() {
  printf 'e2e: FAIL: %s\n' "$*" >&2
  printf '%s\n' "$*" >>"$E2E_TMP/reason" 2>/dev/null || true
  exit 1
}

_e2e_usage() {
  printf 'e2e: usage error: %s\n' "$*" >&2
  exit 2
}

_e2e_setup_failed() {
  printf 'e2e: SET-UP FAILED: %s\n' "$*" >&2
  exit 3
}

expect_eq() {
  (($# >= 2)) || _e2e_usage "expect_eq ACTUAL EXPECTED [WHAT]"
  [[ $1 == "$2" ]] || fail "${3:-value}: expected '$2', got '$1'"
}

_e2e_is_int() { [[ $1 =~ ^-?[0-9]+$ ]]; }

# Microseconds since the epoch, without a process per call.
_e2e_now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

_e2e_deadline() {  # seconds -> absolute deadline in microseconds
  local secs=${1:-$E2E_WAIT}
  [[ $secs =~ ^[0-9]+([.][0-9]+)?$ ]] || _e2e_usage "not a number of seconds: '$secs'"
  local whole=${secs%.*} frac=0
  [[ $secs == *.* ]] && frac=${secs#*.}
  frac=${frac:0:6}
  while ((${#frac} < 6)); do frac+=0; done
  echo $(($(_e2e_now) + whole * 1000000 + 10#$frac))
}

_e2e_before() { (($(_e2e_now) < $1)); }

# A short pause that a signal interrupts at once, so the traps run without delay.
_e2e_nap() {
  sleep "${1:-0.05}" &
  wait $! 2>/dev/null || true
}

# ---------------------------------------------------------------- set-up and clean-up

_e2e_require_tools() {
  local t missing=()
  for t in Xvfb xdotool import convert awk; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  ((${#missing[@]} == 0)) || _e2e_setup_failed "missing tools: ${missing[*]} (run scripts/setup.sh)"
  [[ -x $E2E_BIN ]] || _e2e_setup_failed "no viewer binary at $E2E_BIN (build it, or set PLANECUT_BIN)"
  [[ -d /proc/$$ ]] || _e2e_setup_failed "/proc is not mounted"
}

# Writes the process ids the watchdog must stop if this script disappears.
_e2e_track() {
  printf '%s\n' $E2E_XVFB_PID $E2E_PID "${E2E_LOAD_PIDS[@]}" >"$E2E_TMP/pids.new" &&
    mv -f "$E2E_TMP/pids.new" "$E2E_TMP/pids"
}

_e2e_stop_pid() {  # pid [grace seconds]
  local pid=$1 grace=${2:-3} until
  [[ -n $pid ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  until=$(_e2e_deadline "$grace")
  while _e2e_alive "$pid" && _e2e_before "$until"; do _e2e_nap 0.02; done
  if _e2e_alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  return 0
}

# True while the process runs (a zombie that has ended but is not yet reaped does not count).
_e2e_alive() {
  local stat
  [[ -r /proc/$1/stat ]] || return 1
  read -r stat <"/proc/$1/stat" 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# Runs beside the test: stops what it started if the script is killed, and ends a script that runs
# past E2E_TEST_TIMEOUT (the script's own trap then stops everything and keeps the evidence).
_e2e_watchdog() {
  local parent=$1 tmp=$2 limit=$3 sp="" pid warned=0
  set +e
  trap 'kill "$sp" 2>/dev/null; exit 0' TERM
  while _e2e_alive "$parent"; do
    if ! _e2e_before "$limit"; then
      if ((warned)); then
        # The script did not react: stopping the viewer and Xvfb ends whatever X client it waits on.
        _e2e_stop_children "$tmp"
      else
        : >"$tmp/timed-out"
        kill -TERM "$parent" 2>/dev/null
        warned=1
      fi
      limit=$(_e2e_deadline 20)
    fi
    sleep 0.5 &
    sp=$!
    wait "$sp"
  done
  _e2e_stop_children "$tmp"
  [[ -n ${E2E_KEEP:-} || -z $tmp ]] || rm -rf "$tmp"
}

_e2e_stop_children() {
  local pid
  [[ -r $1/pids ]] || return 0
  while read -r pid; do [[ -z $pid ]] || kill -TERM "$pid" 2>/dev/null; done <"$1/pids"
  sleep 1
  while read -r pid; do [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null; done <"$1/pids"
}

_e2e_keep_evidence() {
  local dir=$E2E_EVIDENCE_DIR/$E2E_NAME f
  rm -rf "$dir" && mkdir -p "$dir" || return 0
  if [[ -n $E2E_WID ]] && viewer_running; then
    _e2e_x import -window "$E2E_WID" "$dir/screenshot.png" >/dev/null 2>&1
  fi
  cp -f "$E2E_TMP"/logs/* "$dir"/ 2>/dev/null
  cp -f "$E2E_TMP/reason" "$dir/reason" 2>/dev/null
  [[ -s $E2E_TMP/shot.ppm ]] && convert "$E2E_TMP/shot.ppm" "$dir/last-checked.png" 2>/dev/null
  for f in "$E2E_STDOUT" "$E2E_STDERR"; do
    [[ -s $f ]] || continue
    printf -- '--- last lines of %s:\n' "$(basename "$f")" >&2
    tail -n 15 "$f" >&2
  done
  if ((E2E_LAUNCHES > 0)) && ! viewer_running && [[ -n $E2E_PID ]]; then
    _e2e_reap
    printf -- '--- the viewer had ended with status %s\n' "$E2E_STATUS" >&2
  fi
  printf -- '--- evidence kept in %s\n' "$dir" >&2
}

_e2e_cleanup() {
  local status=$?
  trap - EXIT TERM INT HUP
  set +e
  ((status == 0)) || _e2e_keep_evidence
  stop_viewer
  local pid
  for pid in "${E2E_LOAD_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${E2E_LOAD_PIDS[@]}"; do _e2e_stop_pid "$pid" 1; done
  _e2e_stop_pid "$E2E_XVFB_PID" 2
  [[ -z $E2E_XVFB_PID ]] || wait "$E2E_XVFB_PID" 2>/dev/null
  if [[ -n $_e2e_watchdog_pid ]]; then
    kill -TERM "$_e2e_watchdog_pid" 2>/dev/null
    wait "$_e2e_watchdog_pid" 2>/dev/null
  fi
  [[ -n ${E2E_KEEP:-} ]] || rm -rf "$E2E_TMP"
  if ((status == 0)); then
    note "PASS $E2E_NAME"
  else
    note "FAIL $E2E_NAME (status $status)" >&2
  fi
  exit "$status"
}

_e2e_init() {
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/planecut-e2e.XXXXXX") || _e2e_setup_failed "mktemp"
  trap _e2e_cleanup EXIT
  trap '[[ -e $E2E_TMP/timed-out ]] && fail "the whole test took longer than ${E2E_TEST_TIMEOUT} s"
        fail "stopped by SIGTERM"' TERM
  trap 'fail "interrupted"' INT HUP
  mkdir -p "$E2E_TMP/logs"
  if [[ -n ${E2E_WORKDIR:-} ]]; then
    E2E_WORK=$E2E_WORKDIR
  else
    E2E_WORK=$E2E_TMP/work
    mkdir -p "$E2E_WORK"
    ln -s "$E2E_SOURCE_DIR/samples" "$E2E_WORK/samples"
  fi
  _e2e_require_tools
  [[ $E2E_BIN == /* ]] || E2E_BIN=$PWD/$E2E_BIN
  : >"$E2E_TMP/pids"
  _e2e_watchdog "$$" "$E2E_TMP" "$(_e2e_deadline "$E2E_TEST_TIMEOUT")" </dev/null >/dev/null 2>&1 &
  _e2e_watchdog_pid=$!
}

# ---------------------------------------------------------------- Xvfb

# Runs an X client on the test's display, bounded in time: none may hang the test.
_e2e_x() {
  DISPLAY=$E2E_DISPLAY timeout -k 2 "$E2E_WAIT" "$@"
}

_e2e_start_xvfb() {
  [[ -n $E2E_DISPLAY ]] && _e2e_alive "$E2E_XVFB_PID" && return 0
  local dfile=$E2E_TMP/displayfd n="" until noreset=-noreset
  rm -f "$dfile"
  [[ $E2E_XVFB_RESETS == 1 ]] && noreset=""
  # -displayfd picks a free display and writes its number once the server accepts clients;
  # -r: no key auto-repeat, so a held key gives one press and one release.
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp $noreset -r \
    3>"$dfile" </dev/null >"$E2E_TMP/logs/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  _e2e_track
  until=$(_e2e_deadline)
  while _e2e_before "$until"; do
    # Only a complete number followed by its line end counts.
    if [[ -s $dfile ]] && [[ $(<"$dfile") =~ ^[0-9]+$ ]] && [[ $(tail -c 1 "$dfile" | od -An -c) == *'\n'* ]]; then
      n=$(<"$dfile")
      break
    fi
    _e2e_alive "$E2E_XVFB_PID" || break
    _e2e_nap 0.02
  done
  [[ -n $n ]] || _e2e_setup_failed "Xvfb did not start: $(tail -n 5 "$E2E_TMP/logs/xvfb.log" 2>/dev/null)"
  E2E_DISPLAY=:$n
}

# Idle: asleep in epoll_wait, the server's only wait for clients. After a client's end the server is
# runnable at once (the kernel wakes it as the client's connection closes), and during a reset it is
# busy or waits for the keymap compiler; neither looks like this. Seen twice in a row, to be sure.
wait_display_idle() {
  (($# == 0)) || _e2e_usage "wait_display_idle"
  _e2e_start_xvfb
  local until calm=0 wchan stat
  until=$(_e2e_deadline)
  while ((calm < 2)); do
    _e2e_alive "$E2E_XVFB_PID" || _e2e_setup_failed "Xvfb ended: $(tail -n 5 "$E2E_TMP/logs/xvfb.log")"
    wchan="" stat=""
    read -r wchan <"/proc/$E2E_XVFB_PID/wchan" 2>/dev/null || true
    read -r stat <"/proc/$E2E_XVFB_PID/stat" 2>/dev/null || true
    stat=${stat##*) }
    if [[ $wchan == do_epoll_wait && ${stat:0:1} == S ]]; then
      calm=$((calm + 1))
    else
      calm=0
    fi
    _e2e_before "$until" ||
      _e2e_setup_failed "Xvfb not seen idle within $E2E_WAIT s (/proc/$E2E_XVFB_PID/wchan: '$wchan')"
    _e2e_nap 0.01
  done
}

start_cpu_load() {
  (($# == 1)) && _e2e_is_int "$1" || _e2e_usage "start_cpu_load N"
  local i
  for ((i = 0; i < $1; i++)); do
    # Bounded by the whole test's time too, should every stop miss it.
    timeout -k 1 $((E2E_TEST_TIMEOUT + 30)) sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    E2E_LOAD_PIDS+=($!)
  done
  _e2e_track
}

# ---------------------------------------------------------------- launching

launch_viewer() {
  local no_display=0
  if [[ ${1:-} == --no-display ]]; then no_display=1; shift; fi
  [[ -n $E2E_PID ]] && viewer_running && stop_viewer
  ((no_display)) || _e2e_start_xvfb
  E2E_LAUNCHES=$((E2E_LAUNCHES + 1))
  _e2e_changed
  E2E_STDOUT=$E2E_TMP/logs/stdout.$E2E_LAUNCHES
  E2E_STDERR=$E2E_TMP/logs/stderr.$E2E_LAUNCHES
  : >"$E2E_STDOUT"
  : >"$E2E_STDERR"
  _e2e_cursor_out=0
  _e2e_cursor_err=0
  E2E_WID=""
  E2E_STATUS=""
  E2E_NO_DISPLAY=$no_display
  printf '%q ' planecut "$@" >"$E2E_TMP/logs/command.$E2E_LAUNCHES"
  note "launch $E2E_LAUNCHES: planecut $*$( ((no_display)) && echo ' (no display)')"
  # Leak reports of the GL libraries would turn a clean exit of a sanitizer build into a failure.
  local asan=${ASAN_OPTIONS:-detect_leaks=0}
  if ((no_display)); then
    (cd "$E2E_WORK" && exec env -u DISPLAY ASAN_OPTIONS="$asan" "$E2E_BIN" "$@") \
      </dev/null >"$E2E_STDOUT" 2>"$E2E_STDERR" &
  else
    (cd "$E2E_WORK" && exec env DISPLAY="$E2E_DISPLAY" ASAN_OPTIONS="$asan" "$E2E_BIN" "$@") \
      </dev/null >"$E2E_STDOUT" 2>"$E2E_STDERR" &
  fi
  E2E_PID=$!
  _e2e_track
}

viewer_running() { [[ -n $E2E_PID ]] && _e2e_alive "$E2E_PID"; }

# Collects the exit status of an ended viewer into E2E_STATUS.
_e2e_reap() {
  [[ -z $E2E_STATUS ]] || return 0
  E2E_STATUS=0
  wait "$E2E_PID" 2>/dev/null || E2E_STATUS=$?
}

wait_window() {
  local until t0 wid
  [[ -n $E2E_PID ]] || _e2e_usage "wait_window before any launch"
  ((E2E_NO_DISPLAY == 0)) || _e2e_usage "wait_window after a --no-display launch"
  t0=$(_e2e_now)
  until=$(_e2e_deadline "${1:-$E2E_WAIT}")
  while :; do
    if ! viewer_running; then
      _e2e_reap
      fail "the viewer ended (status $E2E_STATUS) before its window appeared"
    fi
    wid=$(_e2e_x xdotool search --onlyvisible --name "^${E2E_TITLE}\$" 2>/dev/null | head -n 1) || true
    [[ -n $wid ]] && break
    _e2e_before "$until" || fail "no window '$E2E_TITLE' within ${1:-$E2E_WAIT} s"
    _e2e_nap 0.03
  done
  E2E_WID=$wid
  _e2e_x xdotool windowfocus --sync "$E2E_WID" >/dev/null 2>&1 ||
    fail "could not focus window $E2E_WID"
  note "window $E2E_WID after $((($(_e2e_now) - t0) / 1000)) ms"
}

start_viewer() {
  (($# >= 1)) || _e2e_usage "start_viewer MESH [ARGS...]"
  launch_viewer "$@"
  wait_window
}

expect_exit() {
  local want=${1:-} secs=${2:-$E2E_WAIT} until
  _e2e_is_int "$want" || _e2e_usage "expect_exit STATUS [SECS]"
  [[ -n $E2E_PID ]] || _e2e_usage "expect_exit before any launch"
  until=$(_e2e_deadline "$secs")
  while viewer_running; do
    _e2e_before "$until" || fail "the viewer still runs ${secs} s later (expected exit status $want)"
    _e2e_nap 0.02
  done
  _e2e_reap
  E2E_WID=""
  _e2e_changed
  ((E2E_STATUS == want)) || fail "the viewer ended with status $E2E_STATUS, expected $want"
}

expect_no_window() {
  ((E2E_NO_DISPLAY)) || _e2e_usage "expect_no_window needs a launch made with --no-display"
  ! viewer_running || _e2e_usage "expect_no_window before the viewer ended (use expect_exit first)"
  if grep -qiE 'display|glut' "$E2E_STDERR"; then
    fail "the viewer tried to open a window: $(head -n 3 "$E2E_STDERR")"
  fi
}

stop_viewer() {
  # An ended and reaped viewer's process id may belong to another process by now.
  [[ -n $E2E_PID && -z $E2E_STATUS ]] || return 0
  _e2e_stop_pid "$E2E_PID"
  E2E_WID=""
  _e2e_changed
  _e2e_reap
  return 0
}

# ---------------------------------------------------------------- output

_e2e_stream_args() {  # sets _file and _cursor_var from an optional --stderr
  _file=$E2E_STDOUT
  _cursor_var=_e2e_cursor_out
  _shifted=0
  if [[ ${1:-} == --stderr ]]; then
    _file=$E2E_STDERR
    _cursor_var=_e2e_cursor_err
    _shifted=1
  fi
}

# Prints the number of the first complete line after the cursor that matches; mode eq or re.
_e2e_find_line() {
  local mode=$1 pattern=$2 file=$3 cursor=$4 complete
  complete=$(wc -l <"$file")
  ((complete > cursor)) || return 1
  P=$pattern awk -v c="$cursor" -v n="$complete" -v mode="$mode" '
    NR > n { exit 1 }
    NR > c && ((mode == "eq" && $0 == ENVIRON["P"]) || (mode == "re" && $0 ~ ENVIRON["P"])) {
      print NR; found = 1; exit 0 }
    END { if (!found) exit 1 }' "$file"
}

_e2e_wait_for() {  # mode what args...
  local mode=$1 what=$2 _file _cursor_var _shifted
  shift 2
  _e2e_stream_args "$@"
  shift "$_shifted"
  (($# >= 1 && $# <= 2)) || _e2e_usage "$what [--stderr] PATTERN [SECS]"
  [[ -n $E2E_PID ]] || _e2e_usage "$what before any launch"
  local pattern=$1 secs=${2:-$E2E_WAIT} until nr ended=0
  until=$(_e2e_deadline "$secs")
  while :; do
    if nr=$(_e2e_find_line "$mode" "$pattern" "$_file" "${!_cursor_var}"); then
      printf -v "$_cursor_var" '%s' "$nr"
      _e2e_changed
      E2E_LINE=$(sed -n "${nr}p" "$_file")
      return 0
    fi
    # One more look after the end: the last lines may have arrived with it.
    ((ended)) && fail "$what: the viewer ended (status $E2E_STATUS) without the line '$pattern' after line ${!_cursor_var} of $(basename "$_file")"
    if ! viewer_running; then
      _e2e_reap
      ended=1
      continue
    fi
    _e2e_before "$until" || fail "$what: no line '$pattern' after line ${!_cursor_var} of $(basename "$_file") within $secs s"
    _e2e_nap 0.02
  done
}

wait_line() { _e2e_wait_for eq wait_line "$@"; }

# A key prints its line before its operation runs, so a file that the key writes may appear a
# moment after the line; files are renamed into place whole, so existing means complete.
wait_file() {  # FILE [SECS]
  (($# >= 1 && $# <= 2)) || _e2e_usage "wait_file FILE [SECS]"
  local file=$1 secs=${2:-$E2E_WAIT} until
  until=$(_e2e_deadline "$secs")
  while [[ ! -e $file ]]; do
    viewer_running || { _e2e_reap; [[ -e $file ]] && return 0; fail "wait_file: the viewer ended (status $E2E_STATUS) without writing $(basename "$file")"; }
    _e2e_before "$until" || fail "wait_file: no file $(basename "$file") within $secs s"
    _e2e_nap 0.02
  done
}
wait_line_re() { _e2e_wait_for re wait_line_re "$@"; }

expect_lines() {
  local _file _cursor_var _shifted line want got nr
  _e2e_stream_args "$@"
  shift "$_shifted"
  (($# >= 1)) || _e2e_usage "expect_lines [--stderr] LINE..."
  local until
  until=$(_e2e_deadline)
  for want in "$@"; do
    nr=$((${!_cursor_var} + 1))
    while (($(wc -l <"$_file") < nr)); do
      if ! viewer_running; then
        _e2e_reap
        (($(wc -l <"$_file") < nr)) || break
        fail "expect_lines: output ended at line $((nr - 1)) of $(basename "$_file") (viewer status $E2E_STATUS); expected '$want'"
      fi
      _e2e_before "$until" || fail "expect_lines: no line $nr within $E2E_WAIT s; expected '$want'"
      _e2e_nap 0.02
    done
    got=$(sed -n "${nr}p" "$_file")
    [[ $got == "$want" ]] || fail "expect_lines: line $nr of $(basename "$_file") is '$got', expected '$want'"
    printf -v "$_cursor_var" '%s' "$nr"
    _e2e_changed
    E2E_LINE=$got
  done
}

_e2e_expect_absent() {  # mode what args...
  local mode=$1 what=$2 _file _cursor_var _shifted nr
  shift 2
  _e2e_stream_args "$@"
  shift "$_shifted"
  (($# == 1)) || _e2e_usage "$what [--stderr] PATTERN"
  if nr=$(_e2e_find_line "$mode" "$1" "$_file" 0); then
    fail "$what: line $nr of $(basename "$_file") is '$(sed -n "${nr}p" "$_file")'"
  fi
}
expect_no_line() { _e2e_expect_absent eq expect_no_line "$@"; }
expect_no_line_re() { _e2e_expect_absent re expect_no_line_re "$@"; }

# ---------------------------------------------------------------- keys and mouse

_e2e_xdo() {
  [[ -n $E2E_WID ]] || _e2e_usage "no window: call start_viewer first"
  viewer_running || { _e2e_reap; fail "the viewer has ended (status $E2E_STATUS); cannot send: $*"; }
  _e2e_changed
  _e2e_x xdotool "$@" >/dev/null 2>"$E2E_TMP/xdotool.err" ||
    fail "xdotool $* failed: $(head -n 2 "$E2E_TMP/xdotool.err")"
}

key() {
  (($# >= 1)) || _e2e_usage "key NAME..."
  _e2e_xdo key --delay 20 "$@"
}
key_down() {
  (($# == 1)) || _e2e_usage "key_down NAME"
  _e2e_xdo keydown "$1"
}
key_up() {
  (($# == 1)) || _e2e_usage "key_up NAME"
  _e2e_xdo keyup "$1"
}
type_text() {
  (($# == 1)) || _e2e_usage "type_text TEXT"
  _e2e_xdo type --delay 20 -- "$1"
}

_e2e_check_xy() {
  _e2e_is_int "$1" && _e2e_is_int "$2" || _e2e_usage "not a window position: '$1' '$2'"
}

mouse_move() {
  (($# == 2)) || _e2e_usage "mouse_move X Y"
  _e2e_check_xy "$1" "$2"
  _e2e_xdo mousemove --window "$E2E_WID" --sync "$1" "$2"
}
mouse_down() { _e2e_xdo mousedown "${1:-1}"; }
mouse_up() { _e2e_xdo mouseup "${1:-1}"; }
click() {
  (($# >= 2 && $# <= 3)) || _e2e_usage "click X Y [BUTTON]"
  _e2e_check_xy "$1" "$2"
  _e2e_xdo mousemove --window "$E2E_WID" --sync "$1" "$2" click "${3:-1}"
}

drag() {
  (($# >= 4 && $# <= 6)) || _e2e_usage "drag X1 Y1 X2 Y2 [STEPS] [BUTTON]"
  local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-10} b=${6:-1} i args=()
  _e2e_check_xy "$x1" "$y1"
  _e2e_check_xy "$x2" "$y2"
  [[ $steps =~ ^[1-9][0-9]*$ ]] || _e2e_usage "drag: STEPS must be a positive number"
  args=(mousemove --window "$E2E_WID" --sync "$x1" "$y1" mousedown "$b")
  for ((i = 1; i <= steps; i++)); do
    args+=(mousemove --window "$E2E_WID" --sync $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps)))
  done
  args+=(mouseup "$b")
  _e2e_xdo "${args[@]}"
}

# Writes a bumpy torus of 2 x NU x NV triangles as an OFF file: a test mesh of any size whose
# shading varies everywhere.
bumpy_torus() {  # NU NV FILE
  awk -v nu="$1" -v nv="$2" '
    BEGIN {
      pi = atan2(0, -1)
      printf "OFF\n%d %d 0\n", nu * nv, 2 * nu * nv
      for (i = 0; i < nu; i++) {
        u = 2 * pi * i / nu
        for (j = 0; j < nv; j++) {
          v = 2 * pi * j / nv
          r = 0.4 + 0.04 * sin(13 * u) * sin(7 * v) + 0.015 * sin(41 * u + 3 * v)
          printf "%.6f %.6f %.6f\n", (1 + r * cos(v)) * cos(u), (1 + r * cos(v)) * sin(u), r * sin(v)
        }
      }
      for (i = 0; i < nu; i++) {
        a = i * nv
        b = ((i + 1) % nu) * nv
        for (j = 0; j < nv; j++) {
          k = (j + 1) % nv
          printf "3 %d %d %d\n3 %d %d %d\n", a + j, b + j, b + k, a + j, b + k, a + k
        }
      }
    }' >"$3"
}

# ---------------------------------------------------------------- pixels

# Grabs the window into $E2E_TMP/shot.ppm (binary PPM: no compression, and one pixel is read by its
# byte offset); sets _e2e_img, _e2e_iw, _e2e_ih and _e2e_hdr (header length in bytes). With "reuse",
# the last grab serves when nothing happened since (no key, mouse action, launch or awaited line):
# checks after one action then share one screenshot, and a failing check takes fresh ones.
_e2e_grab() {
  [[ ${1:-} == reuse && $_e2e_shot_ok == 1 ]] && return 0
  [[ -n $E2E_WID ]] || _e2e_usage "no window: call start_viewer first"
  viewer_running || { _e2e_reap; fail "cannot take a screenshot: the viewer has ended (status $E2E_STATUS)"; }
  _e2e_img=$E2E_TMP/shot.ppm
  _e2e_x import -window "$E2E_WID" -depth 8 "ppm:$_e2e_img" 2>"$E2E_TMP/import.err" ||
    fail "screenshot failed: $(head -n 2 "$E2E_TMP/import.err")"
  local magic size max
  { read -r magic && read -r size && read -r max; } <"$_e2e_img" || true
  [[ $magic == P6 && $size =~ ^([0-9]+)\ ([0-9]+)$ && $max == 255 ]] ||
    _e2e_setup_failed "unexpected screenshot header from import: '$magic' '$size' '$max'"
  _e2e_iw=${BASH_REMATCH[1]}
  _e2e_ih=${BASH_REMATCH[2]}
  _e2e_hdr=$((${#magic} + ${#size} + ${#max} + 3))
  _e2e_shot_ok=1
}

_e2e_changed() { _e2e_shot_ok=0; }

screenshot() {
  (($# <= 1)) || _e2e_usage "screenshot [FILE]"
  _e2e_grab
  if [[ -n ${1:-} ]]; then
    convert "$_e2e_img" "$1" 2>"$E2E_TMP/convert.err" || fail "cannot write $1: $(head -n 2 "$E2E_TMP/convert.err")"
    echo "$1"
  else
    echo "$_e2e_img"
  fi
}

_e2e_check_color() {
  [[ $1 =~ ^#?[0-9A-Fa-f]{6}$ ]] || _e2e_usage "not an RRGGBB colour: '$1'"
  [[ $2 =~ ^[0-9]+$ ]] || _e2e_usage "not a tolerance 0..255: '$2'"
}

# Sets _e2e_reg to "X Y W H" (default the whole window), checked against the last grab.
_e2e_region() {
  (($# == 0 || $# == 4)) || _e2e_usage "a region is X Y W H"
  local rx=${1:-0} ry=${2:-0} rw=${3:-$_e2e_iw} rh=${4:-$_e2e_ih} v
  for v in "$rx" "$ry" "$rw" "$rh"; do _e2e_is_int "$v" || _e2e_usage "not a region: $*"; done
  ((rx >= 0 && ry >= 0 && rw > 0 && rh > 0 && rx + rw <= _e2e_iw && ry + rh <= _e2e_ih)) ||
    _e2e_usage "region $rx $ry $rw $rh lies outside the ${_e2e_iw}x${_e2e_ih} window"
  _e2e_reg="$rx $ry $rw $rh"
}

# Colour of one pixel of the last grab, as RRGGBB.
_e2e_pixel() {
  local rgb
  rgb=$(od -An -v -tu1 -j $((_e2e_hdr + 3 * ($2 * _e2e_iw + $1))) -N 3 "$_e2e_img") ||
    fail "cannot read pixel ($1, $2)"
  # shellcheck disable=SC2086
  printf '%02X%02X%02X\n' $rgb
}

# Prints how many pixels of region X Y W H of the last grab are within TOL of COLOR on every channel.
_e2e_count() {  # color tol x y w h
  local hex=${1#\#} tol=$2 hist
  hist=$(convert "$_e2e_img" -crop "${5}x${6}+${3}+${4}" +repage -depth 8 -format %c histogram:info:- 2>&1) ||
    fail "cannot read the colours of the screenshot: $hist"
  # Histogram lines look like "  4711: (255,255,255) #FFFFFF white".
  printf '%s\n' "$hist" | awk -v r=$((16#${hex:0:2})) -v g=$((16#${hex:2:2})) -v b=$((16#${hex:4:2})) -v t="$tol" '
    function d(a, b) { return a > b ? a - b : b - a }
    /:[ \t]*\(/ {
      n = $1; sub(":", "", n); s = $0; sub(/^[^(]*\(/, "", s); sub(/\).*/, "", s); split(s, c, ",")
      if (d(c[1], r) <= t && d(c[2], g) <= t && d(c[3], b) <= t) total += n
    }
    END { print total + 0 }'
}

_e2e_near() {  # RRGGBB RRGGBB tol
  local a=${1#\#} b=${2#\#} i d
  for i in 0 2 4; do
    d=$((16#${a:i:2} - 16#${b:i:2}))
    ((d <= $3 && -d <= $3)) || return 1
  done
}

pixel_at() {
  (($# == 2)) || _e2e_usage "pixel_at X Y"
  _e2e_check_xy "$1" "$2"
  local _e2e_reg
  _e2e_grab reuse
  _e2e_region "$1" "$2" 1 1
  _e2e_pixel "$1" "$2"
}

count_pixels_of_color() {
  (($# == 1 || $# == 2 || $# == 6)) || _e2e_usage "count_pixels_of_color COLOR [TOL [X Y W H]]"
  local color=$1 tol=${2:-0} _e2e_reg
  _e2e_check_color "$color" "$tol"
  _e2e_grab reuse
  _e2e_region "${@:3}"
  # shellcheck disable=SC2086
  _e2e_count "$color" "$tol" $_e2e_reg
}

expect_pixel_near() {
  (($# == 3 || $# == 4)) || _e2e_usage "expect_pixel_near X Y COLOR [TOL]"
  local x=$1 y=$2 color=${3#\#} tol=${4:-0} until got _e2e_reg
  _e2e_check_xy "$x" "$y"
  _e2e_check_color "$color" "$tol"
  until=$(_e2e_deadline)
  local how=reuse
  while :; do
    _e2e_grab $how
    how=fresh
    _e2e_region "$x" "$y" 1 1
    got=$(_e2e_pixel "$x" "$y")
    _e2e_near "$got" "$color" "$tol" && return 0
    _e2e_before "$until" || fail "pixel ($x, $y) is $got, expected $color within $tol"
  done
}

expect_pixel_count() {
  (($# == 8)) || _e2e_usage "expect_pixel_count COLOR TOL X Y W H OP N"
  local color=${1#\#} tol=$2 op=$7 want=$8 until n _e2e_reg
  _e2e_check_color "$color" "$tol"
  [[ $op =~ ^-(eq|ne|lt|le|gt|ge)$ ]] || _e2e_usage "expect_pixel_count: OP must be -eq -ne -lt -le -gt -ge"
  _e2e_is_int "$want" || _e2e_usage "expect_pixel_count: N must be a number"
  until=$(_e2e_deadline)
  local how=reuse
  while :; do
    _e2e_grab $how
    how=fresh
    _e2e_region "$3" "$4" "$5" "$6"
    # shellcheck disable=SC2086
    n=$(_e2e_count "$color" "$tol" $_e2e_reg)
    if [ "$n" "$op" "$want" ]; then return 0; fi
    _e2e_before "$until" || fail "pixels near $color (tol $tol) in region $_e2e_reg: $n, expected $op $want"
  done
}

# The window stays black until the first buffer swap; a frame drawn since has some other colour.
wait_first_frame() {
  (($# == 0)) || _e2e_usage "wait_first_frame"
  local until _e2e_reg
  until=$(_e2e_deadline)
  while :; do
    _e2e_grab
    _e2e_region
    # shellcheck disable=SC2086
    (($(_e2e_count 000000 0 $_e2e_reg) < _e2e_iw * _e2e_ih)) && return 0
    _e2e_before "$until" || fail "no frame drawn within $E2E_WAIT s"
  done
}

_e2e_init
