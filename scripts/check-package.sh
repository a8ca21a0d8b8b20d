#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into a scratch root and checks
# what a desktop sees there: the desktop entry, the AppStream metainfo, the icon, the user units, and
# that the installed app runs and loads its window from the installed files alone.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/tavrin-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work"/out/tavrin_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || fail "no package was built"
echo "Built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libqt6quick6 libqt6multimedia6 libavformat59 libavcodec59 libswresample4 libplist3 libsodium23 libsecret-1-0 libicu72; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library (from the binaries)"
done
for module in qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtmultimedia fonts-noto-cjk gstreamer1.0-plugins-good; do
  grep -q "$module" <<<"$depends" || fail "Depends lacks $module (loaded at run time)"
done

root="$work/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
for file in bin/tavrin bin/tavrin-watch share/tavrin/welcome.mov \
  share/applications/com.kestrune.Tavrin.desktop share/icons/hicolor/scalable/apps/com.kestrune.Tavrin.svg \
  share/metainfo/com.kestrune.Tavrin.metainfo.xml \
  lib/systemd/user/tavrin.socket lib/systemd/user/tavrin.service \
  lib/systemd/user/tavrin-scan.service lib/systemd/user/tavrin-scan.timer; do
  [ -e "$usr/$file" ] || fail "missing /usr/$file"
done
if find "$root" -type f -exec grep -l "$build" {} + >/dev/null 2>&1; then
  fail "installed files name the build folder: $(find "$root" -type f -exec grep -l "$build" {} +)"
fi
desktop-file-validate "$usr/share/applications/com.kestrune.Tavrin.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/com.kestrune.Tavrin.metainfo.xml"
grep -qx "ExecStart=/usr/bin/tavrin --background-task com.kestrune.tavrin.watchConnectivity" \
  "$usr/lib/systemd/user/tavrin-scan.service" || fail "the scan service does not run the installed binary"

# The installed binaries, with an empty environment of their own and no way back to the build tree.
home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen "$@"
}
version="$(run "$usr/bin/tavrin" --version)" || fail "tavrin --version failed"
grep -q "Tavrin" <<<"$version" || fail "unexpected version line: $version"
echo "Installed: $version"
startup="$(run timeout 120 "$usr/bin/tavrin" --measure-startup 2>&1)" || { echo "$startup" >&2; fail "the installed app did not start"; }
grep -q "First frame" <<<"$startup" || { echo "$startup" >&2; fail "the installed app showed no window"; }
echo "Installed app: $(grep "First frame" <<<"$startup")"

# cmake --install into another prefix: the units name that prefix's binary and pass systemd's check.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -q "^ExecStart=$prefix/bin/tavrin " "$prefix/lib/systemd/user/tavrin-scan.service" || fail "the units do not follow the prefix"
if command -v systemd-analyze >/dev/null; then
  (cd "$prefix/lib/systemd/user" && XDG_RUNTIME_DIR="$home/runtime" systemd-analyze verify \
    ./tavrin.socket ./tavrin.service ./tavrin-scan.service ./tavrin-scan.timer) || fail "systemd-analyze rejects the units"
fi
run "$prefix/bin/tavrin" --version >/dev/null || fail "tavrin --version failed from $prefix"

# apt can resolve every dependency on this system's archive (simulated; nothing is installed).
if command -v apt-get >/dev/null && [ -n "$(ls /var/lib/apt/lists/ 2>/dev/null | grep -v lock)" ]; then
  apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }
  grep -q "^Inst tavrin" "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt would not install the package"; }
  echo "apt: installable"
fi
echo "package check: passed"
