#!/usr/bin/env bash
# bench/startup.sh [PROGRAM]
#
# What a run of times-table costs, against the floor of any process at all:
# /bin/true, started and ended the same way. Both are timed from start to
# exit by hyperfine, with no shell between, standard input at end of file
# and standard output on /dev/null, all on one CPU, so that moving new
# processes between CPUs does not swamp what they cost. The timing goes in
# rounds that take the two in turn, so that a machine which gets busier or
# quieter meanwhile weighs on both alike; the ratio of the medians of all
# their runs is the figure. Then strace counts the write(2) calls that carry
# the table when standard output is a file and when it is a pipe; musl's
# stdio writes with writev(2), which counts the same.
#
# PROGRAM defaults to the native build, build/default/times-table. ROUNDS
# (default 10) and RUNS (runs of each command in a round, default 500) set
# how long it takes. Needs hyperfine and strace (Debian: apt-get install
# hyperfine strace). Exits 1 when the run costs more than 1.15 times
# /bin/true or the table takes more than one write.
set -euo pipefail

program=${1:-build/default/times-table}
rounds=${ROUNDS:-10}
runs=${RUNS:-500}
bound=1.15

for tool in hyperfine strace taskset; do
	command -v "$tool" >/dev/null ||
		{ echo "startup.sh: $tool: not found (apt-get install $tool)" >&2; exit 2; }
done
[ -x "$program" ] || { echo "startup.sh: $program: not an executable" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# hyperfine gives the commands it times no standard input, so the program
# meets end of file and ends without waiting; make sure of that first.
"$program" </dev/null >/dev/null

# Each command's run times, one a line, from hyperfine's JSON.
times_of() {
	awk -v want="$2" '
		/"command":/ { mine = index($0, "\"" want "\"") > 0 }
		/"times": \[/ { inside = mine; next }
		inside && /\]/ { inside = 0 }
		inside { gsub(/[ ,]/, ""); print }
	' "$1"
}
median() {
	sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The last CPU this process may use.
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/.*[,-]//')

for ((round = 1; round <= rounds; round++)); do
	if ((round % 2)); then order=("$program" /bin/true); else order=(/bin/true "$program"); fi
	taskset -c "$cpu" hyperfine --shell=none --warmup 50 --runs "$runs" --style none \
		--export-json "$scratch/round.json" "${order[@]}"
	times_of "$scratch/round.json" "$program" >>"$scratch/program.times"
	times_of "$scratch/round.json" /bin/true >>"$scratch/true.times"
done
medians=("$(median <"$scratch/program.times")" "$(median <"$scratch/true.times")")
samples=$(wc -l <"$scratch/program.times")

# The write(2) and writev(2) calls on standard output while the program runs.
writes() {
	grep -c -E '^writev?\(1,' "$1" || true
}
strace -qq -e trace=write,writev -e signal=none -o "$scratch/file.trace" \
	"$program" </dev/null >"$scratch/table.txt"
strace -qq -e trace=write,writev -e signal=none -o "$scratch/pipe.trace" \
	"$program" </dev/null | cat >/dev/null
to_file=$(writes "$scratch/file.trace")
to_pipe=$(writes "$scratch/pipe.trace")

awk -v p="${medians[0]}" -v t="${medians[1]}" -v f="$to_file" -v q="$to_pipe" -v b="$bound" -v n="$samples" '
BEGIN {
	ratio = p / t
	printf "runs of each:       %d\n", n
	printf "times-table median: %.1f us\n", p * 1e6
	printf "/bin/true median:   %.1f us\n", t * 1e6
	printf "ratio of medians:   %.3f (bound %.2f)\n", ratio, b
	printf "write(2) calls for the table: %d to a file, %d to a pipe\n", f, q
	exit !(ratio <= b && f == 1 && q == 1)
}'
