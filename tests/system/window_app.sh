# Sourced by the tests that drive a windowed program on their own Xvfb
# display. start_window NAME OUT ERR CMD...: starts CMD with its output in OUT
# and ERR, waits for its visible window titled NAME (an xdotool regular
# expression) and sets win and pid. A program that ends before its window
# opens without printing anything, or saying it could not open the display
# (a server that has just started can refuse a connection on a loaded
# machine), is started again, up to three times. Returns 1, with why in
# start_window_why, when no window came.
start_window() {
  local name=$1 out=$2 err=$3 attempt status
  shift 3
  win=""
  start_window_why=""
  for attempt in 1 2 3; do
    "$@" >"$out" 2>"$err" &
    pid=$!
    for _ in $(seq 1 300); do
      win=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
      [ -n "$win" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      start_window_why="no window"
      return 1
    fi
    status=0
    wait "$pid" || status=$?
    if [ -s "$out" ] || { [ -s "$err" ] && ! grep -q "open display" "$err"; }; then
      start_window_why="the program ended with status $status"
      return 1
    fi
    echo "the program ended before its window opened (attempt $attempt, status $status)"
  done
  start_window_why="the program ended before its window opened, three times"
  return 1
}

# open_window_session [readonly]: a private Xvfb display (DISPLAY unset
# first, so no other window or pointer can interfere) and a work folder in
# work, both gone on exit with the program started by start_window. With
# readonly, changes into work/run, a read-only folder with no GLSL file (the
# library carries its own).
sq_window_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
open_window_session() {
  unset DISPLAY
  source "$sq_window_dir/../../scripts/xvfb.sh" || return 1
  work=$(mktemp -d)
  trap 'kill ${pid:-} 2>/dev/null || true; kill $SQ_XVFB_PID 2>/dev/null || true; chmod -R u+w "$work"; rm -rf "$work"' EXIT
  if [ "${1:-}" = readonly ]; then
    mkdir "$work/run" && chmod 555 "$work/run" && cd "$work/run"
  fi
}
