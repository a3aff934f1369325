#!/usr/bin/env bash
# bench/idle.sh [PROGRAM] [SECONDS]
#
# What a wait costs while nobody types: the context switches that a
# waiting process makes in SECONDS (20 unless given), read from
# /proc/PID/status. An interactive bash in a tmux session runs each in
# turn:
#
# - PROGRAM (build/default/times-table unless given) in the foreground;
# - PROGRAM in the background, where job control stops it;
# - bash's own read -n1 -s, the shell itself as the waiting process.
#
# A context switch is counted whenever the process gives up the processor
# or has it taken away, so a process that sleeps until something happens
# makes none. Linux only; needs tmux (apt-get install tmux). Exits 1 when
# PROGRAM makes more than 2 in the foreground, or is not stopped in the
# background.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/default/times-table}")
seconds=${2:-20}
bound=2

command -v tmux >/dev/null || { echo "idle.sh: tmux: not found (apt-get install tmux)" >&2; exit 2; }
[ -x "$program" ] || { echo "idle.sh: $program: not an executable" >&2; exit 2; }

session=times-table-idle-$$
scratch=$(mktemp -d)
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$scratch"' EXIT
# A server of its own, so that no other tmux session is touched.
export TMUX_TMPDIR=$scratch
tmux new-session -d -s "$session" -x 100 -y 30 "env -i HOME=$scratch TERM=xterm PS1='$ ' bash --norc --noprofile -i"
shell=$(tmux display-message -p -t "$session" '#{pane_pid}')

# switches PID: the context switches PID has made so far.
switches() {
	awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$1/status"
}
# state PID: the process's state, as /proc/PID/stat has it: S sleeping,
# T stopped.
state() {
	sed 's/^.*) \(.\).*$/\1/' "/proc/$1/stat"
}
# child: the PID of the shell's one child, once it has one.
child() {
	local pid i
	for ((i = 0; i < 100; i++)); do
		pid=$(cat "/proc/$shell/task/$shell/children" 2>/dev/null || true)
		[[ -n ${pid// /} ]] && { echo "${pid// /}"; return; }
		sleep 0.1
	done
	echo "idle.sh: the shell started no process" >&2
	exit 1
}
# no_child: waits until the shell has no child left.
no_child() {
	local i
	for ((i = 0; i < 100; i++)); do
		[[ -z $(cat "/proc/$shell/task/$shell/children" 2>/dev/null || true) ]] && return
		sleep 0.1
	done
	echo "idle.sh: a process is still running" >&2
	exit 1
}
# count PID: the context switches PID makes in the time, once it has
# settled.
count() {
	local first
	sleep 1
	first=$(switches "$1")
	sleep "$seconds"
	echo $(($(switches "$1") - first))
}

tmux send-keys -t "$session" "$program >/dev/null" Enter
pid=$(child)
foreground=$(count "$pid")
tmux send-keys -t "$session" k
no_child

tmux send-keys -t "$session" "$program >/dev/null &" Enter
pid=$(child)
background=$(count "$pid")
background_state=$(state "$pid")
tmux send-keys -t "$session" "kill -KILL %1" Enter
no_child

sleep 1
tmux send-keys -t "$session" "read -n1 -s" Enter
sleep 1
reader=$(count "$shell")
tmux send-keys -t "$session" k

echo "idle: context switches in $seconds s while nobody types"
echo "  $program in the foreground: $foreground (bound: $bound)"
echo "  $program in the background: $background, state $background_state"
echo "  bash's read -n1 -s: $reader"
((foreground <= bound)) ||
	{ echo "idle.sh: $program makes more than $bound context switches in the foreground" >&2; exit 1; }
[[ $background_state == T ]] ||
	{ echo "idle.sh: $program is not stopped in the background (state $background_state)" >&2; exit 1; }
