#!/usr/bin/env bash
# bench/instructions.sh [PROGRAM]
#
# The instructions that a run of times-table executes from start to exit,
# against those of bench/floor.c: a C program that makes only the table's
# 54 printf calls. The floor is built as the program is, optimised, as a
# position-independent executable, and linked with -z relro -z now, so
# that both pay the same for the dynamic loader. callgrind counts both,
# with standard input at end of file, so that the program does not wait.
# A count does not depend on how busy the machine is.
#
# PROGRAM defaults to the native build, build/default/times-table. Needs
# valgrind and a C compiler (Debian: apt-get install valgrind gcc). Exits 1
# when the program executes more than 1.16 times the floor's instructions,
# or when the floor's output differs from the program's.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/default/times-table}
bound=1.16

for tool in valgrind cc; do
	command -v "$tool" >/dev/null ||
		{ echo "instructions.sh: $tool: not found (apt-get install ${tool/cc/gcc})" >&2; exit 2; }
done
[ -x "$program" ] || { echo "instructions.sh: $program: not an executable" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cc -O3 -fPIE -pie -Wl,-z,relro,-z,now bench/floor.c -o "$scratch/floor"
cmp <("$scratch/floor") <("$program" </dev/null) ||
	{ echo "instructions.sh: the floor writes another table than $program" >&2; exit 1; }

# count COMMAND: the instructions callgrind counts for it.
count() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" </dev/null 2>&1 >/dev/null |
		sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
floor=$(count "$scratch/floor")
ours=$(count "$program")
ratio=$(awk -v a="$ours" -v b="$floor" 'BEGIN { printf "%.3f", a / b }')
echo "instructions: $program $ours, the floor $floor, ratio $ratio (bound: $bound)"
awk -v r="$ratio" -v b="$bound" 'BEGIN { exit !(r <= b) }' ||
	{ echo "instructions.sh: $program executes more than $bound times the floor's instructions" >&2; exit 1; }
