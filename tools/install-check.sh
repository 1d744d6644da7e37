#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and starts the installed
# program once under Xvfb, as a user would from the applications menu.
# Usage: tools/install-check.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/tarvoni_*.deb | head -1)
echo "install: package $(basename "$deb")"
dpkg-deb --field "$deb" Depends | grep -q libqt6sql6-sqlite || { echo "install: dependencies missing"; exit 1; }

root=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$root" "$home"' EXIT
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tarvoni usr/share/applications/tarvoni.desktop usr/share/icons/hicolor/64x64/apps/tarvoni.png \
         usr/lib/tarvoni/Tarvoni usr/lib/tarvoni/Tarvoni.mdb usr/lib/tarvoni/Tarvoni.ini usr/lib/tarvoni/Tarvoni.hlp; do
  [ -e "$root/$f" ] || { echo "install: $f missing from the package"; exit 1; }
done
grep -q '^Exec=tarvoni$' "$root/usr/share/applications/tarvoni.desktop"
# The reader of old Access archives is the installed program itself, started with --leggi-jet:
# its library must come with the package, and it must hand over the table's columns first.
dpkg-deb --field "$deb" Depends | grep -q libmdb || { echo "install: libmdb missing from the dependencies"; exit 1; }
[ "$("$root/usr/lib/tarvoni/Tarvoni" --leggi-jet "$here/../tests/jet/data/tarvoni-jet4.mdb" | head -c1)" = C ] \
  || { echo "install: the installed program does not read an Access archive"; exit 1; }

export HOME="$home" XDG_DATA_HOME="$home/.local/share"
source "$here/xwait.sh"
start_once() {
  "$root/usr/bin/tarvoni" &
  local pid=$!
  wait_window "Gestione Diploma delle Tarvoni" || { echo "install: no main window"; kill "$pid"; exit 1; }
  sleep 0.5
  import -window root "$home/installed.png"
  not_blank "$home/installed.png" || { echo "install: blank screen"; kill "$pid"; exit 1; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
start_once
userdir="$home/.local/share/Tarvoni"
[ -f "$userdir/Tarvoni.mdb" ] && [ -f "$userdir/Tarvoni.ini" ] || { echo "install: user folder not filled"; exit 1; }
mkdir -p "${SMOKE_SHOTS:-/tmp}" && cp "$home/installed.png" "${SMOKE_SHOTS:-/tmp}/installed-menu.png"
# The user's files survive the next start.
printf '[INI_utente]\r\nINI_call=IZ9TST\r\n' > "$userdir/Tarvoni.ini"
sqlite3 "$userdir/Tarvoni.mdb" "UPDATE Tarvoni SET sestatus='L' WHERE rowid=1"
start_once
grep -q IZ9TST "$userdir/Tarvoni.ini" || { echo "install: the station file was overwritten"; exit 1; }
[ "$(sqlite3 "$userdir/Tarvoni.mdb" "SELECT sestatus FROM Tarvoni WHERE rowid=1")" = L ] \
  || { echo "install: the log was overwritten"; exit 1; }
echo "install: package unpacked, started from its launcher twice; user files kept"
