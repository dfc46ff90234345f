"""Boots the device through scripts/run.sh as the board's start-up does: with an
UPDATE.BIN made by scripts/make-update.sh waiting, the launcher installs the package,
reboots once and then becomes the instrument program; a second package installs after
one that replaced a calibration table. A launcher that reboots at every start is
stopped as a boot loop."""
import os
import signal
import subprocess
import sys
import tempfile
import time
from run_sh_support import children, program_of, read, write  # noqa: E402

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RUN = os.path.join(TOP, "scripts", "run.sh")
MAKE_UPDATE = os.path.join(TOP, "scripts", "make-update.sh")


def update_boots_into_the_instrument(build):
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "device")
        nand = os.path.join(root, "NAND Flash")
        os.makedirs(nand)
        payload = os.path.join(work, "Hello.txt")
        with open(payload, "w") as f:
            f.write("installed by the package\n")
        subprocess.run([MAKE_UPDATE, "-o", os.path.join(nand, "UPDATE.BIN"), payload], check=True,
                       stdout=subprocess.DEVNULL)
        log = boot_until_the_instrument(work, root, build, "boot")
        with open(os.path.join(nand, "Hello.txt")) as f:
            assert f.read() == "installed by the package\n"
        assert not os.path.exists(os.path.join(nand, "UPDATE.BIN")), "UPDATE.BIN was not consumed"
        assert log.count(">>> REBOOT requested") == 1, log
        assert "RunQuorlin" in log, log
        assert open(os.path.join(work, "boot.out")).read().count("run.sh: reboot") == 1


def writable(path):
    """The file's write bits (the read-only attribute holds even for root)."""
    return os.stat(path).st_mode & 0o222 != 0


def boot_until_the_instrument(work, root, build, name):
    """Boots the root through run.sh until the instrument program runs and has marked
    the calibration tables read-only, then powers it off (the power-off saves the
    settings into the root, then run.sh ends with the program: the root is removed only
    after that, and a sanitizer build takes seconds); returns what run.sh wrote on
    stderr."""
    err_path = os.path.join(work, name + ".err")
    with open(os.path.join(work, name + ".out"), "wb") as out, open(err_path, "wb") as err:
        env = dict(os.environ, QUORLIN_ROOT=root, QUORLIN_BUILD=build)
        run = subprocess.Popen([RUN, "--no-build", "--keep"], stdout=out, stderr=err, env=env)
        instrument = None
        try:
            deadline = time.time() + 60
            while instrument is None and time.time() < deadline and run.poll() is None:
                instrument = next((p for p in children(run.pid) if program_of(p) == "quorlin"), None)
                time.sleep(0.1)
            # The program marks the calibration tables read-only as it starts.
            table = os.path.join(root, "NAND Flash", "CalCh2.txt")
            while instrument is not None and time.time() < deadline and os.path.exists(table) and writable(table):
                time.sleep(0.1)
        finally:
            if instrument is not None:
                os.kill(instrument, signal.SIGTERM)
            try:
                run.wait(timeout=60)
            except subprocess.TimeoutExpired:
                run.kill()
                run.wait()
    log = open(err_path, errors="replace").read()
    assert instrument is not None, "%s: the instrument program never came up: %s" % (name, log)
    return log


def updates_after_a_calibration_table(build):
    """A package that replaces a calibration table, a boot of the program (which marks
    the tables read-only), then a second package: both install."""
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "device")
        nand = os.path.join(root, "NAND Flash")
        os.makedirs(nand)
        for number, table in ((1, b"a table of the first package\r\n"), (2, b"a table of the second\r\n")):
            files = os.path.join(work, "package%d" % number)
            os.makedirs(files)
            write(os.path.join(files, "CalCh2.txt"), table)
            write(os.path.join(files, "Hello.txt"), b"package %d\n" % number)
            subprocess.run([MAKE_UPDATE, "-o", os.path.join(nand, "UPDATE.BIN"), "-C", files, "CalCh2.txt",
                            "Hello.txt"], check=True, stdout=subprocess.DEVNULL)
            log = boot_until_the_instrument(work, root, build, "boot%d" % number)
            assert read(os.path.join(nand, "Hello.txt")) == b"package %d\n" % number, log
            assert read(os.path.join(nand, "CalCh2.txt")) == table, log
            assert not writable(os.path.join(nand, "CalCh2.txt")), "the table is not read-only"
            assert not os.path.exists(os.path.join(nand, "UPDATE.BIN")), "UPDATE.BIN was not installed: " + log
            assert not os.path.exists(os.path.join(root, "Temp", "PackageStaging")), "the staging folder stays"
            assert "Package refused" not in log, log


def boot_loop_is_stopped():
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build")
        for folder in ("launcher", "shell"):
            os.makedirs(os.path.join(build, folder))
        open(os.path.join(build, "cmake_install.cmake"), "w").close()
        starts = os.path.join(work, "starts")
        # The launcher's check of the command line passes; every boot asks for a reboot.
        check = '[ "$1" = --help ] && { echo "  --check "; exit 0; }; [ "$1" = --check ] && exit 0; '
        for program, body in (("launcher/brisvane", check + "echo start >> '%s'; exit 75" % starts),
                              ("shell/quorlin", "exit 0")):
            path = os.path.join(build, program)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n%s\n" % body)
            os.chmod(path, 0o755)
        env = dict(os.environ, QUORLIN_ROOT=os.path.join(work, "device"), QUORLIN_BUILD=build)
        done = subprocess.run([RUN, "--no-build"], capture_output=True, text=True, env=env, timeout=60)
        assert done.returncode == 1, done
        assert "boot loop" in done.stderr, done.stderr
        assert open(starts).read().count("start") == 5


def make_update_usage():
    """--help is a question answered (status 0, the usage on stdout); a command line
    without files is a mistake (status 2, the usage on stderr)."""
    asked = subprocess.run([MAKE_UPDATE, "--help"], capture_output=True, text=True, timeout=60)
    assert asked.returncode == 0 and "usage:" in asked.stdout and "-C DIR" in asked.stdout, asked
    wrong = subprocess.run([MAKE_UPDATE], capture_output=True, text=True, timeout=60)
    assert wrong.returncode == 2 and "usage:" in wrong.stderr and not wrong.stdout, wrong


if __name__ == "__main__":
    make_update_usage()
    boot_loop_is_stopped()
    update_boots_into_the_instrument(sys.argv[1])
    updates_after_a_calibration_table(sys.argv[1])
    print("ok")
