#!/usr/bin/env bash
# Starts Portvue against a throw-away configuration and simulated devices on 127.0.0.x.
# Everything it starts is limited to the loopback interface, so no discovery broadcast or multicast
# query leaves this machine. Without a display it runs under Xvfb and saves a screenshot.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
app="$build/app/portvue"
sim="$build/tools/sim/portvue-sim"

if [ ! -x "$app" ]; then
  echo "portvue has not been built ($app is missing); run 'make build' first." >&2
  exit 1
fi

export PORTVUE_NET_INTERFACES=lo
demo_home=$(mktemp -d /tmp/portvue-demo.XXXXXX)
export XDG_CONFIG_HOME="$demo_home/config"
export XDG_RUNTIME_DIR="$demo_home/run"
mkdir -p "$XDG_CONFIG_HOME/portvue" "$XDG_RUNTIME_DIR" "$demo_home/Pictures"
chmod 700 "$XDG_RUNTIME_DIR"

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
"firstPictPath"="$demo_home/Pictures/"
"showSplashScreen"=dword:00000001

[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\0]
"Typ"=dword:00000004
"Ip"="127.0.0.3"
"TelefonIP"="127.0.0.2"
"TelefonName"="Entrance"
"Name"="EntranceCam"
"commonName"="Entrance"
"Port"="8080"
"NeedCredentials"=dword:00000000
"Dhcp"=dword:00000000
"tuerDauer"=dword:00000005

[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance\\0]
"typ"=dword:00000004
"name"="Yard"
"ipAddr"="127.0.0.4"
"port"=dword:00001f90
"user"=""
"password"=""
"path"="/video.mjpg"
"recording"=dword:00000001
REG
if [ -x "$here/scripts/demo-config.sh" ]; then "$here/scripts/demo-config.sh" "$XDG_CONFIG_HOME/portvue/registry.reg" "$demo_home"; fi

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

if [ -n "${DISPLAY:-}" ]; then
  "$app"
else
  shot="$demo_home/screenshot.png"
  echo "No display: running under Xvfb for ${DEMO_SECONDS:-20} s; screenshot at $shot"
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
    (trayer --edge bottom --align right --widthtype request --height 28 >/dev/null 2>&1 &)
    (openbox >/dev/null 2>&1 &)
    \"$app\" & app_pid=\$!
    sleep ${DEMO_SECONDS:-20}
    import -window root \"$shot\" || true
    kill \$app_pid 2>/dev/null; wait \$app_pid 2>/dev/null; true"
fi
