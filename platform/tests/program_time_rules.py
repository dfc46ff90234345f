"""The rule by which the test scripts' waits count a program's own time
(program_time.Progress), on made-up thread tables under a made-up /proc looked at twice a
second: a program whose threads sleep has all the time there is; time in which any of
its threads, named or not (the board's record pacer), stood ready to run is not its
own; a thread that came since the last look counts all its waits; several threads ready
at once take no more than the time that passed, and leave no debt for later."""
import os
import shutil
import sys
import tempfile
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
import program_time  # noqa: E402
from wait_rules import run_cases  # noqa: E402

PID = 4242
LOOK = 0.5  # seconds from one look to the next
NS = 1e9


class Program:
    """A made-up program's threads (/proc/PID/task/<tid>/{comm,schedstat}) and the clock."""

    def __init__(self, proc):
        self.proc, self.now = proc, 1000.0
        self.task = os.path.join(proc, str(PID), "task")
        os.makedirs(self.task)
        self.set(PID, "quorlin", 0)

    def set(self, tid, name, waited):
        """Thread tid, called name, has stood ready to run for `waited` seconds in all."""
        folder = os.path.join(self.task, str(tid))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "comm"), "w") as comm:
            comm.write(name + "\n")
        with open(os.path.join(folder, "schedstat"), "w") as stat:
            stat.write("%d %d 7\n" % (3 * NS, int(waited * NS)))

    def end(self, tid):
        shutil.rmtree(os.path.join(self.task, str(tid)))

    def install(self):
        program_time.PROC = self.proc
        program_time.time = types.SimpleNamespace(monotonic=lambda: self.now)


def gives_up_after(step, seconds=60, limit=200):
    """The seconds of looks after which a Progress bounded by `seconds` gives up, where
    step(program, look) sets the threads before each look; None: not within limit."""
    proc = tempfile.mkdtemp()
    try:
        program = Program(proc)
        program.install()
        watch = program_time.Progress(PID, seconds)
        for look in range(1, int(limit / LOOK) + 1):
            program.now += LOOK
            step(program, look)
            if watch.stalled():
                return look * LOOK
        return None
    finally:
        shutil.rmtree(proc)


def sleeping(program, look):
    program.set(PID + 1, "sampling", 0)
    program.set(PID + 2, "pacer", 0)


def pacer_ready_throughout(program, look):
    program.set(PID + 2, "pacer", look * LOOK)


def unnamed_thread_ready_throughout(program, look):
    program.set(PID + 3, "quorlin", look * LOOK)


def main_thread_ready_half_the_time(program, look):
    program.set(PID, "quorlin", look * LOOK / 2)


def new_thread_ready_since_it_came(program, look):
    # A short-lived worker at each look, ready to run all its life, the last one gone.
    if look > 1:
        program.end(PID + 100 + look - 1)
    program.set(PID + 100 + look, "quorlin", LOOK)


def two_threads_ready_then_quiet(program, look):
    # 100 s with the draw and sampling threads both ready throughout, then nothing.
    waited = min(look * LOOK, 100)
    program.set(PID + 1, "sampling", waited)
    program.set(PID + 4, "draw", waited)


CASES = [
    ("threads that sleep", sleeping, lambda t: t is not None and 60 <= t <= 61),
    ("the pacer ready to run throughout", pacer_ready_throughout, lambda t: t is None),
    ("a thread of no name of its own ready throughout", unnamed_thread_ready_throughout, lambda t: t is None),
    ("the main thread ready half the time", main_thread_ready_half_the_time, lambda t: t is not None and 120 <= t <= 121),
    ("a new thread at each look, ready since it came", new_thread_ready_since_it_came, lambda t: t is None),
    ("two threads ready for 100 s, then quiet", two_threads_ready_then_quiet, lambda t: t is not None and 160 <= t <= 161),
]


if __name__ == "__main__":
    run_cases(CASES, gives_up_after)
