"""Boots the device through scripts/run.sh as the board's start-up does: with an
UPDATE.BIN made by scripts/make-update.sh waiting, the launcher installs the package,
reboots once and then becomes the instrument program; a second package installs after
one that replaced a calibration table; a read-only package and an empty kernel image
are tried once. A launcher that reboots at every start is stopped as a boot loop."""
import os
import signal
import subprocess
import sys
import tempfile
from run_sh_support import children, end_run, finish, program_of, read, run_to_end, wait_for, write  # noqa: E402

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


def boot_until_the_instrument(work, root, build, name, options=()):
    """Boots the root through run.sh until the instrument program runs and has marked
    the calibration tables read-only, then powers it off (the power-off saves the
    settings into the root, then run.sh ends with the program: the root is removed only
    after that, and a sanitizer build takes seconds); returns what run.sh wrote on
    stderr. The waits give up only where the run makes no progress (run_sh_support), and
    then end every process it started: the launcher and the instrument run in groups of
    their own, and would hold the root for the next boot."""
    err_path = os.path.join(work, name + ".err")
    with open(os.path.join(work, name + ".out"), "wb") as out, open(err_path, "wb") as err:
        env = dict(os.environ, QUORLIN_ROOT=root, QUORLIN_BUILD=build)
        run = subprocess.Popen([RUN, "--no-build", "--keep", *options], stdout=out, stderr=err, env=env,
                               start_new_session=True)
        run.mark = "QUORLIN_ROOT=" + root
        found = []
        try:
            def instrument():
                found[:] = [p for p in children(run.pid) if program_of(p) == "quorlin"][:1]
                return bool(found)
            # The program marks the calibration tables read-only as it starts.
            table = os.path.join(root, "NAND Flash", "CalCh2.txt")
            if wait_for(instrument, run, timeout=60):
                wait_for(lambda: not (os.path.exists(table) and writable(table)), run, timeout=60)
        finally:
            if found:
                os.kill(found[0], signal.SIGTERM)
                finish(run, timeout=60)
            else:
                # Given up, or failed: the instrument may come up yet, and would run on.
                end_run(run)
                run.wait()
    log = open(err_path, errors="replace").read()
    assert found, "%s: the instrument program never came up: %s" % (name, log)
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


def package_that_cannot_install(build, case):
    """A package that can never install on this unit (an entry named like a folder of
    the unit, a bit flipped in an entry's length, more than the flash holds) is deleted
    with its copy after the failure is shown, and the next boot starts the instrument
    program with the unit's files as they were."""
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "device")
        nand = os.path.join(root, "NAND Flash")
        os.makedirs(nand)
        if case == "larger-than-the-flash":
            # A 64 MB flash in a mount namespace of this test's own (see main).
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", root],
                                     capture_output=True, text=True)
            if mounted.returncode != 0:
                print("skipped: a 64 MB file system cannot be mounted here: " + mounted.stderr.strip())
                sys.exit(77)
            try:
                os.makedirs(nand)
                try_package(work, root, build, case)
            finally:
                subprocess.run(["umount", "-l", root])
        else:
            try_package(work, root, build, case)


def try_package(work, root, build, case):
    """Lays the root out, boots it, then boots it with the package waiting, twice."""
    nand = os.path.join(root, "NAND Flash")
    files = os.path.join(work, "package")
    os.makedirs(files)
    # The first boot lays the device out and starts the program: the unit as it is.
    boot_until_the_instrument(work, root, build, "layout")
    before = snapshot(nand)
    name = {"folder-font": "Font", "folder-help": "Help"}.get(case, "Hello.txt")
    entry = os.path.join(files, name)
    with open(entry, "wb") as f:
        if case == "larger-than-the-flash":
            f.write(os.urandom(30 * 1024 * 1024))  # stored deflated: random bytes stay large
        else:
            f.write(b"installed by the package\n")
    package = os.path.join(nand, "UPDATE.BIN")
    subprocess.run([MAKE_UPDATE, "-o", package, entry], check=True, stdout=subprocess.DEVNULL)
    if case == "bit-flipped-length":
        data = bytearray(read(package))
        data[47] ^= 0x01  # the top byte of the entry's length
        write(package, bytes(data))
    for boot in ("failed", "next"):
        log = boot_until_the_instrument(work, root, build, boot)
        for gone in ("UPDATE.BIN", "QuorlinCab.CAB"):
            assert not os.path.exists(os.path.join(nand, gone)), "%s: %s stays: %s" % (boot, gone, log)
        assert snapshot(nand) == before, "%s: the unit's files changed: %s" % (boot, log)
        assert "RunQuorlin" in log, log
        if boot == "failed":
            assert log.count(">>> REBOOT requested") == 1, log
            assert "Package not installed" in log, log
        else:
            assert ">>> REBOOT requested" not in log, log


def laid_out_root(work, build):
    """A device root in work that run.sh laid out and booted once: (root, its NAND Flash)."""
    root = os.path.join(work, "device")
    nand = os.path.join(root, "NAND Flash")
    os.makedirs(nand)
    boot_until_the_instrument(work, root, build, "layout")
    return root, nand


def update_file_goes(build, case):
    """A package that is read-only (cp keeps the mark of a read-only file), whether it
    installs or fails, and a package that brings an empty KERNEL.BIN (the writer refuses
    it): each update file goes after its one try, and the next boot reaches the scope
    view without a reboot."""
    with tempfile.TemporaryDirectory() as work:
        root, nand = laid_out_root(work, build)
        before = snapshot(nand)
        files = os.path.join(work, "package")
        os.makedirs(files)
        # Help is a folder of the unit: a package entry of that name cannot be moved.
        name = {"read-only-fails": "Help", "read-only-installs": "Hello.txt", "empty-kernel": "KERNEL.BIN"}[case]
        content = b"" if case == "empty-kernel" else b"installed by the package\n"
        write(os.path.join(files, name), content)
        package = os.path.join(nand, "UPDATE.BIN")
        subprocess.run([MAKE_UPDATE, "-o", package, "-C", files, name], check=True, stdout=subprocess.DEVNULL)
        if case.startswith("read-only"):
            os.chmod(package, 0o444)
        log = boot_until_the_instrument(work, root, build, "update")
        for gone in ("UPDATE.BIN", "QuorlinCab.CAB", "KERNEL.BIN"):
            assert not os.path.exists(os.path.join(nand, gone)), "%s stays: %s" % (gone, log)
        if case == "read-only-installs":
            assert read(os.path.join(nand, "Hello.txt")) == content, log
            assert log.count(">>> REBOOT requested") == 1, log
        elif case == "read-only-fails":
            assert snapshot(nand) == before, "the unit's files changed: " + log
            assert "Package not installed" in log and log.count(">>> REBOOT requested") == 1, log
        else:  # installed, then refused by the writer at the next boot
            assert "M2K0: image \\NAND Flash\\KERNEL.BIN cannot be written: it is empty" in log, log
            assert log.count(">>> REBOOT requested") == 2, log
        log = boot_until_the_instrument(work, root, build, "next")
        assert ">>> REBOOT requested" not in log, log
        assert "RunQuorlin" in log, log


def update_file_stays(build):
    """The worst case: a package in a NAND Flash folder that cannot be written (made
    immutable; the test skips where the file system cannot mark it). The install fails
    and the package cannot be deleted: it is noted as spent, and every later boot says
    so and reaches the scope view without trying it again."""
    with tempfile.TemporaryDirectory() as work:
        root, nand = laid_out_root(work, build)
        write(os.path.join(work, "Hello.txt"), b"installed by the package\n")
        subprocess.run([MAKE_UPDATE, "-o", os.path.join(nand, "UPDATE.BIN"), os.path.join(work, "Hello.txt")],
                       check=True, stdout=subprocess.DEVNULL)
        marked = subprocess.run(["chattr", "+i", nand], capture_output=True, text=True)
        if marked.returncode != 0:
            print("skipped: the folder cannot be made immutable here: " + marked.stderr.strip())
            sys.exit(77)
        try:
            log = boot_until_the_instrument(work, root, build, "update")
            assert log.count(">>> REBOOT requested") == 1 and "Package not installed" in log, log
            assert "UPDATE.BIN cannot be deleted: not applied again" in log, log
            for boot in ("next", "after"):
                log = boot_until_the_instrument(work, root, build, boot)
                assert ">>> REBOOT requested" not in log, log
                assert "UPDATE.BIN cannot be deleted: not applied again" in log, log
        finally:
            subprocess.run(["chattr", "-i", nand])
        assert not os.path.exists(os.path.join(nand, "Hello.txt"))


def kernel_writer_absent(build):
    """A kernel image the writer cannot take (no "M2K0:" device) is kept and tried again,
    but never at two boots in a row: each run fails once, reboots, and the boot after
    says the image is kept and reaches the scope view."""
    with tempfile.TemporaryDirectory() as work:
        root, nand = laid_out_root(work, build)
        image = b"k" * 4096
        write(os.path.join(nand, "KERNEL.BIN"), image)
        for run in ("first", "second"):
            log = boot_until_the_instrument(work, root, build, run, ("--board", "kernel_writer=absent"))
            assert log.count(">>> REBOOT requested") == 1, log
            assert "KERNEL.BIN kept: tried again at the next start" in log, log
            assert "boot loop" not in log, log
            assert read(os.path.join(nand, "KERNEL.BIN")) == image, log


def snapshot(nand):
    """Every file below NAND Flash with its bytes, but the settings and setup files the
    program writes as it runs and the update deletes."""
    files = {}
    for folder, _, names in os.walk(nand):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, nand)
            if not name.lower().startswith(("quorlinenv", "slot")) and name.lower() != "brisvane.bak":
                files[relative] = read(path)
    return files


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
        done = run_to_end([RUN, "--no-build"], env, mark="QUORLIN_ROOT=" + env["QUORLIN_ROOT"])
        assert done.returncode == 1, done
        assert "boot loop" in done.stderr, done.stderr
        assert open(starts).read().count("start") == 5


def make_update_usage():
    """--help is a question answered (status 0, the usage on stdout); a command line
    without files is a mistake (status 2, the usage on stderr)."""
    asked = run_to_end([MAKE_UPDATE, "--help"])
    assert asked.returncode == 0 and "usage:" in asked.stdout and "-C DIR" in asked.stdout, asked
    wrong = run_to_end([MAKE_UPDATE])
    assert wrong.returncode == 2 and "usage:" in wrong.stderr and not wrong.stdout, wrong


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "update-file-goes":
        if sys.argv[3] == "cannot-be-deleted":
            update_file_stays(sys.argv[2])
        elif sys.argv[3] == "kernel-writer-absent":
            kernel_writer_absent(sys.argv[2])
        else:
            update_file_goes(sys.argv[2], sys.argv[3])
        print("ok")
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "cannot-install":
        if sys.argv[3] == "larger-than-the-flash" and os.environ.get("RUN_UPDATE_NAMESPACE") != "1":
            # Into a private mount namespace, where a file system may be mounted for the root.
            env = dict(os.environ, RUN_UPDATE_NAMESPACE="1")
            done = subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv,
                                  env=env)
            if done.returncode != 0 and done.returncode != 77 and os.geteuid() != 0:
                print("skipped: no mount namespace for this user")
                sys.exit(77)
            sys.exit(done.returncode)
        package_that_cannot_install(sys.argv[2], sys.argv[3])
        print("ok")
        sys.exit(0)
    make_update_usage()
    boot_loop_is_stopped()
    update_boots_into_the_instrument(sys.argv[1])
    updates_after_a_calibration_table(sys.argv[1])
    print("ok")
