#!/usr/bin/env python3
"""Boots the instrument program headless on a fresh device root and powers it off
(SIGTERM, the main frame's close request), RUNS times: each run must come up to the
scope view, end with status 0 and the settings file written, and leave no sanitizer
report in its output. CI runs it on the AddressSanitizer build.
    scripts/boot-cycles.py BUILD [RUNS]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "testing"))
from headless_boot import running_headless, wait_for_log  # noqa: E402
from program_time import sleep  # noqa: E402

SCOPE_SHOWN = ">>>>> SWITCH VIEW : 1 "
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer")


def boot_and_power_off(program, build):
    with running_headless(program, build) as run:
        wait_for_log(run, SCOPE_SHOWN, 60)
        sleep(run.proc.pid, 1)  # a second of the program's running before the power-off
    found = [r for r in REPORTS if r in run.log]
    assert not found, run.log
    assert run.status == 0, (run.status, run.log[-4000:])
    assert "QuorlinEnv.dat" in run.nand, run.nand


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    for n in range(runs):
        boot_and_power_off(os.path.join(build, "shell", "quorlin"), build)
        print("boot-cycles: run %d of %d clean" % (n + 1, runs))


if __name__ == "__main__":
    main()
