#!/usr/bin/env bash
# docs/make-screenshot.sh [EXE]: takes docs/console-window.png, the picture
# of the program's console window in the README. The program is opened as a
# double-click opens it, through Wine's start /unix, inside a Wine virtual
# desktop (explorer /desktop=...) on a private X server, in a new Wine
# prefix of its own. EXE defaults to build/windows-x86/times-table.exe.
# Needs wine, xvfb, xdotool, x11-utils and imagemagick (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/start-xvfb.sh
exe=$(realpath "${1:-build/windows-x86/times-table.exe}")
out=docs/console-window.png

scratch=$(mktemp -d)
server=""
finish() {
	WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
	if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi
	rm -rf "$scratch"
}
trap finish EXIT
export WINEPREFIX=$scratch/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

wine wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
# Where a user would unpack the ZIP, so that the title shows a Windows path.
mkdir -p "$WINEPREFIX/drive_c/times-table"
cp "$exe" "$WINEPREFIX/drive_c/times-table/times-table.exe"

start_xvfb Xvfb "$scratch"

wine explorer /desktop=times-table,760x500 start.exe /unix \
	"$WINEPREFIX/drive_c/times-table/times-table.exe" </dev/null >/dev/null 2>&1 &
window=""
for ((i = 0; i < 300; i++)); do
	window=$(xdotool search --onlyvisible --name 'times-table\.exe$' 2>/dev/null | head -n 1) || true
	[[ -n $window ]] && break
	sleep 0.05
done
[[ -n $window ]] || { echo "make-screenshot: no console window came" >&2; exit 1; }
desktop=$(xdotool search --onlyvisible --name '^times-table - Wine desktop$' | head -n 1)
xdotool windowmove "$window" 40 32
sleep 2 # drawn
import -window "$desktop" "$out"
echo "make-screenshot: $out"
