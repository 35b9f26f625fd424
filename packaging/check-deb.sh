#!/usr/bin/env bash
# Checks a built vesk .deb the way a packager would: its control fields declare every package
# the programs need at run time, it holds every file it should, the desktop entry and the
# AppStream metainfo validate, the man pages render, and the packaged programs and completion
# work. Fails (exit 1) with one line per fault.
# Usage: check-deb.sh VESK_DEB SOURCE_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 VESK_DEB SOURCE_DIR" >&2; exit 2; }
deb=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

info=$(dpkg-deb --info "$deb") || { echo "FAIL: dpkg-deb --info $deb" >&2; exit 1; }
contents=$(dpkg-deb --contents "$deb") || { echo "FAIL: dpkg-deb --contents $deb" >&2; exit 1; }
field() { dpkg-deb --field "$deb" "$1"; }

# --- Control fields -------------------------------------------------------------------------
[ "$(field Package)" = vesk ] || fail "Package is '$(field Package)', not vesk"
[ -n "$(field Version)" ] || fail "no Version"
grep -q '^ Depends: ' <<<"$info" || fail "dpkg-deb --info shows no Depends"

# The names in a relation field, one per line, versions and alternatives dropped.
names() { tr ',|' '\n\n' <<<"$1" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//; s/:any$//' | grep -v '^$'; }
depends=$(names "$(field Depends)")
recommends=$(names "$(field Recommends)")
need() {  # need FIELD-NAMES FIELD PACKAGE WHY
  grep -qx "$3" <<<"$1" && pass "$2 $3 ($4)" || fail "$2 lacks $3 ($4)"
}

# Loaded by name at run time, so no link shows them: the platform plugins and the fonts.
need "$depends" Depends qt6-qpa-plugins "platform plugins (xcb, offscreen)"
need "$depends" Depends fonts-material-design-icons-iconfont "the icon font"
need "$depends" Depends fonts-wqy-microhei "Chinese characters"
need "$depends" Depends qt6-translations-l10n "Qt's own texts (the file dialogs) in the interface's language"
need "$depends" Depends tzdata "time zones: local times, daylight saving and --tz"
# QtQuick.Controls.Material's ApplicationWindow imports QtQuick.Window from a .qml file.
need "$depends" Depends qml6-module-qtquick-window "imported by the Material ApplicationWindow"
# The video view's player: GStreamer's plugins are loaded by name.
need "$depends" Depends qml6-module-qtmultimedia "the video view's MediaPlayer and VideoOutput"
for plugins in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
  need "$depends" Depends "$plugins" "the video view plays through GStreamer (H.264 from libav)"
done
# From the programs' links (dpkg-shlibdeps).
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6network6 libqt6qml6; do
  need "$depends" Depends "$lib" "linked by the programs"
done
# The NetCDF export's library, by whichever package holds its soname on this machine.
netcdf_lib=$(dpkg -S 'libnetcdf.so.*' 2>/dev/null | grep -v -- '-dev:' | head -n 1 | cut -d: -f1)
need "$depends" Depends "${netcdf_lib:-libnetcdf19}" "the NetCDF export"
need "$recommends" Recommends ffmpeg "puts subtitles on a video"
need "$recommends" Recommends xdg-utils "hands a file to the mail program"

# Every QML module the views import, and every module those require in turn (their qmldir's
# non-optional import and depends lines), must come from a declared package. The owner of
# each module is asked from this machine's dpkg database.
qml_root=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
mapfile -t queue < <(sed -nE 's/^import +([A-Za-z][A-Za-z0-9.]*).*/\1/p' "$source"/src/screens/qml/*.qml | sort -u)
declare -A seen=()
[ ${#queue[@]} -gt 0 ] || fail "no QML imports found under $source/src/screens/qml"
while [ ${#queue[@]} -gt 0 ]; do
  module=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$module]+x}" ] && continue
  seen[$module]=1
  [ "$module" = Vesk ] && continue  # the application's own module, built in
  qmldir=$qml_root/${module//.//}/qmldir
  if [ ! -f "$qmldir" ]; then
    fail "QML module $module: no $qmldir on this machine"
    continue
  fi
  owner=$(dpkg -S "$qmldir" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "QML module $module: no package owns $qmldir"
  else
    need "$depends" Depends "$owner" "QML module $module"
  fi
  mapfile -t -O "${#queue[@]}" queue < <(sed -nE 's/^(import|depends) +([A-Za-z][A-Za-z0-9.]*).*/\2/p' "$qmldir")
done

# --- Files ----------------------------------------------------------------------------------
expected=(
  usr/bin/vesk usr/bin/vesk-cli usr/bin/vesk-sim
  usr/share/applications/vesk.desktop
  usr/share/icons/hicolor/scalable/apps/vesk.svg
  usr/share/metainfo/org.veskproject.vesk.metainfo.xml
  usr/share/man/man1/vesk.1.gz usr/share/man/man1/vesk-cli.1.gz usr/share/man/man1/vesk-sim.1.gz
  usr/share/bash-completion/completions/vesk-cli
  usr/share/doc/vesk/copyright usr/share/doc/vesk/changelog.Debian.gz
)
for path in "${expected[@]}"; do
  grep -qE " \./$path\$" <<<"$contents" && pass "holds /$path" || fail "does not hold /$path"
done
for program in vesk vesk-cli vesk-sim; do
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$contents" || fail "/usr/bin/$program is not executable"
done

# --- What the files say ---------------------------------------------------------------------
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
root=$work/root

if out=$(desktop-file-validate "$root/usr/share/applications/vesk.desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate: no errors, warnings or hints"
else
  fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/org.veskproject.vesk.metainfo.xml" 2>&1); then
  pass "appstreamcli validate --no-net"
else
  fail "appstreamcli validate --no-net: $out"
fi
# The tree as installed: the metainfo's launchable must name a desktop entry the package holds.
if out=$(appstreamcli validate-tree --no-net --no-color "$root" 2>&1); then
  pass "appstreamcli validate-tree --no-net"
else
  fail "appstreamcli validate-tree --no-net: $out"
fi

# vesk-cli has a page per command as well (vesk-cli-export(1), `man vesk-cli export`), each with
# its options and an example.
mapfile -t cli_commands < <(QT_QPA_PLATFORM=offscreen "$root/usr/bin/vesk-cli" --help |
  sed -n '/^Commands:$/,/^$/p' | sed -nE 's/^  ([a-z][a-z-]*).*/\1/p')
[ ${#cli_commands[@]} -ge 6 ] || fail "vesk-cli --help lists ${#cli_commands[@]} commands"
for command in "${cli_commands[@]}"; do
  page=$root/usr/share/man/man1/vesk-cli-$command.1.gz
  if [ ! -f "$page" ]; then
    fail "no man page vesk-cli-$command.1.gz"
    continue
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>&1)
  lacks=()
  for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$text" || lacks+=("$section")
  done
  grep -qE "^ +\\$ vesk-cli $command\b" <<<"$text" || lacks+=("an example of vesk-cli $command")
  if [ ${#lacks[@]} -eq 0 ]; then
    pass "man vesk-cli-$command: options, exit status, environment, files, examples"
  else
    fail "man vesk-cli-$command lacks: ${lacks[*]}"
  fi
done

for program in vesk vesk-cli vesk-sim; do
  page=$root/usr/share/man/man1/$program.1.gz
  err=$work/man.err
  if text=$(MANWIDTH=80 man -l "$page" 2>"$err"); then
    if [ -z "$text" ]; then
      fail "man -l $program.1.gz printed nothing"
    elif ! grep -qE "^ +$program - " <<<"$text"; then
      fail "man -l $program.1.gz: no NAME line for $program"
    elif [ -s "$err" ]; then
      fail "man -l $program.1.gz: $(head -c 300 "$err")"
    else
      pass "man -l $program.1.gz: $(wc -l <<<"$text") lines"
    fi
  else
    fail "man -l $program.1.gz: exit status $?: $(head -c 300 "$err")"
  fi
done

# Whether every C++ object of the build beside the package was compiled with _FORTIFY_SOURCE.
fortify_compiled() {
  local ninja
  ninja=$(dirname "$deb")/build.ninja
  [ -f "$ninja" ] || return 1
  awk '/^build /{obj=($0 ~ /\.o: CXX_COMPILER/)}
       /^  FLAGS = /{ if (obj) { n++; if ($0 !~ /-D_FORTIFY_SOURCE=/) bad++ } }
       END { exit !(n > 0 && bad == 0) }' "$ninja"
}

# Debian's hardening in each program: relro with bind-now (the GOT read-only from the start),
# a position-independent executable, the stack protector and fortify's checked functions.
for program in vesk vesk-cli vesk-sim; do
  binary=$root/usr/bin/$program
  dynamic=$(readelf -d "$binary" 2>&1)
  segments=$(readelf -lW "$binary" 2>&1)
  symbols=$(readelf --dyn-syms -W "$binary" 2>&1)
  missing=()
  grep -q GNU_RELRO <<<"$segments" || missing+=(relro)
  grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || missing+=(bind-now)
  grep -Eq 'Type: +DYN|\(FLAGS_1\).*\bPIE\b' <<<"$(readelf -h "$binary")$dynamic" || missing+=(pie)
  grep -q '__stack_chk_fail' <<<"$symbols" || missing+=(stack-protector)
  # Fortify turns a call into its checked form only where the compiler knows the destination's
  # size; a program without such a call shows no checked function (lintian only notes it), and
  # then the package build's own compile lines say whether fortify was on.
  grep -Eq '__[a-z_]+_chk\b' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" || fortify_compiled ||
    missing+=(fortify)
  if [ ${#missing[@]} -eq 0 ]; then
    pass "/usr/bin/$program: relro, bind-now, pie, stack protector, fortify"
  else
    fail "/usr/bin/$program lacks hardening: ${missing[*]} (configure with -DVESK_HARDEN=ON)"
  fi
done

# Debian's own package checker: no error and no warning. Overrides, each with its reason, are
# in packaging/lintian-overrides (installed as the package's lintian override file).
if command -v lintian >/dev/null; then
  if out=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1); then
    pass "lintian: no error or warning${out:+ ($(grep -c '^[IP]:' <<<"$out") notes)}"
    [ -z "$out" ] || sed 's/^/  /' <<<"$out"
  else
    fail "lintian:"$'\n'"$out"
  fi
else
  fail "lintian not installed (scripts/install-deps.sh installs it)"
fi

# The packaged (stripped) programs and the installed completion, with this machine's Qt.
if bash "$here/check-command-line.sh" "$root/usr/bin/vesk" "$root/usr/bin/vesk-cli" "$root/usr/bin/vesk-sim" >/dev/null; then
  pass "packaged programs answer --help and --version without a display"
else
  fail "packaged programs: check-command-line.sh failed"
fi
if bash "$here/check-completion.sh" "$root/usr/share/bash-completion/completions/vesk-cli" "$root/usr/bin/vesk-cli" >/dev/null; then
  pass "packaged bash completion"
else
  fail "packaged bash completion: check-completion.sh failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
