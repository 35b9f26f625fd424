#!/usr/bin/env bash
# Checks --version and --help of the three programs as a packager's tools run them: without a
# display. Qt's xcb platform with no display aborts a program that opens the application, so a
# vesk that starts up before answering fails here.
# Usage: check-command-line.sh VESK VESK_CLI VESK_SIM
set -uo pipefail

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run NAME EXPECTED_REGEX PROGRAM ARGS...: exit 0, nothing on stderr, stdout matching.
run() {
  local name=$1 pattern=$2; shift 2
  local out err rc
  err=$(mktemp)
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$@" 2>"$err")
  rc=$?
  [ "$rc" -eq 0 ] || fail "$name: exit status $rc"
  [ ! -s "$err" ] || fail "$name: wrote to stderr: $(head -c 300 "$err")"
  rm -f "$err"
  grep -Eq "$pattern" <<<"$out" || fail "$name: output does not match /$pattern/: $(head -c 300 <<<"$out")"
  printf '%s\n' "$out"
}

[ $# -eq 3 ] || { echo "usage: $0 VESK VESK_CLI VESK_SIM" >&2; exit 2; }
vesk=$1 cli=$2 sim=$3

for pair in "vesk:$vesk" "vesk-cli:$cli" "vesk-sim:$sim"; do
  name=${pair%%:*} program=${pair#*:}
  version=$(run "$name --version" "^$name [0-9]" "$program" --version)
  [ "$(wc -l <<<"$version")" -eq 2 ] && [[ "$(sed -n 2p <<<"$version")" =~ ^build:\ [0-9-]+\ [0-9:]+$ ]] \
    || fail "$name --version: expected two lines, the version and the build time: $version"
done

# Each help starts with a usage line (help2man's SYNOPSIS) and fits 80 columns.
narrow() {  # narrow NAME HELP-TEXT
  local wide
  wide=$(awk 'length($0) > 80' <<<"$2")
  [ -z "$wide" ] || fail "$1: lines wider than 80 columns: $wide"
}
narrow "vesk --help" "$(run "vesk --help" "^Usage: vesk " "$vesk" --help)"
run "vesk -h" "^Usage: vesk " "$vesk" -h >/dev/null
narrow "vesk-cli --help" "$(run "vesk-cli --help" "^Usage: vesk-cli " "$cli" --help)"
narrow "vesk-sim --help" "$(run "vesk-sim --help" "^Usage: vesk-sim " "$sim" --help)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "command line: all checks passed"
