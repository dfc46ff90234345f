"""Helpers of the tests that run scripts/run.sh: whole-file reads and writes, the processes
a run started, and waits bounded by the run's work, never by the wall clock alone.

A run started with start_new_session=True leads a session of its own; the launcher and the
instrument run in process groups of their own in it. A wait gives up only where the run
makes no progress (no process of its session started or ended, none took processor time,
none waited for a processor) for its bound, or where the run took a budget of processor
time since the wait began (a program spinning without reaching what is waited for): on a
machine at load 50 a boot takes minutes of wall time, and still gets there. A process
found runnable at two looks in a row waits for the machine, not for the run: a loaded
machine left a process forked by run.sh runnable for over a minute before it first ran.
run.sh's one-second ticks, and run.sh itself while it waits on a boot, are no progress:
they go on while nothing else does (a process of the run spinning shows in the budget,
run.sh's own time counted there too). A test that gives up ends every process the run
started, in every group: those of its session, and those that carry the run's mark in
their environment (run.mark, "NAME=VALUE")."""
import os
import signal
import subprocess
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
CPU_BUDGET = 600  # processor seconds a wait grants a run before it gives up


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def program_of(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return ""


def stat_fields(pid, thread=None):
    """The fields of /proc/PID/stat (of the process's THREAD's, when given) after the
    program's name (state first), or None."""
    try:
        path = "/proc/%d/stat" % pid if thread is None else "/proc/%d/task/%s/stat" % (pid, thread)
        return read(path).rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None


def cpu_of(pid):
    """The processor time (clock ticks) a living process took so far, or None."""
    fields = stat_fields(pid)
    return None if fields is None or fields[0] == b"Z" else int(fields[11]) + int(fields[12])  # utime, stime


def zombie(pid):
    fields = stat_fields(pid)
    return fields is None or fields[0] == b"Z"


def in_session(session):
    """The processes of a session (run.sh leads its own)."""
    found = []
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        try:
            if os.getsid(pid) == session:
                found.append(pid)
        except OSError:
            pass
    return found


def processes_with(entry):
    """The living processes whose environment holds ENTRY ("NAME=VALUE"): never another
    test's, nor a process that took the number of one that ended."""
    if not entry:
        return []
    entry = entry.encode()
    found = []
    for pid in (int(p) for p in os.listdir("/proc") if p.isdigit()):
        try:
            environment = read("/proc/%d/environ" % pid).split(b"\0")
        except OSError:
            continue
        if entry in environment and not zombie(pid):
            found.append(pid)
    return found


def ticks(run):
    """run.sh's ticks: its children that run sleep, or run.sh's own program in the moment
    after a fork (before they move into a group of their own or run another program: the
    launcher too, before it runs env). What a fork of run.sh does shows as the programs it
    starts."""
    return {child for child in children(run.pid) if program_of(child) in ("sleep", "bash")}


def runnable(pid):
    """Whether a thread of the process waits for a processor or runs (a program waiting on
    one of its threads sleeps in its main thread)."""
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    return any((stat_fields(pid, thread) or [b""])[0] == b"R" for thread in threads)


def work_of(run, members):
    """The processes of the run (MEMBERS, its session) that do its work, with the processor
    time (clock ticks) each took so far: run.sh's ticks left out, and run.sh's own time (its
    work shows as the processes it starts; while it waits on a boot it only ticks)."""
    skipped = ticks(run)
    taken = {}
    for pid in members:
        cpu = cpu_of(pid)
        if pid not in skipped and cpu is not None:
            taken[pid] = 0 if pid == run.pid else cpu
    return taken


class Stall:
    """Tells when a run has made no progress for `seconds`, or took `cpu` processor seconds
    since it was made (looked at twice a second)."""

    def __init__(self, run, seconds, cpu=CPU_BUDGET):
        self.run, self.seconds, self.cpu = run, seconds, cpu * CLOCK_TICKS
        self.seen, self.since, self.looked, self.taken = {}, time.time(), 0, 0
        self.waiting, self.own = set(), None

    def __call__(self):
        now = time.time()
        if now - self.looked >= 0.5:
            self.looked = now
            members = in_session(self.run.pid)
            seen = work_of(self.run, members)
            waiting = {pid for pid in members if runnable(pid)}
            own = cpu_of(self.run.pid)
            self.taken += sum(max(0, cpu - self.seen.get(pid, 0)) for pid, cpu in seen.items())
            if own is not None and self.own is not None:
                self.taken += max(0, own - self.own)
            if seen != self.seen or waiting & self.waiting:
                self.since = now
            self.seen, self.waiting, self.own = seen, waiting, own
        return now - self.since > self.seconds or self.taken > self.cpu


def wait_for(what, run, timeout=60):
    """Polls what() every millisecond until it is true; false when run.sh ended or made no
    progress for timeout seconds first (or spun through its processor budget)."""
    stalled = Stall(run, timeout)
    while not what():
        if run.poll() is not None or stalled():
            return False
        time.sleep(0.001)
    return True


def mark_of(run):
    mark = getattr(run, "mark", None)
    if mark is None and getattr(run, "marks", None):
        mark = "FAKE_MARKS=" + run.marks
    return mark


def end_run(run):
    """Ends every process the run started, in every group (its session, and those that carry
    its mark), and takes run.sh's status; its output is read by the caller."""
    for pid in processes_with(mark_of(run)):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    kill_session(run.pid)


def continue_stopped(session):
    """Continues every stopped process of a session. A test that holds a run with SIGSTOP
    to its group and lets it go with SIGCONT to the group can leave a child stopped: one
    forked as the stop reached the group takes the stop after the continue (a subshell of
    run.sh seen stopped for two minutes, 1 run in 6 at load)."""
    for pid in in_session(session):
        fields = stat_fields(pid)
        if fields is not None and fields[0] in (b"T", b"t"):
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass


def finish(run, timeout, held=False):
    """run.sh's status and output once it ends; one that makes no progress for timeout
    seconds is ended with everything it started (the launcher and the instrument, which
    run in groups of their own in run.sh's session, hold the output open) and gives None.
    `held`: the test held the run with SIGSTOP; any of its processes still stopped is
    continued as it ends."""
    stalled = Stall(run, timeout)
    while True:
        if held:
            continue_stopped(run.pid)
        try:
            out, err = run.communicate(timeout=0.2 if held else 1)
            break
        except subprocess.TimeoutExpired:
            if stalled():
                break
    if run.returncode is None:
        end_run(run)
        out, err = run.communicate()
        return None, out, err
    return run.returncode, out, err


def kill_session(session):
    """Kills every process of a session, looking again until none is left: a process forked
    between a look and its parent's end (a stand-in's sleep) is found at the next look and
    would otherwise hold the run's output open. Zombies are left to whoever reaps them."""
    while True:
        living = [pid for pid in in_session(session) if not zombie(pid)]
        if not living:
            return
        for pid in living:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.01)


def run_to_end(command, env=None, cwd=None, timeout=60, mark=None):
    """Runs a command in a session of its own to its end; one that makes no progress for
    timeout seconds is ended with every process it started (those carrying MARK in their
    environment too) and fails the test."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env, cwd=cwd,
                            start_new_session=True)
    proc.mark = mark
    status, out, err = finish(proc, timeout)
    if status is None:
        raise AssertionError("%s made no progress for %d s:\n%s" % (" ".join(command), timeout, err[-2000:]))
    return subprocess.CompletedProcess(proc.args, status, out, err)


def stop_signals_at_their_default():
    """A test started under nohup (or in the background of a shell without job control)
    has SIGHUP (SIGINT) ignored, and so would the runs it starts: a shell started with a
    signal ignored cannot trap it, and the signal is lost. The runs a test signals start
    with each stop signal at its default action."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(sig) == signal.SIG_IGN:
            signal.signal(sig, signal.SIG_DFL)
