#!/usr/bin/env bash
# Installs the package into a fresh, minimal Debian 12 root and runs it there, to show that the
# package's declared dependencies are all a clean system needs. Run by hand (it downloads a base
# system and the Qt runtime: several minutes); needs root, debootstrap and the network.
#
#   sudo bash scripts/check-deb-in-chroot.sh [--screenshot FILE] [--keep] [DEB]
#
# DEB defaults to the one in build/ (scripts/make-deb.sh makes it). In the root it runs
# `apt-get install ./vesk_*.deb` (without recommended packages, so the Depends alone are put
# to the test), `vesk-cli --version`, a download from vesk-sim into the data folder, `vesk-cli
# files`, and the application on Qt's offscreen platform (it must load its views and keep
# running). With --screenshot it also starts the installed application under Xvfb and saves a
# screenshot of it. The mirror is the Debian archive this machine's apt uses (MIRROR= overrides).
set -euo pipefail
cd "$(dirname "$0")/.."

screenshot="" keep=0 deb=""
while [ $# -gt 0 ]; do
  case $1 in
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) deb=$1; shift ;;
  esac
done
if [ -z "$deb" ]; then
  debs=(build/vesk_*.deb)
  [ -f "${debs[0]}" ] || { echo "no build/vesk_*.deb: run scripts/make-deb.sh first" >&2; exit 2; }
  deb=${debs[-1]}
fi
deb=$(realpath "$deb")
[ "$(id -u)" -eq 0 ] || { echo "needs root (debootstrap, chroot, mount)" >&2; exit 2; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

# The Debian archive of this machine's apt sources (one-line or deb822 form) for bookworm.
find_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { uri = $i; suite = $(i + 1); break }
                       if (suite == "bookworm") { print uri; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; ok = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, u, " "); uri = u[2] }
             if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) ok = 1 }
           if (ok && uri != "") { print uri; exit } }' "$file"
  done
}
mirror=${MIRROR:-$(find_mirror | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /var/tmp/vesk-chroot.XXXXXX)
mounted=()
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
  if [ "$keep" -eq 1 ]; then echo "kept the root in $root"; else rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
step() { printf '\n=== %s\n' "$*"; }

step "debootstrap --variant=minbase bookworm $root $mirror"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
echo "base system: $(du -sh --one-file-system "$root" | cut -f1) in $((SECONDS - start)) s"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")

step "apt-get install --no-install-recommends ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
start=$SECONDS
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "./tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 || { tail -n 30 "$root/tmp/install.log"; exit 1; }
grep -E '^(Setting up vesk|Unpacking vesk)' "$root/tmp/install.log" || true
echo "packages installed: $(in_root dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'), root now $(du -sh --one-file-system "$root" | cut -f1), in $((SECONDS - start)) s"
in_root dpkg -L vesk | grep -E '^/usr/(bin|share/(applications|metainfo|man|bash-completion))/.+\.?' || true

step "vesk-cli --version"
in_root vesk-cli --version

step "vesk-cli download from vesk-sim (port 19293), then vesk-cli files"
in_root mkdir -p /root/Documents
in_root sh -c 'vesk-cli download --port 19293 --timeout 30 > /tmp/download.out 2> /tmp/download.err & echo $! > /tmp/download.pid'
for _ in $(seq 50); do
  ss -ltn 'sport = :19293' | grep -q LISTEN && break
  sleep 0.2
done
in_root vesk-sim --port 19293 --model 5 --serial 501 --records 300 --start-time 2025-09-01T08:00:00Z --quiet
download_pid=$(cat "$root/tmp/download.pid")
while kill -0 "$download_pid" 2>/dev/null; do sleep 0.2; done
echo "download stdout:"; sed 's/^/  /' "$root/tmp/download.out" | tail -n 5
echo "download stderr:"; sed 's/^/  /' "$root/tmp/download.err" | tail -n 5
echo "vesk-cli files:"
in_root vesk-cli files

step "vesk on the offscreen platform for 5 s (its views must load)"
set +e
in_root env QT_QPA_PLATFORM=offscreen HOME=/root timeout 5 vesk >"$root/tmp/vesk.out" 2>&1
rc=$?
set -e
sed 's/^/  /' "$root/tmp/vesk.out" | head -n 20
if [ "$rc" -ne 124 ] || grep -qiE 'is not installed|module .* not found|Could not load the Qt platform' "$root/tmp/vesk.out"; then
  echo "FAIL: vesk ended with status $rc before the 5 s were up, or could not load a module"
  exit 1
fi
echo "vesk ran until stopped (timeout status 124): views loaded"

if [ -n "$screenshot" ]; then
  step "vesk under Xvfb :97, screenshot to $screenshot"
  if [ ! -e /tmp/.X11-unix/X97 ]; then
    Xvfb :97 -screen 0 1024x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X97 ] && break; sleep 0.1; done
  fi
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
  in_root mkdir -p /tmp/shot-home
  cp -a "$root/root/Documents" "$root/tmp/shot-home/"
  chroot "$root" /usr/bin/env -i HOME=/tmp/shot-home PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY=:97 \
    /usr/bin/vesk >"$root/tmp/vesk-x.out" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    DISPLAY=:97 xdotool search --name VeskProject >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2
  # An instrument for the home tab, only when this application holds the port (another one
  # may be running on this machine; then the application only logs the error).
  if ss -ltnp 'sport = :9292' | grep -q "pid=$app_pid,"; then
    in_root vesk-sim --port 9292 --model 5 --serial 501 --records 300 --quiet &
    sim_pid=$!
    sleep 3
  else
    echo "port 9292 is held by another program: no simulated instrument"
  fi
  DISPLAY=:97 import -window root "$screenshot"
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "application output:"; sed 's/^/  /' "$root/tmp/vesk-x.out" | head -n 20
  echo "screenshot: $screenshot"
fi

step "done: the package installs and runs in a minimal Debian 12"
