#!/usr/bin/env bash
# console_window.sh CASE EXE WINE PREFIX WINESERVER XVFB XDOTOOL XWININFO CONSOLE_TEXT
#
# Opens EXE as a double-click does, through Wine's start /wait /unix, so that
# Windows gives it a console window of its own, on a private X server.
#   StaysOpenUntilAKey: the window appears with the exe's name in its title,
#     is still open after 3 s and shows the table and then the prompt, and
#     one key closes it within 2 s; status 0. CONSOLE_TEXT, a Windows
#     program, reads what the window shows from its console.
#   ClosesAtOnceWithoutACommandInterpreter (PREFIX without cmd.exe): the
#     program ends by itself at once; status 0.
set -euo pipefail
source "$(dirname "$0")/../start-xvfb.sh"
case=$1 exe=$2 wine=$3 prefix=$4 wineserver=$5 xvfb=$6 xdotool=$7 xwininfo=$8 console_text=$9
# The table as the window shows it: each line without its trailing blank.
table=$(sed 's/ *$//' "$(dirname "$0")/../table.txt")
prompt_start="Press any key to continue"
export WINEPREFIX=$prefix

scratch=$(mktemp -d)
started=""
server=""
finish() {
	if [[ -n $started ]]; then kill "$started" 2>/dev/null || true; fi
	"$wineserver" -k 2>/dev/null || true # its desktop knows only this display
	if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi
	rm -rf "$scratch"
}
trap finish EXIT
fail() {
	echo "console_window: $case: $*" >&2
	exit 1
}

# A Wine server left from other tests would keep the desktop it has, on no
# display: start afresh.
"$wineserver" -w

start_xvfb "$xvfb" "$scratch" || fail "no X server"

# Seconds since the epoch, to the millisecond, and since such a time.
now() { date +%s.%3N; }
since() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.2f", to - from }'; }
# Whether the started program has ended; its status is then in $scratch/status.
ended() { [[ -s $scratch/status ]]; }

(
	status=0
	"$wine" start /wait /unix "$exe" </dev/null >/dev/null 2>&1 || status=$?
	echo "$status" >"$scratch/status"
) &
started=$!
opened=$(now)

name=$(basename "$exe")
if [[ $case == ClosesAtOnceWithoutACommandInterpreter ]]; then
	for ((i = 0; i < 200; i++)); do
		ended && break
		sleep 0.05
	done
	ended || fail "still running 10 s after it was opened"
	[[ $(cat "$scratch/status") == 0 ]] || fail "status $(cat "$scratch/status")"
	if "$xdotool" search --name "$name\$" >/dev/null 2>&1; then
		fail "its window is still open"
	fi
	echo "console_window: $case: ended by itself, status 0"
	exit 0
fi

window=""
for ((i = 0; i < 300; i++)); do
	window=$("$xdotool" search --onlyvisible --name "$name\$" 2>/dev/null | head -n 1) || true
	[[ -n $window ]] && break
	ended && fail "ended without a window, status $(cat "$scratch/status")"
	sleep 0.05
done
[[ -n $window ]] || fail "no window with $name in its title within 15 s"
title=$("$xdotool" getwindowname "$window")
echo "console_window: window $window, \"$title\", after $(since "$opened") s"

sleep 3
ended && fail "closed by itself, status $(cat "$scratch/status")"
"$xwininfo" -id "$window" >/dev/null 2>&1 || fail "the window is gone after 3 s"

# The window's text: the nine lines of the table, then the prompt, on a line
# of its own and last.
shown() {
	local text
	text=$("$wine" "$console_text" "$name" </dev/null 2>"$scratch/console-text.err") || {
		cat "$scratch/console-text.err" >&2
		return 1
	}
	[[ $(head -n 9 <<<"$text") == "$table" && $(tail -n +10 <<<"$text") == "$prompt_start"* &&
		$(wc -l <<<"$text") == 10 ]] || {
		echo "$text" >"$scratch/shown"
		return 1
	}
}
for ((i = 0; i < 20; i++)); do
	shown && break
	sleep 0.1
done
shown || fail "the window shows, in place of the table and the prompt:
$(cat "$scratch/shown" 2>/dev/null)"

"$xdotool" windowfocus --sync "$window"
"$xdotool" key space
pressed=$(now)
for ((i = 0; i < 40; i++)); do
	ended && break
	sleep 0.05
done
ended || fail "still open 2 s after a key"
took=$(since "$pressed")
[[ $(cat "$scratch/status") == 0 ]] || fail "status $(cat "$scratch/status")"
if "$xwininfo" -id "$window" 2>/dev/null | grep -q IsViewable; then
	fail "the window is still shown after the program ended"
fi
echo "console_window: $case: open for 3 s, the table and the prompt shown, closed $took s after a key, status 0"
