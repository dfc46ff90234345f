"""The doors of scripts/run.sh, tried as a user does, in one table. Every case runs the
script on a device root that holds a user's file (NAND Flash/Mine.txt), beside a folder
of a user's documents that is no device, and checks what it answers and what it left:

refuse:  a command line the run cannot go on with ends with status 2 and the fault on
         stderr before anything is installed, built, removed or written: the device, the
         user's documents and the build stay as they were. Bad values are refused too
         (by the launcher's check: a key feed that is a pipe, a file to write that is a
         folder, a pipe or a socket, in a folder or over a file that cannot be written),
         and so is --fresh or a layout on a folder that is no device root, and an empty
         --root (run_sh_guards.py tries a device node, a mount below the root and a root
         that cannot be read). The fault names a file whole, one whose name holds a
         newline too.
layout:  a shipped file is installed where the device has none or still has the copy the
         last layout installed (or one it was installing when it was stopped); a copy that
         an update or its user changed stays and is named; a calibration table is never
         overwritten. A link under a name is replaced, never written through: a snapshot
         of the device made of hard links, and the files outside the root that symbolic
         links lead to, keep their bytes; a folder that is a link is refused. The build
         may be read-only. --fresh empties a device root or an empty folder.
signal:  SIGINT, SIGTERM or SIGHUP to run.sh or to its process group, while it starts
         the launcher, just after the layout, or while the instrument runs, reaches the
         instrument (a stand-in that powers off on it) or ends the run before the boot: the
         run ends with 0 and leaves no process behind. A second run on the device while
         the first runs is refused at once and leaves the first be. One during an update
         lets the update complete, and the run ends without booting.
tick:    SIGINT to run.sh's group at the very moment run.sh forks its one-second tick,
         while the forked process is still in run.sh's group (the signal ends it there),
         five times: each run ends with 0 and the instrument powers off on it. The moment
         is driven, not waited for: strace, attached once the instrument runs, holds each
         fork of run.sh before it returns (a second) and each move into a group of its own
         (a third of a second), and the signal is sent while the tick is held in the
         group. Skipped where strace is missing or may not trace.

Where a case needs a folder that cannot be written (the build, or one for --text-log),
it runs in a mount namespace of its own in which that folder is mounted read-only.

The boots go through the real launcher; the instrument program is a stand-in
(fake_instrument.py) or /bin/true. Each part runs as a test of its own
(run_sh_doors.py PART BUILD). A wait ends a run only where it makes no progress (no
process of its session started, ended or took processor time) for its bound: on a busy
machine run.sh takes tens of seconds to reach the launcher, and still gets there."""
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
RUN = os.path.join(TOP, "scripts", "run.sh")
MAKE_UPDATE = os.path.join(TOP, "scripts", "make-update.sh")
FAKE = os.path.join(HERE, "fake_instrument.py")
sys.path.insert(0, os.path.join(TOP, "platform", "testing"))
from folder_tree import folder_tree  # noqa: E402
from run_sh_support import (children, cpu_of, finish, processes_with, program_of, read,  # noqa: E402
                            stop_signals_at_their_default, wait_for, write)

MINE = os.path.join("NAND Flash", "Mine.txt")
HEADER = os.path.join("NAND Flash", "ImgSrc", "ScreenShotHeader.bmp")
CAL = os.path.join("NAND Flash", "CalCh1.txt")

# Refused: arguments ({root}, {docs}, {work}), whether it runs on a build it would
# rebuild (else --no-build on the real one), the text its fault line holds.
REFUSE = [
    (["--fresh", "--root", "{docs}"], False, "{docs} is not a device root"),
    (["--root", "{docs}"], False, "{docs} is not a device root"),
    (["--fresh", "--root", ""], False, "--root needs DIR"),
    (["--fresh", "--board", "modle=2"], True, "unknown board setting 'modle'"),
    (["--board", "model=9"], True, "bad value '9' for board setting 'model'"),
    (["--dump-interval", "abc", "--dump", "{work}/s.png"], True, "--dump-interval needs milliseconds"),
    (["--remote-port", "99999"], False, "--remote-port needs a port number"),
    (["--keys", "{work}/missing.feed"], False, "--keys needs a file to read: {work}/missing.feed does not exist"),
    (["--keys", "{work}/missing\nfeed"], False, "--keys needs a file to read: {work}/missing\nfeed does not exist"),
    (["--keys", "{docs}"], False, "--keys needs a file to read: {docs} is a folder"),
    (["--keys", "{work}/feed.fifo"], False, "--keys needs a file to read: {work}/feed.fifo is not a plain file"),
    (["--text-log", "{docs}"], False, "--text-log needs a file to write: {docs} is a folder"),
    (["--text-log", "{sealed}/texts.log"], False, "--text-log needs a file to write: the folder {sealed} cannot be"),
    (["--dump", "{sealed}/shot.png"], False, "--dump needs a file to write: {sealed}/shot.png cannot be written"),
    (["--dump", "{docs}"], True, "--dump needs a file to write: {docs} is a folder"),
    (["--dump", "{work}/feed.fifo"], False, "--dump needs a file to write: {work}/feed.fifo is not a plain file"),
    (["--text-log", "{work}/feed.fifo"], False, "--text-log needs a file to write: {work}/feed.fifo is not a plain"),
    (["--dump", "{work}/port.sock"], True, "--dump needs a file to write: {work}/port.sock is not a plain file"),
    (["--board", "com2=/no/such/tty"], False, "the host serial device /no/such/tty does not exist"),
    (["--window"], False, "--window needs a display"),
]

# Signals: the signal, whom it is sent to (run.sh's process, or its whole group), when
# (while run.sh starts the launcher, or once the instrument runs).
SIGNALS = [
    (signal.SIGINT, "group", "launcher"),
    (signal.SIGTERM, "process", "launcher"),
    (signal.SIGHUP, "group", "launcher"),
    (signal.SIGTERM, "group", "instrument"),
    (signal.SIGTERM, "process", "instrument"),
    (signal.SIGHUP, "process", "instrument"),
]
# The moments just after the layout, as run.sh starts its first tools and the launcher:
# the signal, whom to, how long after "Device root:" is printed (seconds).
EARLY_SIGNALS = [
    (signal.SIGINT, "group", 0),
    (signal.SIGTERM, "group", 0.002),
    (signal.SIGHUP, "group", 0.005),
    (signal.SIGTERM, "process", 0.005),
    (signal.SIGINT, "group", 0.01),
    (signal.SIGTERM, "group", 0.02),
]


# Runs a command (after FOLDER) in a user and mount namespace of its own in which FOLDER is
# mounted read-only: a folder that cannot be written, even for root.
SEALED = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
          'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"']


class Work:
    """A scratch folder with a laid-out device (the build's shipped files, a user's file),
    a user's documents and a build folder whose programs are the real ones."""

    def __init__(self, folder, build):
        self.folder, self.build = folder, build
        self.shipped = os.path.join(folder, "shipped")
        subprocess.run(["cmake", "--install", build, "--prefix", self.shipped, "--component", "device"],
                       check=True, stdout=subprocess.DEVNULL)
        self.docs = os.path.join(folder, "docs")
        os.makedirs(self.docs)
        write(os.path.join(self.docs, "letter.txt"), b"a user's letter\n")
        self.rebuildable = os.path.join(folder, "build")
        for program in ("launcher/brisvane", "shell/quorlin"):
            os.makedirs(os.path.dirname(os.path.join(self.rebuildable, program)), exist_ok=True)
            os.symlink(os.path.join(build, program), os.path.join(self.rebuildable, program))
        self.marks = os.path.join(folder, "marks")
        self.root = os.path.join(folder, "device")
        os.mkfifo(os.path.join(folder, "feed.fifo"))
        with socket.socket(socket.AF_UNIX) as port:
            port.bind(os.path.join(folder, "port.sock"))
        self.outside = os.path.join(folder, "outside")  # where links out of the root lead
        os.makedirs(self.outside)
        self.sealed = os.path.join(folder, "sealed")  # read-only in the cases that name it
        os.makedirs(self.sealed)
        write(os.path.join(self.sealed, "shot.png"), b"an older picture")
        self.can_seal = subprocess.run(SEALED + [self.sealed, "sh", "-c", '! test -w "$0"', self.sealed],
                                       stderr=subprocess.DEVNULL).returncode == 0

    def fresh_device(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(self.shipped, self.root, symlinks=True)
        write(os.path.join(self.root, MINE), b"a user's own file\n")

    def env(self, build=None):
        env = dict(os.environ, QUORLIN_ROOT=self.root, QUORLIN_BUILD=build or self.build, FAKE_MARKS=self.marks)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        return env

    def start(self, args, build=None, sealed=None, fresh_marks=True):
        """Starts run.sh; with sealed, in a mount namespace in which that folder is read-only."""
        if fresh_marks:
            shutil.rmtree(self.marks, ignore_errors=True)
            os.makedirs(self.marks)
        command = (SEALED + [sealed] if sealed else []) + [RUN] + args
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=self.env(build), cwd=self.folder, start_new_session=True)
        run.marks = self.marks
        return run


def refuse_cases(work):
    problems = []
    work.fresh_device()
    for args, rebuilds, fault in REFUSE:
        sealed = work.sealed if any("{sealed}" in a for a in args) else None
        if sealed and not work.can_seal:
            print("refuse %s: not tried, no folder can be made read-only here" % args)
            continue
        names = dict(root=work.root, docs=work.docs, work=work.folder, sealed=work.sealed)
        args = [a.format(**names) for a in args] + ([] if rebuilds else ["--no-build"])
        fault = fault.format(**names)
        before = folder_tree(work.root), folder_tree(work.docs), folder_tree(work.rebuildable)
        status, out, err = finish(work.start(args, work.rebuildable if rebuilds else None, sealed), timeout=30)
        after = folder_tree(work.root), folder_tree(work.docs), folder_tree(work.rebuildable)
        checks = [
            (status == 2, "status %s, not 2" % status),
            # The fault comes whole before the usage, a name in it that holds a newline too.
            (err.startswith("run.sh: ") and fault in err.split("\nusage: ")[0], "fault line %r" % err[:300]),
            (after == before, "the device, the documents or the build changed"),
            (os.path.exists(os.path.join(work.root, MINE)), "the user's file is gone"),
        ]
        problems += ["refuse %s: %s" % (args, why) for ok, why in checks if not ok]
    return problems


def digest(data):
    return hashlib.sha256(data).hexdigest()


def set_listed(root, name, listed):
    """Sets what the list of the last layout says it installed as NAME."""
    path = os.path.join(root, "Layout.sha256")
    text = read(path).decode() if os.path.exists(path) else ""
    lines = [line for line in text.splitlines() if not line.endswith("  " + name)]
    write(path, ("\n".join(lines + ["%s  %s" % (listed, name)]) + "\n").encode())


def contents(folder):
    """What a folder holds, byte for byte: every file by relative path with its bytes, a
    folder as None and a symbolic link as where it leads."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            found[os.path.relpath(path, folder)] = os.readlink(path) if os.path.islink(path) else \
                None if os.path.isdir(path) else read(path)
    return found


def plant_link(work, name, data):
    """Puts a symbolic link under the device's NAME to a file outside the root holding data."""
    target = os.path.join(work.outside, name.replace(os.sep, "-"))
    write(target, data)
    path = os.path.join(work.root, name)
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(target, path)


def layout_cases(work):
    problems = []
    shutil.rmtree(work.root, ignore_errors=True)
    boot = ["--no-build", "--quorlin", "/bin/true"]
    # The first layout, from a build that cannot be written.
    sealed = work.build if work.can_seal else None
    status, out, err = finish(work.start(boot, sealed=sealed), timeout=60)
    if status != 0:
        return ["first layout (on a read-only build: %s): status %s: %s" % (bool(sealed), status, err[-500:])]
    write(os.path.join(work.root, MINE), b"a user's own file\n")
    shipped = lambda name: read(os.path.join(work.shipped, name))  # noqa: E731
    # The device's state before the next boot: (shipped file, the device's copy, what the
    # last layout listed for it (None: leave the list), the copy expected after the boot,
    # whether the device's copy is a symbolic link to a file outside the root).
    older = b"an older build's copy"
    cases = [
        (HEADER, b"BM installed by an update", None, b"BM installed by an update", False),
        (os.path.join("NAND Flash", "daqA.xsvf"), older, digest(older), "shipped", False),
        (os.path.join("NAND Flash", "daqC.xsvf"), b"half a cop", "pending", "shipped", False),
        (os.path.join("NAND Flash", "Font", "English.dll"), None, None, "shipped", False),
        (CAL, b"ABC\n" * 40, digest(b"ABC\n" * 40), b"ABC\n" * 40, False),
        (os.path.join("NAND Flash", "CalCh2.txt"), None, None, "shipped", False),
        (os.path.join("NAND Flash", "Font", "German.dll"), older, digest(older), "shipped", True),
        (os.path.join("NAND Flash", "CalDual.txt"), b"XYZ\n" * 40, "pending", "shipped", True),
    ]
    for name, copy, listed, _, linked in cases:
        path = os.path.join(work.root, name)
        if linked:
            plant_link(work, name, copy)
        elif copy is None:
            os.remove(path)
        else:
            write(path, copy)
        if listed:
            set_listed(work.root, name, listed)
    plant_link(work, "Layout.sha256.new", b"a file the list's temporary name leads to\n")
    # A snapshot of the device made of hard links, as backup tools make one.
    snapshot = os.path.join(work.folder, "snapshot")
    subprocess.run(["cp", "-al", work.root, snapshot], check=True)
    kept = contents(snapshot), contents(work.outside)
    status, out, err = finish(work.start(boot), timeout=60)
    problems += [] if status == 0 else ["layout: status %s: %s" % (status, err[-500:])]
    for name, _, _, expected, linked in cases:
        expected = shipped(name) if expected == "shipped" else expected
        path = os.path.join(work.root, name)
        if os.path.islink(path) or read(path) != expected:
            problems.append("layout: %s is not the expected copy" % name)
    if (contents(snapshot), contents(work.outside)) != kept:
        problems.append("layout: the snapshot or a file outside the root that a link leads to changed")
    shutil.rmtree(snapshot)
    kept = [line.strip() for line in out.splitlines() if line.startswith("  NAND Flash/")]
    if kept != [HEADER]:
        problems.append("layout: named as kept: %s, not the update's file alone:\n%s" % (kept, out))
    if read(os.path.join(work.root, MINE)) != b"a user's own file\n":
        problems.append("layout: the user's file changed")
    problems += linked_folder_case(work, boot)
    # --fresh empties a device root and an empty folder.
    for prepare in (lambda: None, lambda: (shutil.rmtree(work.root), os.makedirs(work.root))):
        prepare()
        status, out, err = finish(work.start(boot + ["--fresh"]), timeout=60)
        if status != 0 or os.path.exists(os.path.join(work.root, MINE)) or \
                read(os.path.join(work.root, CAL)) != shipped(CAL):
            problems.append("--fresh: status %s, or the device is not the build's: %s" % (status, err[-500:]))
    return problems


def linked_folder_case(work, boot):
    """A folder the layout would write into (a missing file in it) that is a link out of
    the root: refused with status 2, nothing written in the root or where the link leads."""
    font = os.path.join(work.root, "NAND Flash", "Font")
    moved = os.path.join(work.outside, "Font")
    shutil.move(font, moved)
    os.remove(os.path.join(moved, "English.dll"))
    os.symlink(moved, font)
    before = contents(work.root), contents(work.outside)
    status, out, err = finish(work.start(boot), timeout=60)
    checks = [
        (status == 2, "status %s, not 2" % status),
        ('"NAND Flash/Font" is a link' in err, "no message: %s" % err[-500:]),
        ((contents(work.root), contents(work.outside)) == before, "something was written"),
    ]
    return ["a linked folder: %s" % why for ok, why in checks if not ok]


def launcher_starting(run):
    """The launcher starting (in the group of its own it boots in: the check of the values,
    `brisvane --check`, runs in run.sh's group before the layout), or any moment after it:
    the launcher may have become the instrument between two looks."""
    return lambda: any(program_of(p) in ("env", "brisvane") and own_group(p) for p in children(run.pid)) or \
        os.path.exists(os.path.join(run.marks, "up"))


def own_group(pid):
    try:
        return os.getpgid(pid) == pid
    except OSError:
        return False


def leftover(work, run):
    """The processes of the run that are still there once the run ended and they make no
    more progress for 5 s (ended then)."""
    mark = "FAKE_MARKS=" + work.marks
    seen, since = None, time.time()
    while processes_with(mark) and time.time() - since < 5:
        now = {pid: cpu_of(pid) for pid in processes_with(mark)}
        if now != seen:
            seen, since = now, time.time()
        time.sleep(0.05)
    left = processes_with(mark)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return left


def signal_cases(work):
    problems = []
    work.fresh_device()
    for sig, whom, when in SIGNALS:
        case = "%s to run.sh's %s while %s" % (sig.name, whom, "it starts the launcher" if when == "launcher"
                                                else "the instrument runs")
        run = work.start(["--no-build", "--quorlin", FAKE])
        moment = launcher_starting(run) if when == "launcher" else \
            (lambda: os.path.exists(os.path.join(work.marks, "up")))
        if not wait_for(moment, run):
            problems.append("%s: the moment never came" % case)
        if when == "instrument" and (sig, whom) == SIGNALS[3][:2]:
            problems += second_run_case(work)
        (os.killpg if whom == "group" else os.kill)(run.pid, sig)
        status, out, err = finish(run, timeout=30)
        ended = os.path.join(work.marks, "ended")
        checks = [
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            (os.path.exists(ended) and read(ended).decode() == sig.name, "the instrument did not power off on it"),
            (not leftover(work, run), "processes left behind"),
        ]
        problems += ["%s: %s" % (case, why) for ok, why in checks if not ok]
    return problems


def second_run_case(work):
    """A second run on the device while the first one's instrument runs: refused at once
    with status 2, touching nothing (the first run's checks follow)."""
    before = contents(work.root)
    status, out, err = finish(work.start(["--no-build", "--quorlin", FAKE], fresh_marks=False), timeout=20)
    checks = [
        (status == 2, "status %s, not 2" % status),
        ("run.sh: the device root is in use" in err, "no message: %s" % err[-300:]),
        (contents(work.root) == before, "the device changed"),
    ]
    return ["a second run while the first runs: %s" % why for ok, why in checks if not ok]


def early_signal_cases(work):
    """A signal as the layout is done ("Device root:" printed), before the launcher runs:
    the run ends with 0, stopped before the boot (and saying so) or by the instrument's
    power-off, and leaves no process behind."""
    problems = []
    for sig, whom, delay in EARLY_SIGNALS:
        case = "%s to run.sh's %s %g s after the layout" % (sig.name, whom, delay)
        run = work.start(["--no-build", "--quorlin", FAKE])
        for line in run.stdout:
            if line.startswith("Device root:"):
                time.sleep(delay)
                (os.killpg if whom == "group" else os.kill)(run.pid, sig)
                break
        status, out, err = finish(run, timeout=30)
        ended = os.path.join(work.marks, "ended")
        powered_off = os.path.exists(ended) and read(ended).decode() == sig.name
        checks = [
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            (powered_off or ("stopped by %s before the boot" % sig.name) in err,
             "neither stopped before the boot nor powered off: %s" % err[-500:]),
            (not leftover(work, run), "processes left behind"),
        ]
        problems += ["%s: %s" % (case, why) for ok, why in checks if not ok]
    return problems


TICK_RUNS = 5
# Holds run.sh's forks (the parent, a second) and every move into a group of its own (a
# third of a second); the delays are strace's, in microseconds.
TICK_TRACE = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=clone,clone3,setpgid",
              "-e", "inject=clone,clone3:delay_exit=1000000", "-e", "inject=setpgid:delay_enter=300000"]


def can_trace():
    try:
        probe = subprocess.run(TICK_TRACE[:5] + ["true"], capture_output=True, text=True)
    except OSError as fault:
        return "no strace: %s" % fault
    return None if probe.returncode == 0 else "strace cannot trace here: %s" % probe.stderr.strip()[-300:]


def in_group_of(pid):
    """A child of pid that is still in pid's process group (run.sh's group is its own)."""
    for child in children(pid):
        try:
            if os.getpgid(child) == pid:
                return child
        except OSError:
            pass
    return None


def tick_case(work):
    reason = can_trace()
    if reason:
        print("skipped: " + reason)
        sys.exit(SKIP)
    problems = []
    work.fresh_device()
    for attempt in range(1, TICK_RUNS + 1):
        case = "SIGINT to run.sh's group as it forks its tick, run %d" % attempt
        run = work.start(["--no-build", "--quorlin", FAKE])
        if not wait_for(lambda: os.path.exists(os.path.join(work.marks, "up")), run):
            problems.append("%s: the instrument never came up: %s" % (case, finish(run, timeout=30)[2][-500:]))
            continue
        tracer = subprocess.Popen(TICK_TRACE + ["-p", str(run.pid)], stderr=subprocess.PIPE, text=True)
        try:
            held = wait_for(lambda: in_group_of(run.pid) is not None, run)
            if held:
                os.killpg(run.pid, signal.SIGINT)
            status, out, err = finish(run, timeout=30)
        finally:
            tracer.terminate()
            tracer.communicate()
        ended = os.path.join(work.marks, "ended")
        checks = [
            (held, "no fork of run.sh was seen held in its group"),
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            (os.path.exists(ended) and read(ended).decode() == "SIGINT", "the instrument did not power off on it"),
            (not leftover(work, run), "processes left behind"),
        ]
        problems += ["%s: %s" % (case, why) for ok, why in checks if not ok]
    return problems


def update_case(work):
    work.fresh_device()
    payload = os.path.join(work.folder, "Hello.txt")
    write(payload, b"installed by the package\n")
    subprocess.run([MAKE_UPDATE, "-o", os.path.join(work.root, "NAND Flash", "UPDATE.BIN"), payload], check=True,
                   stdout=subprocess.DEVNULL)
    run = work.start(["--no-build", "--quorlin", FAKE])
    wait_for(launcher_starting(run), run)
    os.killpg(run.pid, signal.SIGINT)
    status, out, err = finish(run, timeout=60)
    nand = os.path.join(work.root, "NAND Flash")
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (os.path.exists(os.path.join(nand, "Hello.txt")) and not os.path.exists(os.path.join(nand, "UPDATE.BIN")),
         "the update did not complete"),
        (not os.path.exists(os.path.join(work.marks, "up")) and "run.sh: reboot" not in out,
         "the device booted again"),
        ("stopped by SIGINT" in err, "the run does not say why it stopped: %s" % err[-500:]),
        (not leftover(work, run), "processes left behind"),
    ]
    return ["SIGINT during an update: %s" % why for ok, why in checks if not ok]


PARTS = {"refuse": refuse_cases, "layout": layout_cases, "signal": signal_cases, "early": early_signal_cases,
         "update": update_case, "tick": tick_case}
SKIP = 77


def main():
    """run_sh_doors.py PART BUILD: one part of the table (each its own CTest test)."""
    part, build = sys.argv[1], sys.argv[2]
    stop_signals_at_their_default()
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        problems += PARTS[part](Work(folder, build))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
