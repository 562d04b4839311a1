# Sourced by the scripts: when there is no display, starts Xvfb on a display
# number it picks itself (-displayfd, so concurrent runs never share one),
# exports DISPLAY and stops the server when the shell exits.
if [ -z "${DISPLAY:-}" ]; then
  sq_fdfile=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$sq_fdfile" 2>/dev/null &
  SQ_XVFB_PID=$!
  trap 'kill $SQ_XVFB_PID 2>/dev/null || true' EXIT
  for _ in $(seq 1 200); do
    [ -s "$sq_fdfile" ] && break
    sleep 0.05
  done
  sq_n=$(head -n 1 "$sq_fdfile")
  rm -f "$sq_fdfile"
  if [ -z "$sq_n" ]; then
    echo "Xvfb did not start" >&2
    return 1 2>/dev/null || exit 1
  fi
  export DISPLAY=":$sq_n"
fi
