#!/usr/bin/env bash
# A walk through the real program under a virtual X server, as a new user:
# every task window in one run, in one of two orders, with a screenshot of
# each step to look at by eye. Not a CTest test: it needs Xvfb, xdotool,
# ImageMagick, python3-fusepy and root (the fixture images are served
# read-only by loop devices, one card through a medium that can be pulled).
# See README.md.
#
#   walk.sh PROGRAM FIXTURES_DIR OUT_DIR [order1|order2]
set -u
program=${1:?program}
fixtures=${2:?fixtures folder}
# losetup lists backing files by absolute path.
fixtures=$(cd "$fixtures" && pwd) || exit 1
out=${3:?output folder}
order=${4:-order1}
display=${WALK_DISPLAY:-:77}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$out/shots" "$out/recovered"
home=$(mktemp -d)
made_loops=()
xvfb_pid=
app_pid=
card_mnt=$(mktemp -d)
medium_pid=

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    for l in "${made_loops[@]}"; do losetup -d "$l"; done
    if [ -n "$medium_pid" ]; then
        fusermount -u "$card_mnt" 2>/dev/null
        wait "$medium_pid" 2>/dev/null
    fi
    rmdir "$card_mnt"
    rm -rf "$home"
}
trap cleanup EXIT

# A loop device serving image read-only: the one already there (even over a
# file made again since, which the listing marks "(deleted)"), or a new one.
loop_for() {
    local image=$1 found
    found=$(losetup -a | grep -F "($image" | head -1 | cut -d: -f1)
    if [ -z "$found" ]; then
        found=$(losetup -r -f --show "$image") || return 1
        made_loops+=("$found")
    fi
    echo "$found"
}

for img in mbr_disk fat32 dated_exfat dated_ntfs dated_fat hfs_classic; do
    loop_for "$fixtures/$img.img" >/dev/null
done

# A card that can be pulled and put back: the FAT32 image served through
# bench/failing_medium.py, whose reads fail while $pulled exists, attached
# read-only as a loop device (its disk is listed as "src.img Media").
pulled=$out/card-pulled
rm -f "$pulled"
python3 "$here/../../bench/failing_medium.py" "$fixtures/fat32.img" "$card_mnt" --gone-while "$pulled" \
    >"$out/medium.log" 2>&1 &
medium_pid=$!
for _ in $(seq 100); do [ -e "$card_mnt/src.img" ] && break; sleep 0.1; done
card_dev=$(losetup -r -f --show "$card_mnt/src.img") && made_loops+=("$card_dev")

export DISPLAY=$display
Xvfb "$display" -screen 0 1600x1000x24 >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2

n=0
shot() { n=$((n + 1)); import -window root "$(printf '%s/shots/%02d-%s.png' "$out" "$n" "$1")"; }
top() { xdotool search --onlyvisible --name . 2>/dev/null | tail -1; }
# Clicks at x,y of the window in front (its top left corner is 0,0).
click() {
    local w; w=$(top)
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
    sleep "${3:-1}"
}
# Clicks at x,y of the window given (the player's window may be in front).
click_in() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
    sleep "${4:-1}"
}
focus() { xdotool windowfocus --sync "$(top)" 2>/dev/null; sleep 0.3; }
key() { focus; xdotool key "$@"; sleep 1; }
type_text() { focus; xdotool type --delay 20 "$1"; sleep 0.5; }
# Types a path into the file dialog of the title once it is shown, and
# presses Return there (a loaded machine can show it seconds late).
dialog_path() {
    local w; w=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1)
    [ -n "$w" ] || { echo "dialog not shown: $1"; return; }
    xdotool windowfocus --sync "$w"; sleep 0.3
    xdotool key ctrl+a; xdotool type --delay 20 "$2"; sleep 0.5
    xdotool windowfocus --sync "$w"; xdotool key Return; sleep 1
}
# The message box that ends a scan, and the question on leaving results.
ok_box() { xdotool mousemove 916 542 click 1; sleep 2; }
# No is pressed by its key on the box in front (the box is as wide as its
# title bar's text, so its buttons stand where that puts them); where no box
# came, nothing is pressed.
answer_no() {
    sleep 1
    if [ "$(xdotool search --onlyvisible --class . 2>/dev/null | wc -l)" -ge 2 ]; then
        xdotool windowfocus --sync "$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1)"
        xdotool key n
    fi
    sleep 3
}

# Other work on the machine may attach and detach loop devices: every such
# notice makes the program read its disks again, a few seconds in which its
# lists and buttons take no click. Before a choice, a scan and a dialog the
# walk waits until the kernel has told of no block device for a while.
quiet() {
    python3 - <<'PY'
import select, socket, time
notices = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, 15)  # kernel uevents
notices.bind((0, 1))
start = last = time.time()
while time.time() - last < 8 and time.time() - start < 180:
    if select.select([notices], [], [], 0.5)[0] and b"SUBSYSTEM=block" in notices.recv(65536):
        last = time.time()
PY
}
# Chooses a row of the drive or imaging list by typing its name.
choose() { quiet; click 100 134 0.5; type_text "$1"; sleep 1; }
scan_now() { quiet; click 775 574 5; shot "scan-$1"; ok_box; shot "results-$1"; }
back_from_results() { click 17 17 2; answer_no; shot "back"; }
# OK of the small dialog in front (bottom right).
ok_dialog() {
    eval "$(xdotool getwindowgeometry --shell "$(top)")"
    xdotool mousemove $((X + WIDTH - 62)) $((Y + HEIGHT - 23)) click 1
    sleep 2
}
advanced() { quiet; click 768 522 3; shot "advanced"; click 318 50 1; shot "range"; ok_dialog; }

start_program() {
    HOME=$home ASAN_OPTIONS=detect_leaks=0 "$program" >"$out/stdout.log" 2>"$out/stderr.log" &
    app_pid=$!
    sleep 8
    shot license
    click 561 393 8
    shot start
}

journey_a() { # raw scan of a disk, Back, then a FAT volume
    click 425 326 5; choose "dated_fat.img"; scan_now raw-disk; back_from_results
    choose "DATEDFAT"; scan_now fat; back_from_results
    click 16 15 3
}
journey_b() { # the three modes, Back from each, NTFS and exFAT
    click 425 326 5
    choose "DATEDNT"; scan_now ntfs
    click 139 52 2; shot file-types; back_from_results
    choose "Untitled-ExFAT"; scan_now exfat
    click 236 52 2; shot filtered; back_from_results
    choose "FIXFAT32"; scan_now fat32
    click 42 52 2; shot folders; back_from_results
    click 16 15 3
}
journey_c() { # resume window, Back, drive window lists every disk
    click 573 415 4; shot resume; click 16 15 3
    click 425 326 5; shot drive-list
    xdotool mousemove 600 450 click 5 click 5 click 5 click 5; sleep 1; shot drive-list-end
    click 16 15 3
}
journey_d() { # an image of a disk, compared with the loop devices serving it
    # The imaging list chooses disks (a region of one through Advanced
    # Settings), so the disk's own name is typed; several loop devices may
    # serve that image (older ones over a file made again since).
    click 275 415 4; choose "dated_ntfs.img"; advanced; shot imaging
    quiet; click 776 574 1; dialog_path "Creating Media Image to Save" "$out/x.img"; sleep 3; shot imaged
    xdotool mousemove 892 440 click 1; sleep 3
    local dev same=
    for dev in $(losetup -a | grep -F "($fixtures/dated_ntfs.img" | cut -d: -f1); do
        if head -c "$(blockdev --getsize64 "$dev")" "$out/x.img.dmg" | cmp -s - "$dev"; then same=$dev; fi
    done
    if [ -n "$same" ]; then echo "image: same bytes as $same"; else echo "image: DIFFERS from every dated_ntfs.img device"; fi
    click 16 15 3
}
journey_e() { # recover everything of a volume, compare with the volume's files
    click 425 326 5; choose "Untitled-ExFAT"; scan_now recover
    quiet; click 29 78 1; click 775 576 1; dialog_path "Open Directory" "$out/recovered"; sleep 3; shot recovered
    back_from_results; click 16 15 3
    local dev mnt; dev=$(loop_for "$fixtures/dated_exfat.img"); mnt=$(mktemp -d)
    if mount.exfat-fuse -o ro "$dev" "$mnt" >/dev/null 2>&1; then
        (cd "$mnt" && find . -type f -print0) | while IFS= read -r -d '' f; do
            if cmp -s "$mnt/$f" "$out/recovered/Root/$f" \
               && [ "$(stat -c %Y "$mnt/$f")" = "$(stat -c %Y "$out/recovered/Root/$f")" ]; then
                echo "recovered: same $f"
            else
                echo "recovered: DIFFERS $f"
            fi
        done
        umount "$mnt"
    fi
    rmdir "$mnt"
}
journey_f() { # advanced settings from the drive and the imaging windows
    click 425 326 5; choose "FIXFAT32"; advanced; click 16 15 3
    click 275 415 4; choose "FIXFAT32"; advanced; click 16 15 3
}
# The card pulled: its reads fail, and the kernel lets go of the pages it
# kept of it, as when a card is taken out. Put back: it reads again.
pull_card() { touch "$pulled"; blockdev --flushbufs "$card_dev"; }
put_back_card() { rm -f "$pulled"; }
# Whether the player shows the find of that name within a few seconds.
plays() { timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
said() { if plays "$2"; then echo "$1: $2 plays"; else echo "$1: $2 not played"; fi; }
journey_h() { # previews of a card that stops answering and is put back
    click 425 326 5; choose "src.img"; key Down; scan_now card
    local results; results=$(top)
    click_in "$results" 103 150 2; click_in "$results" 381 391 3  # Music, tune.mp3
    xdotool mousemove 662 408 click 1; sleep 0.5                   # the notice: not again,
    xdotool mousemove 945 454 click 1; sleep 1                     # OK
    said "card" tune.mp3; shot card-sound
    pull_card
    click_in "$results" 108 174 2; click_in "$results" 377 391 3   # Videos, clip.mov
    said "card pulled" clip.mov; shot card-movie-pulled
    click_in "$results" 103 150 2; click_in "$results" 381 391 3   # tune.mp3
    said "card pulled" tune.mp3; shot card-sound-pulled
    click_in "$results" 149 126 2; click_in "$results" 400 373 3   # 100CAMERA, IMG_0002.JPG
    shot card-photo-pulled
    put_back_card
    click_in "$results" 103 150 2; click_in "$results" 381 391 3
    said "card put back" tune.mp3; shot card-sound-back
    click_in "$results" 149 126 2; click_in "$results" 400 373 3
    shot card-photo-back
    back_from_results; click 16 15 3
}
journey_g() { # keyboard only; Ctrl+Q ends the program
    key Tab; shot tab; key shift+Tab; key Return; sleep 4; shot drive-by-keyboard
    key Tab; key Down; key Down; shot down
    key ctrl+q; sleep 3
    if kill -0 "$app_pid" 2>/dev/null; then echo "ctrl+q: program still running"; else echo "ctrl+q: quit"; app_pid=; fi
}

start_program
case $order in
order1) for j in a b c d e f h g; do echo "journey $j"; journey_$j; done ;;
*) for j in c f h d b a e g; do echo "journey $j"; journey_$j; done ;;
esac
grep -q "ERROR: AddressSanitizer" "$out/stderr.log" && echo "sanitizer errors: see $out/stderr.log"
echo "screenshots: $out/shots"
