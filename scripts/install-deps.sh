#!/usr/bin/env bash
# Installs every Debian 12 package that building, running, testing and packaging need.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  libqt6dbus6 libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel
  qt6-multimedia-dev qml6-module-qtmultimedia
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qt6-qpa-plugins
  libnetcdf-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth xdotool imagemagick x11-utils ffmpeg
  fonts-material-design-icons-iconfont fonts-wqy-microhei tzdata
  xdg-utils dbus-x11
  help2man dpkg-dev file man-db desktop-file-utils appstream lintian python3
  qt6-l10n-tools qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
