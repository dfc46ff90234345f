"""The slow time bases, 50 ms/div to 500 ms/div, where a running record is read as it
fills: the sampling thread rests between the columns the board fills, as a stopped one
rests between its refreshes. Over each base's records (the time base set over the port) it
takes at most REST_CPU_MS of processor time for each of its rests, and the screen draws
both channels' traces at that base. (Before, a pass over a filling record neither armed
nor waited: the thread ran pass after pass and took a whole core, resting only while it
waited for a trigger: 20 ms to 50 ms of processor time a rest.) A key and a setting over
the port at each base reach the loop at once: it programs the acquisition anew within
PROMPT_SECONDS of the program's own time, as after the time base set over the port; the
power-off at the end ends the program."""
import os

from coarser_record import one_giga_model
from harness import PLOT, Scenario, Trace, scenario_main
from program_time import Progress, sleep
from remote import free_port
from scale_keys import ask
from scope import CH1, CH2, TIME_DIV, showing

REST_CPU_MS = 5.0   # processor time of the sampling thread for each of its rests, at most
PROMPT_SECONDS = 1.0  # from a key or a setting over the port to the programming it brings
PROGRAMMED = ">>> 5. Start TriggerPosition SETTING"
# The bases walked: the port's time-base code, seconds a division, and the program's own
# time over which the thread is watched: the two records a change discards, each up to its
# trigger, and a whole record after them.
BASES = ((32, 50e-3), (33, 100e-3), (34, 200e-3), (35, 500e-3))
TYPES = {"normal": 0, "peak": 2, "hires": 3, "average": 4}  # the port's acquisition types


def watched_seconds(division):
    return max(3.0, 2 * 6 * division + 12 * division * 1.3)


def sampling_thread(pid):
    """The id of the program's sampling thread: the first of that name (the threads it
    starts take its name)."""
    task = "/proc/%d/task" % pid
    for tid in sorted(os.listdir(task), key=int):
        with open(os.path.join(task, tid, "comm")) as comm:
            if comm.read().strip() == "sampling":
                return tid
    raise AssertionError("the program has no sampling thread")


def thread_use(pid, tid):
    """The thread's processor time (ms, /proc/PID/task/TID/schedstat) and its voluntary
    context switches (status): each rest or wait of the thread is one."""
    task = "/proc/%d/task/%s" % (pid, tid)
    with open(os.path.join(task, "schedstat")) as stat:
        cpu_ms = int(stat.read().split()[0]) / 1e6
    with open(os.path.join(task, "status")) as status:
        fields = dict(line.split(":", 1) for line in status if ":" in line)
    return cpu_ms, int(fields["voluntary_ctxt_switches"])


def filling_rests(one_giga, types):
    def scenario(name, argv):
        port = free_port()
        watched = {}  # label: (processor ms, rests) of the sampling thread over the base's records
        prompt = []   # labels whose key or setting did not bring a programming in time

        def programmings(s):
            return s.read_log().count(PROGRAMMED)

        def reaches_loop(s, label, request):
            def run():
                before = programmings(s)
                ask(port, request)
                watch = Progress(s.proc.pid, PROMPT_SECONDS)
                while programmings(s) == before:
                    if watch.stalled():
                        prompt.append(label)
                        return
            return run

        def watch_base(s, label, wire, division):
            def run():
                tid = sampling_thread(s.proc.pid)
                reaches_loop(s, label + ", set over the port", b"$XQVRS,TIME," + bytes([wire]) + b",+00000,")()
                start = thread_use(s.proc.pid, tid)
                sleep(s.proc.pid, watched_seconds(division))
                end = thread_use(s.proc.pid, tid)
                watched[label] = (end[0] - start[0], end[1] - start[1])
            return run

        # Channel 2 in step with channel 1, which triggers (its average keeps it), and two
        # divisions below it, each trace drawn clear of the other.
        board = ["ch1.duty=0.1", "ch1.frequency=25", "ch2.frequency=25", "ch2.offset=-2"]
        with Scenario(name, argv, board=board, prepare=one_giga_model if one_giga else None,
                      options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 3, wait=300)  # 1 V/div both
            for kind in types:
                s.host(lambda kind=kind: ask(port, b"$XQVRS,ACQU," + bytes([TYPES[kind]]) + b",\x01,"))
                for wire, division in BASES:
                    label = "%s-%dms" % (kind, round(division * 1e3))
                    s.host(watch_base(s, label, wire, division), "before-" + label)
                    s.dump(label)
                    # RUN/STOP to stop and to run again (the port's key code): the running
                    # acquisition is programmed anew.
                    s.host(lambda: ask(port, b"$XQVRS,KEYS,4,2,0,0"))
                    s.host(reaches_loop(s, label + ", RUN/STOP", b"$XQVRS,KEYS,4,2,0,0"))
        for label, (cpu_ms, rests) in sorted(watched.items()):
            print("%s: the sampling thread took %.0f ms of processor time over %d rests" % (label, cpu_ms, rests))
        busy = {label: "%.0f ms over %d rests" % got for label, got in watched.items()
                if got[0] > REST_CPU_MS * max(1, got[1])}
        assert not busy, "the sampling thread ran on over the filling records: %s" % busy
        assert not prompt, "no programming within %g s of the program's time: %s" % (PROMPT_SECONDS, prompt)
        for label in watched:
            shot = s.shot(label)
            showing(shot, (TIME_DIV, float(label.split("-")[-1][:-2]) * 1e-3))
            for colour, channel in ((CH1, 1), (CH2, 2)):
                drawn = Trace(shot, colour, PLOT).columns()
                assert drawn > 500, "%s: channel %d drawn in %d columns" % (label, channel, drawn)
        assert s.status == 0, "the power-off ended the program with status %s" % s.status
    return scenario


SCENARIOS = {
    "filling_record_rests_2g": filling_rests(False, ("normal", "hires")),
    "filling_record_rests_1g": filling_rests(True, ("peak", "average")),
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
