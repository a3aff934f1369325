#!/bin/sh
# make-wine-prefixes.sh DIR WINE WINESERVER: makes the Wine prefixes the
# Windows tests run in, each kept once made: DIR/win32, 32-bit as 32-bit
# Windows is, and DIR/wow64, 64-bit, where a 32-bit program runs under WOW64
# as on 64-bit Windows; and beside each, NAME-no-cmd, the same without its
# command interpreter.
set -eu
dir=$1 wine=$2 wineserver=$3
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

for arch in win32 win64; do
	case $arch in win32) name=win32 ;; win64) name=wow64 ;; esac
	prefix=$dir/$name
	if [ ! -f "$prefix/.made" ]; then
		rm -rf "$prefix"
		mkdir -p "$dir"
		WINEARCH=$arch WINEPREFIX=$prefix "$wine" wineboot --init </dev/null
		WINEPREFIX=$prefix "$wineserver" --wait
		if ! grep -qx "#arch=$arch" "$prefix/system.reg"; then
			echo "make-wine-prefixes: $prefix: not a $arch prefix" >&2
			exit 1
		fi
		touch "$prefix/.made"
	fi

	if [ ! -f "$prefix-no-cmd/.made" ]; then
		rm -rf "$prefix-no-cmd"
		# Links, not copies, for all but the registry, which Wine rewrites.
		cp -al "$prefix" "$prefix-no-cmd"
		for f in "$prefix"/*.reg; do
			cp --remove-destination "$f" "$prefix-no-cmd/"
		done
		find "$prefix-no-cmd/drive_c/windows" -iname cmd.exe -exec rm -f {} +
		if WINEPREFIX=$prefix-no-cmd "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1; then
			echo "make-wine-prefixes: $prefix-no-cmd: a command interpreter still starts" >&2
			exit 1
		fi
		WINEPREFIX=$prefix-no-cmd "$wineserver" --wait
		touch "$prefix-no-cmd/.made"
	fi
done
