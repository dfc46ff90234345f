"""Waits of the test scripts that start a program of the simulated board, bounded by the
program's progress rather than by the machine's clock: on a machine loaded to 50 a
program gets on slowly, and a wait gives up only once the program had the time it needs
on an idle machine and still did not do what was waited for.

`Progress(pid, seconds)`: the instrument program's own time (see there). `until(...)`:
a wait for a condition bounded by it. `end(proc, seconds)`: a program's end after the
caller asked for it, killed once it had that much of its own time in vain."""
import os
import subprocess
import time

END_SECONDS = 30  # from SIGTERM to the program's end, in its own time
PROC = "/proc"


def thread_waits(pid):
    """Each thread's time (ns) spent ready to run but not running, by thread id
    (/proc/<pid>/task/*/schedstat); none once the program ended."""
    waits = {}
    task = os.path.join(PROC, str(pid), "task")
    try:
        tids = os.listdir(task)
    except OSError:
        return waits
    for tid in tids:
        try:
            with open(os.path.join(task, tid, "schedstat")) as stat:
                waits[tid] = int(stat.read().split()[1])
        except (OSError, ValueError, IndexError):
            continue  # a thread that ended meanwhile
    return waits


class Progress:
    """The time a program had since the wait began: the time that passed, less the time
    its threads stood ready to run while the machine ran other work (thread_waits). Every
    thread counts: a check may wait on any of them (a key's effect passes through the
    main thread, which runs the windows, the sampling and draw threads; a record through
    the board's pacer; a dump or a port's answer through threads of their own). A thread
    that came since the last look counts all its waits, which all fell since then. On a
    machine loaded to 50 it passes as slowly as the program gets on, so a wait bounded
    by it gives up only when the program had the time it needs on an idle machine and did
    not do what was waited for; a program that hangs or idles has all the time there is."""

    def __init__(self, pid, seconds):
        self.pid, self.seconds = pid, seconds
        self.waits, self.at, self.elapsed = thread_waits(pid), time.monotonic(), 0.0

    def now(self):
        """The program's seconds since the wait began."""
        waits, at = thread_waits(self.pid), time.monotonic()
        held = sum(waits[tid] - self.waits.get(tid, 0) for tid in waits) / 1e9
        self.elapsed += max(0.0, at - self.at - held)
        self.waits, self.at = waits, at
        return self.elapsed

    def stalled(self):
        """None while the program has had less than its time, else why the wait gives up."""
        if self.now() > self.seconds:
            return "the program had %g s of its own time" % self.seconds
        return None


def until(condition, pid, what, seconds, proc=None, poll=0.05):
    """Waits until condition() holds, for at most `seconds` of the program's own time (a
    Progress of pid); proc: a process whose end ends the wait (AssertionError both)."""
    watch = Progress(pid, seconds)
    while not condition():
        if proc is not None and proc.poll() is not None:
            raise AssertionError("the program ended (status %s) while waiting for %s" % (proc.returncode, what))
        why = watch.stalled()
        if why:
            raise AssertionError("gave up waiting for %s: %s" % (what, why))
        time.sleep(poll)


def end(proc, seconds=END_SECONDS, sig=None):
    """The program's status once it ends (after sig, if given and it still runs); one
    that had `seconds` of its own time and still runs is killed: None then."""
    if sig is not None and proc.poll() is None:
        proc.send_signal(sig)
    watch = Progress(proc.pid, seconds)
    while proc.poll() is None:
        if watch.stalled():
            proc.kill()
            proc.wait()
            return None
        time.sleep(0.02)
    return proc.returncode


def sleep(pid, seconds):
    """Waits until the program had `seconds` of its own time (a pause the program is
    given, not a wall-clock one that a loaded machine may spend elsewhere)."""
    watch = Progress(pid, seconds)
    while watch.now() < seconds:
        time.sleep(min(0.02, seconds / 10))


def communicate(proc, seconds, input=None):
    """proc.communicate() bounded by `seconds` of the program's own time: (out, err,
    False) once it ended, or, once it had that long and still runs, killed: (out, err,
    True)."""
    watch = Progress(proc.pid, seconds)
    while True:
        try:
            out, err = proc.communicate(input, timeout=0.1)
            return out, err, False
        except subprocess.TimeoutExpired:
            input = None  # given once
            if watch.stalled():
                proc.kill()
                out, err = proc.communicate()
                return out, err, True
