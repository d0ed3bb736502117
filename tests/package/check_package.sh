#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throw-away root and checks it as an installed
# program: its desktop entry and AppStream data validate, it answers --version, and a first start
# with a new home copies the shared catalogue into the user's data folder and keeps a log.
# Usage: check_package.sh BUILD-DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/folivane_*_amd64.deb)
for dependency in libqt6widgets6 libsqlcipher0 qt6-qpa-plugins; do
  dpkg-deb -f "$deb" Depends | grep -q "$dependency" || { echo "Depends lacks $dependency"; exit 1; }
done
dpkg -x "$deb" "$work/root"
usr="$work/root/usr"
desktop-file-validate "$usr/share/applications/org.folivane.Folivane.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/org.folivane.Folivane.metainfo.xml" >/dev/null
for size in 48x48 128x128 256x256; do test -s "$usr/share/icons/hicolor/$size/apps/folivane.png"; done
test -s "$usr/share/icons/hicolor/scalable/apps/folivane.svg"
test -x "$usr/libexec/folivane/folivane-workbook-reader"
test -x "$usr/libexec/folivane/folivane-indexer"
"$usr/bin/folivane" --version | grep -q "^Folivane "
"$usr/bin/folivane" --help | grep -q -- "--page"

export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
export XDG_RUNTIME_DIR="$work/home/run" TMPDIR="$work/home/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$usr/bin/folivane" >"$work/run.log" 2>&1 &
program=$!
for _ in $(seq 100); do
  [ -s "$XDG_CACHE_HOME/folivane/fulltext.db" ] && break
  sleep 0.1
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
database=$(ls "$usr/share/folivane/"*.dll | head -n 1)
cmp -s "$database" "$XDG_DATA_HOME/folivane/$(basename "$database")" ||
  { echo "the catalogue was not copied for the user"; cat "$work/run.log"; exit 1; }
test -f "$XDG_STATE_HOME/folivane/folivane.log"
test -s "$XDG_CACHE_HOME/folivane/fulltext.db"
echo "package $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, checks passed"
