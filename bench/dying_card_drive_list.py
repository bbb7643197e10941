#!/usr/bin/env python3
"""What an idle dying card costs the program's drive list while other disks
come and go: the card (a FAT32 image every read of which fails, each failed
read taking --fail-delay milliseconds, as a card reader waits for its
time-out) served by failing_medium.py and attached as a loop device, and
beside it two small sound images, one of them attached or detached every
--every seconds; drive_list_bench lists these three disks only (a sysfs tree
of links to them), loading the list after every notice as the program does,
for --seconds. Then the card's failed reads over that time: all of them, and
those the drive list's own failed reads asked for (damage/own_reads.py: not
those of other programs that list the machine's disks and read the card too),
the loads, and what the last load said of the card.

    dying_card_drive_list.py [--seconds 120] [--fail-delay 1000] [--every 5]
                             [--bench build-release/bench/drive_list_bench]

Needs root (loop devices, FUSE), python3-fusepy, mkfs.vfat and losetup."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from damage.common import FAILING_MEDIUM  # noqa: E402
from damage.medium import detach, unmount  # noqa: E402
from damage.openers import OpenerWatch  # noqa: E402
from damage.own_reads import load, own_failed_reads  # noqa: E402

MIB = 1 << 20


def fat_image(path, mib):
    with open(path, "wb") as f:
        f.truncate(mib * MIB)
    subprocess.run(["mkfs.vfat", "-F", "32", path], check=True, stdout=subprocess.DEVNULL)


def attach(image, view, ro=True):
    """image attached to a free loop device, shown in view before it is
    attached (its attach is then a disk the view holds); the device."""
    for _ in range(20):
        device = subprocess.check_output(["losetup", "-f"]).decode().strip()
        name = os.path.basename(device)
        link = os.path.join(view, "block", name)
        os.symlink("/sys/block/" + name, link)
        args = ["losetup"] + (["-r"] if ro else []) + ["--direct-io=off", device, image]
        if subprocess.run(args, stderr=subprocess.DEVNULL).returncode == 0:
            return device
        os.unlink(link)  # taken meanwhile by other work
        time.sleep(0.1)
    raise RuntimeError("no loop device for %s" % image)


def let_go(device, view):
    detach(device)
    time.sleep(0.5)  # the detach is reported while the view still holds it
    try:
        os.unlink(os.path.join(view, "block", os.path.basename(device)))
    except OSError:
        pass


def come_and_go(images, view, every, done, notes):
    """Attaches and detaches images in turn every `every` seconds until done."""
    attached = {}
    k = 0
    while not done.wait(every):
        image = images[k % len(images)]
        if image in attached:
            let_go(attached.pop(image), view)
            notes.append("detached")
        else:
            attached[image] = attach(image, view)
            notes.append("attached")
        k += 1
    for device in attached.values():
        let_go(device, view)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--fail-delay", type=int, default=1000)
    ap.add_argument("--every", type=float, default=5)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--bench", default=os.path.join(here, "..", "build-release", "bench", "drive_list_bench"))
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="dying-card-")
    view, mnt = os.path.join(work, "sys"), os.path.join(work, "mnt")
    os.makedirs(os.path.join(view, "block"))
    os.mkdir(mnt)
    card, medium_log, own_log = (os.path.join(work, n) for n in ("card.img", "medium.log", "own.log"))
    fat_image(card, 64)
    sound = [os.path.join(work, "sound%d.img" % i) for i in (1, 2)]
    for image in sound:
        fat_image(image, 33)
    server = subprocess.Popen([sys.executable, FAILING_MEDIUM, card, mnt, "--fail", "0-%d" % (64 * MIB),
                               "--fail-delay", str(a.fail_delay), "--failed-log", medium_log],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    device, done, notes = None, threading.Event(), []
    try:
        for _ in range(100):
            if os.path.ismount(mnt):
                break
            time.sleep(0.1)
        device = attach(os.path.join(mnt, "src.img"), view)
        openers = OpenerWatch(device)
        mover = threading.Thread(target=come_and_go, args=(sound, view, a.every, done, notes))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0",
                   PHOTO_FAILED_READ_LOG=own_log)
        start = time.monotonic()
        bench = subprocess.Popen([a.bench, view, str(a.seconds)], stdout=subprocess.PIPE, text=True, env=env)
        openers.also_ours(bench.pid)
        openers.start()
        mover.start()
        out, _ = bench.communicate()
        end = time.monotonic()
        done.set()
        mover.join()
        openers.stop()
    finally:
        done.set()
        if device:
            let_go(device, view)
        unmount(mnt)
        server.wait()
    lines = out.splitlines()
    failed = [r for r in (load(medium_log) or []) if start <= r[0] <= end]
    own = own_failed_reads(own_log, medium_log)
    card_notes = [l.split(device + " ")[1].split(";")[0] for l in lines if device + " " in l]
    mine = [r for r in (load(own_log) or [])]
    print("\n".join(lines[-3:]))
    print("the drive list's own failed reads of the card, seconds from the start: %s" % (
        " ".join("%.0f" % (r[0] - start) for r in sorted(mine)) or "none"))
    print("the card %s (every read failing, each after %d ms) over %.0f s, %d disks attached or detached beside it: "
          "%d failed reads of it in all, %d of them the drive list's own; %d loads; the last said of the card: %s; "
          "other programs that read it: %s" % (
              device, a.fail_delay, end - start, len(notes), len(failed), own or 0, len(card_notes),
              card_notes[-1] if card_notes else "-", ", ".join(openers.others()) or "none"))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
