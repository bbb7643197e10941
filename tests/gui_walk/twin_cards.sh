#!/usr/bin/env bash
# The resume of a saved scan with two cards made alike (tests/fixtures'
# twin_card_a.img and twin_card_b.img: one size, format, layout, label and
# file names, other photos and volume IDs), through the real program under a
# virtual X server, as a new user. Not a CTest test: it needs Xvfb, xdotool,
# ImageMagick, unshare and root (the cards are served read-only by loop
# devices). See README.md.
#
#   twin_cards.sh PROGRAM FIXTURES_DIR OUT_DIR
#
# 1. Card A attached: its volume scanned, the scan saved on the way back.
# 2. A detached, B attached at A's device name (where no other work took it
#    meanwhile) and then at another: Continue is refused, the box says B's
#    volume serial is another.
# 3. B at A's old device name, A at another: Continue finds A and says so;
#    every file recovered is compared with card A's photo of that name and
#    its date.
# 4. The saved scan as one saved before scans kept their medium's identity
#    (its identity bytes zeroed), B alone attached, at A's old name and at
#    another: the question; Cancel, then Take It (what it recovers is card
#    B's photos). Between them A as well, neither card where the scan was
#    made: the box says they fit alike.
# 5. No card attached, in a mount namespace whose /sys/block lists only the
#    machine's disks: the box says no such medium is connected.
set -u
program=$(readlink -f "${1:?program}")
fixtures=$(cd "${2:?fixtures folder}" && pwd) || exit 1
out=${3:?output folder}
mkdir -p "$out" && out=$(cd "$out" && pwd)
display=${WALK_DISPLAY:-:97}
card_a=$fixtures/twin_card_a.img
card_b=$fixtures/twin_card_b.img
for f in "$card_a" "$card_b" "$fixtures/twin_cards.tsv"; do
    [ -e "$f" ] || { echo "missing $f (tests/fixtures/build_58_twin_cards.sh)"; exit 1; }
done

rm -rf "$out/shots" "$out/recovered" "$out/recovered-older" "$out/home"
mkdir -p "$out/shots" "$out/recovered" "$out/recovered-older" "$out/home"
home=$out/home
xvfb_pid=
app_pid=

# The loop devices of this walk, by device.
declare -A ours=()
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    local l
    for l in "${!ours[@]}"; do losetup -d "$l"; done
}
trap cleanup EXIT

# attach IMAGE [DEVICE]: sets $attached to the loop device serving IMAGE.
attach() {
    if [ $# -gt 1 ]; then
        losetup -r "$2" "$1" 2>/dev/null || return 1
        attached=$2
    else
        attached=$(losetup -r -f --show "$1") || return 1
    fi
    ours[$attached]=1
}
detach() { losetup -d "$1" && unset "ours[$1]"; sleep 2; }
# IMAGE at DEVICE once no other work holds it (a minute at most).
attach_at() {
    local i
    for ((i = 0; i < 300; i++)); do
        attach "$1" "$2" && return 0
        sleep 0.2
    done
    return 1
}

export DISPLAY=$display
Xvfb "$display" -screen 0 1600x1000x24 >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2

# The program's window stands at 375,150 (850x600) on this screen.
shot() { import -window root "$out/shots/$1.png"; }
window_shot() { import -window root -crop 850x600+375+150 +repage "$out/shots/$1.png"; }
top() { xdotool search --onlyvisible --name . 2>/dev/null | tail -1; }
# Waits until a window of that title is shown (a loaded machine can be slow).
shown() { timeout 60 xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1; sleep 1; }
# Waits until no window of that title is shown.
gone() {
    local i
    for ((i = 0; i < 120; i++)); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || { sleep 2; return; }
        sleep 0.5
    done
}
at() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
click() { at $((375 + $1)) $((150 + $2)) "${3:-1}"; }
# Waits for a message box beside the window (a minute at most); some boxes
# have no title, so windows are counted by their class.
wait_box() { # [HALF_SECONDS]: 120 unless told; says so when none came
    local i
    for ((i = 0; i < ${1:-120}; i++)); do
        [ "$(xdotool search --onlyvisible --class . 2>/dev/null | wc -l)" -ge 2 ] && { sleep 1; return 0; }
        sleep 0.5
    done
    [ $# -gt 0 ] || echo "no box shown"
    return 1
}
# A button of the message box in front, by its distance from the box's
# bottom right corner.
box_button() {
    wait_box
    eval "$(xdotool getwindowgeometry --shell "$(top)")"
    at $((X + WIDTH - $1)) $((Y + HEIGHT - 24)) 2
}
ok_box() { box_button 52; }
dialog_path() {
    local w; w=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1)
    [ -n "$w" ] || { echo "dialog not shown: $1"; return; }
    xdotool windowfocus --sync "$w"; sleep 0.3
    xdotool key ctrl+a; xdotool type --delay 20 "$2"; sleep 0.5
    xdotool windowfocus --sync "$w"; xdotool key Return; sleep 4
}
start_program() { # [DEVICE...]: in a namespace listing only these disks
    local env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
        XDG_CACHE_HOME="$home/.cache" ASAN_OPTIONS=detect_leaks=0)
    if [ $# -eq 0 ]; then
        "${env[@]}" "$program" >>"$out/stdout.log" 2>>"$out/stderr.log" &
    else
        local links="" d
        for d in "$@"; do links+="ln -s $(readlink -f "/sys/block/$d") /sys/block/$d; "; done
        unshare -m --propagation private bash -c "mount -t tmpfs walk-sysblock /sys/block && $links exec \"\$@\"" \
            walk "${env[@]}" "$program" >>"$out/stdout.log" 2>>"$out/stderr.log" &
    fi
    app_pid=$!
    sleep 3
}
quit_program() { xdotool windowfocus --sync "$(top)"; xdotool key ctrl+q; sleep 3; app_pid=; }
continue_resume() { click 776 574 1; wait_box; }
recover_all() { # FOLDER: every file of the loaded scan
    ok_box; click 29 78 1; click 775 576 2; dialog_path "Open Directory" "$1"
}
# Back from the results; a scan resumed from its saved file is not offered
# for saving again, so the question (No) comes only where it is asked.
back_to_resume() { click 17 17 1; if wait_box 10; then at 836 449 3; fi; }
# compare_with CARD FOLDER LABEL: each recovered file against the photo CARD
# holds under its name, its bytes and its date. Of card B taken for card A's
# scan come A's names, sizes and dates over whatever B holds at A's places.
compare_with() {
    local image serial path source f bytes date
    while IFS=$'\t' read -r image serial path source; do
        [ "$image" = "$1" ] || continue
        f=$2/Root$path
        bytes=same date=same
        cmp -s "$f" "$fixtures/media/$source" || bytes=DIFFER
        [ "$(stat -c %Y "$f" 2>/dev/null)" = "$(stat -c %Y "$fixtures/media/$source")" ] || date=DIFFERS
        echo "$3: bytes $bytes, date $date: $path"
    done <"$fixtures/twin_cards.tsv"
}

# 1. Card A scanned, the scan saved.
attach "$card_a"; a_dev=$attached
echo "card A at $a_dev"
start_program
shown "License Agreement"; at 1038 643 1         # I Agree
gone "License Agreement"; shown "^Vantrel Pelorix Dirud Orezidev$"
click 425 326 8                                 # Recover Photo, Audio & Video
xdotool mousemove 475 284 click 1; sleep 0.5     # the list takes the keys
xdotool type --delay 20 EOS_DIGITAL; sleep 1; window_shot drive-card-a
click 775 574 1; ok_box                         # Scan Now; Scan Completed
click 17 17 1; wait_box; at 746 449 3           # Back; Save Scan Information? Yes
dialog_path "Save Scan Information" "$home/card-a-scan"
[ -e "$home/card-a-scan" ] || { shot not-saved; echo "the scan was not saved: see $out/shots"; exit 1; }
wait_box; at 918 483 3; click 16 15 3           # saved; back to the start window

# 2. Card B at A's device name, then at another.
detach "$a_dev"
if attach_at "$card_b" "$a_dev"; then
    echo "card B at $a_dev"
    click 573 415 4; continue_resume; window_shot resume_other_card_refused; ok_box
    attach "$card_b"; b_dev=$attached; detach "$a_dev"
else
    echo "card B: $a_dev stayed taken"
    click 573 415 4
    attach "$card_b"; b_dev=$attached
fi
echo "card B at $b_dev"
continue_resume; window_shot resume_media_nearest; ok_box

# 3. B back at A's old name, A at another: found, recovered.
if attach_at "$card_b" "$a_dev"; then detach "$b_dev"; b_dev=$a_dev; fi
attach "$card_a"; a_dev=$attached
echo "card B at $b_dev, card A at $a_dev"
continue_resume; window_shot resume_found_under_another_name; ok_box; sleep 4
recover_all "$out/recovered"
compare_with twin_card_a.img "$out/recovered" "card A recovered"
back_to_resume

# 4. The scan as saved before identities were kept; B alone.
older=$home/card-a-older-scan
cp "$home/card-a-scan" "$older"
dd if=/dev/zero of="$older" bs=1 seek=$((160 + 2552)) count=32 conv=notrunc status=none
detach "$a_dev"
click 65 370 3; dialog_path "Open File" "$older"
continue_resume; window_shot resume_older_scan_question; box_button 52; window_shot older_scan_cancelled
# Both attached before B leaves A's old name, so that neither takes it.
attach "$card_b"; b2_dev=$attached
attach "$card_a"; a_dev=$attached
detach "$b_dev"
echo "card B at $b2_dev, card A at $a_dev: neither where the scan was made"
continue_resume; window_shot resume_media_alike; ok_box
detach "$a_dev"
echo "card B at $b2_dev"
continue_resume; window_shot resume_older_scan_question_moved; box_button 137; sleep 4
recover_all "$out/recovered-older"
compare_with twin_card_a.img "$out/recovered-older" "card B taken"
back_to_resume
quit_program
detach "$b2_dev"

# 5. No card attached, the program seeing only the machine's own disks.
machine_disks=()
for d in /sys/block/*; do
    d=${d##*/}
    case $d in loop* | ram* | zram* | dm-* | md*) ;; *) machine_disks+=("$d") ;; esac
done
start_program "${machine_disks[@]}"
sleep 5
click 573 415 4; continue_resume; window_shot resume_media_not_found; ok_box
quit_program
grep -q "ERROR: AddressSanitizer" "$out/stderr.log" && echo "sanitizer errors: see $out/stderr.log"
echo "screenshots: $out/shots"
