#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tavrin needs. Idempotent.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtmultimedia qml6-module-qttest
  libicu-dev libsodium-dev libplist-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libboost-dev libsecret-1-dev libsystemd-dev clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libgl-dev libegl-dev
  fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont
  desktop-file-utils appstream dpkg-dev
  libpulse-dev pulseaudio
  libgstreamer1.0-dev gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-base ffmpeg
  xvfb xauth dbus dbus-x11 curl gnome-keyring python3 python3-pyatspi gir1.2-atspi-2.0 at-spi2-core
  syncthing strace
  openbox xdotool x11-utils
)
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
