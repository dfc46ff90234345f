"""Runs the instrument program as a person uses it, for the scenarios of this folder.

A scenario lays out a fresh device root under the build tree, starts the real program on
the simulated board with a key feed and the text log, and looks at what a person sees
and gets: the texts painted on the screen (from the text log's visible-text blocks, not
by reading pixels), the screen dumps' pixels (through the project's independent PNG
reader), the files written in the root and the debug lines.

    with Scenario("autoscale", sys.argv) as s:
        s.press("AUTOSCALE").wait(5000).dump("after")
    shot = s.shot("after")            # texts and pixels of that dump
    assert shot.find("Auto")          # ...

A check of a state the program reaches in its own time waits for it rather than for a
fixed time: `dump_when(label, ready)` dumps the screen again and again until ready(shot)
holds, bounded by the program's progress (see `Progress`), and keeps the last dump as
label, so that the scenario's own checks say what was wrong; `between_dumps(label,
action, same)` runs action between two dumps again until same(before, after) holds (an
answer of the remote port read while the screen showed one record), bounded likewise.

The feed starts once the scope view is up (with `at_start=True`, at the program's start,
as a feed a person writes does: its keys wait for the scope view). `host(fn)` runs fn in this script at that
point of the feed (the feed waits for it: a USB stick arriving, a file to put in place).
Leaving the block powers the instrument off (SIGTERM) once the feed has run; `s.status`,
`s.log` and the root stay for the checks. Everything goes to
<build>/scenarios/<name>/: root/, the dumps <label>.png, texts.log, debug.log, feed.txt.
A failing check names that folder (see `scenario_main`); a passing scenario's root goes
(16 MB each, the help pages mostly), unless QUORLIN_SCENARIO_KEEP is set."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "platform", "testing"))
sys.path.insert(0, os.path.join(TOP, "storage", "tests"))
import read_png  # noqa: E402
from program_time import Progress, until  # noqa: E402

SCOPE_SHOWN = ">>>>> SWITCH VIEW : 1 "
# The bounds of the waits, in the program's own time (see Progress), not the machine's.
BOOT_SECONDS = 90      # the splash takes about 13 s
STEP_SECONDS = 120     # from one host step of the feed to the next
END_SECONDS = 30       # from SIGTERM to the program's end
STATE_SECONDS = 20     # from a key to the state it brings
STILL_SECONDS = 1.5    # a stopped screen that stood still this long shows what it was asked
LIVE_DUMP = "live.png"  # the dumps that dump_when asks for (the program's --dump file)
# The running program that serves each remote port (--remote-port), for the waits of
# the scripts that talk to it (see `serving`).
SERVING = {}

# The screen's areas (x0, y0, x1, y1), x1 and y1 excluded.
STATUS_BAR = (0, 0, 640, 25)
PLOT = (41, 26, 640, 409)      # the waveform area inside its frame
INFO_LINE = (0, 409, 640, 430)
CLOCK = (470, 412, 637, 427)   # the date and time in the information line
SOFT_KEYS = (0, 430, 640, 480)


def soft_key(slot):
    """The area of soft key F1..F5 (slot 1..5)."""
    return (128 * (slot - 1), 430, 128 * slot, 480)


class Text:
    """One text visible on a dump: plane ("display" or "overlay"), the window class that
    painted it, its box and the text."""

    def __init__(self, fields):
        self.plane, self.window = fields[0], fields[1]
        self.x, self.y, self.w, self.h = map(int, fields[2:6])
        self.text = fields[6].replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")

    def inside(self, area):
        x0, y0, x1, y1 = area
        cx, cy = self.x + self.w // 2, self.y + self.h // 2
        return x0 <= cx < x1 and y0 <= cy < y1

    def __repr__(self):
        return "%r@(%d,%d %dx%d %s %s)" % (self.text, self.x, self.y, self.w, self.h, self.plane, self.window)


class Shot:
    """A screen dump: its file, the texts visible on it and (read on demand) its pixels."""

    def __init__(self, path, texts):
        self.path, self.texts, self._rows = path, texts, None

    def texts_in(self, area=None, window=None):
        return [t for t in self.texts if (area is None or t.inside(area)) and (window is None or t.window == window)]

    def words(self, area=None, window=None):
        """The texts of an area joined by " | ", in screen order: for messages."""
        return " | ".join(t.text for t in self.texts_in(area, window))

    def find(self, pattern, area=None, window=None):
        """The texts matching a regular expression (search), within area if given."""
        return [t for t in self.texts_in(area, window) if re.search(pattern, t.text)]

    def has(self, pattern, area=None, window=None):
        return bool(self.find(pattern, area, window))

    @property
    def rows(self):
        if self._rows is None:
            width, height, self._rows = read_png.decode(self.path)
            assert (width, height) == (640, 480), (width, height)
        return self._rows

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def differs(self, other, area):
        x0, y0, x1, y1 = area
        return any(self.rows[y][3 * x0:3 * x1] != other.rows[y][3 * x0:3 * x1] for y in range(y0, y1))


def end_with_parent():
    """In a child before its exec: it is killed when this script ends, however it ends (a
    test runner's time limit included), so that no program outlives its scenario."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def moved(before, after):
    """Whether the screen changed between two dumps, but for the clock's seconds."""
    def shown(shot):
        return [(t.text, t.x, t.y, t.w, t.h) for t in shot.texts if not re.search(r"\d\d:\d\d:\d\d$", t.text)]
    if shown(before) != shown(after):
        return True
    x0, y0, x1, y1 = CLOCK
    return any(a != b if not y0 <= y < y1 else (a[:3 * x0] != b[:3 * x0] or a[3 * x1:] != b[3 * x1:])
               for y, (a, b) in enumerate(zip(before.rows, after.rows)))


class Scenario:
    """One run of the program (see the module's description)."""

    def __init__(self, name, argv, board=(), prepare=None, at_start=False, options=(), root=None, wrapper=()):
        """root: the device root of an earlier run to boot on again (default: a fresh one);
        wrapper: a command that runs the program's command line (given after it)."""
        self.program = argv[1]
        self.options = list(options)  # further options of the program's command line
        self.build = os.path.abspath(argv[2])
        self.name = name
        self.out = os.path.join(self.build, "scenarios", name)
        self.fresh = root is None
        self.root = root or os.path.join(self.out, "root")
        self.proc = None
        self.board = list(board)
        self.prepare = prepare
        self.feed, self.hosts, self.labels = [], [], []
        self.status, self.log = None, ""
        self.ends_itself = False
        self.at_start = at_start
        self.wrapper = list(wrapper)
        # Where a label's dump is: its PNG, and the dump path and its count in the text log.
        self.marks = {}
        self.live, self.live_dumps = False, 0
        self.lateness = {}  # label of dump_when: the program's time, at least, before its state

    # ---- the feed ----
    def press(self, *keys, wait=700):
        """Presses each key, waiting `wait` ms after each."""
        for key in keys:
            self.feed.append("press %s" % key)
            if wait:
                self.feed.append("wait %d" % wait)
        return self

    def hold(self, key, repeats, wait=700):
        self.feed.append("hold %s %d" % (key, repeats))
        if wait:
            self.feed.append("wait %d" % wait)
        return self

    def wait(self, ms):
        self.feed.append("wait %d" % ms)
        return self

    def dump(self, label):
        assert label not in self.labels, "dump label used twice: " + label
        self.labels.append(label)
        self.feed.append("dump %s" % self.png(label))
        return self

    def host(self, action, label=None):
        """Runs action() in this script at this point of the feed, which waits for it; the
        feed dumps the screen as label (host-N by default) first."""
        label = label or "host-%d" % sum(1 for known, _ in self.hosts if known.startswith("host-"))
        self.dump(label)
        self.hosts.append((label, action))
        self.feed.append("await %s" % os.path.join(self.out, "go-" + label))
        return self

    def dump_when(self, label, ready=None, still=False, seconds=STATE_SECONDS):
        """At this point of the feed, dumps the screen as label once ready(shot) holds (an
        AssertionError of it: not yet) and, when still, the screen has stood still for
        STILL_SECONDS of the program's time (a stopped instrument has drawn all that its
        keys asked for). On a running screen still is a test changed(before, after) of
        what has to stand still there (a part of it, or all but what changes by itself).
        Dumps again and again until then, for at most `seconds` of the program's time
        (see Progress). The last dump is label's in any case, so that the scenario's
        checks of it say what is wrong. `late(label)`: how long the program had, at
        least, before the state came."""
        first = label + "-0"
        changed = still if callable(still) else moved

        def holds(shot):
            try:
                return ready is None or ready(shot) is not False
            except AssertionError:
                return False

        def await_state():
            watch = Progress(self.proc.pid, seconds)
            self.marks[label] = self.mark(first)
            shot, asked, late, dumps = self.shot(first), 0.0, 0.0, self.live_dumps
            steady = None  # since when (the program's time), and the shot, the screen stood still
            while True:
                if not holds(shot):
                    late, steady = asked, None
                elif not still:
                    break
                elif steady is None or changed(steady[1], shot):
                    steady = (asked, shot)
                elif asked - steady[0] >= STILL_SECONDS:
                    break
                if watch.stalled():
                    break
                time.sleep(0.1 if steady is not None else 0.05)
                asked = watch.now()
                shot = self._live_dump(label)
            self.lateness[label] = late
            print("%s: %d dumps, the state after %.2f s of the program's time at least, %s" % (
                label, self.live_dumps - dumps + 1, late, watch.stalled() or "in time"))
        self.host(await_state, first)
        self.labels.append(label)
        self.live = True
        return self

    def late(self, label):
        return self.lateness[label]

    def between_dumps(self, label, action, same, seconds=STEP_SECONDS):
        """At this point of the feed (its dump is label), runs action() between two dumps
        of the screen, label-before and label-after, again until same(before, after) holds
        (the screen showed one state all through action), for at most `seconds` of the
        program's time (see Progress); the last pair is the labels'. A busy machine that
        brings a new state while action waits on this script tries again, where a fixed
        number of tries would give up."""
        def run():
            watch = Progress(self.proc.pid, seconds)
            while True:
                before = self._live_dump(label + "-before")
                action()
                after = self._live_dump(label + "-after")
                if same(before, after) or watch.stalled():
                    return
        self.host(run, label)
        self.labels += [label + "-before", label + "-after"]
        self.live = True
        return self


    def expect_exit(self):
        """The feed ends the program (a reboot, a power-off): the run waits for its exit."""
        self.ends_itself = True
        return self

    def power_off_when(self, text, times=1):
        """At this point of the feed, once the debug output holds text `times` times (at
        once for None), the host ends the program (SIGTERM) while it works on; the run
        waits for its exit."""
        def power_off():
            watch = Progress(self.proc.pid, STEP_SECONDS)
            while text is not None and self.read_log().count(text) < times:
                why = watch.stalled()
                assert not why, "%r not %d times in the debug output: %s" % (text, times, why)
                time.sleep(0.01)
            self.proc.send_signal(signal.SIGTERM)
        self.host(power_off)
        return self.expect_exit()

    def png(self, label):
        return os.path.join(self.out, label + ".png")

    def _live_dump(self, label):
        """A dump of the screen as it is now (SIGUSR1 to the program, which writes its
        --dump file), kept as <label>-live-N.png; marks label with it."""
        live = os.path.join(self.out, LIVE_DUMP)
        seen = os.stat(live).st_ino if os.path.exists(live) else None
        self.live_dumps += 1
        self.proc.send_signal(signal.SIGUSR1)
        # The text log holds the dump's block before the picture is renamed into place; a
        # kept dump's link keeps its inode from being given to the next one.
        self._until(lambda: self._dump_count(live) >= self.live_dumps and os.path.exists(live)
                    and os.stat(live).st_ino != seen, self.proc, "a dump of the screen", STEP_SECONDS)
        kept = os.path.join(self.out, "%s-live-%d.png" % (label, self.live_dumps))
        os.link(live, kept)
        self.marks[label] = (kept, live, self.live_dumps - 1)
        return self.shot(label)

    def _dump_count(self, path):
        with open(os.path.join(self.out, "texts.log"), errors="replace") as log:
            return sum(1 for line in log if line.startswith("dump\t") and line.rstrip("\n").split("\t")[2] == path)

    # ---- the run ----
    def __enter__(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        if self.fresh:
            subprocess.run(["cmake", "--install", self.build, "--prefix", self.root, "--component", "device"],
                           check=True, stdout=subprocess.DEVNULL)
            for folder in ("NAND Flash", "Temp", "Windows"):
                os.makedirs(os.path.join(self.root, folder), exist_ok=True)
        if self.prepare:
            self.prepare(self.root)
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            return False
        if not self.ends_itself:
            self.dump("end")
        feed_path = os.path.join(self.out, "feed.txt")
        go_boot = os.path.join(self.out, "go-boot")
        with open(feed_path, "w") as feed:
            if not self.at_start:
                feed.write("await %s\nwait 1500\n" % go_boot)
            feed.write("\n".join(self.feed) + "\n")
        command = self.wrapper + [self.program, "--root", self.root, "--keys", feed_path,
                   "--text-log", os.path.join(self.out, "texts.log")]
        for setting in self.board:
            command += ["--board", setting]
        command += self.options
        if self.live:
            command += ["--dump", os.path.join(self.out, LIVE_DUMP)]
        log_path = os.path.join(self.out, "debug.log")
        with open(log_path, "wb") as log_file:
            proc = self.proc = subprocess.Popen(command, stderr=log_file, stdout=log_file, preexec_fn=end_with_parent)
            if "--remote-port" in self.options:
                SERVING[int(self.options[self.options.index("--remote-port") + 1])] = proc.pid
            try:
                self._until(lambda: SCOPE_SHOWN in self.read_log(), proc, "the scope view to come up", BOOT_SECONDS)
                open(go_boot, "w").close()
                for label, action in self.hosts:
                    self._until(lambda: os.path.exists(self.png(label)), proc, "the feed to reach " + label,
                                STEP_SECONDS)
                    action()
                    open(os.path.join(self.out, "go-" + label), "w").close()
                if self.ends_itself:
                    self._until(lambda: proc.poll() is not None, None, "the program's end", STEP_SECONDS)
                    self.status = proc.returncode
                else:
                    self._until(lambda: os.path.exists(self.png("end")), proc, "the end of the feed", STEP_SECONDS)
            finally:
                if proc.poll() is None:
                    proc.send_signal(signal.SIGTERM)
                try:
                    self._until(lambda: proc.poll() is not None, None, "the program's end after SIGTERM",
                                END_SECONDS)
                except AssertionError:
                    proc.kill()
                self.status = proc.wait()
                self.log = self.read_log()
        return False

    def _until(self, condition, proc, what, seconds):
        """Waits until condition() holds, for at most `seconds` of the program's own time;
        proc: a process whose end ends the wait."""
        until(condition, self.proc.pid, what, seconds, proc)

    def read_log(self):
        with open(os.path.join(self.out, "debug.log"), errors="replace") as log:
            return log.read()

    # ---- what the run left ----
    def mark(self, label):
        """Where label's dump is: its PNG, and the dump path and its count in the text log."""
        return self.marks.get(label) or (self.png(label), self.png(label), 0)

    def _text_log(self, mark_first, mark_last=None):
        """The text log's lines as fields from the block of the dump mark_first (its "dump"
        line) up to the dump mark_last, or to the block's end without mark_last."""
        seen, inside = {}, False
        with open(os.path.join(self.out, "texts.log"), errors="replace") as log:
            for line in log:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "dump":
                    count = seen[fields[2]] = seen.get(fields[2], -1) + 1
                    if mark_last and (fields[2], count) == mark_last:
                        return
                    inside = inside or (fields[2], count) == mark_first
                elif fields[0] == "end" and inside and not mark_last:
                    return
                if inside:
                    yield fields

    def shot(self, label):
        """The dump of that label with the texts visible on it."""
        path, dumped, count = self.mark(label)
        texts = [Text(fields[1:]) for fields in self._text_log((dumped, count)) if fields[0] == "text"]
        assert os.path.exists(path), "no dump " + path
        return Shot(path, texts)

    def drawn_between(self, first, last):
        """The texts painted on the screen between two dumps (a message that came and
        went), as Text records."""
        return [Text(fields[2:]) for fields in self._text_log(self.mark(first)[1:], self.mark(last)[1:])
                if fields[0] == "draw"]

    def path(self, *parts):
        """A host path under the device root."""
        return os.path.join(self.root, *parts)

    def wait_for_log(self, text, quiet):
        """For a host step: waits until the debug output holds text, for as long as the
        output grows (a slow machine is slow, not failing); fails once it has not grown
        for `quiet` seconds of the program's time (see Progress)."""
        size, watch = -1, None
        while True:
            log = self.read_log()
            if text in log:
                return
            if len(log) != size:
                size, watch = len(log), Progress(self.proc.pid, quiet)
            assert not watch.stalled(), "no %r in the debug output, which stayed as it was for %d s of the program's" % (
                text, quiet)
            time.sleep(0.5)


def serving(port):
    """The process id of the program this script started that serves port, or None."""
    return SERVING.get(port)


def boot_through_launcher(s, brisvane):
    """The boots after the program asked for a reboot, as the board's start-up runs them
    (scripts/run.sh): the launcher, again after each reboot, until the instrument program
    is up. Returns the boots' output."""
    log_path = os.path.join(s.out, "reboot.log")
    with open(log_path, "wb") as log:
        for _ in range(3):
            boot = subprocess.Popen([brisvane, "--root", s.root, "--quorlin", s.program], stderr=log, stdout=log,
                                    preexec_fn=end_with_parent)
            try:
                watch = Progress(boot.pid, BOOT_SECONDS)
                while SCOPE_SHOWN not in open(log_path, errors="replace").read():
                    if boot.poll() is not None:
                        break
                    why = watch.stalled()
                    assert not why, "the instrument did not come up after the update: %s" % why
                    time.sleep(0.2)
            finally:
                if boot.poll() is None:
                    boot.send_signal(signal.SIGTERM)
                watch = Progress(boot.pid, END_SECONDS)
                while boot.poll() is None and not watch.stalled():
                    time.sleep(0.05)
                if boot.poll() is None:
                    boot.kill()
                boot.wait()
            if boot.returncode != 75:
                break
    return open(log_path, errors="replace").read()


def scenario_main(scenarios):
    """The command line of a scenario file: PROGRAM BUILD NAME runs scenarios[NAME]
    (a function of (name, argv)); on a failure prints where its dumps, text log and debug
    log are and exits 1."""
    argv = sys.argv
    name = argv[3]
    out = os.path.join(os.path.abspath(argv[2]), "scenarios", name)
    try:
        scenarios[name](name, argv)
    except Exception:  # noqa: BLE001 - every failure is reported the same way
        traceback.print_exc()
        print("\nscenario %s failed; its screen dumps (*.png), text log (texts.log), debug log "
              "(debug.log), key feed (feed.txt) and device root (root/) are in %s" % (name, out))
        sys.exit(1)
    if not os.environ.get("QUORLIN_SCENARIO_KEEP"):
        shutil.rmtree(os.path.join(out, "root"), ignore_errors=True)


def settings_fields(path):
    """The fields of a settings file by name (the settings tests' independent reader)."""
    sys.path.insert(0, os.path.join(TOP, "settings", "tests"))
    import decode_settings
    import struct
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) == 8 + decode_settings.RECORD_SIZE, "settings file of %d bytes" % len(data)
    values = {}
    for offset, fmt, _, name in decode_settings.all_fields():
        got = struct.unpack_from("<" + fmt, data, 8 + offset)
        values[name] = got[0] if len(got) == 1 else list(got)
    return values


UNIT_PREFIX = {"n": 1e-9, "u": 1e-6, "\u00b5": 1e-6, "m": 1e-3, "": 1.0, "k": 1e3, "K": 1e3, "M": 1e6}


def quantity(text):
    """The value of a reading such as "500mV", "1.00V", "200us", "1.000kHz" (None if none)."""
    match = re.search(r"(-?\d+(?:\.\d+)?)\s*([num\u00b5kKM]?)(?:V|s|S|Hz|A)", text)
    if not match:
        return None
    return float(match.group(1)) * UNIT_PREFIX[match.group(2)]


class Trace:
    """A trace of one colour in the plot area of a dump: for each column the rows its
    pixels span (top, bottom)."""

    def __init__(self, shot, colour, area=PLOT):
        self.area = area
        x0, y0, x1, y1 = area
        self.spans = {}
        rows = shot.rows
        target = bytes(colour)
        for y in range(y0, y1):
            row = rows[y]
            for x in range(x0, x1):
                if row[3 * x:3 * x + 3] == target:
                    top, bottom = self.spans.get(x, (y, y))
                    self.spans[x] = (min(top, y), max(bottom, y))

    def columns(self):
        return len(self.spans)

    def top(self):
        return min(t for t, _ in self.spans.values())

    def bottom(self):
        return max(b for _, b in self.spans.values())

    def height(self):
        """Rows from the highest to the lowest pixel."""
        return self.bottom() - self.top()

    def edges(self, fraction=0.6):
        """The steps of a square wave: runs of adjacent columns whose span covers most of
        the trace's height (an edge drawn as a vertical line)."""
        tall = [x for x, (t, b) in self.spans.items() if b - t >= fraction * self.height()]
        runs = [x for x in sorted(tall) if x - 1 not in tall]
        return len(runs)

    def crossings(self):
        """Upward crossings of the middle row (a sine's periods)."""
        top, bottom = self.top(), self.bottom()
        middle = (top + bottom) / 2
        count, below = 0, None
        for x in sorted(self.spans):
            t, b = self.spans[x]
            centre = (t + b) / 2
            now = centre > middle  # rows grow downwards: below the middle means low
            if below is True and not now:
                count += 1
            below = now
        return count
