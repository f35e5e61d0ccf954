#!/usr/bin/env bash
# Starts Portvue against a throw-away configuration and simulated devices on 127.0.0.x.
# Everything it starts is limited to the loopback interface, so no discovery broadcast or multicast
# query leaves this machine. Without a display it runs under Xvfb and saves a screenshot.
#
#   demo.sh [BUILD_DIR]   the programs of a build (make demo passes its build folder); without one,
#                         those of ./build if it has them, else the installed ones (the portvue-sim
#                         package installs this script as /usr/share/portvue-sim/demo.sh).
set -euo pipefail
if [ $# -eq 0 ] && [ ! -x build/app/portvue ] && command -v portvue >/dev/null; then
  app=$(command -v portvue)
  sim=$(command -v portvue-sim || echo /nonexistent)
  player=$(command -v portvue-player || echo /nonexistent)
else
  build=${1:-build}
  app="$build/app/portvue"
  sim="$build/tools/sim/portvue-sim"
  player="$build/tools/player/portvue-player"
fi

if [ ! -x "$app" ]; then
  echo "portvue has not been built ($app is missing); run 'make build' first." >&2
  exit 1
fi

export PORTVUE_NET_INTERFACES=lo
# The gateway search asks the simulator's gateway configuration service instead of real gateways.
export PORTVUE_GATEWAY_SIM=127.0.0.1:4800
demo_home=$(mktemp -d /tmp/portvue-demo.XXXXXX)
export XDG_CONFIG_HOME="$demo_home/config"
export XDG_RUNTIME_DIR="$demo_home/run"
mkdir -p "$XDG_CONFIG_HOME/portvue" "$XDG_RUNTIME_DIR" "$demo_home/Pictures"
chmod 700 "$XDG_RUNTIME_DIR"

# One door video source: a camera assigned to an IP door station.
# door_camera NUMBER TYPE CAMERA_IP STATION_IP NAME CAMERA_NAME DOOR_SECONDS [EXTRA_LINE]
door_camera() {
  cat <<REC
[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\$1]
"Typ"=dword:0000000$2
"Ip"="$3"
"TelefonIP"="$4"
"TelefonName"="$5"
"Name"="$6"
"commonName"="$5"
"Port"="8080"
"NeedCredentials"=dword:00000000
"Dhcp"=dword:00000000
"tuerDauer"=dword:0000000$7
${8:-}
REC
}

# One video server on the serial intercom bus, behind a gateway, with a door-opener output.
# gateway_server NUMBER SERVER_IP NAME DISPLAY_NAME
gateway_server() {
  cat <<REC
[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\$1]
"Typ"=dword:00000000
"Ip"="$2"
"Name"="$3"
"commonName"="$4"
"Port"="8080"
"NeedCredentials"=dword:00000000
"Dhcp"=dword:00000000
"moxa"=dword:00000001
"ausgang"=dword:00000001
"ausgangSchrift"="Open gate"
"tuerDauer"=dword:00000005
REC
}

# One camera of the surveillance window: TILE NAME ADDRESS RECORDING (0 never, 1 always, 2 by button).
surveillance_camera() {
  cat <<REC
[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance\\$1]
"typ"=dword:00000009
"name"="$2"
"ipAddr"="$3"
"port"=dword:00001f90
"user"=""
"password"=""
"path"="/video.mjpg"
"recording"=dword:0000000$4
REC
}

# A demo configuration: English, no splash delay questions, recordings under the demo folder.
cat > "$XDG_CONFIG_HOME/portvue/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]
"version"=dword:0000000a
"language"=dword:00000001
"autostart"=dword:00000001
"myid"="12"
"storeVideo"=dword:00000001
"allowCapture"=dword:00000001
"storeFirstPict"=dword:00000001
"firstPictPath"="$demo_home/Pictures/"
"showSplashScreen"=dword:00000001
"allowMultipleWindows"=dword:00000001
"protTuerOffen"=dword:00000001
"kommentarTuerOffen"=dword:00000000
"windowTop"=dword:00000028
"windowleft"=dword:00000028
"windowWidth"=dword:00000280
"windowHeight"=dword:0000020d
"surveillance"=dword:00000001

$(door_camera 0 4 127.0.0.3 127.0.0.2 Entrance EntranceCam 5 '"tuerCode"="1234"')

$(door_camera 1 4 127.0.0.6 127.0.0.5 Garden GardenCam 8)

$(gateway_server 2 127.0.0.8 Gate1 "Front gate")

$(gateway_server 3 127.0.0.9 Gate2 "Back gate")

[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance]
"windowTop"=dword:00000014
"windowleft"=dword:00000014
"windowWidth"=dword:00000384
"windowHeight"=dword:0000026c
"layout"=dword:00000009
"frameRate"=dword:00000001
"showDoor"=dword:00000001

$(surveillance_camera 0 Yard 127.0.0.4 0)

$(surveillance_camera 1 Drive 127.0.0.11 1)

$(surveillance_camera 2 Porch 127.0.0.12 2)

$(surveillance_camera 3 Lane 127.0.0.13 0)

$(surveillance_camera 4 Shed 127.0.0.14 0)

$(surveillance_camera 5 Garage 127.0.0.15 0)
REG

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "Demo files are in $demo_home"
}
trap cleanup EXIT

if [ -x "$sim" ]; then
  "$sim" --demo &
  pids+=($!)
else
  echo "(the device simulator is not part of this build yet: Portvue starts without devices)"
fi

# DEMO_CONFIGURE=1 opens the configuration dialog at the start (otherwise: "Configure" in the tray
# menu, or a double click on the tray icon). The simulator's video server "Hof" waits there to be
# adopted.
app_args=()
if [ "${DEMO_CONFIGURE:-0}" = 1 ]; then app_args+=(--configure); fi

if [ -n "${DISPLAY:-}" ]; then
  echo "Close Portvue from its tray menu to end the demo; the player then opens on the demo's recordings."
  "$app" "${app_args[@]}" || true
  if [ -x "$player" ]; then "$player" "$demo_home/Pictures"; fi
else
  seconds=${DEMO_SECONDS:-60}
  echo "No display: running under Xvfb for $seconds s; screenshots in $demo_home"
  # The demo's timeline (tools/sim): the surveillance window shows six cameras in "3 x 3 videos,
  # 1 big" (Drive always records; Porch records from 5 s, when its button is clicked here); ring at
  # 7 s, shown over the big tile; a second call at 12 s in a door window; door opened at 10 s
  # (clicked here), the second call ends at 20 s, the first at 24 s, a video-only picture from 27 s,
  # gateway calls from 40 s (the second one queued until the first ends at 50 s).
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
    (trayer --edge bottom --align right --widthtype request --height 28 >/dev/null 2>&1 &)
    (openbox >/dev/null 2>&1 &)
    \"$app\" ${app_args[*]} & app_pid=\$!
    shot() { import -window root \"$demo_home/screenshot-\$1.png\" || true; }
    if [ \"${DEMO_CONFIGURE:-0}\" = 1 ]; then sleep 4; shot 0-configuration; sleep 1; else sleep 5; fi
    # The tiles of the surveillance window: 3 columns and rows of (size - 4) / 3 with 2-pixel gaps.
    surv=\$(xdotool search --name '^Surveillance\$' 2>/dev/null | head -1)
    if [ -n \"\$surv\" ]; then
      eval \$(xdotool getwindowgeometry --shell \$surv)
      tw=\$(( (WIDTH - 4) / 3 )); th=\$(( (HEIGHT - 4) / 3 ))
      # Porch (tile 2, right column, second row): its record button in the tile's bottom right corner.
      xdotool mousemove --window \$surv \$(( 3 * tw + 4 - 42 )) \$(( 2 * th + 2 - 14 )) click 1 || true
    fi
    sleep 5
    # Open the door: the release-buzzer button sits in the bottom right corner of the door video over
    # the big tile.
    if [ -n \"\$surv\" ]; then
      xdotool mousemove --window \$surv \$(( 2 * tw - 51 )) \$(( 2 * th - 14 )) click 1 || true
    fi
    sleep 1; shot 1-call
    sleep 3; shot 2-second-call
    sleep 16; shot 3-video-only
    sleep 16; shot 4-gateway-call
    sleep 8; shot 5-queued-gateway-call
    sleep \$(( $seconds > 54 ? $seconds - 54 : 0 ))
    shot 6-end
    cp \"$demo_home/screenshot-2-second-call.png\" \"$demo_home/screenshot.png\" 2>/dev/null || true
    kill \$app_pid 2>/dev/null; wait \$app_pid 2>/dev/null
    # The end: the player on the demo's recordings. The tree has the focus: open the first camera's
    # folders, go down to its day folder, then to its first thumbnail, which opens in the viewer.
    if [ -x \"$player\" ]; then
      \"$player\" \"$demo_home/Pictures\" & player_pid=\$!
      sleep 3
      win=\$(xdotool search --name '^Recordings\$' 2>/dev/null | head -1)
      if [ -n \"\$win\" ]; then
        xdotool windowactivate --sync \$win 2>/dev/null || true
        xdotool key --window \$win Home asterisk Down Down Down || true
        sleep 3; shot 7-player
        xdotool key --window \$win Tab Home space || true
        sleep 2; shot 8-player-recording
      fi
      kill \$player_pid 2>/dev/null; wait \$player_pid 2>/dev/null
    fi
    true"
  echo "Pictures and recordings:"
  find "$demo_home/Pictures" -type f | sort
fi
