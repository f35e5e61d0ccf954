#!/usr/bin/env bash
# Builds the Debian packages, checks them as the distribution's tools would, installs them on this
# machine, checks the installation as a user would find it, then removes and purges them and checks
# that nothing is left (make check-packages).
#
#   check-packages.sh [--no-build] [OUT]
#       OUT: where the packages are built (default build-deb); --no-build checks the packages that
#       `make deb` left there instead of building them again
#
# What it does to this machine (it runs as root):
# - installs the tools it needs when they are missing: debhelper, lintian, desktop-file-utils,
#   appstream (and keeps them);
# - installs portvue, portvue-relay and portvue-sim with apt-get and purges them again, also when a
#   check fails or the script is interrupted. It refuses to start when one of them, or the user
#   portvue-relay, is there already: it would replace or remove somebody's installation;
# - while they are installed: a drop-in for the relay service that keeps it in a private network
#   with only loopback, and the network namespace pv-deb-relay, in which the service's command runs
#   once as the service's user. Both are removed at the end.
# Network: the relay runs inside pv-deb-relay (only a loopback interface) with
# PORTVUE_NET_INTERFACES=lo, and appstreamcli runs with --no-net. Nothing is sent anywhere else.
# Without systemd as process 1 (a container), the service cannot be started by systemd: the unit is
# checked with systemd-analyze verify and its ExecStart run the way the unit says (user, group,
# environment files); the summary says which of the two happened.
#
# Ends with a summary and "N passed, N failed"; the status is 1 when a check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=1
if [ "${1:-}" = --no-build ]; then
  build=0
  shift
fi
out=${1:-build-deb}
packages=(portvue portvue-relay portvue-sim)
programs=(portvue portvue-player portvue-vvd portvue-relay portvue-sim)
relay_user=portvue-relay
netns=pv-deb-relay
dropin_dir=/etc/systemd/system/portvue-relay.service.d
dropin=$dropin_dir/zz-check-packages-loopback.conf
run_dir=/run/portvue-check-packages

started=$(date +%s)
passed=0
failed=0
failures=()
timings=()
phase_start=$started
work=$(mktemp -d /tmp/portvue-check-packages.XXXXXX)

say() { printf '\n=== %s\n' "$*"; }
pass() { passed=$((passed + 1)); printf '  ok    %s\n' "$1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); printf '  FAIL  %s\n' "$1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/        /'; }
# check NAME COMMAND...: passes when the command succeeds; its output is shown when it fails.
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then pass "$name"; else fail "$name" "$output"; fi
}
phase_done() {
  local now
  now=$(date +%s)
  timings+=("$(printf '%-34s %4d s' "$1" $((now - phase_start)))")
  phase_start=$now
}

if [ "$(id -u)" -ne 0 ]; then
  echo "check-packages.sh installs packages: run it as root" >&2
  exit 2
fi
exec 9>/run/lock/portvue-check-packages.lock
if ! flock -n 9; then
  echo "another check-packages.sh is running" >&2
  exit 2
fi
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^.[^n]'; then
    echo "$p is installed on this machine already; not touching it (purge it first if it is yours)" >&2
    exit 2
  fi
done
if getent passwd "$relay_user" >/dev/null || getent group "$relay_user" >/dev/null; then
  echo "the user or group $relay_user exists already; not touching it" >&2
  exit 2
fi
if ip netns list 2>/dev/null | grep -qw "$netns"; then
  echo "network namespace $netns exists already" >&2
  exit 2
fi

# Those of the packages dpkg still knows: installed, or removed with their configuration kept. A
# package without configuration files is gone after `apt-get remove` already, and apt no longer
# knows a package that came from a file.
known_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null | awk '$1 != "un" {print $2}'
}
purge_packages() {
  local known
  known=$(known_packages)
  [ -z "$known" ] && return 0
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 $known
}

relay_pid=
installed=0
cleanup() {
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then
    kill -TERM "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
  fi
  ip netns del "$netns" 2>/dev/null
  if [ "$installed" = 1 ] && [ -n "$(known_packages)" ]; then
    echo "(purging the packages after an interruption or failure)"
    purge_packages >/dev/null 2>&1
  fi
  rm -f "$dropin"
  rmdir "$dropin_dir" 2>/dev/null
  rm -rf "$run_dir" "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------------------
say "Tools"
tools=(debhelper dpkg-dev lintian desktop-file-utils appstream python3 iproute2 util-linux man-db)
missing=()
for t in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$t" 2>/dev/null | grep -q 'install ok installed' || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
    "${missing[@]}" >"$work/tools.log" 2>&1 || { cat "$work/tools.log"; exit 2; }
fi
echo "lintian $(lintian --version | awk '{print $2}'), appstreamcli $(appstreamcli --version | awk '{print $3}'), desktop-file-validate $(dpkg-query -W -f='${Version}' desktop-file-utils)"
if [ -d /run/systemd/system ]; then systemd_running=1; else systemd_running=0; fi
echo "process 1: $(ps -o comm= -p 1) (systemd running: $([ $systemd_running = 1 ] && echo yes || echo no))"
phase_done "tools"

# ---------------------------------------------------------------------------------------------------
version=$(dpkg-parsechangelog -S Version)
if [ $build = 1 ]; then
  say "Build (scripts/build-packages.sh $out)"
  if ! bash scripts/build-packages.sh "$out" >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log"
    fail "packages built"
    exit 1
  fi
  grep -E "^dpkg-buildpackage: info: binary-only|cmake .*PORTVUE_TESTS" "$work/build.log" | head -3
  check "built without tests and benchmarks" bash -c '
    grep -q -- "-DPORTVUE_TESTS=OFF -DPORTVUE_BENCH=OFF" "$1" && [ ! -e "$2/tests" ] && [ ! -e "$2/bench" ]' \
    _ "$work/build.log" "$out/portvue-$version/debian/build"
  check "installed with cmake --install" grep -q "cmake --install debian/build" "$work/build.log"
else
  say "Packages of an earlier make deb in $out (--no-build)"
fi
out=$(cd "$out" && pwd)
debs=()
for p in "${packages[@]}"; do debs+=("$out/${p}_${version}_$(dpkg --print-architecture).deb"); done
for d in "${debs[@]}"; do check "built $(basename "$d")" test -s "$d"; done
phase_done "build"

# ---------------------------------------------------------------------------------------------------
say "lintian (errors and warnings fail; everything it says is shown)"
changes="$out/portvue_${version}_$(dpkg --print-architecture).changes"
# lintian does not want root: it runs as nobody when nobody can read the packages.
as_nobody=()
if setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$changes" 2>/dev/null; then
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp TMPDIR=/tmp)
fi
"${as_nobody[@]}" lintian --fail-on error,warning --display-info --pedantic "$changes" >"$work/lintian.log" 2>&1
lintian_status=$?
sed 's/^/  | /' "$work/lintian.log"
for level in E W I P; do
  printf '  %s: %d tags\n' "$level" "$(grep -c "^$level: " "$work/lintian.log")"
done
if [ $lintian_status -eq 0 ]; then pass "lintian: no errors or warnings"; else fail "lintian: no errors or warnings"; fi
phase_done "lintian"

# ---------------------------------------------------------------------------------------------------
say "Desktop files, AppStream metadata and icons in the packages"
mkdir -p "$work/unpacked"
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$work/unpacked"; done
u=$work/unpacked
for f in "$u"/usr/share/applications/*.desktop; do
  check "desktop-file-validate $(basename "$f")" bash -c '[ -z "$(desktop-file-validate "$1" 2>&1)" ] || { desktop-file-validate "$1"; false; }' _ "$f"
done
for f in "$u"/usr/share/metainfo/*.xml; do
  check "appstreamcli validate --no-net --pedantic $(basename "$f")" \
    bash -c 'o=$(appstreamcli validate --no-net --pedantic "$1" 2>&1); echo "$o"; ! grep -q "^[EWIP]: " <<<"$o"' _ "$f"
done
check "hicolor SVG icon" test -s "$u/usr/share/icons/hicolor/scalable/apps/portvue.svg"
for size in 16 22 24 32 48 64 128 256 512; do
  check "hicolor ${size}x${size} PNG icon" python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (int(sys.argv[2]),) * 2, f"{w}x{h}"
' "$u/usr/share/icons/hicolor/${size}x${size}/apps/portvue.png" "$size"
done
for p in "${programs[@]}"; do check "manual page $p.1.gz in its package" test -s "$u/usr/share/man/man1/$p.1.gz"; done
phase_done "validators"

# ---------------------------------------------------------------------------------------------------
say "Install (apt-get install ./...deb)"
dpkg-query -W -f='${Package}\n' | sort >"$work/before"
# Before anything of the relay exists: should systemd run here, the service the package starts sees
# only a loopback interface of its own, and broadcasts on it only.
mkdir -p "$dropin_dir" "$run_dir"
printf 'PORTVUE_NET_INTERFACES=lo\n' >"$run_dir/relay.env"
cat >"$dropin" <<EOF
# Written by Portvue's scripts/check-packages.sh while it checks the packages; removed when it ends.
[Service]
PrivateNetwork=yes
EnvironmentFile=$run_dir/relay.env
EOF
installed=1
if DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 \
  "${debs[@]}" >"$work/install.log" 2>&1; then
  pass "apt-get install ${packages[*]}"
else
  fail "apt-get install ${packages[*]}" "$(tail -20 "$work/install.log")"
fi
dpkg-query -W -f='${Package}\n' | sort >"$work/after"
pulled=$(comm -13 "$work/before" "$work/after" | grep -vxF -f <(printf '%s\n' "${packages[@]}") || true)
echo "  packages installed along with them: ${pulled:-none}"
for p in "${packages[@]}"; do dpkg -L "$p" >"$work/$p.files" 2>/dev/null; done
phase_done "install"

# ---------------------------------------------------------------------------------------------------
say "The installation"
check "portvue-vvd --version" bash -c '[ "$(portvue-vvd --version)" = "portvue-vvd $1" ]' _ "$version"
check "portvue-relay --help" bash -c 'portvue-relay --help | head -1 | grep -qx "usage: portvue-relay \[OPTION\]..."'
for p in "${programs[@]}"; do
  check "$p in /usr/bin, --version works" bash -c '[ "$(command -v "$1")" = "/usr/bin/$1" ] && "$1" --version >/dev/null' _ "$p"
done
for entry in portvue portvue-player; do
  check "menu entry $entry.desktop" bash -c '
    f=/usr/share/applications/$1.desktop
    [ -z "$(desktop-file-validate "$f" 2>&1)" ] || exit 1
    exe=$(sed -n "s/^Exec=\([^ ]*\).*/\1/p" "$f"); [ -x "$(command -v "$exe")" ] || { echo "Exec $exe missing"; exit 1; }
    icon=$(sed -n "s/^Icon=//p" "$f"); [ -s "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "icon $icon missing"; exit 1; }' _ "$entry"
done
check "AppStream metadata installed" test -s /usr/share/metainfo/com.varnek.portvue.metainfo.xml
for p in "${programs[@]}"; do
  check "man $p (found, no groff warnings, OPTIONS / EXIT STATUS / FILES / EXAMPLES)" bash -c '
    page=$(man -w "$1") && [ "$page" = "/usr/share/man/man1/$1.1.gz" ] || { echo "man -w: $page"; exit 1; }
    w=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null); [ -z "$w" ] || { echo "$w"; exit 1; }
    text=$(MANWIDTH=80 man -P cat "$1" 2>/dev/null)
    for s in OPTIONS "EXIT STATUS" FILES EXAMPLES; do grep -qx "$s" <<<"$text" || { echo "no $s"; exit 1; }; done' _ "$p"
done
check "system user $relay_user (system uid, no login, no home)" bash -c '
  IFS=: read -r name _ uid gid _ home shell < <(getent passwd "$1")
  [ "$uid" -lt 1000 ] && [ "$shell" = /usr/sbin/nologin ] && [ ! -e "$home" ] && getent group "$1" >/dev/null ||
    { getent passwd "$1"; exit 1; }' _ "$relay_user"
unit=/lib/systemd/system/portvue-relay.service
check "relay unit installed, runs as $relay_user" bash -c 'grep -qx "User=$2" "$1" && grep -qx "ExecStart=/usr/bin/portvue-relay \$PORTVUE_RELAY_OPTIONS" "$1"' _ "$unit" "$relay_user"
check "systemd-analyze verify portvue-relay.service" bash -c 'o=$(systemd-analyze verify "$1" 2>&1); echo "$o"; [ -z "$o" ]' _ "$unit"
check "service enabled (multi-user.target.wants)" test -L /etc/systemd/system/multi-user.target.wants/portvue-relay.service
check "service settings /etc/default/portvue-relay (conffile)" bash -c 'dpkg-query -W -f="\${Conffiles}" portvue-relay | grep -q /etc/default/portvue-relay'

# The service, started.
probe='
import base64, socket, sys, time
payload = bytes(range(32))
deadline = time.time() + 15
while True:
    try:
        tcp = socket.create_connection(("127.0.0.1", 8255), timeout=2)
        break
    except OSError:
        if time.time() > deadline: sys.exit("no TCP listener on 127.0.0.1:8255")
        time.sleep(0.1)
tcp.settimeout(1)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
buf = b""
while time.time() < deadline:
    udp.sendto(payload, ("127.0.0.1", 8112))
    try:
        chunk = tcp.recv(65536)
    except socket.timeout:
        continue
    if not chunk: sys.exit("relay closed the connection")
    buf += chunk
    for line in buf.split(b"\n")[:-1]:
        text = base64.b64decode(line)
        if text.startswith(b"<SOT>IDP;127.0.0.1;") and text.endswith(b"<EOT>") and payload in text:
            print("forwarded: " + line.decode()[:40] + "...")
            sys.exit(0)
sys.exit("no IDP line for the datagram sent to 8112")
'
if [ $systemd_running = 1 ]; then
  service_how="started by systemd (systemctl start), in the private network of the drop-in"
  check "systemctl start portvue-relay" systemctl start portvue-relay
  check "service active" systemctl is-active --quiet portvue-relay
  main_pid=$(systemctl show -p MainPID --value portvue-relay)
  check "service runs as $relay_user" bash -c '[ "$(ps -o user= -p "$1")" = "$2" ]' _ "$main_pid" "$relay_user"
  check "service forwards a door-station datagram (in its network)" nsenter -t "$main_pid" -n python3 -c "$probe"
  check "systemctl stop portvue-relay" systemctl stop portvue-relay
else
  service_how="systemd is not process 1: the unit's ExecStart run as its User/Group with its EnvironmentFiles, in network namespace $netns"
  echo "  ($service_how)"
  user=$(sed -n 's/^User=//p' "$unit")
  group=$(sed -n 's/^Group=//p' "$unit")
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  env_files=$(sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$unit" "$dropin")
  ip netns add "$netns" && ip netns exec "$netns" ip link set lo up
  check "namespace $netns has nothing but loopback" bash -c '[ "$(ip netns exec "$1" ip -o link | awk -F": " "{print \$2}")" = lo ]' _ "$netns"
  # ip netns exec, setpriv, env and bash all exec: the PID is the relay's.
  ip netns exec "$netns" setpriv --reuid="$user" --regid="$group" --clear-groups --no-new-privs \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -c '
      set -a; for f in $1; do [ -r "$f" ] && . "$f"; done; set +a
      exec '"$exec_start" _ "$env_files" >"$work/relay.log" 2>&1 &
  relay_pid=$!
  for _ in $(seq 100); do grep -qs "relay listening" "$work/relay.log" && break; sleep 0.1; done
  check "service command started (relay listening)" grep -q "relay listening on TCP 0.0.0.0:8255" "$work/relay.log"
  check "service command runs as $relay_user" bash -c '[ "$(ps -o user= -p "$1")" = "$2" ]' _ "$relay_pid" "$relay_user"
  check "service command sees PORTVUE_NET_INTERFACES=lo" bash -c 'tr "\0" "\n" </proc/$1/environ | grep -qx PORTVUE_NET_INTERFACES=lo' _ "$relay_pid"
  check "service forwards a door-station datagram" ip netns exec "$netns" python3 -c "$probe"
  kill -TERM "$relay_pid"
  wait "$relay_pid"
  relay_status=$?
  relay_pid=
  check "service command ends with status 0 on SIGTERM" test "$relay_status" -eq 0
  ip netns del "$netns"
  sed 's/^/  relay| /' "$work/relay.log"
fi
phase_done "installation checks"

# ---------------------------------------------------------------------------------------------------
say "Remove, then purge"
rm -f "$dropin"
rmdir "$dropin_dir" 2>/dev/null
rm -rf "$run_dir"
check "apt-get remove" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 "${packages[@]}"
check "after remove: programs gone" bash -c 'for p in "$@"; do [ ! -e "/usr/bin/$p" ] || exit 1; done' _ "${programs[@]}"
check "after remove: settings and user kept until purge" bash -c '[ -e /etc/default/portvue-relay ] && getent passwd "$1" >/dev/null' _ "$relay_user"
check "apt-get purge ($(known_packages | tr '\n' ' ')left after remove)" purge_packages
installed=0
check "no package left (not even its configuration)" bash -c '! dpkg-query -W -f="\${db:Status-Abbrev} \${Package}\n" "$@" 2>/dev/null | grep -v "^un "' _ "${packages[@]}"
check "every file of the packages gone" bash -c '
  left=0
  for list in "$@"; do
    while read -r path; do
      [ "$path" = /. ] && continue
      if [ -d "$path" ]; then
        # A folder stays when another package owns it, or is a link to one (/lib on a merged /usr).
        [ -L "$path" ] && continue
        dpkg-query -S "$path" >/dev/null 2>&1 && continue
      fi
      if [ -e "$path" ] || [ -L "$path" ]; then echo "left: $path"; left=1; fi
    done <"$list"
  done
  exit $left' _ "$work"/*.files
check "user and group $relay_user gone" bash -c '! getent passwd "$1" && ! getent group "$1"' _ "$relay_user"
check "service gone (unit, enablement, deb-systemd-helper state, drop-in)" bash -c '
  for p in /lib/systemd/system/portvue-relay.service /etc/systemd/system/multi-user.target.wants/portvue-relay.service \
           /etc/systemd/system/portvue-relay.service.d /var/lib/systemd/deb-systemd-helper-masked/portvue-relay.service; do
    [ ! -e "$p" ] && [ ! -L "$p" ] || { echo "left: $p"; exit 1; }
  done
  ! grep -rl portvue-relay /var/lib/systemd/deb-systemd-helper-enabled 2>/dev/null'
check "no installed relay running" bash -c '! ps -eo args | grep -q "^/usr/bin/portvue-relay"'
check "network namespace $netns gone" bash -c '! ip netns list | grep -qw "$1"' _ "$netns"
check "dpkg's records gone" bash -c '! ls /var/lib/dpkg/info/portvue.* /var/lib/dpkg/info/portvue-relay.* /var/lib/dpkg/info/portvue-sim.* 2>/dev/null'
phase_done "remove and purge"

# ---------------------------------------------------------------------------------------------------
say "Summary"
echo "service: $service_how"
printf '  %s\n' "${timings[@]}"
printf '  %-34s %4d s\n' "whole check" $(($(date +%s) - started))
if [ ${#failures[@]} -gt 0 ]; then printf '  failed: %s\n' "${failures[@]}"; fi
echo "check-packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
