#!/usr/bin/env bash
# docs/make-linux-screenshot.sh [PROGRAM]: takes docs/terminal-window.png,
# the picture of the program in a Linux terminal in the README. A real
# xterm runs a shell on a private X server. The script types the program's
# name into the shell, waits until the program waits for a key, and then
# takes the xterm window alone. PROGRAM defaults to build/default/times-table.
# Needs xterm, xvfb, xfonts-base, xdotool and imagemagick (Debian).
#
# The picture is the same each time: the font is a bitmap font of
# xfonts-base, the window has a fixed size in characters, and the shell has
# a fixed prompt and no start-up files.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/start-xvfb.sh
program=$(realpath "${1:-build/default/times-table}")
out=docs/terminal-window.png
for tool in xterm Xvfb xdotool import convert; do
	command -v "$tool" >/dev/null ||
		{ echo "make-linux-screenshot: $tool: not found" >&2; exit 1; }
done
[[ -x $program ]] || { echo "make-linux-screenshot: $program: not a program" >&2; exit 1; }

scratch=$(mktemp -d)
server=""
terminal=""
# The xterm, and with it the shell and the program, then the X server: each
# ended and waited for, on every way out.
finish() {
	local pid
	for pid in $terminal $server; do
		kill "$pid" 2>/dev/null || true
		wait "$pid" 2>/dev/null || true
	done
	rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

# The program under the name a user types, on a PATH of its own.
mkdir "$scratch/bin"
ln -s "$program" "$scratch/bin/times-table"

start_xvfb Xvfb "$scratch"

# The shell's whole environment is set here, so that nothing of the
# caller's shows. The locale is C.UTF-8, so the prompt is in English.
env -i DISPLAY="$DISPLAY" HOME="$scratch" PATH="$scratch/bin:/usr/bin:/bin" \
	LANG=C.UTF-8 TERM=xterm PS1='$ ' HISTFILE=/dev/null \
	xterm -name times-table-screenshot -title times-table \
	-fn '-misc-fixed-medium-r-normal--18-120-100-100-c-90-iso10646-1' \
	-geometry 64x12+0+0 -bg white -fg black -cr black -b 10 -bw 0 \
	-xrm '*scrollBar: false' -xrm '*cursorBlink: false' \
	-e bash --norc --noprofile -i </dev/null >/dev/null 2>&1 &
terminal=$!

window=""
for ((i = 0; i < 200; i++)); do
	window=$(xdotool search --onlyvisible --classname '^times-table-screenshot$' 2>/dev/null |
		head -n 1) || true
	[[ -n $window ]] && break
	sleep 0.05
done
[[ -n $window ]] || { echo "make-linux-screenshot: no xterm window came" >&2; exit 1; }

# Whether the terminal that process PID reads is in single-key mode, as
# the shell's line editor puts it while it reads a line, and as the program
# puts it while it waits for a key.
single_key_mode() {
	local tty
	tty=$(readlink "/proc/$1/fd/0") && stty -F "$tty" -a 2>/dev/null | grep -qw -- -icanon
}
# until_ready FAILURE: waits up to 10 s for the one child of $parent to be in
# single-key mode and sets child to its pid; else says FAILURE and exits.
until_ready() {
	local i
	for ((i = 0; i < 200; i++)); do
		child=$(ps -o pid= --ppid "$parent" | tr -d ' ') || true
		[[ -n $child ]] && single_key_mode "$child" && return 0
		sleep 0.05
	done
	echo "make-linux-screenshot: $1" >&2
	exit 1
}

# The shell reads a line: the name is typed.
parent=$terminal
until_ready "the shell did not read a line"
shell=$child
xdotool windowfocus --sync "$window"
xdotool type --delay 30 times-table
xdotool key Return

# The program waits for a key.
parent=$shell
until_ready "the program did not wait for a key"
sleep 1 # drawn

# A grey line around the window, and no time stamps in the file, so that
# the same picture gives the same bytes.
import -window "$window" "$scratch/window.png"
convert "$scratch/window.png" -bordercolor '#808080' -border 1 -strip \
	-define png:exclude-chunks=date,time "$out"
echo "make-linux-screenshot: $out"
