"""Boots the instrument program headless on a fresh device root laid out by the install
step, waits until the splash has handed over to the scope view and then checks the
screen dump with the project's independent PNG reader, as the program rewrites it, until
the status bar, the grid of the waveform area, channel 1's trace and the information line
stand at their places (within a bound). SIGTERM
then ends the program as the instrument powers off: settings file written, status 0.
It boots again without the keyboard-hook library, which it reports and runs on without."""
import os
import subprocess
import sys
import time

TESTING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing")
READ_PNG = os.path.join(TESTING, "read_png.py")
sys.path.insert(0, TESTING)
from headless_boot import running_headless, wait_for_log  # noqa: E402
from program_time import Progress  # noqa: E402

HOOK_MISSING = "/ CCorvantaApp::InitInstance"
SCOPE_SHOWN = ">>>>> SWITCH VIEW : 1 "
GRID = "192 192 184"
LIGHT = "239 239 247"  # the status bar and the information line of the indoor scheme


def wait_for_scope(run, seconds=40):
    wait_for_log(run, SCOPE_SHOWN, seconds)


def wait_for_scope_screen(run, seconds=60):
    """Checks the dump again as it is rewritten until the scope screen passes (its first
    paints and acquisitions take their time on a loaded machine), for at most `seconds`
    of the program's own time."""
    watch = Progress(run.proc.pid, seconds)
    while True:
        try:
            check_scope_screen(run.dump)
            return
        except (AssertionError, subprocess.CalledProcessError) as failure:
            why = watch.stalled()
            if why:
                raise AssertionError("the scope screen was not right: %s: %s" % (why, failure))
        time.sleep(0.2)


def pixels(dump, points):
    lines = subprocess.run([sys.executable, READ_PNG, dump] + ["%d,%d" % p for p in points], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    assert lines[0] == "640 480", lines[0]
    return dict(zip(points, lines[1:]))


def check_scope_screen(dump):
    status = [(x, 12) for x in (150, 300, 520)]  # the battery icon stands at 600-640
    info = [(x, 420) for x in (300, 600)]
    # Vertical grid lines every 50 columns from x 39, horizontal ones every 48 rows from y 25.
    grid = [(89, 300), (289, 300), (589, 300), (70, 73), (70, 121), (500, 361)]
    # Channel 1's 0-3 V square (at the probe tip, 10:1 probe) stands just above the centre line.
    trace = [(x, y) for x in range(41, 640, 7) for y in range(26, 230)]
    seen = pixels(dump, status + info + grid + trace)
    for p in status + info:
        assert seen[p] == LIGHT, (p, seen[p])
    for p in grid:
        assert seen[p] == GRID, (p, seen[p])
    yellow = [p for p in trace if seen[p] == "248 248 0"]
    assert len(yellow) > 20, "channel 1's trace is missing"


def boot(program, build, with_hook):
    def prepare(root):
        if not with_hook:
            os.remove(os.path.join(root, "NAND Flash", "Velkorn.dll"))

    with running_headless(program, build, prepare) as run:
        wait_for_scope(run)
        wait_for_scope_screen(run)
    assert (HOOK_MISSING in run.log) != with_hook, run.log
    assert run.status == 0, run.status
    assert "QuorlinEnv.dat" in run.nand, run.nand


def main():
    program, build = sys.argv[1], sys.argv[2]
    boot(program, build, with_hook=True)
    boot(program, build, with_hook=False)


if __name__ == "__main__":
    main()
