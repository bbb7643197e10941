#!/usr/bin/env bash
# Compares the save rate of scan_bench --out (every find of an image saved
# through the saving thread) with cp copying the same files, in one run.
#
#   bench/save_vs_cp.sh IMAGE [BUILD_DIR]     (default: build-rel, else build)
#
# Both write into a private temporary folder on the file system of $TMPDIR
# and read from the page cache (the image and the saved files are read once
# before they are timed). Prints both rates and their ratio; exits 0 when the
# save takes at most 1.5 times as long as cp, 3 when not.
set -euo pipefail

image=${1:?usage: save_vs_cp.sh IMAGE [BUILD_DIR]}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
build=${2:-}
if [ -z "$build" ]; then
    if [ -x "$src/build-rel/bench/scan_bench" ]; then build=$src/build-rel; else build=$src/build; fi
fi
bench=$build/bench/scan_bench
[ -x "$bench" ] || { echo "no $bench: build the scan_bench target first" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
mkdir "$work/saved" "$work/copied"

cat "$image" > /dev/null
out=$("$bench" "$image" --out "$work/saved")
echo "$out"
save_s=$(echo "$out" | sed -n 's/^saved [0-9]* bytes in \([0-9.]*\) s.*/\1/p')
bytes=$(du -sb "$work/saved" | cut -f1)
files=$(find "$work/saved" -type f | wc -l)

find "$work/saved" -type f -exec cat {} + > /dev/null
sync
start=$(date +%s.%N)
cp -r "$work/saved/Root" "$work/copied/"
end=$(date +%s.%N)

awk -v b="$bytes" -v f="$files" -v s="$start" -v e="$end" -v save="$save_s" 'BEGIN {
    cp = e - s
    printf "cp copied %d bytes in %d files in %.3f s: %.1f MB/s\n", b, f, cp, b / 1e6 / cp
    printf "save time / cp time: %.2f\n", save / cp
    exit (save <= 1.5 * cp) ? 0 : 3
}'
