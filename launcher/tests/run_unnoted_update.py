"""Boots a unit whose update files can be neither deleted nor noted as applied, as the
board's start-up does, and sees it reach the scope view at every boot instead of
rebooting for ever:

  read-only-root      the whole device root bind mounted read-only (as worn flash ends
                      up) with an UPDATE.BIN and a KERNEL.BIN waiting; the launcher is
                      booted itself, as the board runs it (run.sh refuses a root it
                      cannot write before it boots);
  read-only-registry  the Windows folder (the registry) bind mounted read-only and an
                      immutable good package, booted through scripts/run.sh.

Each boot says on the launcher's status line why the file is not applied, becomes the
instrument program, which draws its scope view, and is powered off; no boot asks for a
reboot and no file of NAND Flash changes. Each case runs in a mount namespace of its
own, and skips (77) where the machine allows no mount or no immutable mark."""
import os
import signal
import subprocess
import sys
import tempfile
import time
from run_sh_support import children, read, runnable

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RUN = os.path.join(TOP, "scripts", "run.sh")
MAKE_UPDATE = os.path.join(TOP, "scripts", "make-update.sh")
SKIPPED = 77
# A boot that has not drawn its scope view after this much CPU time of its processes, or
# that has used none for IDLE_SECONDS (none of its processes waiting for a processor
# either), has failed: a loaded machine makes a boot slow, not failed.
CPU_SECONDS = 120
IDLE_SECONDS = 90


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIPPED)


def tree(pid):
    """The process and every process below it."""
    found, pending = [], [pid]
    while pending:
        p = pending.pop()
        found.append(p)
        pending.extend(children(p))
    return found


def cpu_ticks(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total


class Boot:
    """One boot: a process started in a session of its own, the processes below it, and
    the text log of what the screen drew."""

    def __init__(self, argv, work, name, env=None):
        self.work, self.name = work, name
        self.texts = os.path.join(work, name + ".texts")
        self.err_path = os.path.join(work, name + ".err")
        with open(os.path.join(work, name + ".out"), "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(argv + ["--text-log", self.texts], stdout=out, stderr=err,
                                            env=env, start_new_session=True)
        self.seen = {self.process.pid}

    def drew(self, view):
        try:
            return ("\t%s\t" % view).encode() in read(self.texts)
        except OSError:
            return False

    def wait(self, done):
        """Waits until done(), the boot's end, or a boot that makes no progress (see above)."""
        hz = os.sysconf("SC_CLK_TCK")
        used, idle_since, last, waiting = 0, time.monotonic(), None, set()
        while not done() and self.process.poll() is None:
            pids = tree(self.process.pid)
            self.seen.update(pids)
            ticks = cpu_ticks(pids)
            if last is not None and ticks > last:
                used += ticks - last
                idle_since = time.monotonic()
            last = ticks
            # A process runnable at two looks in a row waits for the machine, not the boot.
            now_waiting = {p for p in pids if runnable(p)}
            if waiting & now_waiting:
                idle_since = time.monotonic()
            waiting = now_waiting
            if used > CPU_SECONDS * hz or time.monotonic() - idle_since > IDLE_SECONDS:
                return False
            time.sleep(0.2)
        return done()

    def instrument(self):
        """The instrument program's process, once the launcher became it or started it."""
        for p in tree(self.process.pid):
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % p)) == "quorlin":
                    return p
            except OSError:
                pass
        return None

    def power_off(self, up_when=None):
        """Powers the instrument off (SIGTERM) once it has drawn its scope view (or once
        up_when() holds), waits for the boot's end, and ends every process it started that
        is left, in every group; returns stderr."""
        try:
            up = self.wait(up_when or (lambda: self.drew("CScopeView")))
            program = self.instrument()
            if program is not None:
                os.kill(program, signal.SIGTERM)
            self.wait(lambda: False)
        finally:
            self.end_all()
        log = open(self.err_path, errors="replace").read()
        assert up, "%s: the scope view never came up: %s" % (self.name, log)
        return log

    def end_all(self):
        mine = os.getpgrp()
        for p in self.seen:
            for kill in (lambda: os.killpg(os.getpgid(p), signal.SIGKILL) if os.getpgid(p) != mine else None,
                         lambda: os.kill(p, signal.SIGKILL)):
                try:
                    kill()
                except OSError:
                    pass
        self.process.wait()


def snapshot(nand):
    """Every file below NAND Flash with its bytes, but the settings files the program
    writes as it powers off."""
    files = {}
    for top, _, names in os.walk(nand):
        for name in names:
            if not name.lower().startswith(("quorlinenv", "slot")):
                path = os.path.join(top, name)
                files[os.path.relpath(path, nand)] = read(path)
    return files


def run_sh(root, build):
    return [RUN, "--no-build", "--keep", "--root", root], dict(os.environ, QUORLIN_BUILD=build)


def lay_out(work, build):
    """A device root that run.sh laid out and booted once, with a package (and, where
    asked, a kernel image) waiting in NAND Flash: (root, NAND Flash)."""
    root = os.path.join(work, "device")
    nand = os.path.join(root, "NAND Flash")
    os.makedirs(nand)
    argv, env = run_sh(root, build)
    # The layout's boot ends once the instrument runs and has marked the calibration tables
    # read-only, as it does early in its start.
    layout = Boot(argv, work, "layout", env)
    table = os.path.join(nand, "CalCh2.txt")
    layout.power_off(lambda: layout.instrument() is not None and os.path.exists(table)
                     and os.stat(table).st_mode & 0o222 == 0)
    with open(os.path.join(work, "Hello.txt"), "wb") as f:
        f.write(b"installed by the package\n")
    subprocess.run([MAKE_UPDATE, "-o", os.path.join(nand, "UPDATE.BIN"), os.path.join(work, "Hello.txt")],
                   check=True, stdout=subprocess.DEVNULL)
    return root, nand


def bind_read_only(folder):
    done = subprocess.run(["mount", "--bind", "-o", "ro", folder, folder], capture_output=True, text=True)
    if done.returncode != 0:
        skip("%s cannot be mounted read-only here: %s" % (folder, done.stderr.strip()))


def expect_boots_to_the_scope_view(boot, nand, before, notices):
    for number in range(2):
        log = boot("boot%d" % number)
        assert ">>> REBOOT requested" not in log, log
        for notice in notices:
            assert notice in log, "%s is not said: %s" % (notice, log)
        assert snapshot(nand) == before, "a file of NAND Flash changed: " + log


def read_only_root(build):
    with tempfile.TemporaryDirectory() as work:
        root, nand = lay_out(work, build)
        with open(os.path.join(nand, "KERNEL.BIN"), "wb") as f:
            f.write(b"k" * 4096)
        before = snapshot(nand)
        bind_read_only(root)
        try:
            launcher = os.path.join(build, "launcher", "brisvane")
            expect_boots_to_the_scope_view(
                lambda name: Boot([launcher, "--root", root], work, name).power_off(), nand, before,
                ["KERNEL.BIN cannot be deleted nor noted: not applied",
                 "UPDATE.BIN cannot be deleted nor noted: not applied"])
        finally:
            subprocess.run(["umount", "-l", root])


def read_only_registry(build):
    with tempfile.TemporaryDirectory() as work:
        root, nand = lay_out(work, build)
        package = os.path.join(nand, "UPDATE.BIN")
        marked = subprocess.run(["chattr", "+i", package], capture_output=True, text=True)
        if marked.returncode != 0:
            skip("the package cannot be made immutable here: " + marked.stderr.strip())
        try:
            before = snapshot(nand)
            bind_read_only(os.path.join(root, "Windows"))
            try:
                argv, env = run_sh(root, build)
                expect_boots_to_the_scope_view(lambda name: Boot(argv, work, name, env).power_off(), nand, before,
                                               ["UPDATE.BIN cannot be deleted nor noted: not applied"])
            finally:
                subprocess.run(["umount", "-l", os.path.join(root, "Windows")])
        finally:
            subprocess.run(["chattr", "-i", package])


if __name__ == "__main__":
    cases = {"read-only-root": read_only_root, "read-only-registry": read_only_registry}
    if len(sys.argv) != 3 or sys.argv[1] not in cases:
        sys.exit("usage: run_unnoted_update.py {%s} BUILD" % ",".join(cases))
    if os.environ.get("RUN_UNNOTED_NAMESPACE") != "1":
        # Into a private mount namespace, where the root's folders may be mounted.
        done = subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv,
                              env=dict(os.environ, RUN_UNNOTED_NAMESPACE="1"))
        if done.returncode not in (0, SKIPPED) and os.geteuid() != 0:
            skip("no mount namespace for this user")
        sys.exit(done.returncode)
    cases[sys.argv[1]](sys.argv[2])
    print("ok")
