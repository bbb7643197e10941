#!/usr/bin/env bash
# Compares the raw scan with a carving tool from Debian (photorec, package
# testdisk) on the same 256 MiB image of media and filler, in one run.
#
#   bench/compare_photorec.sh [BUILD_DIR]     (default: build-rel, else build)
#
# The image holds real photos, audio and video (the test media, the test
# audio files, and a few camera-sized JPEGs made here) and the still images
# and documents of the other types at sector boundaries, with pseudo-random
# filler of varied length between them. Both tools read it from the page cache; the
# image and photorec's output live in a private temporary folder that is
# removed at the end. Prints both rates and their ratio; exits 0 when the scan
# is at least twice as fast as photorec, 3 when not.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    if [ -x "$src/build-rel/bench/scan_bench" ]; then build=$src/build-rel; else build=$src/build; fi
fi
bench=$build/bench/scan_bench
[ -x "$bench" ] || { echo "no $bench: build the scan_bench target first" >&2; exit 1; }

if ! command -v photorec > /dev/null; then
    echo "photorec is missing: installing testdisk" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y testdisk > /dev/null || { $sudo apt-get update > /dev/null && $sudo apt-get install -y testdisk > /dev/null; }
fi
for tool in python3 convert exiftool; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (see scripts/packages-test.txt)" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT

# The media: the test media and audio files (made now when the build has
# none), and a few camera-sized JPEGs with EXIF data.
media=$build/fixtures/media
if [ ! -s "$media/manifest.tsv" ]; then
    bash "$src/tests/fixtures/build_10_media.sh" "$work/fixtures" > /dev/null
    media=$work/fixtures/media
fi
audio=$build/fixtures/audio
if [ ! -s "$audio/manifest.tsv" ]; then
    bash "$src/tests/fixtures/build_16_audio.sh" "$work/fixtures" > /dev/null
    audio=$work/fixtures/audio
fi
# The still images and documents (made now when the build has none).
images=$build/fixtures/images
if [ ! -s "$images/manifest.tsv" ]; then
    bash "$src/tests/fixtures/build_12_images.sh" "$work/fixtures" > /dev/null
    images=$work/fixtures/images
fi
mkdir -p "$work/big"
for n in 1 2 3; do
    convert -size 1600x1200 -seed $n plasma: -quality 92 "$work/big/camera_$n.jpg"
    exiftool -q -overwrite_original -Make="Bench Optics" -Model="BO-$n" \
        -DateTimeOriginal="2022:0$n:1$n 12:00:00" -ModifyDate="2022:0$n:1$n 12:00:00" "$work/big/camera_$n.jpg"
done

image=$work/bench.img
python3 - "$image" "$media" "$work/big" "$audio" "$images" <<'PY'
import os
import random
import sys

image, media_dir, big_dir = sys.argv[1:4]
media_dirs = [media_dir] + sys.argv[4:]
SIZE = 256 << 20
SECTOR = 512
rng = random.Random(20240613)

small = [os.path.join(d, n) for d in media_dirs for n in sorted(os.listdir(d)) if n != "manifest.tsv"]
big = [os.path.join(big_dir, n) for n in sorted(os.listdir(big_dir))]
blobs = {p: open(p, "rb").read() for p in small + big}

out = bytearray()
while True:
    out += rng.randbytes(rng.randrange(0, 96) * SECTOR + rng.randrange(0, SECTOR))
    out += b"\0" * ((-len(out)) % SECTOR)
    path = rng.choice(big) if rng.random() < 0.3 else rng.choice(small)
    data = blobs[path]
    if len(out) + len(data) > SIZE:
        break
    out += data
out += rng.randbytes(SIZE - len(out))
with open(image, "wb") as f:
    f.write(out[:SIZE])
PY

bytes=$(stat -c %s "$image")
cat "$image" > /dev/null   # both tools read from the page cache

scan_line=$("$bench" "$image" | tail -n 1)
scan_rate=$(sed -n 's/.*: \([0-9.]*\) MB\/s.*/\1/p' <<< "$scan_line")

mkdir -p "$work/photorec"
start=$(date +%s.%N)
( cd "$work/photorec" && TERM=${TERM:-xterm} photorec /log /d "$work/photorec/recup" /cmd "$image" partition_none,search > /dev/null 2>&1 )
end=$(date +%s.%N)
photorec_files=$(find "$work/photorec" -path '*recup*' -type f | wc -l)
photorec_rate=$(python3 -c "print('%.1f' % ($bytes / 1e6 / ($end - $start)))")

echo "scan_bench: $scan_line"
echo "photorec:   carved $bytes bytes in $(python3 -c "print('%.3f' % ($end - $start))") s: $photorec_rate MB/s, $photorec_files files saved"
ratio=$(python3 -c "print('%.2f' % ($scan_rate / $photorec_rate))")
echo "rate ratio scan_bench / photorec: $ratio (target 2)"
python3 -c "import sys; sys.exit(0 if $scan_rate >= 2 * $photorec_rate else 3)"
