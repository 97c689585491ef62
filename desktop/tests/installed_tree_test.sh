#!/usr/bin/env bash
# Installs the build into a temporary prefix (`cmake --install --prefix`),
# checks the files a launcher reads, then starts the installed program on
# this test's own X server with a fresh home and waits for its windows: each
# must carry the entry's StartupWMClass as its X class and the icon.
#   installed_tree_test.sh <build folder> <application identifier>
set -euo pipefail
build="$1"
id="$2"
work=$(mktemp -d /tmp/zarp-installed-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installed tree: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component program >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

for file in bin/zarp-calendar bin/calrelay share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
  share/icons/hicolor/256x256/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
ls "$prefix"/lib*/libZarpIsland.so >/dev/null 2>&1 || fail "the native module is not installed"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the installed entry does not validate"
grep -qx "StartupWMClass=$id" "$prefix/share/applications/$id.desktop" || fail "the entry names another window class"
grep -qx "Exec=$prefix/bin/zarp-calendar" "$prefix/share/applications/$id.desktop" || fail "the entry runs another program"
grep -qx "Categories=Office;Calendar;" "$prefix/share/applications/$id.desktop" || fail "the entry's categories"
for size in 32 128 256; do
  file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "^PNG image data, $size x $size" ||
    fail "the ${size}x${size} icon is not a PNG of that size"
done

# A fresh home and session bus, nothing of the machine's own.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" LANGUAGE=en
setsid dbus-run-session -- "$prefix/bin/zarp-calendar" >"$work/program.log" 2>&1 &
pid=$!

# The program's windows are those of its process: every one is looked at.
windows=""
for _ in $(seq 1 180); do
  kill -0 "$pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the installed program ended"; }
  windows=$(xdotool search --class "^$id\$" 2>/dev/null || true)
  main=$(xdotool search --name '^Zarp Calendar$' 2>/dev/null || true)
  [ -n "$windows" ] && [ -n "$main" ] && break
  sleep 0.5
done
[ -n "$windows" ] || { cat "$work/program.log" >&2; fail "no window of class $id appeared"; }
[ -n "$main" ] || { cat "$work/program.log" >&2; fail "the main window did not appear"; }
for window in $main; do
  class=$(xprop -id "$window" WM_CLASS)
  case "$class" in *"\"$id\""*) ;; *) fail "the main window's class is $class, not $id" ;; esac
  xprop -notype -id "$window" 32c _NET_WM_ICON | grep -Eq "^_NET_WM_ICON = (32|128|256), (32|128|256)," ||
    fail "the main window has no icon"
done
# The island (a Qt window) is grouped under the same entry.
island=""
for _ in $(seq 1 60); do
  island=$(xdotool search --name '^Zarp Island$' 2>/dev/null || true)
  [ -n "$island" ] && break
  sleep 0.5
done
[ -n "$island" ] || fail "the island did not appear"
for window in $island; do
  case "$(xprop -id "$window" WM_CLASS)" in *"\"$id\""*) ;; *) fail "the island's class is not $id" ;; esac
  xprop -notype -id "$window" 32c _NET_WM_ICON | grep -Eq "^_NET_WM_ICON = [0-9]+, [0-9]+," || fail "the island has no icon"
done
echo "installed tree: $(echo "$windows" | wc -w) windows of class $id, the main window and the island with the icon"
