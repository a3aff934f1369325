# Sourced by the scripts that need an X server of their own.
# start_xvfb XVFB DIR: starts the X server XVFB on a free display, which it
# picks itself (-displayfd), waits until it is up, sets server to its pid
# and exports DISPLAY. Its log is DIR/xvfb.log; returns 1 when it does not
# come up.
start_xvfb() {
	local xvfb=$1 dir=$2 i
	exec 3>"$dir/display"
	"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$dir/xvfb.log" 2>&1 &
	server=$!
	exec 3>&-
	for ((i = 0; i < 100; i++)); do
		[[ -s $dir/display ]] && break
		sleep 0.1
	done
	if [[ ! -s $dir/display ]]; then
		echo "the X server did not start: $(cat "$dir/xvfb.log")" >&2
		return 1
	fi
	export DISPLAY=:$(cat "$dir/display")
}
