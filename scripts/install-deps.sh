#!/usr/bin/env bash
# Installs the Debian 12 packages Tavrin needs. Idempotent.
#   install-deps.sh        everything: building, running and testing
#   install-deps.sh app    only building and running the app
set -euo pipefail
app=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtmultimedia
  libicu-dev libsodium-dev libplist-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libboost-dev libsecret-1-dev libsystemd-dev libgtest-dev libgmock-dev libgl-dev libegl-dev
  fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont
  libpulse-dev libgstreamer1.0-dev gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-base
)
tests=(
  qml6-module-qttest clang libclang-rt-14-dev libbenchmark-dev ffmpeg
  desktop-file-utils appstream dpkg-dev pulseaudio
  xvfb xauth dbus dbus-x11 curl gnome-keyring python3 python3-pyatspi gir1.2-atspi-2.0 at-spi2-core
  xdotool openbox x11-utils
  syncthing strace gdb
)
packages=("${app[@]}")
[ "${1:-all}" = app ] || packages+=("${tests[@]}")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
