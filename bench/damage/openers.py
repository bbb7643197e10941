"""Who else reads a loop device while scan_bench reads it. Every reader of a
device holds it open while it reads, and a failed read of the failing
medium holds it open for as long as the read waits (a second and more with
--fail-delay): a program that met a bad sector of the device is seen open
by a look every tenth of a second. The runner's own processes and
scan_bench's (and its children) are not others."""
import os
import stat
import threading

LOOK_GAP = 0.1  # seconds between two looks at the open descriptors


def settle():
    """Waits for the system's own look at a newly attached device (udev's
    probe reads its first sectors), where a udev daemon runs."""
    if not os.path.exists("/run/udev/control"):
        return
    for tool in ("/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm"):
        if os.path.exists(tool):
            os.spawnv(os.P_WAIT, tool, [tool, "settle", "--timeout=30"])
            return


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    # The name in parentheses may hold blanks: the fields follow its last ')'.
    fields = text[text.rfind(")") + 2:].split()
    return int(fields[1]) if len(fields) > 1 else None


def name_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def holds(pid, rdev):
    """Whether process pid has the block device rdev open."""
    folder = "/proc/%d/fd" % pid
    try:
        fds = os.listdir(folder)
    except OSError:
        return False
    for fd in fds:
        path = os.path.join(folder, fd)
        try:
            if not os.readlink(path).startswith("/dev/"):
                continue
            st = os.stat(path)
        except OSError:
            continue
        if stat.S_ISBLK(st.st_mode) and st.st_rdev == rdev:
            return True
    return False


class OpenerWatch:
    """Looks, from start() to stop(), for processes other than ours that
    have the device open; others() names them ("comm(pid)")."""

    def __init__(self, device):
        self.rdev = os.stat(device).st_rdev
        self.ours = {os.getpid()}
        self.found = {}
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)

    def also_ours(self, pid):
        """pid (scan_bench) and its children are the reader measured."""
        self.ours.add(pid)

    def start(self):
        self.thread.start()

    def stop(self):
        self.done.set()
        if self.thread.ident is not None:
            self.thread.join()

    def is_ours(self, pid):
        for _ in range(4):  # the process, its parent, ... (a tool scan_bench ran)
            if pid is None or pid <= 1:
                return False
            if pid in self.ours:
                return True
            pid = parent_of(pid)
        return False

    def look(self):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            if pid in self.found or not holds(pid, self.rdev) or self.is_ours(pid):
                continue
            self.found[pid] = name_of(pid)

    def watch(self):
        while not self.done.is_set():
            self.look()
            self.done.wait(LOOK_GAP)
        self.look()

    def others(self):
        return sorted("%s(%d)" % (name, pid) for pid, name in self.found.items())
