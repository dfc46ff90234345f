"""The scale keys held on the running scope as a person holds them: a volts/div key whose
channel the remote port hides while the key is down, and the time/div key held from a
slow time base down to a fast one, a time/div key released in the meter view the remote
port switched to during the hold. The readouts and the measurement markers
go on measuring after each release and never show a value of the hold.

The simulated board's default signals: channel 1 the 1 kHz probe-compensation square
from 0 V to 3 V, channel 2 a 10 kHz sine of 1 V amplitude (2 V from peak to peak)."""
import re
import socket
import threading
import time

from harness import (INFO_LINE, PLOT, SOFT_KEYS, STATE_SECONDS, STATUS_BAR, Progress, Scenario, Trace, quantity,
                     scenario_main, serving)
from remote import free_port

CH1_VOLTS, CH1_HERTZ = 3.0, 1e3  # from peak to peak
CH2_VOLTS, CH2_HERTZ = 2.0, 1e4
TIME_DIV = (234, 0, 314, 25)
CH1_SCALE = (40, 0, 122, 25)
RUN_STATE = (416, 0, 476, 25)


def ask(port, request, quiet=0.5):
    """One request on a fresh connection; the answer is what arrives once the program
    serving the port began to answer (it sends an answer whole, ending in ";"), until the
    line stays quiet; an answer of another end, or none, is what came until the line
    stayed quiet while the program had `quiet` seconds of its own time (see Progress).
    The first byte is awaited for STATE_SECONDS of the program's time."""
    pid = serving(port)
    assert pid, "no program of this script serves port %d" % port
    with socket.create_connection(("127.0.0.1", port)) as conn:
        conn.sendall(request)
        conn.settimeout(0.02)
        answer, watch = b"", Progress(pid, STATE_SECONDS)
        while not watch.stalled():
            try:
                piece = conn.recv(4096)
            except socket.timeout:
                if answer.endswith(b";"):
                    break
                continue
            if not piece:
                break
            answer, watch = answer + piece, Progress(pid, quiet)
        return answer


def set_channel1(port, shown=None, volt_wire=None):
    """Channel 1's vertical settings as they are, but for the shown flag and the volts/div
    wire byte (10..23 for 50 V/div..2 mV/div), through IFCH."""
    query = ask(port, b"$XQVRQ,IFCH,\x00")
    assert query.startswith(b"$XQVRR,IFCH,") and len(query) >= 32, "IFCH query answered %r" % query
    fields = bytearray(query[:32])
    fields[5] = ord("S")  # $XQVRR -> $XQVRS
    if shown is not None:
        fields[14] = shown
    if volt_wire is not None:
        fields[16] = volt_wire
    fields[22] = 1 - fields[22]  # the answer says "not inverted" where the request says "inverted"
    ask(port, bytes(fields))


def readouts(texts):
    """{"Pk-Pk(1)": " 3.000 V", ...} of the readout texts given."""
    return {t.text.split(":")[0]: t.text.split(":", 1)[1].strip() for t in texts if re.search(r"\(\d\):", t.text)}


def near(text, wanted, share):
    got = quantity(text or "")
    return got is not None and abs(got - wanted) <= share * wanted


def scale_key_hidden_channel(name, argv):
    """Pk-Pk(1) read at 20V/ (a few codes: well above 3 V). Channel 1's finer key held
    while the remote port hides the channel, released, the channel shown again at 1V/
    over the port: the readout box and the FMEA answer say the square's 3 V within seconds
    and stay with it through RUN/STOP twice, not the value read at 20V/."""
    port = free_port()
    answers = {}

    def coarse(shot):
        assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 20.0) < 1e-9, shot.words(STATUS_BAR)
        got = readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)")
        assert got and not near(got, CH1_VOLTS, 0.03), shot.words(INFO_LINE)

    def at_1v(shot):
        assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 1.0) < 1e-9, shot.words(STATUS_BAR)
        assert near(readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)"), CH1_VOLTS, 0.03), shot.words(INFO_LINE)

    def running_at_1v(shot):
        assert not shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)
        at_1v(shot)

    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press("CH1_VDIV_UP")  # 10V/ to 20V/ shown (x10 probe)
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")
        s.press("MEASURE", wait=0).dump_when("coarse", coarse)  # the selection closed
        # The channel goes while the key still repeats (from 500 ms after its key-down,
        # 100 ms apart).
        s.host(during_hold(s, VDIV_FINER, lambda: set_channel1(port, shown=0)))
        s.hold("CH1_VDIV_DOWN", 15, wait=600).dump("released")
        s.host(lambda: answers.update(hidden=ask(port, b"$XQVRQ,IFCH,\x00")))
        s.host(lambda: set_channel1(port, shown=1, volt_wire=15))  # 1V/ shown (0.1 V/div at the x10 probe)
        s.dump_when("shown", at_1v)
        s.host(lambda: answers.update(fmea=ask(port, b"$XQVRQ,FMEA,")))
        s.press("RUN_STOP", wait=1500).press("RUN_STOP", wait=0).dump_when("run_again", running_at_1v)
    coarse = readouts(s.shot("coarse").texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert coarse and not near(coarse, CH1_VOLTS, 0.03), "Pk-Pk(1) at 20V/ reads %s, no use for the check" % coarse
    # The port hid the channel while the key repeated: it stopped short of the finest range.
    hidden = answers.get("hidden", b"")
    assert hidden.startswith(b"$XQVRR,IFCH,") and len(hidden) > 16, "IFCH answered %r" % hidden
    assert hidden[14] == 0 and hidden[16] > 10, "after the hold channel 1 is %s at range %d" % (
        "shown" if hidden[14] else "hidden", 23 - hidden[16])
    assert not s.shot("released").has("V/", CH1_SCALE), s.shot("released").words(STATUS_BAR)
    for label in ("shown", "run_again"):
        shot = s.shot(label)
        assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 1.0) < 1e-9, "%s: %s" % (label, shot.words(STATUS_BAR))
        got = readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)")
        assert near(got, CH1_VOLTS, 0.03), "%s: at 1V/ the readout box says Pk-Pk(1): %s (at 20V/: %s)" % (
            label, got, coarse)
    fmea = answers.get("fmea", b"").decode("latin-1")
    assert fmea.startswith("$XQVRR,FMEA,"), "FMEA answered %r" % fmea
    assert any(near(field, CH1_VOLTS, 0.03) for field in fmea[12:].split(",")), (
        "FMEA answers %r, no 3 V peak to peak of channel 1 (at 20V/: %s)" % (fmea, coarse))


CH2_SHIFTED_HERTZ = 9.6e3  # channel 2 off the sampling clock's multiples (see below)
HOLD_CYCLES = 3


def standing(s, ready, seconds):
    """A dump_when test: ready(shot) holds and the readouts stood as they are for
    `seconds` of the program's time."""
    seen = {}

    def test(shot):
        ready(shot)
        now = readouts(shot.texts_in(INFO_LINE))
        if seen.get("readouts") != now:
            seen.update(readouts=now, watch=Progress(s.proc.pid, seconds))
        assert seen["watch"].stalled(), "the readouts changed: %s" % now
    return test


def time_div_hold_running(name, argv):
    """Pk-Pk(1), Pk-Pk(2) and Freq.(2) at 50 ms/div, running; TDIV_DOWN held down to
    200 us/div, three times over. During each hold the readouts keep the texts they had
    (nothing is drawn in them); 300 ms after each release they say the signals measured
    at 200 us/div, and no readout drawn after a hold says "No Edges" or a zero swing; the
    markers, following Freq.(2) once it measures, span its period then.

    Channel 2 runs at 9.6 kHz: a 10 kHz sine sampled at 50 ms/div meets the screen's
    points at the same phase every time and is measured flat, as it shows. At 50 ms/div
    the sine is a band without edges: Freq.(2) says "No Edges" there, before the hold.
    The 300 ms are the program's own time (see Progress)."""
    wanted = {"Pk-Pk(1)": CH1_VOLTS, "Pk-Pk(2)": CH2_VOLTS, "Freq.(2)": CH2_SHIFTED_HERTZ}

    def slow(shot):
        assert abs((quantity(shot.words(TIME_DIV)) or 0) - 50e-3) < 1e-9, shot.words(STATUS_BAR)
        before = readouts(shot.texts_in(INFO_LINE))
        assert set(before) == set(wanted), shot.words(INFO_LINE)
        assert all(near(before[k], wanted[k], 0.1) for k in ("Pk-Pk(1)", "Pk-Pk(2)")), shot.words(INFO_LINE)
        assert before["Freq.(2)"] == "No Edges", shot.words(INFO_LINE)

    def measured(shot):
        assert abs((quantity(shot.words(TIME_DIV)) or 0) - 200e-6) < 1e-12, shot.words(STATUS_BAR)
        got = readouts(shot.texts_in(INFO_LINE))
        assert all(near(got.get(k), v, 0.03) for k, v in wanted.items()), shot.words(INFO_LINE)

    def marked(shot):
        assert shot.find(r"^1/.X = "), shot.words(PLOT)

    with Scenario(name, argv, board=["ch2.frequency=%g" % CH2_SHIFTED_HERTZ]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4)  # 1V/ and 500mV/ shown
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")  # peak to peak of channel 1
        s.press("F1", "F3", "PAGE_BACK", "PAGE_BACK", "F3", wait=900)  # channel 2: the same, and frequency
        s.press("MEASURE", wait=900)  # the selection closed
        for cycle in range(HOLD_CYCLES):
            s.press(*["TDIV_UP"] * (5 if cycle == 0 else 7), wait=600)  # 1 ms/div or 200 us/div to 50 ms/div
            # The readouts at 50 ms/div once they stand (the records there take 0.6 s each).
            s.dump_when("slow%d" % cycle, standing(s, slow, 1.5))
            s.hold("TDIV_DOWN", 6, wait=0).dump("released%d" % cycle)
            s.dump_when("measured%d" % cycle, measured)
            s.dump_when("settled%d" % cycle, marked)
    for cycle in range(HOLD_CYCLES):
        assert s.late("measured%d" % cycle) <= 0.3, "hold %d: the readouts measured at 200 us/div after %.2f s" % (
            cycle, s.late("measured%d" % cycle))
        slow, measured = s.shot("slow%d" % cycle), s.shot("measured%d" % cycle)
        assert abs((quantity(slow.words(TIME_DIV)) or 0) - 50e-3) < 1e-9, slow.words(STATUS_BAR)
        assert abs((quantity(measured.words(TIME_DIV)) or 0) - 200e-6) < 1e-12, measured.words(STATUS_BAR)
        before = readouts(slow.texts_in(INFO_LINE))
        assert set(before) == set(wanted), "readouts %s" % slow.words(INFO_LINE)
        # The swings show at 50 ms/div as bands of about the signals' height (the sine's
        # peaks fall between the points taken); a frequency does not show.
        wrong = ["%s %s" % (k, before[k]) for k in ("Pk-Pk(1)", "Pk-Pk(2)") if not near(before[k], wanted[k], 0.1)]
        assert not wrong, "hold %d: at 50 ms/div the readouts say %s" % (cycle, ", ".join(wrong))
        held = [t.text for t in s.drawn_between("slow%d" % cycle, "released%d" % cycle)
                if re.search(r"\(\d\):", t.text)]
        assert not held, "hold %d: the readouts were drawn as %s while the key was down (before it: %s)" % (
            cycle, held, before)
        got = readouts(measured.texts_in(INFO_LINE))
        wrong = ["%s %s" % (k, got.get(k)) for k, v in wanted.items() if not near(got.get(k), v, 0.03)]
        assert not wrong, "hold %d: after the release at 200 us/div the readouts say %s (before: %s)" % (
            cycle, ", ".join(wrong), before)
        drawn = [t.text for t in s.drawn_between("slow%d" % cycle, "measured%d" % cycle)
                 if re.search(r"\(\d\):", t.text)]
        empty = [text for text in drawn if "No Edges" in text or re.search(r":\s*0\.000\s*[mun\u00b5]?V", text)]
        assert not empty, "hold %d: after the release the readouts were drawn as %s" % (cycle, sorted(set(empty)))
        # The markers follow the frequency readout as soon as it measures: beside the new
        # readouts they span its period, never the distance they spanned at 50 ms/div. Their
        # text comes with the draw thread's next frame after the readouts: the dump that
        # shows them, and every text drawn up to it.
        settled = s.shot("settled%d" % cycle)
        marker = r"^1/.X = "  # the overlay's font writes its delta as "$"
        inverse = measured.find(marker) or settled.find(marker)
        shown = [t.text for t in measured.find(marker)] + [
            t.text for t in s.drawn_between("measured%d" % cycle, "settled%d" % cycle) if re.search(marker, t.text)]
        wrong = [text for text in shown if not near(text, quantity(got["Freq.(2)"]), 0.03)]
        assert inverse and not wrong, (
            "hold %d: after the release the markers say %s (%s) beside Freq.(2): %s" % (
                cycle, measured.words(PLOT), wrong, got["Freq.(2)"]))


def press_remote(port, code):
    """A four-digit KEYS code pressed over the remote port in the current view."""
    return ask(port, b"$XQVRS,KEYS," + b",".join(bytes([digit]) for digit in code.encode()) + b",")


TDIV_FASTER, CH1_COARSER, CH1_POS_DOWN, VDIV_FINER = 56, 88, 82, 87  # the keys' codes, as the debug output names them
HOLD_START = "Scale key %d held"
LOG_QUIET = 30  # seconds of the program's time the debug output may stay as it was while a hold is awaited
INTO_HOLD = 0.7  # seconds from a hold's first step to what comes while the key repeats


def holds(log, key):
    """The holds of key the program had begun in the debug output log."""
    return sum(line.strip() == HOLD_START % key for line in log.splitlines())


def during_hold(s, key, action):
    """A host step just before a hold of key: a thread that waits for the program's debug
    line of that hold (written at its first step), lets the key repeat a few times (the
    first repeat comes 500 ms after the step, the next 100 ms apart) and runs action (a
    KEYS code pressed over the port, a channel hidden). A hold of 10 repeats lasts 1.5 s
    of the program's clock from its first step; the pause is the machine's time, as the
    key's repeats are, so that action comes while the key repeats on a loaded machine
    too; `check_landed` tells afterwards whether it did. A program that writes no hold
    line gives up once its debug output stood still for LOG_QUIET of its own time."""
    def send(begun):
        size, watch = -1, None
        while holds(log := s.read_log(), key) <= begun:
            if len(log) != size:
                size, watch = len(log), Progress(s.proc.pid, LOG_QUIET)
            if watch.stalled():
                return  # the landing check names what went wrong
            time.sleep(0.02)
        time.sleep(INTO_HOLD)
        action()

    def start():
        threading.Thread(target=send, args=(holds(s.read_log(), key),), daemon=True).start()
    return start


def check_landed(s, key, landing, walks):
    """The remote code came while the key was still down, in each of the walks: the
    debug line `landing` (the release or the rest of the hold taken by what the code
    opened) follows the hold's own line, walks times. A code that came after the release
    tested a plain page or view change, not the hold."""
    lines = [line.strip() for line in s.log.splitlines() if re.match(r"Scale key %d\b" % key, line)]
    landed = [i for i, line in enumerate(lines) if line == landing]
    assert len(landed) == walks and all(i > 0 and lines[i - 1] == HOLD_START % key for i in landed), (
        "the remote code landed in %d of %d holds of key %d (the key's debug lines: %s)" % (
            len(landed), walks, key, lines))


def view_switch_during_hold(name, argv):
    """Pk-Pk(1) at 1V/ (the square's 3 V), running. TDIV_DOWN held while the remote port
    presses the meter key: the rest of the hold and its release go to the meter view.
    Back in the scope view the status bar shows the time base the hold stepped to, and
    TDIV_UP steps one slower from it. The readouts follow a change: channel 1 set to 20V/ over the
    port reads well apart from 3 V, and back at 1V/ the square's 3 V again. Walked twice
    in a row."""
    port = free_port()
    views = (("first", "5100"), ("second", "5100"))

    def in_meter(shot):
        assert not shot.has("V/", CH1_SCALE), shot.words(STATUS_BAR)

    def back(shot):
        assert shot.has("V/", CH1_SCALE) and quantity(shot.words(TIME_DIV)), shot.words(STATUS_BAR)

    def stepped_from(view):
        def stepped(shot):
            held = quantity(s.shot("back_from_" + view).words(TIME_DIV))
            assert 1.9 < (quantity(shot.words(TIME_DIV)) or 0) / held < 2.6, shot.words(STATUS_BAR)
        return stepped

    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 1V/ shown
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")  # peak to peak of channel 1
        s.press("MEASURE", wait=0).dump_when("before", fine_readout)
        for view, code in views:
            s.host(during_hold(s, TDIV_FASTER, lambda code=code: press_remote(port, code)))
            s.hold("TDIV_DOWN", 10, wait=0).dump_when("in_" + view, in_meter)
            s.host(lambda: press_remote(port, "5000"))  # key 78: back to the scope view
            s.dump_when("back_from_" + view, back)
            s.press("TDIV_UP", wait=0).dump_when("step_after_" + view, stepped_from(view))
            change_scale_and_back(s, port, "after_" + view)
    check_landed(s, TDIV_FASTER, "Scale key %d: the scope view goes while it is down" % TDIV_FASTER, len(views))
    before = readouts(s.shot("before").texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert near(before, CH1_VOLTS, 0.03), "before the holds Pk-Pk(1): %s" % before
    held_from = s.shot("before")
    for view, _ in views:
        shown = s.shot("in_" + view)
        assert not shown.has("V/", CH1_SCALE), "hold %s: the meter view is not shown: %s" % (
            view, shown.words(STATUS_BAR))
        back = s.shot("back_from_" + view)
        assert back.has("V/", CH1_SCALE), "hold %s: back from the meter view: %s" % (view, back.words(STATUS_BAR))
        # The steps the hold took before the view changed are applied, and the next press
        # steps from the time base the status bar shows.
        start, held = quantity(held_from.words(TIME_DIV)), quantity(back.words(TIME_DIV))
        assert start and held and held < start, "hold %s: %s before the hold, %s back from the meter view" % (
            view, held_from.words(TIME_DIV), back.words(TIME_DIV))
        held_from = s.shot("step_after_" + view)
        stepped = quantity(held_from.words(TIME_DIV))
        assert stepped and 1.9 < stepped / held < 2.6, "hold %s: back at %s, one TDIV_UP later %s" % (
            view, back.words(TIME_DIV), held_from.words(TIME_DIV))
        check_readouts_follow(s, "after_" + view, before)


DIVS_X, DIV_Y = 12, 48  # divisions across the plot, rows a division
CH1 = (248, 248, 0)  # channel 1's trace colour


def square_edges_agree(shot, where):
    """The square's edges across the plot (two a period) say the time/div the status bar
    shows, within a tenth (or one and a half edges)."""
    per_div = quantity(shot.words(TIME_DIV))
    assert per_div, "%s: no time/div in the status bar: %s" % (where, shot.words(STATUS_BAR))
    wanted, got = DIVS_X * per_div * CH1_HERTZ * 2, Trace(shot, CH1).edges()
    assert abs(got - wanted) <= max(1.5, wanted * 0.1), (
        "%s: the status bar says %s, the trace shows %d edges of the 1 kHz square (%.1f at that time base)" % (
            where, shot.words(TIME_DIV), got, wanted))
    return per_div


def check_readouts_follow(s, label, before):
    """Pk-Pk(1) at 20V/ and back at 1V/ (dumps <label>_coarse and <label>_fine): the
    readouts measure again after the change."""
    coarse, fine = s.shot(label + "_coarse"), s.shot(label + "_fine")
    assert abs((quantity(coarse.words(CH1_SCALE)) or 0) - 20.0) < 1e-9, coarse.words(STATUS_BAR)
    got_coarse = readouts(coarse.texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert got_coarse and not near(got_coarse, CH1_VOLTS, 0.03), (
        "%s: at 20V/ the readout box still says Pk-Pk(1): %s (at 1V/ before: %s)" % (label, got_coarse, before))
    got_fine = readouts(fine.texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert near(got_fine, CH1_VOLTS, 0.03), "%s: back at 1V/ Pk-Pk(1): %s (at 20V/: %s)" % (
        label, got_fine, got_coarse)


def fine_readout(shot):
    """A dump_when test: at 1V/ Pk-Pk(1) reads the square's 3 V."""
    assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 1.0) < 1e-9, shot.words(STATUS_BAR)
    assert near(readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)"), CH1_VOLTS, 0.03), shot.words(INFO_LINE)


def coarse_readout(shot):
    """A dump_when test: at 20V/ Pk-Pk(1) reads well apart from the square's 3 V."""
    assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 20.0) < 1e-9, shot.words(STATUS_BAR)
    got = readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert got and not near(got, CH1_VOLTS, 0.03), shot.words(INFO_LINE)


def change_scale_and_back(s, port, label):
    """Channel 1 to 20V/ and back to 1V/ over the port, each dumped once the readout
    measured it (see `check_readouts_follow`)."""
    s.host(lambda: set_channel1(port, volt_wire=19))  # 20V/ shown
    s.dump_when(label + "_coarse", coarse_readout)
    s.host(lambda: set_channel1(port, volt_wire=15))  # 1V/ shown
    s.dump_when(label + "_fine", fine_readout)


def refused_release(name, argv, hold, key, scale_area, agree, next_key, ratio):
    """Running, Pk-Pk(1) at 1V/, at 200 us/div: Utility > Service open, hold (the key of
    that code) held while the remote port opens the firmware-update page (F1 of the
    service page), which refuses the key's release; Cancel (F5). After it the trace
    shows the scale the status bar shows at scale_area (`agree` checks them), next_key
    steps once from it by ratio (above 1: slower or coarser), and the readouts follow a
    change of channel 1's range over the port. Walked twice in a row. Returns the run and
    its walks."""
    port = free_port()
    walks = ("first", "second")
    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 1V/ shown
        s.press("TDIV_DOWN", "TDIV_DOWN")  # 1 ms/div to 200 us/div
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")  # peak to peak of channel 1
        s.press("MEASURE", wait=0).dump_when("before", fine_readout)
        for walk in walks:
            s.press("UTILITY", "F4", wait=0).dump_when("service_" + walk, service_page)
            s.host(during_hold(s, key, lambda: press_remote(port, "3000")))
            s.hold(hold, 10, wait=0).dump_when("refused_" + walk, update_question(True))
            s.press("F5", wait=0).dump_when("cancelled_" + walk, lambda shot, walk=walk: (
                update_question(False)(shot), agree(shot, "%s walk, cancelled" % walk)))
            s.press(next_key, wait=0).dump_when("next_" + walk, lambda shot, walk=walk: stepped_by(
                shot, s.shot("cancelled_" + walk), agree, scale_area, next_key, ratio, walk))
            change_scale_and_back(s, port, "next_" + walk)
    check_landed(s, key, "Scale key %d released on page 45, which refuses it" % key, len(walks))
    before = readouts(s.shot("before").texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert near(before, CH1_VOLTS, 0.03), "before the holds Pk-Pk(1): %s" % before
    for walk in walks:
        refused = s.shot("refused_" + walk)
        assert refused.find("update the firmware"), "%s walk: no question of the update page after the release: %s" % (
            walk, refused.words())
        cancelled = s.shot("cancelled_" + walk)
        assert not cancelled.find("update the firmware"), "%s walk: the question stayed after Cancel: %s" % (
            walk, cancelled.words())
        stepped_by(s.shot("next_" + walk), cancelled, agree, scale_area, next_key, ratio, walk)
        check_readouts_follow(s, "next_" + walk, before)
    return s, walks


def service_page(shot):
    """A dump_when test: the service page's keys are shown."""
    assert shot.has("^Self Cal", SOFT_KEYS), shot.words(SOFT_KEYS)


def update_question(shown):
    """A dump_when test: the firmware-update page's question is shown (or not)."""
    def check(shot):
        assert bool(shot.find("update the firmware")) == shown, shot.words()
    return check


def stepped_by(shot, cancelled, agree, scale_area, next_key, ratio, walk):
    """One next_key after the refused release stepped by ratio from the scale shown."""
    shown = agree(cancelled, "%s walk, cancelled" % walk)
    stepped = agree(shot, "%s walk, one %s later" % (walk, next_key))
    assert abs(stepped / shown - ratio) < 0.3 * ratio, "%s walk: at %s after the refused release, one %s later %s" % (
        walk, cancelled.words(scale_area), next_key, shot.words(scale_area))


def time_div_release_refused(name, argv):
    """TDIV_DOWN held from 200 us/div and refused by the firmware-update page (see
    `refused_release`): the time/div keys keep their steps in the view until the release
    applies them, so the time base set before the hold stays. The issue's walk read 5 us/
    over a 200 us/div trace, and TDIV_UP went to 10 us/div."""
    s, walks = refused_release(name, argv, "TDIV_DOWN", TDIV_FASTER, TIME_DIV, square_edges_agree, "TDIV_UP", 2.25)
    held_from = square_edges_agree(s.shot("before"), "before the holds")
    for walk in walks:
        shown = quantity(s.shot("cancelled_" + walk).words(TIME_DIV))
        assert shown == held_from, "%s walk: %s before the hold, %s after its refused release" % (
            walk, held_from, shown)
        held_from = quantity(s.shot("next_" + walk).words(TIME_DIV))


def square_height_agrees(shot, where):
    """The square's height on the plot says the volts/div the status bar shows for
    channel 1, within a tenth (or three rows)."""
    per_div = quantity(shot.words(CH1_SCALE))
    assert per_div, "%s: no volts/div of channel 1 in the status bar: %s" % (where, shot.words(STATUS_BAR))
    wanted, got = CH1_VOLTS / per_div * DIV_Y, Trace(shot, CH1).height()
    assert abs(got - wanted) <= max(3, 0.1 * wanted), (
        "%s: the status bar says %s, the 3 V square spans %d rows (%.1f at that range)" % (
            where, shot.words(CH1_SCALE), got, wanted))
    return per_div


def volts_div_release_refused(name, argv):
    """CH1_VDIV_UP held from 1V/ and refused by the firmware-update page (see
    `refused_release`): each step of a volts/div key stores its range, so the range the
    hold stepped to stays, and the front end is wholly in it: the square's height says
    the volts/div the status bar shows, and CH1_VDIV_DOWN steps once finer from it."""
    s, walks = refused_release(name, argv, "CH1_VDIV_UP", CH1_COARSER, CH1_SCALE, square_height_agrees,
                               "CH1_VDIV_DOWN", 1 / 2.25)
    for walk in walks:
        shown = quantity(s.shot("cancelled_" + walk).words(CH1_SCALE))
        assert shown > 1.0, "%s walk: the hold stepped no range: %s" % (walk, s.shot("cancelled_" + walk).words(CH1_SCALE))


def zero_line_row(shot, where):
    """The row of channel 1's 0 V: the bottom of the square from 0 V to 3 V."""
    trace = Trace(shot, CH1)
    assert trace.columns() > 100, "%s: no trace of channel 1 on the plot" % where
    return trace.bottom()


def position_release_refused(name, argv):
    """Channel 1 at 1V/ one row above zero, Utility > Service open: CH1_POS_DOWN held
    stops the position at zero at its first step, and the firmware-update page the remote
    port opens during the hold refuses the release; Cancel (F5). The square's 0 V stays
    on the centre line, and CH1_POS_DOWN held again then moves the trace down about a
    division (the stop at zero, and the count of the key's repeats, end with the key).
    CH1_POS_UP held brings it back to zero. Walked twice in a row."""
    port = free_port()
    walks = ("first", "second")

    def at_zero(shot):
        assert abs(zero_line_row(shot, "") - zero_line_row(s.shot("before"), "before")) <= 2

    def lowered(shot):
        assert zero_line_row(shot, "") - zero_line_row(s.shot("before"), "before") >= 30

    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, wait=0).dump_when("before", lambda shot: (  # 1V/ shown
            abs((quantity(shot.words(CH1_SCALE)) or 0) - 1.0) < 1e-9 and zero_line_row(shot, "before")))
        for walk in walks:
            # A press of another key counts no step and a fresh press of the same key one:
            # one row up, then CH1_POS_DOWN known to the key count, so the hold's first
            # step comes down to zero. Each dump once the screen shows what is checked.
            s.press("UTILITY", "F4", "CH1_POS_UP", "CH1_POS_UP", "CH1_POS_DOWN", wait=0)
            s.dump_when("service_" + walk, lambda shot: (service_page(shot), at_zero(shot)))
            s.host(during_hold(s, CH1_POS_DOWN, lambda: press_remote(port, "3000")))
            s.hold("CH1_POS_DOWN", 10, wait=0).dump_when("refused_" + walk, update_question(True))
            s.press("F5", wait=0).dump_when("cancelled_" + walk, lambda shot: (update_question(False)(shot), at_zero(shot)))
            s.hold("CH1_POS_DOWN", 10, wait=0).dump_when("lowered_" + walk, lowered)
            s.hold("CH1_POS_UP", 10, wait=0).dump_when("back_" + walk, at_zero)
    check_landed(s, CH1_POS_DOWN, "Scale key %d released on page 45, which refuses it" % CH1_POS_DOWN, len(walks))
    centre = zero_line_row(s.shot("before"), "before the holds")
    assert abs(centre - (PLOT[1] + PLOT[3]) // 2) <= 2, "before the holds: 0 V on row %d" % centre
    for walk in walks:
        service = zero_line_row(s.shot("service_" + walk), "%s walk, service page" % walk)
        assert abs(centre - service) <= 2, "%s walk: the presses put 0 V on row %d, not next to %d" % (
            walk, service, centre)
        refused = s.shot("refused_" + walk)
        assert refused.find("update the firmware"), "%s walk: no question of the update page after the release: %s" % (
            walk, refused.words())
        for label in ("cancelled_", "back_"):
            row = zero_line_row(s.shot(label + walk), "%s walk, %s" % (walk, label[:-1]))
            assert abs(row - centre) <= 2, "%s walk, %s: 0 V on row %d, not at zero (%d)" % (
                walk, label[:-1], row, centre)
        lowered = zero_line_row(s.shot("lowered_" + walk), "%s walk, held down again" % walk)
        assert lowered - centre >= 30, (
            "%s walk: CH1_POS_DOWN held after the refused release moved 0 V from row %d to %d" % (walk, centre, lowered))


SCENARIOS = {
    "scale_key_hidden_channel": scale_key_hidden_channel,
    "time_div_hold_running": time_div_hold_running,
    "view_switch_during_hold": view_switch_during_hold,
    "time_div_release_refused": time_div_release_refused,
    "volts_div_release_refused": volts_div_release_refused,
    "position_release_refused": position_release_refused,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
