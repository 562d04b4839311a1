# Sourced by the scripts: when there is no display, starts Xvfb on a free
# display number, exports DISPLAY and stops the server when the shell exits.
if [ -z "${DISPLAY:-}" ]; then
  sq_n=90
  while [ -e "/tmp/.X11-unix/X$sq_n" ] || [ -e "/tmp/.X$sq_n-lock" ]; do sq_n=$((sq_n + 1)); done
  Xvfb ":$sq_n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  SQ_XVFB_PID=$!
  trap 'kill $SQ_XVFB_PID 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$sq_n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$sq_n"
fi
