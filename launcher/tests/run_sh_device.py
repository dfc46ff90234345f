"""scripts/run.sh and the device it boots, as a user meets them.

keeps:  --help and a mistyped command line touch nothing (a planted user file stays,
        nothing is built); a plain boot keeps what the instrument and its user wrote
        (their own files, the settings, the instrument's calibration, a shipped file they
        changed, which it names) and installs the shipped files the device lacks; --fresh
        starts from an empty device. run_sh_doors.py tries every door in detail.
loop:   a model mismatch reboots at every boot: the run ends as a boot loop, with its
        message and a non-zero status, after three boots. Every boot takes its real
        time (about 16 s, minutes on a busy machine), so the run counts a loop at three
        reboots in a row (QUORLIN_LOOP_REBOOTS) instead of five; run_update.py checks
        the five of a run that sets nothing.

The boots of `keeps` go through the real launcher, which becomes /bin/true in place of
the instrument program (--quorlin), so each ends at once."""
import os
import subprocess
import sys
import tempfile

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RUN = os.path.join(TOP, "scripts", "run.sh")
sys.path.insert(0, os.path.join(TOP, "platform", "testing"))
from folder_tree import folder_tree  # noqa: E402
from run_sh_support import read, run_to_end, write  # noqa: E402


def run(args, env, cwd, timeout=60):
    """run.sh with args, to its end (run_to_end)."""
    return run_to_end([RUN] + args, env, cwd, timeout, mark="QUORLIN_ROOT=" + env["QUORLIN_ROOT"])


def keeps(build):
    with tempfile.TemporaryDirectory() as work:
        shipped = os.path.join(work, "shipped")
        subprocess.run(["cmake", "--install", build, "--prefix", shipped, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        root = os.path.join(work, "device")
        subprocess.run(["cp", "-r", shipped, root], check=True)
        nand = os.path.join(root, "NAND Flash")
        planted = {
            "Mine.txt": b"a user's own file\n",
            "QuorlinEnv.dat": b"the settings the instrument wrote",
            "CalCh1.txt": b"ABC\n" * 40,  # the instrument's own calibration
            "daqA.xsvf": b"a changed image",  # a shipped file changed on the device
        }
        os.remove(os.path.join(nand, "CalCh2.txt"))
        for name, data in planted.items():
            write(os.path.join(nand, name), data)
        cwd = os.path.join(work, "cwd")
        empty_build = os.path.join(work, "no-build")
        os.makedirs(cwd)
        os.makedirs(empty_build)
        env = dict(os.environ, QUORLIN_ROOT=root, QUORLIN_BUILD=build)

        before = folder_tree(root)
        done = run(["--help"], env, cwd)
        assert done.returncode == 0, done
        for option in ("--fresh", "--no-build", "--quorlin PATH", "--keys FILE", "--board KEY=VALUE"):
            assert "  " + option in done.stdout, "%s is not in the usage:\n%s" % (option, done.stdout)
        # Without --root and QUORLIN_ROOT, run.sh boots the clone's device folder (the
        # programs' own default, ./device, is the folder they are started in).
        root_line = next(line for line in done.stdout.splitlines() if line.startswith("  --root DIR "))
        assert os.path.join(os.path.realpath(TOP), "device") in root_line and "./device" not in root_line, root_line
        # --fresh empties the root, whose folder (and its lock) stays.
        assert "empty the device root" in done.stdout and "remove the device root" not in done.stdout, done.stdout
        assert folder_tree(root) == before, "run.sh --help changed the device root"
        # Before a build it lists the programs' options from its own table, the one it
        # checks a command line against: the same options, with the same values.
        def options(usage):
            words = [line.split() for line in usage.split("The programs' options")[1].splitlines()
                     if line.startswith("  --")]
            return sorted(w[:2] if len(w) > 1 and w[1][0].isupper() else w[:1] for w in words)
        unbuilt = run(["--help"], dict(env, QUORLIN_BUILD=empty_build), cwd)
        assert unbuilt.returncode == 0 and options(unbuilt.stdout) == options(done.stdout), unbuilt.stdout

        # A mistake ends the run before the build: the build folder stays empty.
        for args, fault in ((["--bogus"], "run.sh: unknown option --bogus"),
                            (["--fresh", "--keys"], "run.sh: --keys needs FILE")):
            done = run(args, dict(env, QUORLIN_BUILD=empty_build), cwd, timeout=30)
            assert done.returncode == 2, done
            assert done.stderr.startswith(fault + "\n"), done.stderr
            assert folder_tree(root) == before, "run.sh %s changed the device root" % " ".join(args)
            assert os.listdir(empty_build) == [], "run.sh %s started a build" % " ".join(args)
        assert os.listdir(cwd) == []

        done = run(["--no-build", "--quorlin", "/bin/true"], env, cwd)
        assert done.returncode == 0, done
        for name in ("Mine.txt", "QuorlinEnv.dat", "CalCh1.txt", "daqA.xsvf"):
            assert read(os.path.join(nand, name)) == planted[name], "a plain boot lost or changed " + name
        assert "  NAND Flash/daqA.xsvf\n" in done.stdout, done.stdout
        for name in ("CalCh2.txt", os.path.join("Font", "English.dll")):
            assert read(os.path.join(nand, name)) == read(os.path.join(shipped, "NAND Flash", name)), name

        done = run(["--no-build", "--fresh", "--quorlin", "/bin/true"], env, cwd)
        assert done.returncode == 0, done
        for name in ("Mine.txt", "QuorlinEnv.dat"):
            assert not os.path.exists(os.path.join(nand, name)), "--fresh kept " + name
        assert read(os.path.join(nand, "CalCh1.txt")) == read(os.path.join(shipped, "NAND Flash", "CalCh1.txt"))


def loop(build):
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, QUORLIN_ROOT=os.path.join(work, "device"), QUORLIN_BUILD=build,
                   QUORLIN_LOOP_REBOOTS="3")
        done = run(["--no-build", "--board", "model=2"], env, work)
        assert done.returncode != 0, done
        assert "boot loop" in done.stderr, done.stderr[-2000:]
        assert done.stdout.count("run.sh: reboot") == 2, done.stdout
        assert done.stderr.count(">>>> MODEL UNMATCHED") == 3, done.stderr[-2000:]


if __name__ == "__main__":
    {"keeps": keeps, "loop": loop}[sys.argv[1]](sys.argv[2])
    print("ok")
