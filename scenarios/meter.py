"""The multimeter and the data logger as a person uses them, and the self-calibration:
each meter function chosen in its chooser popup, meter logging and scope logging run
for 10 s with their graph drawn, stopped through their question and saved, and a
self-calibration run to its end with its busy band on the screen throughout; and a
key feed that holds the soft key opening the slot browser goes on after the hold."""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

from harness import SOFT_KEYS, TOP, Progress, Scenario, quantity, read_png, scenario_main, soft_key

CHECK_CSV = os.path.join(TOP, "meter", "tests", "check_logger_csv.py")

# The logger's graph: its plot and the plot's bottom edge, where the line of a reading
# that stays at the graph's lowest value lies (not the scale's texts right of it).
GRAPH = (21, 100, 520, 402)
# The chooser's functions in the order its navigation keys step through them from V AC
# (down the left column, then across to the temperatures and the frequency), with the
# unit the main reading shows.
FUNCTIONS = [("PAGE_NEXT", "V DC", "V"), ("PAGE_NEXT", "V AC+DC", "V"), ("PAGE_NEXT", "Resistance", "Ω"),
             ("PAGE_NEXT", "Capacitance", "F"), ("PAGE_NEXT", "Diode", "V"), ("PAGE_NEXT", "Continuity", "Ω"),
             ("PAGE_NEXT", "V AC", "V"), ("NAME_LEFT", "°C", "°C"), ("PAGE_NEXT", "°F", "°F"),
             ("PAGE_NEXT", "Frequency", "Hz")]
BOARD = ["dmm.resistance=1500", "dmm.capacitance=2.2e-6", "dmm.diode=0.6", "dmm.continuity=12",
         "dmm.temperature=25", "dmm.frequency=1000"]


def popup_texts(shot):
    """Texts of dialogs and their controls: what a popup shows."""
    return [t for t in shot.texts if t.window and t.window not in ("CScopeView", "CMeterView", "CLoggerView")]


def chooser_shown(shot):
    assert any(t.text.startswith("Resistance") for t in popup_texts(shot)), (
        "the function chooser is not visible: %s" % shot.words())


def function_problems(shot, function, unit):
    """What a dump of the chooser after choosing function lacks: the chooser still open,
    the function on its key and the reading in its unit."""
    problems = []
    if not popup_texts(shot):
        problems.append("%s: the chooser vanished" % function)
    if not shot.has(re.escape("<" + function), SOFT_KEYS):
        problems.append("%s not chosen: %s" % (function, shot.words(SOFT_KEYS)))
    if not any(unit in t.text and t.h > 30 for t in shot.texts_in(window="CMeterView")):
        problems.append("%s: no reading in %s" % (function, unit))
    return problems


def meter_functions(name, argv):
    with Scenario(name, argv, board=BOARD) as s:
        s.press("METER", wait=2000).press("F1", wait=0).dump_when("chooser", chooser_shown)
        # Each function once its key and its reading show it.
        for index, (key, function, unit) in enumerate(FUNCTIONS):
            s.press(key, wait=0).dump_when("function_%d" % index,
                                           lambda shot, f=function, u=unit: not function_problems(shot, f, u))
    chooser_shown(s.shot("chooser"))
    problems = []
    for index, (_, function, unit) in enumerate(FUNCTIONS):
        problems += function_problems(s.shot("function_%d" % index), function, unit)
    assert not problems, "; ".join(problems)


def graph_drawn(before, after):
    """New ink in the graph area between two dumps."""
    x0, y0, x1, y1 = GRAPH
    changed = sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if before.pixel(x, y) != after.pixel(x, y))
    return changed > 40


def question_shown(shot):
    return any(len(t.text) > 15 for t in popup_texts(shot)) and shot.has("^OK$", SOFT_KEYS)


LOGGER_STATE = (0, 0, 130, 25)  # the logger's run state ("Start", "Stop", with the meter's relative mode)


def logger_state(word, storage="<Internal>"):
    """A dump_when test: the logger's page in run state word, its storage key reading
    storage, and no count-down to its first record over the graph."""
    def shown(shot):
        assert shot.has("^%s\\b" % word, LOGGER_STATE) and shot.has(storage, soft_key(2)), shot.words()
        assert not shot.has("^READY"), shot.words()
    return shown


def stopped_logger(shot):
    """The logger stopped through its question: the question gone."""
    logger_state("Stop")(shot)
    assert not question_shown(shot), shot.words()


def log_saved(s, slots):
    """The internal slots' files once a save swapped its log in whole (none while a new
    log is written beside the old one)."""
    folder = os.path.join(s.root, "NAND Flash", slots)
    if glob.glob(os.path.join(folder, "*.tmp")):
        return []
    return glob.glob(os.path.join(folder, "*", "*"))


def stop_and_save(s, slots):
    """RUN/STOP, the question's OK and Save Data, each once the screen shows the state
    its key is for; back once the save swapped its log in."""
    s.press("RUN_STOP", wait=0).dump_when("question", question_shown)
    s.press("F4", wait=0).dump_when("stopped", stopped_logger)
    s.press("F5", wait=0).dump_when("saved", lambda shot: bool(log_saved(s, slots)))


def check_logging(s, slots):
    start, running = s.shot("started"), s.shot("running")
    assert graph_drawn(start, running), "no graph drawn in 10 s of logging"
    assert question_shown(s.shot("question")), "the stop question is not visible: %s" % s.shot("question").words()
    assert not s.shot("stopped").has("^OK$", SOFT_KEYS), "the question stayed"
    saved = log_saved(s, slots)
    assert saved, "nothing saved in NAND Flash/%s: %s" % (slots, s.shot("saved").words())


def meter_logging(name, argv):
    with Scenario(name, argv, board=BOARD) as s:
        s.press("LOGGER", wait=1500).press("F2", wait=1500).press("F2", wait=0)  # storage: internal
        s.dump_when("started", logger_state("Start"))
        # The recording a person takes: 10 s of logging, its graph drawn meanwhile.
        s.wait(10000).dump_when("running", lambda shot: graph_drawn(s.shot("started"), shot))
        stop_and_save(s, "Log Data")
        # One save request writes the slot once: its date record, which names the save
        # by the second, stays as it is while the view runs on for 3 s after the save.
        records = []
        s.host(lambda: records.append(slot_records(s))).wait(3000)
        s.host(lambda: records.append(slot_records(s)))
    check_logging(s, "Log Data")
    assert records[0] and records[0] == records[1], "the slot was written again: %s" % records


def slot_records(s):
    """The internal logger slots' date records, by path."""
    found = {}
    for path in glob.glob(os.path.join(s.root, "NAND Flash", "Log Data", "*", "*_date.dat")):
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def scope_logging(name, argv):
    def logged(shot):
        reading = [quantity(t.text) for t in shot.texts_in(window="CLoggerView") if t.h > 30]
        assert reading and reading[0] and abs(reading[0] - 1000) < 10, "the logged frequency: %s" % shot.words()

    with Scenario(name, argv, board=("ch1.frequency=1000",)) as s:
        # The scope logger records the scope's readouts: channel 1's frequency, chosen on
        # the measure page once the auto-scale has sized the signal. The logger key starts
        # the recording at once; its page's F2 stores the data internally. A loaded machine
        # takes longer to size the signal: the logged reading is looked at once it came.
        s.press("AUTOSCALE", wait=4000).press("MEASURE", "F2", "PAGE_NEXT", "F3", wait=900)
        s.press("LOGGER", wait=1500).press("F1", wait=1000).press("F2", wait=0)
        s.dump_when("started", logger_state("Start"))
        # The recording a person takes: 10 s of logging, its graph and reading drawn.
        s.wait(10000).dump_when("running", lambda shot: graph_drawn(s.shot("started"), shot) and not logged(shot))
        stop_and_save(s, "Log Data")
    check_logging(s, "Log Data")
    logged(s.shot("running"))


def log_to_stick(s, *folders):
    """USB mode Host, a stick with the folders (paths as lists of names), and meter
    logging to the stick under way."""
    s.press("UTILITY", "F1", "F1", wait=1000)  # USB mode Host
    s.host(lambda: [os.makedirs(s.path("Hard Disk", *folder)) for folder in folders]).wait(4000)
    s.press("LOGGER", wait=1500).press("F2", wait=1500)  # meter logging, to the stick


def recorded(s):
    """Whether the meter logger took a record after the count-down that starts it over
    (the debug line of each record says how far the count-down is: 7 once it is over)."""
    return s.read_log().count("LOGGER_METER 7 ") >= 2


def save_log(s):
    """Logging stopped once it records and saved; back once the pages are on the stick
    and the save's message says so."""
    s.dump_when("recording", lambda shot: not logger_state("Start", r"^<.*>$")(shot) and recorded(s))
    s.press("RUN_STOP", wait=0).dump_when("question", question_shown)
    s.press("F4", wait=0).dump_when("stopped", logger_state("Stop", r"^<.*>$"))
    s.press("F5", wait=0)
    s.host(lambda: wait_for_files(s, os.path.join(s.root, "Hard Disk", "**", "Log_*.csv"), 60))
    s.dump_when("saved", lambda shot: shot.has("The data have been saved"))


def logger_location(name, argv):
    """The meter logger saving to a stick that holds the folders of an earlier save: its
    location browser opens on the folder the logger saves to however often it is opened
    and left, so the pages land in Log Data on the stick's top; the browser opened right
    after the save's message was dismissed stays open past the message's close time."""
    s = Scenario(name, argv, board=BOARD)
    with s:
        log_to_stick(s, ["Log Data", "Earlier"])
        for opening in range(3):
            s.press("F3", wait=0).dump_when("open_%d" % opening, browser_open).press("F3", wait=0)
            s.dump_when("left" if opening == 2 else "closed_%d" % opening, browser_closed)
        save_log(s)
        # The save's message closes by itself 3 s after it showed. F3 dismisses it, F3
        # again opens the browser, which stays open past the message's close time: the
        # pause lets that time run out before the browser is looked at.
        s.press("F3", wait=400).press("F3", wait=4000).dump_when("browser", browser_open)
    opened = [s.shot("open_%d" % n) for n in range(3)]
    for n, shot in enumerate(opened):
        assert shot.has("^USB Device$"), "opening %d shows no folder tree: %s" % (n, shot.words())
    left = s.shot("left")
    assert left.has("<USB Device>", soft_key(3)), "the location moved: %s" % left.words(soft_key(3))
    stick = s.path("Hard Disk")
    pages = [os.path.relpath(p, stick) for p in glob.glob(os.path.join(stick, "**", "Log_*.csv"), recursive=True)]
    assert pages and all(p.split(os.sep)[:1] == ["Log Data"] and len(p.split(os.sep)) == 3 for p in pages), (
        "the pages are not in Log Data/<save>/: %s" % pages)
    browser = s.shot("browser")
    assert browser.has("^USB Device$"), "the browser closed by itself: %s" % browser.words()


def browser_open(shot):
    assert shot.has("^USB Device$"), "no folder tree: %s" % shot.words()


def browser_closed(shot):
    """The logger's page once the location browser closed."""
    assert not shot.has("^USB Device$") and shot.has(r"^<.*>$", soft_key(3)), shot.words()


def logger_location_gone(name, argv):
    """The meter logger saving to DATA\\Sub on the stick, and Sub removed from the stick
    before the save: the pages go to DATA, the deepest folder of the path still there,
    and the location browser opened afterwards lists no Sub and stands on DATA."""
    s = Scenario(name, argv, board=BOARD)
    with s:
        log_to_stick(s, ["DATA", "Sub"])
        # The browser's moves once its tree shows; the location once it closed.
        s.press("F3", wait=0).dump_when("opened", browser_open)
        s.press("NAME_RIGHT", "NAME_RIGHT", wait=0).dump_when(
            "chosen", lambda shot: shot.has("^Sub$") and shot.has("<Sub>", soft_key(3)))
        s.press("F3", wait=0).dump_when("closed", browser_closed)
        s.host(lambda: shutil.rmtree(s.path("Hard Disk", "DATA", "Sub")))
        save_log(s)
        # F3 dismisses the save's message, F3 again opens the browser.
        s.press("F3", wait=400).press("F3", wait=0).dump_when("reopened", lambda shot: shot.has("^DATA$"))
    assert s.shot("chosen").has("^Sub$"), "the browser shows no Sub: %s" % s.shot("chosen").words()
    closed = s.shot("closed")
    assert closed.has("<Sub>", soft_key(3)), "Sub was not chosen: %s" % closed.words(soft_key(3))
    stick = s.path("Hard Disk")
    pages = [os.path.relpath(p, stick).split(os.sep) for p in glob.glob(os.path.join(stick, "**", "Log_*.csv"),
                                                                          recursive=True)]
    assert pages and all(p[:2] == ["DATA", "Log Data"] and len(p) == 4 for p in pages), (
        "the pages are not in DATA/Log Data/<save>/: %s" % pages)
    reopened = s.shot("reopened")
    assert reopened.has("^DATA$") and not reopened.has("^Sub$"), "the browser shows %s" % reopened.words()
    assert reopened.has("<DATA>", soft_key(3)), "the location reads %s" % reopened.words(soft_key(3))


def wait_for_files(s, pattern, seconds):
    """Waits until a file matches pattern, for `seconds` of the program's own time."""
    watch = Progress(s.proc.pid, seconds)
    while not glob.glob(pattern, recursive=True):
        why = watch.stalled()
        assert not why, "no %s: %s" % (pattern, why)
        time.sleep(0.05)


BUSY_BAND = (80, 191, 600, 241)  # the busy band's place on the screen
BAND_SAMPLES = 16                # dumps of the running calibration, 250 ms apart


def busy_band_frames(s):
    """The busy animation's pictures as the root holds them, as rows of RGB bytes."""
    frames = []
    for n in range(21):
        width, _, rows = read_png.decode(s.path("NAND Flash", "ImgSrc", "LogProgBar", "LoggerProgressBar%d.png" % n))
        frames.append([bytes(row[:3 * width]) for row in rows])
    return frames


def shows_busy_band(shot, frames):
    x0, y0, x1, y1 = BUSY_BAND
    return [bytes(shot.rows[y][3 * x0:3 * x1]) for y in range(y0, y1)] in frames


def power_off_logger_save(name, argv):
    """The instrument powered off (SIGTERM) as the logger saves its recording to internal
    storage: it ends with status 0 and the settings saved, the slot holds no pages or
    whole ones, and it boots again on the same root."""
    s = Scenario(name, argv, board=BOARD)
    with s:
        s.press("LOGGER", wait=1500).press("F2", wait=1500).press("F2", wait=0)
        # A recording of 6 s to save.
        s.dump_when("started", logger_state("Start")).wait(6000)
        s.press("RUN_STOP", wait=0).dump_when("question", question_shown)
        s.press("F4", wait=0).dump_when("stopped", stopped_logger)
        # The save writes its pages a second after the key.
        s.press("F5", wait=1000).power_off_when(None)
    assert "Sanitizer" not in s.log, "a sanitizer report in %s" % os.path.join(s.out, "debug.log")
    assert s.status == 0, "the program ended with status %s" % s.status
    assert os.path.exists(s.path("NAND Flash", "QuorlinEnv.dat")), "no settings file"
    pages = sorted(glob.glob(s.path("NAND Flash", "Log Data", "*", "*.csv")))
    for page in pages:
        check = subprocess.run([sys.executable, CHECK_CSV, page, "meter"], capture_output=True, text=True)
        assert check.returncode == 0, "%s: %s" % (page, check.stdout)
    saved = {page: open(page, "rb").read() for page in pages}
    again = Scenario(name + "_boot", argv, board=BOARD, root=s.root)
    with again:
        again.wait(1500).dump("booted")
    assert "Sanitizer" not in again.log
    assert again.status == 0, "the next boot ended with status %s" % again.status
    assert {page: open(page, "rb").read() for page in pages} == saved, "the next boot changed the pages"


def self_calibration(name, argv):
    # The calibration asks for the probes to be disconnected: the inputs carry no signal.
    # It zeroes every range (">>>>>>> End Cal" ends that batch), then checks the trigger's
    # fine time over 2500 records; the check's result line ("diff: ...") ends the run.
    # While it runs the busy band is on the screen in every picture, between the band
    # timer's steps too.
    def asked(shot):
        assert shot.has("Disconnect the probe"), shot.words()

    def running(shot):
        assert shot.has("^Cancel$", SOFT_KEYS), shot.words(SOFT_KEYS)

    def done(shot):
        assert shot.has("All calibrations are complete"), shot.words()
        assert not shot.has("^Cancel$", SOFT_KEYS), "the calibration page stayed: %s" % shot.words(SOFT_KEYS)

    with Scenario(name, argv, board=("ch1.waveform=none", "ch2.waveform=none")) as s:
        frames = busy_band_frames(s)
        s.press("UTILITY", "F4", "F2", wait=0).dump_when("question", asked)
        s.press("F4", wait=0).dump_when("running", lambda shot: not running(shot) and shows_busy_band(shot, frames))
        # The band over time, between the band timer's steps too: 250 ms apart.
        for sample in range(BAND_SAMPLES):
            s.wait(250).dump("band_%d" % sample)
        s.host(lambda: s.wait_for_log("diff: ", 120)).dump_when("done", done)
    asked(s.shot("question"))
    running(s.shot("running"))
    bare = [label for label in ["running"] + ["band_%d" % n for n in range(BAND_SAMPLES)]
            if not shows_busy_band(s.shot(label), frames)]
    assert not bare, "dumps of the running calibration without the busy band: %s" % ", ".join(bare)
    assert ">>>>>>> Start Cal" in s.log and ">>>>>>> End Cal" in s.log
    done(s.shot("done"))
    assert s.status == 0


def slot_browser_hold(name, argv):
    # A soft key held in the meter's save menu opens the slot browser, which presses a
    # key of its own as it opens: the feed goes on after the hold, to the browser's keys
    # and to its end.
    def browser_open(shot):
        assert popup_texts(shot), "no slot browser after the hold: %s" % shot.words()
        assert shot.has("Slot 01", SOFT_KEYS), shot.words(SOFT_KEYS)

    def moved(shot):
        assert shot.has("Slot 02", SOFT_KEYS), shot.words(SOFT_KEYS)

    with Scenario(name, argv) as s:
        s.press("METER", wait=2000).press("HARDCOPY", "F1", wait=1500).hold("F2", 3, wait=0)
        s.dump_when("browser", browser_open).press("PAGE_NEXT", wait=0).dump_when("moved", moved)
    browser_open(s.shot("browser"))
    # The key after the hold reached the browser: it moved to the next slot.
    moved(s.shot("moved"))
    assert "Key feed: gave up" not in s.log


SCENARIOS = {
    "slot_browser_hold": slot_browser_hold,
    "meter_functions": meter_functions,
    "meter_logging": meter_logging,
    "scope_logging": scope_logging,
    "logger_location": logger_location,
    "logger_location_gone": logger_location_gone,
    "self_calibration": self_calibration,
    "power_off_logger_save": power_off_logger_save,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
