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
            capabilities that pass over permissions).
lock:       a lock on the root that fails for another reason than a run holding it says
            what failed (flock's own message), with status 2, not "in use".
staging:    a run killed (SIGKILL) while it lays the device out leaves no stage in the host's
            temporary folder, and the next run leaves none on the device either.

Each case that needs what the machine may not give (a mount, a device node, a user
the permissions hold for) exits with 77 and its reason where it cannot be tried."""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_sh_doors import RUN, Work, contents, finish  # noqa: E402
from run_sh_support import write  # noqa: E402

SKIP = 77
BOOT = ["--no-build", "--quorlin", "/bin/true"]


def start(work, args, prefix=(), env=None):
    """Starts run.sh with args (after the command prefix) on the work's device."""
    return subprocess.Popen(list(prefix) + [RUN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=env or work.env(), cwd=work.folder, start_new_session=True)


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def mounting(source, target):
    """The command prefix that runs a command in a mount namespace of its own in which
    SOURCE is bind-mounted at TARGET (a user namespace too, for a user who is not root)."""
    namespace = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--mount"]
    return namespace + ["sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"', source, target]


def mount_case(work):
    problems = []
    stick = os.path.join(work.folder, "stick")
    files = {os.path.join("DCIM", "photo.jpg"): bytes(range(256)) * 40, "notes.txt": b"a user's notes\n"}
    for below in ("Hard Disk", os.path.join("NAND Flash", "Font")):
        subprocess.run(["rm", "-rf", stick], check=True)
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(stick, name)), exist_ok=True)
            write(os.path.join(stick, name), data)
        work.fresh_device()
        target = os.path.join(work.root, below)
        os.makedirs(target, exist_ok=True)
        probe = subprocess.run(mounting(stick, target) + ["true"], capture_output=True, text=True)
        if probe.returncode != 0:
            skip("no folder can be bind-mounted here: " + probe.stderr.strip())
        kept = contents(stick), contents(work.root)
        status, out, err = finish(start(work, ["--fresh"] + BOOT, mounting(stick, target)), timeout=60)
        checks = [
            (status == 2, "status %s, not 2" % status),
            (err.startswith("run.sh: ") and "mounted below it at %s:" % os.path.realpath(target) in err,
             "the fault does not name the mount point: %r" % err[:500]),
            (contents(stick) == kept[0], "the mounted files changed"),
            (contents(work.root) == kept[1], "the device changed"),
        ]
        problems += ["--fresh over a mount at %s: %s" % (below, why) for ok, why in checks if not ok]
    return problems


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
    return problems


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
        stages.append(os.path.join(staging, "stage"))
        return any(os.path.isdir(os.path.join(s, "NAND Flash")) for s in stages)

    for attempt in range(3):
        subprocess.run(["rm", "-rf", work.root], check=True)
        run = start(work, BOOT, env=env)
        deadline = time.time() + 60
        while not staged() and run.poll() is None and time.time() < deadline:
            time.sleep(0.002)
        killed = run.poll() is None
        if killed:
            os.killpg(run.pid, signal.SIGKILL)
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


CASES = {"mount": mount_case, "device": device_case, "unreadable": unreadable_case, "lock": lock_case,
         "staging": staging_case}


def main():
    case, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        problems = CASES[case](Work(folder, build))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
