"""Boots the instrument program headless on a fresh device root laid out by the
install step, waits for its screen dump and checks the picture with the project's
independent PNG reader; then boots it again without the keyboard-hook library, which
it reports and runs on without."""
import os
import subprocess
import sys

TESTING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing")
READ_PNG = os.path.join(TESTING, "read_png.py")
sys.path.insert(0, TESTING)
from headless_boot import running_headless  # noqa: E402

HOOK_MISSING = "/ CCorvantaApp::InitInstance"


def boot(program, build, with_hook):
    def prepare(root):
        if not with_hook:
            os.remove(os.path.join(root, "NAND Flash", "Velkorn.dll"))

    with running_headless(program, build, prepare) as run:
        points = ["%d,%d" % (x, y) for y in range(0, 480, 40) for x in range(0, 640, 40)]
        lines = subprocess.run([sys.executable, READ_PNG, run.dump] + points, check=True,
                               capture_output=True, text=True).stdout.splitlines()
        assert lines[0] == "640 480", lines[0]
        assert len(set(lines[1:])) > 1, "the screen is blank"
    assert (HOOK_MISSING in run.log) != with_hook, run.log


def main():
    program, build = sys.argv[1], sys.argv[2]
    boot(program, build, with_hook=True)
    boot(program, build, with_hook=False)


if __name__ == "__main__":
    main()
