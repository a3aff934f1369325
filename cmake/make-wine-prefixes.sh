#!/bin/sh
# make-wine-prefixes.sh DIR WINE WINESERVER: makes DIR/prefix, a Wine prefix,
# and DIR/no-cmd, the same without its command interpreter. Both are kept
# once made.
set -eu
dir=$1 wine=$2 wineserver=$3
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

if [ ! -f "$dir/prefix/.made" ]; then
	rm -rf "$dir/prefix"
	mkdir -p "$dir"
	WINEPREFIX=$dir/prefix "$wine" wineboot --init </dev/null
	WINEPREFIX=$dir/prefix "$wineserver" --wait
	touch "$dir/prefix/.made"
fi

if [ ! -f "$dir/no-cmd/.made" ]; then
	rm -rf "$dir/no-cmd"
	# Links, not copies, for all but the registry, which Wine rewrites.
	cp -al "$dir/prefix" "$dir/no-cmd"
	for f in "$dir"/prefix/*.reg; do
		cp --remove-destination "$f" "$dir/no-cmd/"
	done
	find "$dir/no-cmd/drive_c/windows" -iname cmd.exe -exec rm -f {} +
	if WINEPREFIX=$dir/no-cmd "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1; then
		echo "make-wine-prefixes: $dir/no-cmd: a command interpreter still starts" >&2
		exit 1
	fi
	WINEPREFIX=$dir/no-cmd "$wineserver" --wait
	touch "$dir/no-cmd/.made"
fi
