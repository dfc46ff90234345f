"""What scripts/run.sh guards beyond its command line, tried on a laid-out device root that
holds a user's file (run_sh_doors.py's Work):

mount:      --fresh over a root with a file system mounted below it (a folder of the same
            disk bind-mounted at "Hard Disk", as a user puts a stick there, or deeper) is
            refused with status 2, naming the mount point, before anything is removed: the
            mounted files and the device keep every byte. The run goes in a mount namespace
            of its own, so the mount is seen by it alone.
device:     --dump and --text-log naming a device node of the test's own (the null
            device's numbers) are refused with status 2, and the node stays a node.
unreadable: a root this user cannot list, enter or write ends the run with status 2 and a
            message saying so, touching nothing (run as root, the run goes without the
            capabilities that pass over permissions); a root mounted read-only is said to
            be a read-only file system, not a matter of permissions; a file --fresh cannot
            remove, in a folder whose name holds a newline, is named whole.
lock:       a lock on the root that fails for another reason than a run holding it says
            what failed (flock's own message), with status 2, not "in use".
staging:    a run killed (SIGKILL) while it lays the device out leaves no stage in the host's
            temporary folder, and the next run leaves none on the device either.
mounting:   a file system mounted below the root while --fresh empties it (a tmpfs over the
            "Hard Disk" folder being emptied, a folder of the same disk bind-mounted over
            "NAND Flash/Font" not yet reached) stops the removal: status 2, the mount point
            named, every file of the mount kept. The run is held (SIGSTOP to its group) the
            moment its removal is seen under way, the mount is made in its mount namespace,
            and the run goes on.
relative:   a relative --root, --dump and --keys, from a folder that is neither the repository
            nor the root's, twice: the device is laid out where the user named it and the
            instrument gets the files the user named.
upfile:     a run killed (SIGKILL) once the instrument took keys leaves its up-file on the
            device, never in the host's temporary folder, and the next run removes it.
upnames:    what may stand where the instrument notes itself up (Temp/Booted.up): a folder
            there before the run ends it before the boot with status 2 naming it, at every
            run; one the instrument's boot made leaves the run's status 0, and the next run
            names it; a link there goes, never the file it leads to (a hard link: the name
            goes, the file outside keeps its bytes); a pipe a killed run left goes; a pipe made during the boot of the real instrument is refused by it,
            which comes up and powers off on SIGTERM.
deep:       --fresh empties a root that holds a chain of folders 10,000 deep, with a link at
            its end to a folder outside the root: the chain goes, the folder the link leads
            to keeps its file.
temp:       what may stand in place of the root's Temp folder, where the instrument notes
            itself up: a link to a folder outside the root, a file, a folder this user cannot
            write, there before the run, end it before the layout with status 2 naming it, at
            every run; a link put there while the instrument runs leaves the file of the up
            file's name outside the root as it is, at the run's end (saying so) and at a
            reboot (refused with status 2, naming it).
movedin:    a folder moved into the root's top while --fresh empties it, under a name the
            removal has passed, goes too (the run is held inside its removal as in
            mounting).
stopfresh:  SIGTERM to run.sh's process while --fresh empties the root, or while the layout
            stages the build's files, stops the run once that step is done, before the
            next, with 0 (the run is held there as in mounting); the stage goes. SIGHUP to
            it while it looks at the root's Temp folder on a new root (the look held by a
            stand-in python3 first on the PATH) stops it there: nothing more is made.
stagelink:  a link to a folder outside the root put in place of Temp while the layout stages
            the build's files, or while it places them: the stage is made, filled and
            removed in the root's own Temp all the same, and a folder of the stage's name
            outside the root keeps its file; the run ends with status 2, naming the link.
linkswap:   a link that is swapped for a folder at the very moment run.sh reads where it
            leads (driven by stand-ins first on the PATH: readlink for a folder the layout
            writes into, python3 for the root's Temp): the fault says the link changed,
            never names an empty target, with status 2. And a folder the layout writes
            into swapped for a link out of the root once the layout looked at it, as it
            starts placing the files (a python3 stand-in again): nothing is written through
            the link, and the run ends with status 2, naming the folder.

Each case that needs what the machine may not give (a mount, a device node, a user
the permissions hold for) exits with 77 and its reason where it cannot be tried."""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_sh_doors import FAKE, RUN, SEALED, Work, contents  # noqa: E402
from run_sh_support import (children, finish, in_session, kill_session, program_of, read,  # noqa: E402
                            stop_signals_at_their_default, wait_for, write)

SKIP = 77
BOOT = ["--no-build", "--quorlin", "/bin/true"]


def start(work, args, prefix=(), env=None):
    """Starts run.sh with args (after the command prefix) on the work's device."""
    run = subprocess.Popen(list(prefix) + [RUN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           env=env or work.env(), cwd=work.folder, start_new_session=True)
    run.marks = work.marks
    return run


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def mounting(source, target):
    """The command prefix that runs a command in a mount namespace of its own in which
    SOURCE is bind-mounted at TARGET (a user namespace too, for a user who is not root)."""
    namespace = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--mount"]
    return namespace + ["sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"', source, target]


STICK_FILES = {os.path.join("DCIM", "photo.jpg"): bytes(range(256)) * 40, "notes.txt": b"a user's notes\n"}


def fill_stick(stick):
    subprocess.run(["rm", "-rf", stick], check=True)
    for name, data in STICK_FILES.items():
        os.makedirs(os.path.dirname(os.path.join(stick, name)), exist_ok=True)
        write(os.path.join(stick, name), data)


# A mount there before the run: the folder below the root, run.sh's options, what the
# fault says, whether the device stays as it was (the layout's removal of a stale stage
# removes the stage's own files before it meets the mount).
MOUNTED_BEFORE = [
    ("Hard Disk", ["--fresh"], "mounted below it at {target}:", True),
    (os.path.join("Hard Disk", "a stick\nof mine"), ["--fresh"], "mounted below it at {target}:", True),
    (os.path.join("NAND Flash", "Font"), ["--fresh"], "mounted below it at {target}:", True),
    (os.path.join("Temp", "Layout.staging", "stage"), [], "a file system is mounted at {target}, in the layout's stage",
     False),
]


def mount_case(work):
    problems = []
    stick = os.path.join(work.folder, "stick")
    for below, args, fault, untouched in MOUNTED_BEFORE:
        fill_stick(stick)
        work.fresh_device()
        target = os.path.join(work.root, below)
        os.makedirs(target, exist_ok=True)
        if below.startswith("Temp"):
            write(os.path.join(work.root, "Temp", "Layout.staging", "shipped"), b"a stale stage's list\n")
        probe = subprocess.run(mounting(stick, target) + ["true"], capture_output=True, text=True)
        if probe.returncode != 0:
            skip("no folder can be bind-mounted here: " + probe.stderr.strip())
        kept = contents(stick), contents(work.root)
        status, out, err = finish(start(work, args + BOOT, mounting(stick, target)), timeout=60)
        checks = [
            (status == 2, "status %s, not 2" % status),
            (err.startswith("run.sh: ") and fault.format(target=os.path.realpath(target)) in err,
             "the fault does not name the mount point: %r" % err[:500]),
            (contents(stick) == kept[0], "the mounted files changed"),
            (not untouched or contents(work.root) == kept[1], "the device changed"),
        ]
        problems += ["%s over a mount at %s: %s" % (args or "a layout", below, why) for ok, why in checks if not ok]
    return problems


# A mount made while --fresh empties the root: the folder below the root, the mount
# command's words (after "mount"; "{stick}" is the test's folder of a user's files), whether
# the mount's files are the stick's (a bind mount) or written into it once it is mounted.
MOUNTED_DURING = [
    ("Hard Disk", ["-t", "tmpfs", "quorlin-test"], False),
    (os.path.join("NAND Flash", "Font"), ["--bind", "{stick}"], True),
]
BULK = 20000  # files in the folder the removal empties first, so that it is held inside it


def mounting_case(work):
    if os.geteuid() != 0:
        skip("a mount in the mount namespace of a running run needs root (nsenter)")
    stick = os.path.join(work.folder, "stick")
    problems = []
    for below, words, bound in MOUNTED_DURING:
        target = os.path.join(work.root, below)
        for attempt in range(5):
            fill_stick(stick)
            outcome = mount_during_removal(work, target, [w.format(stick=stick) for w in words], bound)
            if outcome is not None:
                print("%s: the run was held inside its removal on try %d" % (below, attempt + 1))
                break
        else:
            outcome = ["the removal never went slowly enough to be held inside its first folder (5 tries)"]
        problems += ["a mount made at %s during --fresh's removal: %s" % (below, why) for why in outcome]
    return problems


def mount_during_removal(work, target, words, bound):
    """One try: the problems found, or None where the run could not be held before its
    removal reached the mount's folder."""
    work.fresh_device()
    bulk = os.path.join(work.root, "Hard Disk", "bulk")
    os.makedirs(bulk, exist_ok=True)
    for i in range(BULK):
        write(os.path.join(bulk, "%05d" % i), b"")
    kept = contents(os.path.join(work.folder, "stick"))
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("no mount namespace can be made here: " + probe.stderr.strip())
    run = start(work, ["--fresh"] + BOOT, ["unshare", "--mount"])
    first, last = os.path.join(bulk, "00000"), os.path.join(bulk, "%05d" % (BULK - 1))
    if not wait_for(lambda: not os.path.exists(first), run):
        return ["the removal never started: %s" % (finish(run, timeout=60)[2][-500:],)]
    os.killpg(run.pid, signal.SIGSTOP)
    held = os.path.exists(last)
    holder = None
    if held:
        # The mount lives in the run's namespace as long as the holder does.
        holder = subprocess.Popen(["nsenter", "-t", str(run.pid), "-m", "sh", "-c",
                                   'mount "$@" "$0" && printf kept >"$0/mine.txt" && echo ready && exec cat' if not bound
                                   else 'mount "$@" "$0" && echo ready && exec cat', target] + words,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready = holder.stdout.readline()
    os.killpg(run.pid, signal.SIGCONT)
    status, out, err = finish(run, timeout=120, held=True)
    if not held:
        return None
    try:
        if ready.strip() != "ready":
            skip("no file system can be mounted in the run's namespace: " + holder.stderr.read().strip())
        seen = subprocess.run(["nsenter", "-t", str(holder.pid), "-m", "cat", os.path.join(target, "mine.txt")],
                              capture_output=True, text=True).stdout
    finally:
        holder.stdin.close()
        holder.wait()
    checks = [
        (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
        (err.startswith("run.sh: ") and "mounted below it at %s while it was emptied" % target in err,
         "the fault does not name the mount point: %r" % err[:500]),
        (contents(os.path.join(work.folder, "stick")) == kept if bound else seen == "kept", "the mounted files changed"),
    ]
    # Unmounted (the holder's namespace is gone), the next --fresh empties the rest.
    status, out, err = finish(start(work, ["--fresh"] + BOOT), timeout=120)
    checks.append((status == 0 and not os.path.exists(os.path.join(work.root, "Hard Disk")) and
                   os.path.isfile(os.path.join(work.root, "NAND Flash", "CalCh1.txt")),
                   "the next --fresh: status %s: %s" % (status, err[-500:])))
    return [why for ok, why in checks if not ok]


def device_case(work):
    node = os.path.join(work.folder, "null")
    try:
        os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except OSError as fault:
        skip("no device node can be made here: %s" % fault)
    work.fresh_device()
    problems = []
    for option in ("--dump", "--text-log"):
        before = contents(work.root)
        status, out, err = finish(work.start([option, node] + BOOT), timeout=30)
        after = os.lstat(node)
        checks = [
            (status == 2, "status %s, not 2" % status),
            (err.startswith("run.sh: %s needs a file to write: %s is not a plain file" % (option, node)),
             "fault line %r" % err[:300]),
            (stat.S_ISCHR(after.st_mode) and after.st_rdev == os.makedev(1, 3), "the node is no longer the device"),
            (contents(work.root) == before, "the device changed"),
        ]
        problems += ["%s onto a device node: %s" % (option, why) for ok, why in checks if not ok]
    return problems


# Without the capabilities that pass over permissions (for root), as the owner of the
# root: the permissions hold.
PLAIN_USER = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner"] if os.geteuid() == 0 else []


def unreadable_case(work):
    work.fresh_device()
    os.chmod(work.root, 0)
    try:
        probe = subprocess.run(PLAIN_USER + ["sh", "-c", 'test ! -r "$0"', work.root], capture_output=True, text=True)
    finally:
        os.chmod(work.root, 0o755)
    if probe.returncode != 0:
        skip("the permissions of a folder cannot be made to hold here: %s" % (probe.stderr.strip() or "root reads it"))
    problems = []
    for mode, fault in ((0, "cannot be read"), (0o300, "cannot be read"), (0o100, "cannot be read"),
                        (0o500, "cannot be written")):
        before = contents(work.root)
        os.chmod(work.root, mode)
        try:
            status, out, err = finish(start(work, BOOT, PLAIN_USER), timeout=30)
        finally:
            os.chmod(work.root, 0o755)
        checks = [
            (status == 2, "status %s, not 2" % status),
            (err.startswith("run.sh: the device root %s %s" % (work.root, fault)), "fault %r" % err[:300]),
            (contents(work.root) == before, "the device changed"),
        ]
        problems += ["a root of mode %o: %s" % (mode, why) for ok, why in checks if not ok]
    return problems + read_only_root_case(work) + unremovable_case(work)


def read_only_root_case(work):
    """The whole root mounted read-only (in a namespace of the run's own): a read-only file
    system, said so, with status 2, and nothing touched."""
    if not work.can_seal:
        print("a read-only root: not tried, no folder can be mounted read-only here")
        return []
    before = contents(work.root)
    status, out, err = finish(start(work, BOOT, SEALED + [work.root]), timeout=30)
    checks = [
        (status == 2, "status %s, not 2" % status),
        (err.startswith("run.sh: the device root %s cannot be written (a read-only file system): nothing was touched"
                        % work.root), "fault %r" % err[:300]),
        (contents(work.root) == before, "the device changed"),
    ]
    return ["a root mounted read-only: %s" % why for ok, why in checks if not ok]


def unremovable_case(work):
    """A file --fresh cannot remove, in a folder whose name holds a newline (that this user
    cannot write): status 2, the file named whole."""
    folder = os.path.join(work.root, "Hard Disk", "kept\nfiles")
    os.makedirs(folder)
    write(os.path.join(folder, "kept.txt"), b"a file the user may not remove\n")
    os.chmod(folder, 0o555)
    try:
        status, out, err = finish(start(work, ["--fresh"] + BOOT, PLAIN_USER), timeout=60)
    finally:
        os.chmod(folder, 0o755)
    checks = [
        (status == 2, "status %s, not 2" % status),
        ("run.sh: --fresh could not empty the device root: %s: Permission denied" % os.path.join(folder, "kept.txt")
         in err, "the fault does not name the file whole: %r" % err[-500:]),
    ]
    return ["a file --fresh cannot remove, in a folder named with a newline: %s" % why for ok, why in checks if not ok]


def lock_case(work):
    """A flock that fails as one does on a file system that keeps no locks."""
    work.fresh_device()
    tools = os.path.join(work.folder, "tools")
    os.makedirs(tools)
    write(os.path.join(tools, "flock"), b'#!/bin/sh\necho "flock: 9: No locks available" >&2\nexit 1\n')
    os.chmod(os.path.join(tools, "flock"), 0o755)
    env = dict(work.env(), PATH=tools + os.pathsep + os.environ["PATH"])
    before = contents(work.root)
    status, out, err = finish(start(work, BOOT, env=env), timeout=30)
    checks = [
        (status == 2, "status %s, not 2" % status),
        (err.startswith("run.sh: the device root %s cannot be locked: flock failed" % work.root) and
         "No locks available" in err, "fault %r" % err[:300]),
        ("in use" not in err, "a failing lock is called a root in use"),
        (contents(work.root) == before, "the device changed"),
    ]
    return ["a failing flock: %s" % why for ok, why in checks if not ok]


def staging_case(work):
    """Kills a run's whole group while it lays out a fresh device, at the moment its stage
    holds the build's files; with TMPDIR a folder of the test's own."""
    problems = []
    host_temporary = os.path.join(work.folder, "tmp")
    os.makedirs(host_temporary)
    env = dict(work.env(), TMPDIR=host_temporary)
    staging = os.path.join(work.root, "Temp", "Layout.staging")

    def staged():
        stages = [os.path.join(host_temporary, f, "stage") for f in os.listdir(host_temporary)]
        stages += install_folders(work)
        return any(os.path.isdir(os.path.join(s, "NAND Flash")) for s in stages)

    for attempt in range(3):
        subprocess.run(["rm", "-rf", work.root], check=True)
        run = start(work, BOOT, env=env)
        wait_for(staged, run, timeout=60)
        killed = run.poll() is None
        if killed:
            kill_session(run.pid)
        run.communicate()
        if killed and staged():
            break
    else:
        return ["a killed layout: no run was killed while its stage was there"]
    left = [f for f in os.listdir(host_temporary) if os.path.isdir(os.path.join(host_temporary, f))]
    if left:
        problems.append("a killed layout left its stage in the host's temporary folder: %s" % left)
    status, out, err = finish(start(work, BOOT, env=env), timeout=60)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (not os.path.exists(staging), "the stage of the killed layout is still on the device"),
        (os.listdir(os.path.join(work.root, "Temp")) == [], "the device's Temp folder holds %s" %
         os.listdir(os.path.join(work.root, "Temp"))),
        (not [f for f in os.listdir(host_temporary) if os.path.isdir(os.path.join(host_temporary, f))],
         "a stage is left in the host's temporary folder"),
        (os.path.exists(os.path.join(work.root, "NAND Flash", "CalCh1.txt")), "the next layout is not whole"),
    ]
    return problems + ["the run after a killed layout: %s" % why for ok, why in checks if not ok]


# A stand-in instrument that notes the program up, says which root and files it was given
# and what the key feed held, writes the dump it was named, and waits to be ended.
STAND_IN = """#!/bin/sh
: >"$QUORLIN_UP_FILE"
while [ $# -gt 0 ]; do
  case $1 in
    --root) printf %s "$2" >"$FAKE_MARKS/root" ;;
    --keys) cat -- "$2" >"$FAKE_MARKS/keys" ;;
    --dump) printf 'a picture' >"$2" ;;
  esac
  shift
done
echo up >"$FAKE_MARKS/up.tmp" && mv "$FAKE_MARKS/up.tmp" "$FAKE_MARKS/up"
[ -n "$STAND_IN_WAITS" ] || exit 0
trap 'exit 0' TERM INT HUP
sleep 600 & wait
"""


def stand_in(work):
    path = os.path.join(work.folder, "stand-in.sh")
    write(path, STAND_IN.encode())
    os.chmod(path, 0o755)
    return path


def relative_case(work):
    """From a folder of the user's own, twice: --root, --keys and --dump name files of it."""
    problems = []
    here = os.path.join(work.folder, "here")
    os.makedirs(here)
    write(os.path.join(here, "feed.txt"), b"wait 100\n")
    env = dict(work.env())
    env.pop("QUORLIN_ROOT")
    for run_number in (1, 2):
        subprocess.run(["rm", "-rf", work.marks], check=True)
        os.makedirs(work.marks)
        args = ["--no-build", "--root", "relroot", "--quorlin", stand_in(work), "--keys", "feed.txt", "--dump",
                os.path.join("shots", "shot.png")]
        os.makedirs(os.path.join(here, "shots"), exist_ok=True)
        run = subprocess.Popen([RUN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                               cwd=here, start_new_session=True)
        status, out, err = finish(run, timeout=120)
        root = os.path.join(here, "relroot")
        marked = lambda name: read(os.path.join(work.marks, name)) if os.path.exists(  # noqa: E731
            os.path.join(work.marks, name)) else None
        checks = [
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            (os.path.isfile(os.path.join(root, "NAND Flash", "CalCh1.txt")), "the root named is not laid out"),
            (marked("root") == root.encode(), "the instrument was given the root %r" % marked("root")),
            (marked("keys") == b"wait 100\n", "the instrument did not read the key feed named"),
            (os.path.exists(os.path.join(here, "shots", "shot.png")), "the dump named was not written"),
            (not any(os.path.exists(os.path.join(f, "relroot")) for f in (work.folder, os.path.dirname(RUN))),
             "a root was made elsewhere"),
        ]
        problems += ["a relative root, run %d: %s" % (run_number, why) for ok, why in checks if not ok]
        subprocess.run(["rm", "-f", os.path.join(here, "shots", "shot.png")], check=True)
    return problems


def upfile_case(work):
    """Kills a run's whole group (and its instrument) once the instrument took keys."""
    host_temporary = os.path.join(work.folder, "tmp")
    os.makedirs(host_temporary)
    env = dict(work.env(), TMPDIR=host_temporary, STAND_IN_WAITS="1")
    work.fresh_device()
    os.makedirs(work.marks, exist_ok=True)
    run = start(work, ["--no-build", "--quorlin", stand_in(work)], env=env)
    up = os.path.join(work.marks, "up")
    if not wait_for(lambda: os.path.exists(up), run):
        return ["the instrument never came up: %s" % finish(run, timeout=30)[2][-500:]]
    kill_session(run.pid)
    run.communicate()
    problems = []
    if os.listdir(host_temporary):
        problems.append("a killed run left its up-file in the host's temporary folder: %s" % os.listdir(host_temporary))
    status, out, err = finish(start(work, BOOT, env=env), timeout=60)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (os.listdir(os.path.join(work.root, "Temp")) == [], "the device's Temp folder holds %s" %
         os.listdir(os.path.join(work.root, "Temp"))),
        (os.listdir(host_temporary) == [], "the host's temporary folder holds %s" % os.listdir(host_temporary)),
    ]
    return problems + ["the run after a killed one: %s" % why for ok, why in checks if not ok]


UP = os.path.join("Temp", "Booted.up")
# A stand-in instrument that makes a folder where it would note itself up, and powers off.
MAKES_A_FOLDER = '#!/bin/sh\nmkdir "$QUORLIN_UP_FILE"\n'


def up_folder_cases(work):
    problems = []
    up = os.path.join(work.root, UP)
    folder_fault = "run.sh: a folder stands where the instrument notes itself up, %s" % up
    maker = os.path.join(work.folder, "makes-a-folder.sh")
    write(maker, MAKES_A_FOLDER.encode())
    os.chmod(maker, 0o755)
    status, out, err = finish(start(work, ["--no-build", "--quorlin", maker]), timeout=60)
    problems += [] if status == 0 and os.path.isdir(up) and "rm:" not in err else \
        ["a folder made during the boot: status %s (not 0), or: %s" % (status, err[-500:])]
    for run_number in (1, 2):
        status, out, err = finish(start(work, BOOT), timeout=60)
        checks = [
            (status == 2, "status %s, not 2" % status),
            (folder_fault in err and "rm:" not in err, "the fault does not name the folder: %r" % err[-500:]),
            ("Device root:" in out and "run.sh: reboot" not in out, "no layout, or a boot: %r" % out[-300:]),
            (os.path.isdir(up), "the folder went"),
        ]
        problems += ["a folder there, run %d: %s" % (run_number, why) for ok, why in checks if not ok]
    os.rmdir(up)
    return problems


def up_link_and_pipe_cases(work):
    problems = []
    up = os.path.join(work.root, UP)
    target = os.path.join(work.outside, "led-to.txt")
    for what, plant in (("a link to a file outside the root", lambda: os.symlink(target, up)),
                        ("a hard link to a file outside the root", lambda: os.link(target, up)),
                        ("a pipe a killed run left", lambda: os.mkfifo(up))):
        write(target, b"a file a link leads to\n")
        plant()
        status, out, err = finish(start(work, BOOT), timeout=60)
        checks = [
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            (not os.path.lexists(up), "it is still there"),
            (read(target) == b"a file a link leads to\n", "the file outside the root changed"),
        ]
        problems += ["%s there: %s" % (what, why) for ok, why in checks if not ok]
    return problems


def up_pipe_during_boot_case(work):
    """The real instrument: a pipe is made at its up-file's name once it runs, before it
    takes keys. It says so on its debug output and comes up; SIGTERM powers it off."""
    up = os.path.join(work.root, UP)
    err_path = os.path.join(work.folder, "boot.err")
    with open(err_path, "w") as err_file:
        run = subprocess.Popen([RUN, "--no-build"], stdout=subprocess.DEVNULL, stderr=err_file, env=work.env(),
                               cwd=work.folder, start_new_session=True)
    run.marks = work.marks
    said = lambda text: text in read(err_path).decode(errors="replace")  # noqa: E731
    instrument = lambda: any(program_of(p) == "quorlin" for p in children(run.pid))  # noqa: E731
    if not wait_for(instrument, run, timeout=90):
        return ["a pipe made during the boot: the instrument never ran: %s" % finish(run, timeout=30)[2][-500:]]
    os.mkfifo(up)
    refused = wait_for(lambda: said("The up-file %s is not made" % up), run, timeout=90)
    os.kill(run.pid, signal.SIGTERM)
    status, _, _ = finish(run, timeout=60)
    log = read(err_path).decode(errors="replace")
    checks = [
        (refused, "the instrument never said it refused the pipe"),
        (status == 0, "status %s, not 0: %s" % (status, log[-500:])),
        ("SWITCH VIEW : 1" in log, "the scope view never came"),
    ]
    return ["a pipe made during the boot: %s" % why for ok, why in checks if not ok]


def upnames_case(work):
    work.fresh_device()
    return up_folder_cases(work) + up_link_and_pipe_cases(work) + up_pipe_during_boot_case(work)


TEMP = "Temp"
MINE = b"a file of the user's, outside the root\n"
# What may stand in place of the root's Temp (a folder of the laid-out device) before a
# run: what, how it is put there (with the folder outside the root), the words of the
# fault, whether the permissions must hold for it.
TEMP_STANDS = [
    ("a link to a folder outside the root", lambda temp, outside: (os.rmdir(temp), os.symlink(outside, temp)),
     "Temp, {temp}, is a link (to {outside}), not a folder of the root's own", False),
    ("a file", lambda temp, outside: (os.rmdir(temp), write(temp, b"no folder\n")),
     "Temp, {temp}, is a file, not a folder", False),
    ("a folder this user cannot write", lambda temp, outside: os.chmod(temp, 0o555),
     "folder Temp, {temp}, cannot be written (its permissions allow this user no change)", True),
]


def temp_before_cases(work):
    """Refused with status 2 before the layout, naming it, at every run; nothing in the root
    or outside it changes."""
    problems = []
    write(os.path.join(work.outside, "Booted.up"), MINE)
    temp = os.path.join(work.root, TEMP)
    for what, plant, fault, needs_permissions in TEMP_STANDS:
        work.fresh_device()
        os.makedirs(temp, exist_ok=True)
        plant(temp, work.outside)
        if needs_permissions and not permissions_hold(temp):
            print("%s in place of Temp: not tried, the permissions of a folder do not hold here" % what)
            continue
        before = contents(work.root), contents(work.outside)
        for run_number in (1, 2):
            status, out, err = finish(start(work, BOOT, PLAIN_USER if needs_permissions else ()), timeout=60)
            checks = [
                (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
                (err.startswith("run.sh: the device root's " + fault.format(temp=temp, outside=work.outside)),
                 "the fault does not name it: %r" % err[-500:]),
                ("Device root:" not in out, "the device was laid out"),
                ((contents(work.root), contents(work.outside)) == before, "the root or a file outside it changed"),
            ]
            problems += ["%s in place of Temp, run %d: %s" % (what, run_number, why) for ok, why in checks if not ok]
        if os.path.isdir(temp) and not os.path.islink(temp):
            os.chmod(temp, 0o755)
    return problems


def permissions_hold(folder):
    """Whether this user, run as the runs are, cannot write the folder."""
    return subprocess.run(PLAIN_USER + ["sh", "-c", '! test -w "$0"', folder]).returncode == 0


# A stand-in instrument that notes itself up, and on its first boot puts a link to a
# folder outside the root ($OUTSIDE) in place of Temp and asks for the reboot.
SWAPS_TEMP = """#!/bin/sh
: >"$QUORLIN_UP_FILE"
echo boot >>"$FAKE_MARKS/boots"
[ -L "$QUORLIN_ROOT/Temp" ] && exit 0
mv "$QUORLIN_ROOT/Temp" "$QUORLIN_ROOT/Temp.real" && ln -s "$OUTSIDE" "$QUORLIN_ROOT/Temp" && exit 75
"""


def mine_kept(work):
    mine = os.path.join(work.outside, "Booted.up")
    return os.path.isfile(mine) and read(mine) == MINE


def temp_during_cases(work):
    """A link to a folder outside the root put in place of Temp while the instrument runs:
    the run's end (SIGTERM to run.sh) and the reboot leave the file of that name outside
    the root; the reboot is refused with status 2, naming it."""
    problems = []
    temp = os.path.join(work.root, TEMP)
    swap = lambda: (os.rename(temp, temp + ".real"), os.symlink(work.outside, temp))  # noqa: E731
    # The end of the run.
    work.fresh_device()
    write(os.path.join(work.outside, "Booted.up"), MINE)
    os.makedirs(work.marks, exist_ok=True)
    run = start(work, ["--no-build", "--quorlin", FAKE])
    if not wait_for(lambda: os.path.exists(os.path.join(work.marks, "up")), run):
        return ["the instrument never came up: %s" % finish(run, timeout=30)[2][-500:]]
    swap()
    os.kill(run.pid, signal.SIGTERM)
    status, out, err = finish(run, timeout=60)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (mine_kept(work), "the file outside the root changed or went"),
        ("Temp, %s, is a link (to %s)" % (temp, work.outside) in err and "it is left as it is" in err,
         "the run's end does not say what it left: %r" % err[-500:]),
    ]
    problems += ["a link in place of Temp at the run's end: %s" % why for ok, why in checks if not ok]
    # The reboot.
    work.fresh_device()
    subprocess.run(["rm", "-rf", work.marks], check=True)
    os.makedirs(work.marks)
    maker = os.path.join(work.folder, "swaps-temp.sh")
    write(maker, SWAPS_TEMP.encode())
    os.chmod(maker, 0o755)
    status, out, err = finish(start(work, ["--no-build", "--quorlin", maker], env=dict(work.env(), OUTSIDE=work.outside)),
                              timeout=60)
    boots = read(os.path.join(work.marks, "boots")).count(b"boot") if os.path.exists(
        os.path.join(work.marks, "boots")) else 0
    checks = [
        (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
        (mine_kept(work), "the file outside the root changed or went"),
        ("run.sh: the device root's Temp, %s, is a link (to %s)" % (temp, work.outside) in err and
         "the device is not booted" in err, "the fault does not name it: %r" % err[-500:]),
        (boots == 1 and "run.sh: reboot" not in out, "booted %d times" % boots),
    ]
    problems += ["a link in place of Temp at a reboot: %s" % why for ok, why in checks if not ok]
    return problems


def temp_case(work):
    return temp_before_cases(work) + temp_during_cases(work)


def hold_run(work, args, prepare, under_way, not_past, where):
    """Starts run.sh with args on the root PREPARE makes, and holds it (SIGSTOP to its group,
    and to the build's install, which runs in a group of its own) once UNDER_WAY() is true
    while NOT_PAST() still is, up to five tries: the run, held; None where it never went
    slowly enough."""
    for attempt in range(5):
        prepare()
        run = start(work, args)
        if wait_for(under_way, run):
            os.killpg(run.pid, signal.SIGSTOP)
            for pid in in_session(run.pid):
                if program_of(pid) == "cmake":
                    try:
                        os.killpg(os.getpgid(pid), signal.SIGSTOP)
                    except ProcessLookupError:
                        pass
            if not_past():
                print("held inside %s on try %d" % (where, attempt + 1))
                return run
            os.killpg(run.pid, signal.SIGCONT)
        finish(run, timeout=120, held=True)
    return None


def hold_inside_removal(work, args):
    """A run with args (--fresh) on a root whose "Hard Disk" holds BULK files, held inside
    its removal of them (hold_run)."""
    bulk = os.path.join(work.root, "Hard Disk", "bulk")
    first, last = os.path.join(bulk, "00000"), os.path.join(bulk, "%05d" % (BULK - 1))

    def prepare():
        work.fresh_device()
        os.makedirs(bulk, exist_ok=True)
        for i in range(BULK):
            write(os.path.join(bulk, "%05d" % i), b"")
    return hold_run(work, args, prepare, lambda: not os.path.exists(first), lambda: os.path.exists(last),
                    "the removal")


def moved_in_case(work):
    """A folder moved into the root's top while --fresh empties it, under a name the removal
    has passed: it goes too, and the device is laid out."""
    moved = os.path.join(work.folder, "moved")
    os.makedirs(moved)
    for i in range(3000):
        write(os.path.join(moved, "%04d" % i), b"")
    run = hold_inside_removal(work, ["--fresh"] + BOOT)
    if run is None:
        return ["--fresh with a folder moved in: the removal never went slowly enough to be held (5 tries)"]
    os.rename(moved, os.path.join(work.root, "A folder moved in"))
    os.killpg(run.pid, signal.SIGCONT)
    status, out, err = finish(run, timeout=120, held=True)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (not os.path.exists(os.path.join(work.root, "A folder moved in")), "the folder moved in is left"),
        (os.path.isfile(os.path.join(work.root, "NAND Flash", "CalCh1.txt")), "the device was not laid out"),
    ]
    return ["--fresh with a folder moved in: %s" % why for ok, why in checks if not ok]


def hold_inside_staging(work):
    """A run on an empty root, held while the layout stages the build's files: some of them
    are there, not all (hold_run)."""
    names = names_of(work.shipped)

    def staged():
        return [os.path.exists(os.path.join(stage, name)) for stage in install_folders(work) for name in names]
    return hold_run(work, BOOT, lambda: subprocess.run(["rm", "-rf", work.root], check=True),
                    lambda: any(staged()), lambda: not all(staged()), "the layout")


def install_folders(work):
    """The folders of the stage the build is installed into (each layout names its own)."""
    stage = os.path.join(work.root, "Temp", "Layout.staging")
    try:
        return [os.path.join(stage, name) for name in os.listdir(stage) if name.startswith("install.")]
    except FileNotFoundError:
        return []


# A stand-in for python3, first on the PATH: a run's look at the root's Temp (up-file.py
# check) notes that it is there and waits until $HOLD/go is opened; everything else, and
# the look once let go, runs the real python3.
HOLDS_THE_CHECK = """#!/bin/sh
case $2 in
  check) case $1 in */up-file.py) : >"$HOLD/held"; read go <"$HOLD/go" ;; esac ;;
esac
exec "$REAL_PYTHON" "$@"
"""


def stand_ins(work, tools):
    """A folder of stand-in programs (NAME: script) and the environment that puts it first
    on the PATH."""
    folder = os.path.join(work.folder, "stand-ins")
    subprocess.run(["rm", "-rf", folder], check=True)
    os.makedirs(folder)
    for name, script in tools.items():
        write(os.path.join(folder, name), script.encode())
        os.chmod(os.path.join(folder, name), 0o755)
    return dict(work.env(), PATH=folder + os.pathsep + os.environ["PATH"],
                REAL_PYTHON=shutil.which("python3"), REAL_READLINK=shutil.which("readlink"))


class HeldCheck:
    """A run on a new root held inside its look at the root's Temp; go() lets it on."""

    def __init__(self, work):
        self.hold = os.path.join(work.folder, "hold")
        subprocess.run(["rm", "-rf", self.hold, work.root], check=True)
        os.makedirs(self.hold)
        os.mkfifo(os.path.join(self.hold, "go"))
        env = dict(stand_ins(work, {"python3": HOLDS_THE_CHECK}), HOLD=self.hold)
        self.run = start(work, BOOT, env=env)
        self.held = wait_for(lambda: os.path.exists(os.path.join(self.hold, "held")), self.run)

    def go(self):
        if self.held:
            with open(os.path.join(self.hold, "go"), "w") as go:
                go.write("go\n")


def stopped_check_case(work):
    """SIGHUP to run.sh's process while it looks at a new root's Temp: the run ends there
    with 0, and nothing is made in the root after the stop."""
    held = HeldCheck(work)
    if not held.held:
        return ["a stop during the Temp check: the check was never reached: %s" % finish(held.run, 60)[2][-500:]]
    made = sorted(os.listdir(work.root))
    os.kill(held.run.pid, signal.SIGHUP)
    held.go()
    status, out, err = finish(held.run, timeout=120)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        ("run.sh: stopped by SIGHUP before the boot" in err, "the run does not say it stopped: %r" % err[-500:]),
        (sorted(os.listdir(work.root)) == made, "made after the stop: %s" % sorted(set(os.listdir(work.root)) - set(made))),
    ]
    return ["a stop during the Temp check: %s" % why for ok, why in checks if not ok]


def stopped_fresh_case(work):
    """SIGTERM to run.sh's process (not its group) while --fresh empties the root, and while
    the layout stages its files: the step under way ends, and the run stops there, before
    the next step, with 0; the stage goes."""
    problems = []
    for moment, hold in (("--fresh", lambda: hold_inside_removal(work, ["--fresh"] + BOOT)),
                         ("the layout", lambda: hold_inside_staging(work))):
        run = hold()
        if run is None:
            problems.append("a stop during %s: the run never went slowly enough to be held (5 tries)" % moment)
            continue
        os.kill(run.pid, signal.SIGTERM)
        os.killpg(run.pid, signal.SIGCONT)
        status, out, err = finish(run, timeout=120, held=True)
        checks = [
            (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
            ("run.sh: stopped by SIGTERM before the boot" in err, "the run does not say it stopped: %r" % err[-500:]),
            ("Device root:" not in out and not os.path.exists(os.path.join(work.root, "NAND Flash", "CalCh1.txt")),
             "the device was laid out after the stop"),
            (not os.path.exists(os.path.join(work.root, "Temp", "Layout.staging")), "the stage is left"),
        ]
        problems += ["a stop during %s: %s" % (moment, why) for ok, why in checks if not ok]
    return problems + stopped_check_case(work)


STAGE = os.path.join("Temp", "Layout.staging")


def hold_inside_placing(work):
    """A run on an empty root, held while the layout places the staged files (the list
    names them pending, the last of them is not there yet)."""
    listed = os.path.join(work.root, "Layout.sha256")
    last = os.path.join(work.root, sorted(names_of(work.shipped))[-1])
    return hold_run(work, BOOT, lambda: subprocess.run(["rm", "-rf", work.root], check=True),
                    lambda: os.path.exists(listed) and b"pending" in read(listed),
                    lambda: not os.path.exists(last), "the placing")


def names_of(folder):
    return [os.path.relpath(os.path.join(top, name), folder) for top, _, files in os.walk(folder) for name in files]


# The moments a link takes Temp's place during the layout: how the run is held there,
# whether the layout itself refuses the link (else the layout ends, and the boot is refused).
STAGE_MOMENTS = [
    ("while the build's files are staged", hold_inside_staging,
     'run.sh: the device root\'s folder "Temp" is a link (to {outside}): the layout writes through no link'),
    ("while the staged files are placed", hold_inside_placing,
     "run.sh: the device root's Temp, {temp}, is a link (to {outside}), not a folder of the root's own"),
]


def stage_link_case(work):
    problems = []
    temp = os.path.join(work.root, "Temp")
    mine = os.path.join(work.outside, "Layout.staging", "mine.txt")
    for moment, hold, fault in STAGE_MOMENTS:
        subprocess.run(["rm", "-rf", work.outside], check=True)
        os.makedirs(os.path.dirname(mine))
        write(mine, MINE)
        run = hold(work)
        if run is None:
            problems.append("a link in place of Temp %s: the run never went slowly enough to be held (5 tries)"
                            % moment)
            continue
        outside = contents(work.outside)
        os.rename(temp, temp + ".real")
        os.symlink(work.outside, temp)
        os.killpg(run.pid, signal.SIGCONT)
        status, out, err = finish(run, timeout=120, held=True)
        checks = [
            (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
            (fault.format(temp=temp, outside=work.outside) in err, "the fault does not name the link: %r" % err[-500:]),
            (contents(work.outside) == outside, "the folder outside the root changed: %s" % sorted(
                contents(work.outside))),
            (os.path.isdir(temp + ".real") and not os.path.lexists(os.path.join(temp + ".real", "Layout.staging")),
             "the stage is left in the root's own Temp"),
        ]
        problems += ["a link in place of Temp %s: %s" % (moment, why) for ok, why in checks if not ok]
    return problems


# Stand-ins that swap a link for a folder at the moment run.sh reads where it leads:
# readlink for $SWAPPED, and python3 for os.readlink of the root's Temp in up-file.py.
SWAPS_READLINK = """#!/bin/sh
[ "$2" = "$SWAPPED" ] && [ -L "$SWAPPED" ] && rm "$SWAPPED" && mkdir "$SWAPPED"
exec "$REAL_READLINK" "$@"
"""
SWAPS_IN_PYTHON = """#!/bin/sh
case $1 in
  */up-file.py) exec "$REAL_PYTHON" -c '
import os, runpy, sys
real = os.readlink
def swapped(name, dir_fd=None):
    if name == "Temp" and dir_fd is not None:
        os.unlink(name, dir_fd=dir_fd)
        os.mkdir(name, dir_fd=dir_fd)
    return real(name, dir_fd=dir_fd)
os.readlink = swapped
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
' "$@" ;;
esac
exec "$REAL_PYTHON" "$@"
"""


def link_swap_case(work):
    problems = []
    for what, below, fault in (
            ("a folder the layout writes into", os.path.join("NAND Flash", "Font"),
             'run.sh: the device root\'s folder "NAND Flash/Font" is a link (one that changed while it was looked at)'),
            ("the root's Temp", "Temp", "run.sh: the device root's Temp, {path}, is a name that changed while it was "
                                        "looked at")):
        work.fresh_device()
        path = os.path.join(work.root, below)
        subprocess.run(["rm", "-rf", path], check=True)
        os.symlink(work.outside, path)
        env = dict(stand_ins(work, {"readlink": SWAPS_READLINK, "python3": SWAPS_IN_PYTHON}), SWAPPED=path)
        status, out, err = finish(start(work, BOOT, env=env), timeout=60)
        checks = [
            (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
            (fault.format(path=path) in err, "the fault does not say the link changed: %r" % err[-500:]),
            ("(to )" not in err, "an empty target is named: %r" % err[-500:]),
            (os.path.isdir(path) and not os.path.islink(path), "the link was never swapped"),
        ]
        problems += ["%s swapped as it is looked at: %s" % (what, why) for ok, why in checks if not ok]
    return problems + link_while_placing_case(work)


# A stand-in for python3 that puts a link to $OUTSIDE/Font in place of the root's
# "NAND Flash/Font" (its files moved there) as the layout starts placing the files (not
# as it makes its folders, or reads or writes its list).
LINKS_AS_PLACED = """#!/bin/sh
case $1:$2 in
  */place-files.py:--*) ;;
  */place-files.py:*) mv "$QUORLIN_ROOT/NAND Flash/Font" "$OUTSIDE/Font" && ln -s "$OUTSIDE/Font" "$QUORLIN_ROOT/NAND Flash/Font" ;;
esac
exec "$REAL_PYTHON" "$@"
"""


def link_while_placing_case(work):
    work.fresh_device()
    subprocess.run(["rm", "-rf", work.outside], check=True)
    os.makedirs(work.outside)
    font = os.path.join(work.root, "NAND Flash", "Font")
    os.remove(os.path.join(font, "English.dll"))
    env = dict(stand_ins(work, {"python3": LINKS_AS_PLACED}), OUTSIDE=work.outside)
    status, out, err = finish(start(work, BOOT, env=env), timeout=60)
    checks = [
        (os.path.islink(font), "the link was never put there"),
        (status == 2, "status %s, not 2: %s" % (status, err[-500:])),
        ('the device root\'s folder "NAND Flash/Font" became a link' in err, "the fault does not name it: %r" % err[-500:]),
        (not os.path.exists(os.path.join(work.outside, "Font", "English.dll")), "a file was written through the link"),
        ([n for n in os.listdir(os.path.join(work.outside, "Font")) if n.endswith(".quorlin-save.tmp")] == [],
         "a temporary was left through the link"),
    ]
    return ["a folder swapped for a link as the files are placed: %s" % why for ok, why in checks if not ok]


DEPTH = 10000


def make_chain(folder, depth):
    """Makes a chain of folders "d" DEPTH deep below FOLDER (deeper than a path can name),
    and returns an open descriptor of its last folder."""
    os.makedirs(folder, exist_ok=True)
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=fd)
        below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
    return fd


def deep_case(work):
    work.fresh_device()
    chain = os.path.join(work.root, "Hard Disk", "chain")
    end = make_chain(chain, DEPTH)
    try:
        write("/proc/self/fd/%d/note.txt" % end, b"at the end of the chain\n")
        os.symlink(work.outside, "outside", dir_fd=end)
    finally:
        os.close(end)
    write(os.path.join(work.outside, "kept.txt"), b"a file outside the root\n")
    status, out, err = finish(start(work, ["--fresh"] + BOOT), timeout=120)
    checks = [
        (status == 0, "status %s, not 0: %s" % (status, err[-500:])),
        (not os.path.exists(chain), "the chain is still there"),
        (os.path.isfile(os.path.join(work.root, "NAND Flash", "CalCh1.txt")), "the device was not laid out"),
        (read(os.path.join(work.outside, "kept.txt")) == b"a file outside the root\n",
         "the folder a link in the chain leads to lost its file"),
    ]
    return ["--fresh over a chain %d deep: %s" % (DEPTH, why) for ok, why in checks if not ok]


CASES = {"mount": mount_case, "device": device_case, "unreadable": unreadable_case, "lock": lock_case,
         "staging": staging_case, "mounting": mounting_case, "relative": relative_case, "upfile": upfile_case,
         "upnames": upnames_case, "deep": deep_case, "temp": temp_case, "movedin": moved_in_case,
         "stopfresh": stopped_fresh_case, "stagelink": stage_link_case, "linkswap": link_swap_case}


def main(cases=CASES):
    """CASE BUILD: one case of CASES (each its own CTest test)."""
    case, build = sys.argv[1], sys.argv[2]
    stop_signals_at_their_default()
    with tempfile.TemporaryDirectory() as folder:
        problems = cases[case](Work(folder, build))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
