#!/usr/bin/env python3
"""Stands in for the instrument program behind the real launcher (--quorlin) in the tests
of scripts/run.sh: it writes its process id to FAKE_MARKS/up, waits for an end signal,
which it gets with INT, TERM and HUP blocked as the launcher leaves them, writes the
signal's name to FAKE_MARKS/ended and ends with status 0, as a power-off does."""
import os
import signal

marks = os.environ["FAKE_MARKS"]
with open(os.path.join(marks, "up.tmp"), "w") as f:
    f.write(str(os.getpid()))
os.rename(os.path.join(marks, "up.tmp"), os.path.join(marks, "up"))
taken = signal.sigwait({signal.SIGINT, signal.SIGTERM, signal.SIGHUP})
with open(os.path.join(marks, "ended"), "w") as f:
    f.write(signal.Signals(taken).name)
