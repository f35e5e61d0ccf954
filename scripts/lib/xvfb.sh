# Sourced by the screenshot scripts: a private X display with a window manager, and the shot of one
# driver run. Not a script of its own.
#
#   start_xvfb DISPLAY_NUMBER SCREEN      Xvfb on :DISPLAY_NUMBER (SCREEN e.g. 1280x800x24) with
#                                         openbox; refused when that display is taken. Both end when
#                                         the script ends.
#   shoot NAME [KEY...] -- ARGUMENT...    runs $driver ARGUMENT... on the display (staying $stay
#                                         seconds, default 30), waits for its READY line, presses the
#                                         keys (xdotool), waits $settle seconds (default 0) and takes
#                                         the whole screen into $out/NAME.png; the driver's output
#                                         goes to $out/NAME.log.
#
# The scripts set display, driver and out (and stay, settle where they differ).

start_xvfb() {
  display=$1
  [ -e "/tmp/.X$display-lock" ] && { echo "display :$display is taken; give another number" >&2; exit 1; }
  xvfb_pid= wm_pid=
  trap 'kill ${wm_pid:-} ${xvfb_pid:-} 2>/dev/null || true' EXIT
  Xvfb ":$display" -screen 0 "$2" -nolisten tcp >/dev/null 2>&1 & xvfb_pid=$!
  sleep 1
  DISPLAY=":$display" openbox >/dev/null 2>&1 & wm_pid=$!
  sleep 1
}

shoot() {
  local name=$1; shift
  local keys=()
  while [ "$1" != "--" ]; do keys+=("$1"); shift; done
  shift
  DISPLAY=":$display" "$driver" --seconds "${stay:-30}" "$@" > "$out/$name.log" 2>&1 & local d=$!
  for _ in $(seq 1 150); do grep -q READY "$out/$name.log" && break; sleep 0.1; done
  if [ ${#keys[@]} -gt 0 ]; then DISPLAY=":$display" xdotool key --delay 150 "${keys[@]}"; sleep 0.5; fi
  sleep "${settle:-0}"
  import -display ":$display" -window root "$out/$name.png"
  kill $d 2>/dev/null; wait $d 2>/dev/null || true
  echo "$out/$name.png"
}
