"""The run.sh tests' rule for giving up a wait (run_sh_support.Stall), on made-up process
tables looked at twice a second: a run whose processes sleep without a change gives up
after its bound; one whose process waits for a processor at look after look does not
(a loaded machine left a process forked by run.sh runnable, never run, for over a minute);
a new tick of run.sh caught runnable at each look is no progress; run.sh spinning by
itself uses up the processor budget."""
import os
import sys
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "platform", "testing"))
import run_sh_support  # noqa: E402
from wait_rules import run_cases  # noqa: E402

RUN = 100
LOOK = 0.5  # seconds from one look to the next


class Machine:
    """A made-up process table of one run (session RUN) and its clock."""

    def __init__(self):
        self.now, self.table = 1000.0, {}

    def set(self, pid, program, state, cpu, parent=RUN):
        self.table[pid] = (program, state, cpu, parent)

    def install(self):
        fields = lambda pid: None if pid not in self.table else (  # noqa: E731
            [self.table[pid][1].encode()] + [b"0"] * 10 + [str(self.table[pid][2]).encode(), b"0"])
        run_sh_support.in_session = lambda session: sorted(self.table)
        run_sh_support.children = lambda pid: [p for p, entry in self.table.items() if entry[3] == pid]
        run_sh_support.program_of = lambda pid: self.table[pid][0] if pid in self.table else ""
        run_sh_support.stat_fields = fields
        run_sh_support.runnable = lambda pid: pid in self.table and self.table[pid][1] == "R"
        run_sh_support.time = types.SimpleNamespace(time=lambda: self.now)


def gives_up_after(step, seconds=60, cpu=30, limit=400):
    """The seconds of looks after which a wait bounded by `seconds` without progress gives
    up, where step(machine, look) sets the table before each look; None: not within limit."""
    machine = Machine()
    machine.install()
    machine.set(RUN, "bash", "S", 0, parent=1)
    stall = run_sh_support.Stall(types.SimpleNamespace(pid=RUN), seconds, cpu)
    for look in range(int(limit / LOOK)):
        step(machine, look)
        machine.now += LOOK
        if stall():
            return look * LOOK
    return None


def launcher_sleeping(machine, look):
    machine.set(200, "brisvane", "S", 40)


def forked_child_never_run(machine, look):
    # run.sh's subshell, and the process it forked to run a tool, runnable and never run.
    machine.set(300, "bash", "S", 0)
    machine.set(301, "bash", "R", 0, parent=300)


def new_tick_runnable_at_each_look(machine, look):
    machine.table.pop(400 + look - 1, None)
    machine.set(200, "brisvane", "S", 40)
    machine.set(400 + look, "bash", "R", 0)


def run_sh_spinning(machine, look):
    # A processor second a second, against a budget of 30.
    machine.set(RUN, "bash", "R", look * 50, parent=1)


CASES = [
    ("a launcher sleeping, nothing changing", launcher_sleeping, lambda t: t is not None and 60 <= t <= 62),
    ("a forked child runnable at every look", forked_child_never_run, lambda t: t is None),
    ("a new tick runnable at each look", new_tick_runnable_at_each_look, lambda t: t is not None and t <= 62),
    ("run.sh spinning on its own", run_sh_spinning, lambda t: t is not None and t <= 32),
]


if __name__ == "__main__":
    run_cases(CASES, gives_up_after)
