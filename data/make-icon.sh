#!/bin/sh
# data/make-icon.sh: makes data/times-table.ico, the Windows icon, from
# data/times-table.svg: 16, 32 and 48 pixels square. Run it again after a
# change to the SVG and commit both; building needs neither tool. Needs
# rsvg-convert and icotool (Debian: apt-get install librsvg2-bin icoutils).
set -eu
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for size in 16 32 48; do
	rsvg-convert -w "$size" -h "$size" times-table.svg -o "$scratch/$size.png"
done
icotool -c -o times-table.ico "$scratch/16.png" "$scratch/32.png" "$scratch/48.png"
