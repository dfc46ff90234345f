"""The scope view as a person uses it: the screen after boot with the status bar's icons,
auto-scale, the run state, the scales and positions, measurements, cursors, math and
FFT, zoom, roll and X-Y, the cursor texts of the X-Y display, the volts/div labels at
the 20:1 and 200:1 probes with the adjust icon on its key face, and a stopped record that
shows channel, scale, position, zoom, math and FFT changes at once.

The simulated board's default signals: channel 1 the 1 kHz probe-compensation square
from 0 V to 3 V, channel 2 a 10 kHz sine of 1 V amplitude (2 V from peak to peak)."""
import math
import os
import re
import struct
import sys
import threading
import time

from harness import (INFO_LINE, PLOT, SOFT_KEYS, STATE_SECONDS, STATUS_BAR, TOP, Progress, Scenario, Text, Trace,
                     quantity, scenario_main, settings_fields, soft_key)

CH1 = (248, 248, 0)  # the traces' colours
CH2 = (48, 248, 0)
DIV_Y = 48  # rows per division
DIVS_X = 12  # divisions across the plot
CH1_VOLTS, CH1_HERTZ = 3.0, 1e3  # from peak to peak
CH2_VOLTS, CH2_HERTZ = 2.0, 1e4

# The status-bar fields.
CH1_SCALE = (40, 0, 122, 25)
CH2_SCALE = (152, 0, 226, 25)
TIME_DIV = (234, 0, 314, 25)
DELAY = (339, 0, 416, 25)
RUN_STATE = (416, 0, 476, 25)
MODE = (518, 0, 600, 25)


def scale(shot, area):
    value = quantity(shot.words(area))
    assert value, "no scale in the status bar at %s: %s" % (area, shot.words(STATUS_BAR))
    return value


def settings(s):
    return settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))


def traces(shot, where):
    ch1, ch2 = Trace(shot, CH1), Trace(shot, CH2)
    assert ch1.columns() > 300, "%s: channel 1's trace is missing (%d columns)" % (where, ch1.columns())
    assert ch2.columns() > 500, "%s: channel 2's trace is missing (%d columns)" % (where, ch2.columns())
    return ch1, ch2


def check_periods(shot, where, channel1=True, channel2=True):
    """Periods per screen right for the shown time/div: the square's edges (two a
    period) and the sine's crossings of its middle."""
    ch1, ch2 = traces(shot, where)
    screen = DIVS_X * scale(shot, TIME_DIV)
    for name, wanted, got in (("channel 1", screen * CH1_HERTZ * 2 if channel1 else None, ch1.edges()),
                              ("channel 2", screen * CH2_HERTZ if channel2 else None, ch2.crossings())):
        if wanted is not None:
            assert abs(got - wanted) <= max(1.5, wanted * 0.1), (
                "%s: %s shows %d %s, %.1f expected at %s" % (where, name, got, "edges" if name == "channel 1"
                                                               else "periods", wanted, shot.words(TIME_DIV)))


def check_levels(shot, where):
    """Heights in divisions right for the shown volts/div (within a tenth)."""
    ch1, ch2 = traces(shot, where)
    for name, trace, area, volts in (("channel 1", ch1, CH1_SCALE, CH1_VOLTS), ("channel 2", ch2, CH2_SCALE, CH2_VOLTS)):
        per_div = scale(shot, area)
        wanted = volts / per_div * DIV_Y
        assert abs(trace.height() - wanted) <= max(3, wanted * 0.1), (
            "%s: %s spans %d rows (%.2f div), %.1f rows expected for %g V at %s" %
            (where, name, trace.height(), trace.height() / DIV_Y, wanted, volts, shot.words(area)))


# The volts/div ranges by index, at the probe tip without the probe factor.
RANGES = [50, 20, 10, 5, 2, 1, .5, .2, .1, .05, .02, .01, .005, .002]


def showing(shot, *wanted):
    """Asserts the status bar shows the scales wanted: (area, value) pairs."""
    for area, value in wanted:
        assert abs(scale(shot, area) / value - 1) < 1e-6, "%s where %g is wanted: %s" % (
            shot.words(area), value, shot.words(STATUS_BAR))


def range_index(shot, area, probe=10):
    """The range index the status bar shows for a channel (the default 10:1 probe)."""
    volts = scale(shot, area)
    return min(range(len(RANGES)), key=lambda i: abs(math.log(RANGES[i] * probe / volts)))


def boot(name, argv):
    def booted(shot):
        # The status bar with both channels, the information line, the Channel page's keys.
        for label, area in (("1", (0, 0, 40, 25)), ("2", (122, 0, 152, 25))):
            assert shot.has("^%s$" % label, area), shot.words(STATUS_BAR)
        for area in (CH1_SCALE, CH2_SCALE, TIME_DIV):
            scale(shot, area)
        assert shot.find("Sample Rate", INFO_LINE), shot.words(INFO_LINE)
        assert shot.has("Channel 1", soft_key(1)) and shot.has("Channel 2", soft_key(2)), shot.words(SOFT_KEYS)
        # Both signals: the square's periods at the boot time/div, the sine's at a faster one.
        check_periods(shot, "after boot", channel2=False)
        check_status_icons(s, shot)

    def faster(shot):
        showing(shot, (TIME_DIV, 200e-6))  # two steps from 1 ms/div
        check_periods(shot, "two steps faster")

    with Scenario(name, argv) as s:
        s.dump_when("scope", booted).press("TDIV_DOWN", "TDIV_DOWN", wait=0).dump_when("faster", faster)
    shot = s.shot("scope")
    booted(shot)
    faster(s.shot("faster"))
    # Power-off writes the settings file; the program ends with status 0.
    assert s.status == 0, s.status
    values = settings(s)
    assert (values["m_nMenuCurrent"], values["m_bRunning"]) == (0, 1)


def boot_levels(name, argv):
    with Scenario(name, argv) as s:
        s.dump_when("scope", lambda shot: check_levels(shot, "after boot"))
    check_levels(s.shot("scope"), "after boot")


def fitted(shot, where):
    """Auto-scale's result: both signals' periods and heights right for the scales shown,
    both traces within the plot area, neither clipped at its edges."""
    check_periods(shot, where)
    check_levels(shot, where)
    for colour in (CH1, CH2):
        trace = Trace(shot, colour)
        assert trace.top() > PLOT[1] + 2 and trace.bottom() < PLOT[3] - 2, (colour, trace.top(), trace.bottom())


def settled(check):
    """A dump_when test: check holds and the status bar reads as on the dump before it
    (auto-scale sets its scales one after another, the time base last)."""
    last = []

    def shown(shot):
        words = shot.words(STATUS_BAR)
        same, last[:] = last == [words], [words]
        check(shot)
        return same
    return shown


def autoscale(name, argv):
    def held(shot):
        # The holds' scales: channel 1 at 500 mV/div, channel 2 at 200 V/div, 50 ms/div.
        showing(shot, (CH1_SCALE, 0.5), (CH2_SCALE, 200), (TIME_DIV, 50e-3))

    # Scales far from fitting first, so that auto-scale has work to do; the result once
    # the screen shows it.
    with Scenario(name, argv) as s:
        s.hold("CH1_VDIV_DOWN", 3).hold("CH2_VDIV_UP", 3).hold("TDIV_UP", 4, wait=0)
        s.dump_when("before", held).press("AUTOSCALE", wait=0)
        s.dump_when("after", settled(lambda shot: fitted(shot, "after")))
    before, after = s.shot("before"), s.shot("after")
    held(before)
    assert before.words(STATUS_BAR) != after.words(STATUS_BAR), "auto-scale changed no scale"
    fitted(after, "after auto-scale")
    values = settings(s)
    assert values["m_bAutoScaleBusy"] == 0, "auto-scale still busy at power-off"


def volts_div_steps(name, argv):
    """One press of a volts/div key moves one range from what auto-scale, its tracking
    and its Undo left, whichever of them set the range last."""
    def ranges(shot):
        return [range_index(shot, area) for area in (CH1_SCALE, CH2_SCALE)]

    def moved_from(label, step):
        """A dump_when test: both ranges `step` ranges finer than label's dump."""
        def shown(shot):
            assert ranges(shot) == [r + step for r in ranges(s.shot(label))], shot.words(STATUS_BAR)
        return shown

    # Each step once the screen shows it: auto-scale's result once the signals fit.
    with Scenario(name, argv) as s:
        s.press("AUTOSCALE", wait=0).dump_when("autoscaled", settled(lambda shot: fitted(shot, "autoscaled")))
        s.press("CH1_VDIV_DOWN", "CH2_VDIV_DOWN", wait=0).dump_when("finer", moved_from("autoscaled", 1))
        s.press("AUTOSCALE", wait=0).dump_when("again", settled(lambda shot: fitted(shot, "again")))
        s.press("F1", wait=0).dump_when("undone", moved_from("finer", 0))  # the auto-scale page's Undo
        s.press("CH1_VDIV_UP", "CH2_VDIV_UP", wait=0).dump_when("coarser", moved_from("undone", -1))
    index = {label: ranges(s.shot(label)) for label in ("autoscaled", "finer", "again", "undone", "coarser")}
    for channel in (0, 1):
        steps = [index[label][channel] for label in index]
        name = "channel %d ranges %s" % (channel + 1, steps)
        assert steps[1] == steps[0] + 1, "%s: the finer key after auto-scale did not move one range" % name
        assert steps[3] == steps[1], "%s: Undo did not bring back the range before auto-scale" % name
        assert steps[4] == steps[3] - 1, "%s: the coarser key after Undo did not move one range" % name


def run_stop_single(name, argv):
    def running_shown(shot):
        assert not shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)

    def stopped_shown(shot):
        assert shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)
        traces(shot, "stopped")

    def single_shown(shot):
        assert shot.has("<Single>", SOFT_KEYS), shot.words(SOFT_KEYS)
        stopped_shown(shot)

    # Each state once the screen shows it; a stopped one once it stood still. The second
    # picture of a stopped screen comes a second later: it must not have moved meanwhile.
    with Scenario(name, argv) as s:
        s.dump_when("running", running_shown)
        s.press("RUN_STOP", wait=0).dump_when("stopped_a", stopped_shown, still=True).wait(1000).dump("stopped_b")
        s.press("RUN_STOP", wait=0).dump_when("running_again", running_shown)
        # A long press arms one single shot: one record, then it stops.
        s.hold("RUN_STOP", 12, wait=0).dump_when("single_a", single_shown, still=True).wait(1500).dump("single_b")
    running, stopped_a, stopped_b = s.shot("running"), s.shot("stopped_a"), s.shot("stopped_b")
    assert not running.has("Stop", RUN_STATE), running.words(STATUS_BAR)
    assert stopped_a.has("Stop", RUN_STATE), stopped_a.words(STATUS_BAR)
    # Stopped, the traces stand still and stay on screen.
    assert not stopped_a.differs(stopped_b, PLOT), "the traces moved while stopped"
    traces(stopped_b, "stopped")
    again = s.shot("running_again")
    assert not again.has("Stop", RUN_STATE), again.words(STATUS_BAR)
    single_a, single_b = s.shot("single_a"), s.shot("single_b")
    assert single_a.has("<Single>", SOFT_KEYS), single_a.words(SOFT_KEYS)
    traces(single_a, "after the single shot")
    assert not single_a.differs(single_b, PLOT), "the single shot kept acquiring"
    assert settings(s)["m_nTriggerMode"] == 1155  # Single


def run_stop_latency(name, argv):
    """RUN/STOP pressed 50 times to stop (and as often to run again), each press once the
    screen shows the last one's state: every press shows its new run state before the
    next press ("Stop", then the running sweep's word), and the time from each stopping
    press to "Stop" drawn is printed (the figures depend on the machine's load: no limit
    is checked here)."""
    presses = 50

    def run_state(stopped):
        def shown(shot):
            assert shot.has("Stop", RUN_STATE) == stopped, shot.words(RUN_STATE)
        return shown

    with Scenario(name, argv) as s:
        for press in range(presses):
            s.press("RUN_STOP", wait=0).dump_when("stop%d" % press, run_state(True), seconds=STATE_SHOWN)
            s.press("RUN_STOP", wait=0).dump_when("run%d" % press, run_state(False), seconds=STATE_SHOWN)
    pressed, words = [], []  # (ms) of the presses; (ms, text) drawn in the run-state field
    with open(os.path.join(s.out, "texts.log"), errors="replace") as log:
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "press" and fields[2] == "85":
                pressed.append(int(fields[1]))
            elif fields[0] == "draw" and len(fields) > 8:
                text = Text(fields[2:])
                if text.inside(RUN_STATE):
                    words.append((int(fields[1]), text.text))
    assert len(pressed) == 2 * presses, "%d of %d presses in the text log" % (len(pressed), 2 * presses)
    # What each press drew in the field before the next press: a stopping press "Stop",
    # a running press the sweep's word (the text log has a line for each new text).
    drawn = [[(ms, text) for ms, text in words if at <= ms < following]
             for at, following in zip(pressed, pressed[1:] + [float("inf")])]
    stops = [[ms for ms, text in shown if text == "Stop"] for shown in drawn[0::2]]
    runs = [[text for ms, text in shown if text != "Stop"] for shown in drawn[1::2]]
    unshown = [i + 1 for i, shown in enumerate(stops) if not shown]
    assert not unshown, "stops %s drew no \"Stop\" before the next press" % unshown
    unshown = [i + 1 for i, shown in enumerate(runs) if not shown]
    assert not unshown, "runs %s drew no running state before the next press" % unshown
    latencies = [shown[0] - at for shown, at in zip(stops, pressed[0::2])]
    ordered = sorted(latencies)
    print("RUN/STOP to \"Stop\" drawn, ms, in press order: %s" % " ".join(map(str, latencies)))
    print("%d stops: median %d ms, slowest %d ms, %d within 100 ms" % (
        presses, ordered[len(ordered) // 2], ordered[-1], sum(ms <= 100 for ms in latencies)))
    assert s.log.count(">>>>RUN/STOP 05") == presses, "not every press stopped the acquisition"


def scales(name, argv):
    def started(shot):
        showing(shot, (CH2_SCALE, 2.0), (TIME_DIV, 500e-6))
        check_levels(shot, "before the scale keys")

    def scaled(shot):
        # One step each, finer and faster; the sine grows by the ratio of the scales, and
        # both traces span what their scales say before and after.
        start = s.shot("start")
        for area in (CH1_SCALE, CH2_SCALE):
            assert scale(start, area) > scale(shot, area), "%s did not get finer: %s" % (area, shot.words(area))
        ratio = scale(start, CH2_SCALE) / scale(shot, CH2_SCALE)
        grown = Trace(shot, CH2).height() / Trace(start, CH2).height()
        assert abs(grown - ratio) <= 0.05 * ratio, "the sine grew %.2f times for %.2f times finer" % (grown, ratio)
        check_levels(shot, "after the scale keys")
        assert scale(shot, TIME_DIV) < scale(start, TIME_DIV), shot.words(TIME_DIV)
        check_periods(shot, "after the scale keys", channel2=False)

    def shifted(shot):
        # The horizontal position shows as the delay in the status bar, and the traces move.
        before = s.shot("scaled")
        assert quantity(shot.words(DELAY)) != quantity(before.words(DELAY)), shot.words(DELAY)
        assert shot.differs(before, PLOT), "the horizontal position moved nothing"

    with Scenario(name, argv) as s:
        # Channel 2 two steps finer first (10 to 2 V/div with the 10:1 probe): at the boot
        # scale its sine spans 0.2 divisions, under five converter codes, whose rounding
        # alone moves a height by a quarter; at 2 V/div it spans a division. And a step
        # faster, where the trace's points fall close enough to the sine's peaks (at
        # 1 ms/div ten a period, whose highest may lie 5 % below the peak).
        # Each view once the screen shows it.
        s.press("CH2_VDIV_DOWN", "CH2_VDIV_DOWN", "TDIV_DOWN", wait=0).dump_when("start", started)
        s.press("CH1_VDIV_DOWN", "CH2_VDIV_DOWN", "TDIV_DOWN", wait=0).dump_when("scaled", scaled)
        s.hold("HPOS_RIGHT", 10, wait=0).dump_when("shifted", shifted)
    for label, check in (("start", started), ("scaled", scaled), ("shifted", shifted)):
        check(s.shot(label))


def positions(name, argv):
    def started(shot):
        showing(shot, (CH1_SCALE, 5.0), (CH2_SCALE, 5.0))
        traces(shot, "at 5 V/div")

    def moved(shot):
        # Up moves channel 1 up, down moves channel 2 down (the square's lower level and
        # the sine's top: neither runs off the plot area).
        start = s.shot("start")
        assert Trace(shot, CH1).bottom() < Trace(start, CH1).bottom() - 5, (
            "channel 1's lower level went from row %d to %d" % (Trace(start, CH1).bottom(), Trace(shot, CH1).bottom()))
        assert Trace(shot, CH2).top() > Trace(start, CH2).top() + 5, (
            "channel 2's top went from row %d to %d" % (Trace(start, CH2).top(), Trace(shot, CH2).top()))

    # Each view once the screen shows it.
    with Scenario(name, argv) as s:
        s.press("CH1_VDIV_DOWN", "CH2_VDIV_DOWN", wait=0).dump_when("start", started)
        s.hold("CH1_POS_UP", 10).hold("CH2_POS_DOWN", 10, wait=0).dump_when("moved", moved)
    started(s.shot("start"))
    moved(s.shot("moved"))
    # The saved position words: a larger word stands lower on the screen.
    values = settings(s)
    assert values["m_Channel1.m_nPosition"] < 0 < values["m_Channel2.m_nPosition"], (
        values["m_Channel1.m_nPosition"], values["m_Channel2.m_nPosition"])


def measure(name, argv):
    # Two of channel 1 and two of channel 2; the selection popup steps down the list. The
    # start's 10 V/div leaves the signals a third and a fifth of a division high, a few
    # 8-bit codes: too few for 1% and below the edge finder's span. As a person measuring
    # them does, the scales go to 1 V/div and 500 mV/div first (3 and 4 divisions).
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4)
        s.press("TDIV_DOWN", "TDIV_DOWN", "MEASURE", "F2", "PAGE_NEXT", "F3")  # frequency
        s.press("PAGE_NEXT", "PAGE_NEXT", "F3")  # peak to peak
        s.press("F1", "F3", "PAGE_BACK", "PAGE_BACK", "F3", wait=0)  # channel 2: the same two
        s.dump_when("readouts", measured)  # once all four read
    measured(s.shot("readouts"))


def measured(shot):
    """Freq. and Pk-Pk of both channels within 1 % of their signals."""
    assert (scale(shot, CH1_SCALE), scale(shot, CH2_SCALE)) == (1.0, 0.5), shot.words(STATUS_BAR)
    readouts = {t.text.split(":")[0]: t.text.split(":", 1)[1] for t in shot.find(r"\(\d\):", INFO_LINE)}
    wanted = {"Freq.(1)": CH1_HERTZ, "Pk-Pk(1)": CH1_VOLTS, "Freq.(2)": CH2_HERTZ, "Pk-Pk(2)": CH2_VOLTS}
    assert set(readouts) == set(wanted), "readouts %s" % shot.words(INFO_LINE)
    wrong = ["%s %s (%g expected)" % (k, readouts[k], v) for k, v in wanted.items()
             if quantity(readouts[k]) is None or abs(quantity(readouts[k]) - v) > 0.01 * v]
    assert not wrong, "readouts off by more than 1%%: %s" % ", ".join(wrong)


def cursors(name, argv):
    def x_pair(shot):
        # The X pair's readouts: the distance and its inverse, in the information line.
        assert shot.has(r"^ΔX = ", INFO_LINE) and shot.has(r"^1/ΔX = ", INFO_LINE), shot.words(INFO_LINE)
        distance = quantity(shot.find(r"^ΔX = ", INFO_LINE)[0].text)
        inverse = quantity(shot.find(r"^1/ΔX = ", INFO_LINE)[0].text)
        assert distance and abs(inverse * distance - 1) < 0.01, shot.words(INFO_LINE)
        # The cursors stand in the plot area as vertical lines; a key moves them.
        assert shot.has("X1", soft_key(3)) and shot.has("X2", soft_key(4)), shot.words(SOFT_KEYS)

    def distance(shot):
        return quantity(shot.find(r"^ΔX = ", INFO_LINE)[0].text)

    def x_moved(shot):
        # The menu opens with X1 the active key: the right key moves X1 to the right, so the
        # pair's distance and X1's value change while the delay stays.
        before = s.shot("x_pair")
        x_pair(shot)
        assert distance(shot) > distance(before), "ΔX %s after the right key, %s before" % (
            distance(shot), distance(before))
        assert shot.words(soft_key(3)) != before.words(soft_key(3)), shot.words(SOFT_KEYS)
        # The information line reads the distance the pair's key reads.
        pair = quantity(re.sub(r"[<>]", "", shot.words(soft_key(5)).split("X1X2")[-1]))
        assert pair and abs(distance(shot) - pair) < 1e-6, "ΔX %s beside the pair's %s" % (distance(shot), pair)
        assert shot.words(DELAY) == before.words(DELAY), "the right key moved the delay: %s" % shot.words(DELAY)

    def y_pair(shot):
        assert shot.has("Y1", soft_key(3)) and shot.has("<Y>", soft_key(2)), shot.words(SOFT_KEYS)
        # The Y pair's distance reads whole, with the trace's label (drawn in its own colour).
        assert quantity(" ".join(t.text for t in shot.find(r"^ΔY\(1\) = ", INFO_LINE))), shot.words(INFO_LINE)

    # Each once the screen shows it; the held direction key's once the distance it sets shows.
    with Scenario(name, argv) as s:
        s.press("CURSOR", wait=0).dump_when("x_pair", x_pair).hold("NAME_RIGHT", 5, wait=0)
        s.dump_when("x_moved", x_moved)
        s.press("F2", wait=0).dump_when("y_pair", y_pair)
        y_cursor_to_zero(s)
    x_pair(s.shot("x_pair"))
    x_moved(s.shot("x_moved"))
    y_pair(s.shot("y_pair"))
    check_y_cursor_at_zero(s)


Y1_START = 48  # the first Y cursor of a new record: one division above the zero line


def y_cursor_to_zero(s):
    """The Y1 key chosen, then its cursor stepped down to the zero line one code a press;
    dumped once the key reads the zero line."""
    s.press("F3", wait=800)
    s.press(*["PAGE_BACK"] * Y1_START, wait=40)
    s.dump_when("y1_zero", y1_at_zero)


def y1_at_zero(shot):
    # The cursor on the zero line reads a plain zero, without a sign.
    y1 = shot.words(soft_key(3))
    assert re.search(r"<0\.00 ?[mu]?V>", y1), "the Y1 key reads %r on the zero line" % y1


def check_y_cursor_at_zero(s):
    y1_at_zero(s.shot("y1_zero"))
    assert settings(s)["m_nCursorY1"] == 0, settings(s)["m_nCursorY1"]


def math_fft(name, argv):
    def analyser(label):
        """A check of the analyser trace: new pixels in the plot area, all within it after the fit."""
        def shown(shot):
            plain = s.shot("plain")
            extra = {shot.pixel(x, y) for x in range(PLOT[0], PLOT[2], 3) for y in range(PLOT[1], PLOT[3], 3)}
            known = {plain.pixel(x, y) for x in range(PLOT[0], PLOT[2], 3) for y in range(PLOT[1], PLOT[3], 3)}
            colours = extra - known - {CH1, CH2}
            assert colours, "no %s trace on screen" % label
            trace = max((Trace(shot, colour) for colour in colours), key=Trace.columns)
            assert trace.columns() > 100, "no %s trace across the plot area" % label
            assert trace.top() > PLOT[1] + 1 and trace.bottom() < PLOT[3] - 2, (
                "the %s trace runs off the plot area (rows %d..%d)" % (label, trace.top(), trace.bottom()))
        return shown

    def fft(shot):
        analyser("FFT")(shot)
        assert shot.has("dB", SOFT_KEYS), shot.words(SOFT_KEYS)

    with Scenario(name, argv) as s:
        # The math/FFT key opens the analyser page: F1 the math page, F2 the FFT page. Each
        # once the screen shows it; the plain screen once it shows both traces.
        s.dump_when("plain", lambda shot: traces(shot, "plain"))
        s.press("MATH", wait=900).press("F1", wait=0).dump_when("math", analyser("math"))
        s.press("MATH", wait=900).press("F2", wait=0).dump_when("fft", fft)
    analyser("math")(s.shot("math"))
    fft(s.shot("fft"))


def zoom_roll_xy(name, argv):
    def main(shot):
        assert shot.has("^Zoom$", soft_key(2)), "the horizontal page is not shown: %s" % shot.words(SOFT_KEYS)

    def zoom(shot):
        assert quantity(shot.words(DELAY)), "no zoom time/div: %s" % shot.words(STATUS_BAR)
        assert shot.differs(s.shot("main"), PLOT), "zoom changed nothing in the plot area"

    def roll(shot):
        assert shot.has("Roll", MODE), shot.words(STATUS_BAR)

    def xy(shot):
        assert shot.has("XY", MODE), shot.words(STATUS_BAR)
        # X-Y: channel 2 against channel 1, a figure in the middle of the plot, not two traces.
        assert Trace(shot, CH1).columns() < 300 or Trace(shot, CH2).columns() < 300, "X-Y still shows two time traces"

    def yt(shot):
        assert not shot.has("XY", MODE), shot.words(STATUS_BAR)
        traces(shot, "back in Y-T")

    # Each display once the screen shows it. The roll display's second picture comes
    # 1.5 s after the first: it must have moved meanwhile.
    with Scenario(name, argv) as s:
        s.press("HORIZONTAL", wait=0).dump_when("main", main).press("F2", wait=0).dump_when("zoom", zoom)
        s.press("F1", wait=1500).press("F3", wait=0).dump_when("roll_a", roll).wait(1500).dump("roll_b")
        s.press("F1", wait=1500).press("F5", wait=0).dump_when("xy", xy).press("F5", wait=0).dump_when("yt", yt)
    for label, check in (("main", main), ("zoom", zoom), ("roll_a", roll), ("xy", xy), ("yt", yt)):
        check(s.shot(label))
    assert s.shot("roll_a").differs(s.shot("roll_b"), PLOT), "the roll display stands still"


# ---- a stopped record follows the keys at once

AT_ONCE = 0.5  # s of the program's own time, at most, from a key to the stopped screen that shows it
STATE_SHOWN = 5  # s of the program's own time a run state's word may take before a wait gives up


def shown_at_once(s, *labels):
    """The dumps of labels (each a dump_when after a key) came at once (see AT_ONCE)."""
    for label in labels:
        assert s.late(label) <= AT_ONCE, "%s: the screen showed it after %.2f s of the program's time" % (
            label, s.late(label))


def plot_colours(shot):
    """The colours in the plot area (every row: a flat trace is one row high)."""
    return {shot.pixel(x, y) for x in range(PLOT[0], PLOT[2], 3) for y in range(PLOT[1], PLOT[3])}


def stopped_channel_switch(name, argv):
    """Channel 1 switched off and on again while stopped: channel 2 stays on screen, and
    channel 1 goes and comes back at once (see AT_ONCE)."""
    def stopped(shot):
        assert shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)
        traces(shot, "stopped")

    def off(shot):
        assert Trace(shot, CH1).columns() < 10, "channel 1 still drawn after it was switched off"
        assert Trace(shot, CH2).columns() > 500, "channel 2 vanished when channel 1 was switched off"

    def on(shot):
        traces(shot, "channel 1 switched on again")
        assert not shot.differs(s.shot("stopped"), PLOT), "the stopped record came back changed"

    with Scenario(name, argv) as s:
        s.press("RUN_STOP", wait=1000).press("CHANNEL", "F1", wait=0).dump_when("stopped", stopped, still=True)
        s.press("F1", wait=0).dump_when("off", off).wait(1500)
        s.press("F1", wait=0).dump_when("on", on)
    for label, check in (("stopped", stopped), ("off", off), ("on", on)):
        check(s.shot(label))
    shown_at_once(s, "off", "on")


def stopped_volts_div(name, argv):
    """The 0-3 V square measured (Pk-Pk) at 1 V/div, stopped, then shown at 2 V/div: half
    as high (1.5 divisions, not rescaled twice), and the marker lines, the marker readout
    and the readout box say 3 V at once: the program, given its time, has them within
    half a second."""
    def check(label, shot, volts_div):
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(STATUS_BAR))
        assert scale(shot, CH1_SCALE) == volts_div, "%s: %s" % (label, shot.words(STATUS_BAR))
        height = Trace(shot, CH1).height()
        wanted = CH1_VOLTS / volts_div * DIV_Y
        assert abs(height - wanted) <= 3, "%s: the square spans %.2f div, %.2f expected" % (
            label, height / DIV_Y, wanted / DIV_Y)
        readout = shot.find(r"^Pk-Pk\(1\):", INFO_LINE)
        assert readout, "%s: no Pk-Pk readout: %s" % (label, shot.words(INFO_LINE))
        value = quantity(readout[0].text.split(":", 1)[1])
        assert value and abs(value - CH1_VOLTS) <= 0.03 * CH1_VOLTS, "%s: the readout box says %s" % (
            label, readout[0].text)

    def check_markers(shot):
        # The marker lines: two rows of the marker colour at the square's two levels, and
        # the marker readout over the plot says the same peak to peak.
        markers = [t for t in shot.texts_in(PLOT) if quantity(t.text)]
        assert any(abs(quantity(t.text) - CH1_VOLTS) <= 0.03 * CH1_VOLTS for t in markers), (
            "at 2 V/div the marker readout says %s" % [t.text for t in markers])
        stale = [t.text for t in markers if abs(quantity(t.text) - 2 * CH1_VOLTS) <= 0.03 * CH1_VOLTS]
        assert not stale, "the marker readout still says %s" % stale

    def coarser(shot):
        check("at 2 V/div", shot, 2.0)
        check_markers(shot)

    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 10 V/div to 1 V/div
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3", wait=1500)  # Pk-Pk of channel 1
        s.press("RUN_STOP", wait=0).dump_when("stopped", lambda shot: check("at 1 V/div", shot, 1.0))
        s.press("CH1_VDIV_UP", wait=0).dump_when("coarser", coarser)
    check("at 1 V/div", s.shot("stopped"), 1.0)
    coarser(s.shot("coarser"))
    assert s.late("coarser") <= 0.5, "the stopped screen showed 2 V/div after %.2f s of the program's time" % (
        s.late("coarser"))


def stopped_coarser_time_base(name, argv):
    """Freq and Pk-Pk of channel 1 at 1 V/div and 200 us/div, stopped, then shown at
    500 us/div: the record in the middle of the plot is measured as it is (1 kHz, 3 V)
    within 0.4 s of the program's time, and the markers, which follow Pk-Pk(1), mark its
    levels with no time, there and back at 200 us/div; no readout drawn in between says
    another frequency."""
    views = (("stopped", 200e-6), ("coarser", 500e-6), ("back", 200e-6))
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, "TDIV_DOWN", "TDIV_DOWN")  # 1 V/div, 200 us/div
        s.press("MEASURE", "F2", "PAGE_NEXT", "F3")  # frequency
        s.press("PAGE_NEXT", "PAGE_NEXT", "F3", wait=1500)  # peak to peak
        for key, (label, time_div) in zip(("RUN_STOP", "TDIV_UP", "TDIV_DOWN"), views):
            s.press(key, wait=0).dump_when(label, lambda shot, l=label, t=time_div: coarser_view(shot, l, t))
    for label, time_div in views:
        coarser_view(s.shot(label), label, time_div)
    assert s.late("coarser") <= 0.4, "the record was measured at 500 us/div after %.2f s of the program's time" % (
        s.late("coarser"))
    assert Trace(s.shot("coarser"), CH1).columns() > 100, "no stopped record at 500 us/div"
    # Every readout drawn after the keys, not only the last: a value measured at one time
    # base is never drawn as if measured at the other.
    drawn = [t.text for t in s.drawn_between("stopped", "back") if t.text.startswith("Freq.(1):")]
    wrong = [text for text in drawn if abs((quantity(text.split(":", 1)[1]) or 0) - CH1_HERTZ) > 0.03 * CH1_HERTZ]
    assert not wrong, "after the time/div keys the readout was drawn as %s" % wrong


def coarser_view(shot, label, time_div):
    """A stopped view at time_div: the record measured as it is, the markers on its levels."""
    assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(STATUS_BAR))
    assert abs(scale(shot, TIME_DIV) - time_div) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
    readouts = {t.text.split(":")[0]: quantity(t.text.split(":", 1)[1]) for t in shot.find(r"\(1\):", INFO_LINE)}
    for readout, wanted in (("Freq.(1)", CH1_HERTZ), ("Pk-Pk(1)", CH1_VOLTS)):
        got = readouts.get(readout)
        assert got is not None and abs(got - wanted) <= 0.03 * wanted, "%s: the readouts say %s" % (
            label, shot.words(INFO_LINE))
    texts = [t.text for t in shot.texts_in(PLOT)]
    levels = [quantity(text) for text in texts if text.startswith("$Y(1) = ")]
    assert levels and abs(levels[0] - readouts["Pk-Pk(1)"]) <= 0.03 and not any("X = " in t for t in texts), (
        "%s: the markers say %s" % (label, texts))


ZOOM_PANE = (41, 218, 640, 409)  # the zoom window's pane below the main window's
ZOOM_PANE_DIV_Y = 24  # rows per division in the zoom pane


def readout_values(shot):
    return {t.text.split(":")[0]: t.text.split(":", 1)[1].strip() for t in shot.find(r"\(\d\):", INFO_LINE)}


def stopped_zoom_measure(name, argv):
    """Zoom on a stopped record at 200 us/div, measuring Freq and Pk-Pk of channel 2 (the
    10 kHz, 2 V sine at 500 mV/div) and Pk-Pk of channel 1. Zoom 5 us/div: the markers of
    the frequency, placed from the main window, read one period there (100 us, 10 kHz).
    Main 1 ms/div, zoom 5 us/div: Pk-Pk(2) is the swing the zoom pane shows. Zoom 100 us/div
    moved off the record: the pane is empty and every readout says so."""
    def at(main, zoom):
        """A check of the stopped view at main and zoom time/div."""
        def shown(shot):
            assert shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)
            scales = (scale(shot, TIME_DIV), scale(shot, DELAY))
            assert abs(scales[0] - main) < 1e-9 and abs(scales[1] - zoom) < 1e-9, shot.words(STATUS_BAR)
        return shown

    def finer(shot):
        at(200e-6, 5e-6)(shot)
        # The frequency's markers come from the main window and are read in its time base.
        readouts = readout_values(shot)
        assert abs((quantity(readouts.get("Freq.(2)", "")) or 0) - CH2_HERTZ) <= 0.03 * CH2_HERTZ, (
            shot.words(INFO_LINE))
        dx = [quantity(t.text) for t in shot.texts_in(PLOT) if re.search(r"X = ", t.text) and "/" not in t.text]
        inverse = [quantity(t.text) for t in shot.texts_in(PLOT) if t.text.startswith("1/")]
        assert dx and abs(dx[0] - 1 / CH2_HERTZ) <= 0.06 / CH2_HERTZ, "the markers say %s" % shot.words(PLOT)
        assert inverse and abs(inverse[0] - CH2_HERTZ) <= 0.06 * CH2_HERTZ, "the markers say %s" % shot.words(PLOT)

    def coarser(shot):
        at(1e-3, 5e-6)(shot)
        # The swing the zoom pane shows.
        trace = Trace(shot, CH2, ZOOM_PANE)
        shown = trace.height() / ZOOM_PANE_DIV_Y * scale(shot, CH2_SCALE) if trace.columns() > 300 else None
        pk_pk = quantity(readout_values(shot).get("Pk-Pk(2)", ""))
        assert shown and pk_pk and abs(pk_pk - shown) <= max(0.1, 0.1 * shown), (
            "Pk-Pk(2) says %s V, the zoom pane shows %s V" % (pk_pk, shown))

    def off(shot):
        at(1e-3, 100e-6)(shot)
        # Off the record: an empty pane, no number.
        assert not any(shot.pixel(x, y) in (CH1, CH2) for x in range(ZOOM_PANE[0], ZOOM_PANE[2], 2)
                       for y in range(ZOOM_PANE[1], ZOOM_PANE[3])), "the zoom pane is not empty"
        values = readout_values(shot)
        assert len(values) == 3 and all(v == "No Signal" for v in values.values()), shot.words(INFO_LINE)

    # Each view once the stopped screen shows it and stands still.
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, "TDIV_DOWN", "TDIV_DOWN")  # 200 us/div
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3", "F1", "F3", "PAGE_BACK", "PAGE_BACK", "F3", wait=900)
        s.press("RUN_STOP", wait=0).dump_when("stopped", lambda shot: shot.has("Stop", RUN_STATE), still=True)
        s.press("HORIZONTAL", wait=900).press("F2", wait=1500).press("MEASURE")
        s.press(*["TDIV_DOWN"] * 4, wait=0).dump_when("main_finer", finer, still=True)  # zoom 100 us to 5 us/div
        s.press("HORIZONTAL", wait=900).press("F1", wait=1500).press("TDIV_UP", "TDIV_UP", wait=900)  # main 1 ms
        # The zoom keeps its steps below the main time base: 20 us/div, then 5 us/div.
        s.press("F2", wait=1500).press("MEASURE").press(*["TDIV_DOWN"] * 2, wait=0)
        s.dump_when("main_coarser", coarser, still=True)
        s.press(*["TDIV_UP"] * 4, wait=900).hold("HPOS_LEFT", 150, wait=0).dump_when("off_record", off, still=True)
    for label, check in (("main_finer", finer), ("main_coarser", coarser), ("off_record", off)):
        try:
            check(s.shot(label))
        except AssertionError as e:
            raise AssertionError("%s: %s" % (label, e))


def stopped_zoom_setup(s):
    """Stopped at 200 us/div with Freq.(1), Pk-Pk(1), Pk-Pk(2) and Freq.(2); main 1 ms/div,
    zoom 100 us/div on the trigger, the zoom window's keys selected."""
    s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, "TDIV_DOWN", "TDIV_DOWN")  # 200 us/div
    s.press("MEASURE", "F2", "PAGE_NEXT", "F3", "PAGE_NEXT", "PAGE_NEXT", "F3", "F1", "F3",
            "PAGE_BACK", "PAGE_BACK", "F3", wait=900)
    s.press("RUN_STOP", wait=1500)
    s.press("HORIZONTAL", wait=900).press("F2", wait=1500)  # zoom
    s.press("HORIZONTAL", wait=900).press("F1", wait=1500).press("TDIV_UP", "TDIV_UP", wait=900)  # main 1 ms
    s.press("F2", wait=1500).press("MEASURE").press("TDIV_DOWN", "TDIV_DOWN", wait=1500)


def marker_span(shot):
    """The X markers' distance as the plot's marker readout says it."""
    dx = [quantity(t.text) for t in shot.texts_in(PLOT) if re.search(r"X = ", t.text) and "/" not in t.text]
    return dx[0] if dx else None


def stopped_zoom_edge_markers(name, argv):
    """Stopped at 200 us/div with four readouts, Freq.(2) the last (the markers follow
    it); main 1 ms/div, zoom 100 us/div, the zoom window stepped left across the record's
    start. At every step the frequency markers span the period Freq.(2) says, and where
    the readout says a word no time is shown."""
    steps = 32
    def shown(shot):
        assert shot.has("Stop", RUN_STATE) and abs(scale(shot, TIME_DIV) - 1e-3) < 1e-9, shot.words(STATUS_BAR)
        assert abs(scale(shot, DELAY) - 100e-6) < 1e-9, shot.words(STATUS_BAR)

    # Each step once the stopped screen shows it and stands still: the next measurement
    # pass and frame have come.
    with Scenario(name, argv) as s:
        stopped_zoom_setup(s)
        s.dump_when("step00", shown, still=True)
        for step in range(1, steps):
            s.hold("HPOS_LEFT", 5, wait=0).dump_when("step%02d" % step, shown, still=True)
    shots = [s.shot("step%02d" % step) for step in range(steps)]
    for label, shot in (("first", shots[0]), ("last", shots[-1])):
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(STATUS_BAR))
        scales = (scale(shot, TIME_DIV), scale(shot, DELAY))
        assert abs(scales[0] - 1e-3) < 1e-9 and abs(scales[1] - 100e-6) < 1e-9, "%s: %s" % (label, shot.words(STATUS_BAR))
    wrong, edge = [], 0
    for step, shot in enumerate(shots):
        frequency = quantity(readout_values(shot).get("Freq.(2)", ""))
        span = marker_span(shot)
        columns = Trace(shot, CH2, ZOOM_PANE).columns()
        if frequency:
            edge += 0 < columns < 450  # the pane holds only part of the record
            if span is None or abs(span * frequency - 1) > 0.05:
                wrong.append("step %d: dX %s beside Freq.(2) %s" % (step, span, readout_values(shot)["Freq.(2)"]))
        elif span is not None:
            wrong.append("step %d: dX %s beside Freq.(2) %s" % (step, span, readout_values(shot).get("Freq.(2)")))
    assert not wrong, "; ".join(wrong)
    assert edge >= 3, "the zoom window did not reach the record's start: %s" % shots[-1].words(PLOT)


ZOOM_STEPS = (100e-6, 50e-6, 20e-6, 10e-6, 5e-6, 2e-6, 1e-6, 500e-9, 200e-9, 100e-9)  # zoom time/div


def zoom_band(shot):
    """The columns of the zoom frame's band in the main pane (its black inside)."""
    row = shot.rows[150]
    return [x for x in range(PLOT[0], PLOT[2]) if tuple(row[3 * x:3 * x + 3]) == (0, 0, 0)]


def zoom_window(shot):
    """The main-pane columns (left, right) the zoom frame marks: its band and the frame's
    sides (three columns on the left, five on the right)."""
    band = zoom_band(shot)
    assert band, "no zoom frame in the main pane: %s" % shot.words(PLOT)
    return min(band) - 3, max(band) + 5


def edge_columns(shot, area):
    """The first columns of the channel 1 square's steps in an area."""
    spans = Trace(shot, CH1, area).spans
    if not spans:
        return []
    height = max(b for _, b in spans.values()) - min(t for t, _ in spans.values())
    tall = {x for x, (t, b) in spans.items() if b - t >= 0.6 * height}
    return sorted(x for x in tall if x - 1 not in tall)


def stopped_zoom_extreme(name, argv):
    """The zoom frame in the main pane marks what the zoom pane shows, over a record
    stopped at 200 us/div and shown at 1 ms/div. On the trigger at 100 us/div the steps of
    channel 1 in the zoom pane stand, through the frame, on the steps in the main pane.
    Narrowed step by step to 100 ns/div, each step shows a part of what the step before
    showed, so no peak-to-peak readout grows. Back at 100 us/div and moved left over the
    record's start, the zoom pane's trace starts where the frame meets the record; moved
    on until the frame lies left of the record, the zoom pane shows no trace."""
    def zoom_shown(step):
        return lambda shot: abs(scale(shot, DELAY) / ZOOM_STEPS[step] - 1) < 1e-3

    # Each dump once the stopped screen shows the zoom step and stands still.
    with Scenario(name, argv) as s:
        stopped_zoom_setup(s)
        s.dump_when("z0", zoom_shown(0), still=True)
        for step in range(1, len(ZOOM_STEPS)):
            s.press("TDIV_DOWN", wait=0).dump_when("z%d" % step, zoom_shown(step), still=True)
        s.press(*["TDIV_UP"] * (len(ZOOM_STEPS) - 1), wait=600).wait(900)
        for _ in range(23):
            s.hold("HPOS_LEFT", 5, wait=300)
        s.dump_when("start", zoom_shown(0), still=True)
        for _ in range(20):
            s.hold("HPOS_LEFT", 5, wait=300)
        s.dump_when("left", zoom_shown(0), still=True)
    shots = [s.shot("z%d" % step) for step in range(len(ZOOM_STEPS))]
    # The steps of channel 1 in the zoom pane, carried into the main pane through the frame.
    left, right = zoom_window(shots[0])
    pane_width = ZOOM_PANE[2] - ZOOM_PANE[0]
    main_edges = edge_columns(shots[0], (PLOT[0], 40, PLOT[2], 190))
    zoom_edges = edge_columns(shots[0], ZOOM_PANE)
    assert zoom_edges, "no step of channel 1 in the zoom pane: %s" % shots[0].path
    for x in zoom_edges:
        marked = left + (x - ZOOM_PANE[0]) * (right - left) / pane_width
        assert any(abs(marked - m) <= 3 for m in main_edges), (
            "a step in the zoom pane at %d stands at %.0f in the main pane through the frame %d..%d, "
            "but the main pane has its steps at %s" % (x, marked, left, right, main_edges))
    grown = []
    for step in range(1, len(shots)):
        assert abs(scale(shots[step], DELAY) / ZOOM_STEPS[step] - 1) < 1e-3, shots[step].words(STATUS_BAR)
        before, now = readout_values(shots[step - 1]), readout_values(shots[step])
        for readout in ("Pk-Pk(1)", "Pk-Pk(2)"):
            a, b = quantity(before.get(readout, "")), quantity(now.get(readout, ""))
            if a is not None and b is not None and b > a * 1.05 + 0.05:
                grown.append("%s %s at %g s/div, %s at %g s/div" % (readout, before[readout], ZOOM_STEPS[step - 1],
                                                                    now[readout], ZOOM_STEPS[step]))
    assert not grown, "; ".join(grown)

    def record_columns(shot):
        return [x for x in range(PLOT[0], PLOT[2]) if any(shot.pixel(x, y) in (CH1, CH2) for y in range(70, 190))]

    # Over the record's start: the zoom pane's trace begins where the frame meets the record.
    start = s.shot("start")
    assert abs(scale(start, DELAY) - 100e-6) < 1e-12, start.words(STATUS_BAR)
    left, right = zoom_window(start)
    first = min(record_columns(start))
    assert left < first < right, "the frame %d..%d does not cover the record's start %d" % (left, right, first)
    shown = sorted(Trace(start, CH2, ZOOM_PANE).spans)
    assert shown, "the frame covers the record's start, but the zoom pane shows no trace"
    marked = left + (shown[0] - ZOOM_PANE[0]) * (right - left) / pane_width
    assert abs(marked - first) <= 3, (
        "the zoom pane's trace starts at %d, %.0f in the main pane through the frame %d..%d; the record starts at %d"
        % (shown[0], marked, left, right, first))
    # Left of the record: nothing to show.
    off = s.shot("left")
    left, right = zoom_window(off)
    record = record_columns(off)
    assert record and right < min(record), "the frame %d..%d, the record %s..%s in the main pane" % (
        left, right, record and min(record), record and max(record))
    shown = Trace(off, CH2, ZOOM_PANE).columns()
    assert shown == 0, "the frame lies left of the record, but the zoom pane shows %d columns of trace" % shown


def stopped_math_fft(name, argv):
    """Math and then FFT switched on while stopped: each shows at once (see AT_ONCE), and
    the FFT is not the math trace left over."""
    def known():
        return plot_colours(s.shot("plain")) | {CH1, CH2}

    def analyser(shot):
        seen = known()
        return {(x, y) for x in range(PLOT[0], PLOT[2], 2) for y in range(PLOT[1], PLOT[3]) if shot.pixel(x, y) not in seen}

    def shown(label):
        def check(shot):
            colours = plot_colours(shot) - known()
            assert colours and max(Trace(shot, c).columns() for c in colours) > 100, (
                "no %s trace after it was switched on while stopped" % label)
        return check

    def fft_shown(shot):
        shown("FFT")(shot)
        assert analyser(s.shot("math")) != analyser(shot), "the FFT page shows the math trace"
        assert shot.has("dB", SOFT_KEYS), shot.words(SOFT_KEYS)

    with Scenario(name, argv) as s:
        s.press("RUN_STOP", wait=1000).press("MATH", wait=0)
        s.dump_when("plain", lambda shot: shot.has("Stop", RUN_STATE), still=True)
        s.press("F1", wait=0).dump_when("math", shown("math")).press("MATH", wait=0).dump_when("page", still=True)
        s.press("F2", wait=0).dump_when("fft", fft_shown)
    shown("math")(s.shot("math"))
    fft_shown(s.shot("fft"))
    shown_at_once(s, "math", "fft")


def stopped_time_position_zoom(name, argv):
    """Time/div, position and zoom changed while stopped: each shows at once (see AT_ONCE)."""
    def faster(shot):
        stopped = s.shot("stopped")
        assert scale(shot, TIME_DIV) < scale(stopped, TIME_DIV), shot.words(TIME_DIV)
        wanted = Trace(stopped, CH1).edges() * scale(shot, TIME_DIV) / scale(stopped, TIME_DIV)
        got = Trace(shot, CH1).edges()
        assert abs(got - wanted) <= max(1.5, 0.1 * wanted), (
            "after time/div %s the square shows %d edges, %.1f expected" % (shot.words(TIME_DIV), got, wanted))

    def moved(shot):
        before = Trace(s.shot("faster"), CH1).bottom()
        assert Trace(shot, CH1).bottom() < before - 5, (
            "channel 1's lower level at row %d after the position key, %d before" % (Trace(shot, CH1).bottom(), before))

    def zoom(shot):
        assert quantity(shot.words(DELAY)), "no zoom time/div: %s" % shot.words(STATUS_BAR)
        assert shot.differs(s.shot("main"), PLOT), "after the zoom key the plot is unchanged"

    with Scenario(name, argv) as s:
        s.press("RUN_STOP", wait=0).dump_when("stopped", lambda shot: shot.has("Stop", RUN_STATE), still=True)
        s.press("TDIV_DOWN", wait=0).dump_when("faster", faster)
        s.hold("CH1_POS_UP", 10, wait=0).dump_when("moved", moved)
        s.press("HORIZONTAL", wait=0).dump_when("main", still=True).press("F2", wait=0).dump_when("zoom", zoom)
    for label, check in (("faster", faster), ("moved", moved), ("zoom", zoom)):
        check(s.shot(label))
    shown_at_once(s, "faster", "moved", "zoom")


# ---- the status bar's icons

POSITION_ICON = (314, 25)  # x and width; the icons stand in the bar's 25 rows
TRIGGER_ICON = (476, 20)


def colour_of(ref):
    """The RGB of a COLORREF (0xBBGGRR)."""
    return ref & 0xFF, ref >> 8 & 0xFF, ref >> 16 & 0xFF


def icon_pictures(s):
    """The icon pictures the build drew (display/StatusIconPictures.cpp of the build
    tree): id -> (width, ink, ground, rows of '#' ink and '.' ground)."""
    with open(os.path.join(s.build, "display", "StatusIconPictures.cpp")) as table:
        text = table.read()
    pictures = {}
    for m in re.finditer(r"\{(\d+), (\d+), (\d+), 0x([0-9A-F]{6}), 0x([0-9A-F]{6}),((?:\s*\"[.#]+\")+)", text):
        ident, width, height = int(m.group(1)), int(m.group(2)), int(m.group(3))
        rows = re.findall(r'"([.#]+)"', m.group(6))
        assert len(rows) == height and all(len(r) == width for r in rows), "picture %d malformed" % ident
        pictures[ident] = (width, colour_of(int(m.group(4), 16)), colour_of(int(m.group(5), 16)), rows)
    assert pictures, "no icon pictures in the build's table"
    return pictures


def shows_picture(shot, x0, picture):
    width, ink, ground, rows = picture
    return all(shot.pixel(x0 + x, y) == (ink if row[x] == "#" else ground)
               for y, row in enumerate(rows) for x in range(width))


def check_status_icons(s, shot):
    """The position icon and the trigger-type icon stand in the status bar, pixel for
    pixel as the build drew them (the day schemes' pictures)."""
    pictures = icon_pictures(s)
    x = POSITION_ICON[0]
    assert shows_picture(shot, x, pictures[133]), "no position icon at (%d,0)" % x
    x, width = TRIGGER_ICON
    trigger = [ident for ident, picture in pictures.items()
               if picture[0] == width and picture[1] == (0, 0, 0) and shows_picture(shot, x, picture)]
    assert trigger, "no trigger-type icon at (%d,0)" % x


# ---- the battery icon, with a stand-in power controller on a pseudo-terminal

BATTERY_ICON = (600, 0, 640, 25)


def battery_fill(shot):
    """The battery icon's fill: how many columns of the icon carry a colour other than
    its ground and its black outline, and whether that colour is mostly red."""
    x0, y0, x1, y1 = BATTERY_ICON
    ground = shot.pixel(x0, y0)
    columns, red = set(), 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixel = shot.pixel(x, y)
            if pixel not in (ground, (0, 0, 0)):
                columns.add(x)
                red += 1 if pixel[0] > 2 * pixel[1] else -1
    return len(columns), red > 0


class PowerControllerStandIn:
    """The far end of a pseudo-terminal that the program opens as its power controller
    (--board com2=PATH): it sends frames and keeps every byte the program writes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.received = bytearray()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 256)
            except OSError:
                return
            if not data:
                return
            self.received += data

    def send(self, frame):
        os.write(self.master, frame)

    def wait_for(self, data, pid, seconds=STATE_SECONDS):
        """Waits until the program (pid) sent data, for `seconds` of its own time."""
        watch = Progress(pid, seconds)
        while data not in self.received:
            why = watch.stalled()
            assert not why, "the program did not send %r (sent %r): %s" % (data, bytes(self.received), why)
            time.sleep(0.05)

    def close(self):
        os.close(self.slave)
        os.close(self.master)


def battery_icon(name, argv):
    """The battery icon follows the capacity frames of the power controller, running and
    stopped: 50 % on battery alone shows a half-filled icon; 4 % makes it blink between a
    nearly empty red icon and an empty one. An empty battery writes the settings and sends
    the power-off bytes, which a host serial device gets while the program runs on (the
    controller there cuts the power)."""
    controller = PowerControllerStandIn()
    blinks = 6  # dumps 400 ms apart: both pictures of a blink of 1 s each

    def half(shot):
        assert battery_fill(shot)[0] >= 12 and not battery_fill(shot)[1], (
            "50 %%: the icon's fill is %d columns (red %s)" % battery_fill(shot))

    def low(state, red=None, empty=None):
        """A dump_when test: the icon at 4 % in run state `state`; red: its nearly empty
        red picture; empty: its empty one."""
        def shown(shot):
            columns, reddish = battery_fill(shot)
            assert shot.has("Stop", RUN_STATE) == (state == "stopped"), shot.words(STATUS_BAR)
            assert columns <= 5 and (not red or columns > 0 and reddish) and (not empty or columns == 0), (
                columns, reddish)
        return shown

    try:
        with Scenario(name, argv, board=["com2=" + controller.path]) as s:
            # The icon before the first frame comes, then once each frame shows. At 4 % the
            # icon over 2.4 s, 400 ms apart, then once each picture of its blink showed.
            s.dump("start").host(lambda: controller.send(b"CA050AO-BI")).dump_when("half", half)
            s.host(lambda: controller.send(b"CA004"))
            for state in ("running", "stopped"):
                if state == "stopped":
                    s.press("RUN_STOP", wait=0)
                s.dump_when("%s_0" % state, low(state))
                for i in range(1, blinks):
                    s.wait(400).dump("%s_%d" % (state, i))
                s.dump_when(state + "_red", low(state, red=True)).dump_when(state + "_empty", low(state, empty=True))
            # The program runs on after its power-off bytes (the controller cuts the power).
            s.host(lambda: controller.send(b"CA000")).host(lambda: controller.wait_for(b"PF", s.proc.pid)).wait(1500)
            s.dump("powered_off")
    finally:
        controller.close()
    start, half = battery_fill(s.shot("start")), battery_fill(s.shot("half"))
    assert half[0] >= 12 and not half[1], "50 %%: the icon's fill is %d columns (red %s)" % half
    assert start[0] < half[0], "the icon did not change from %d columns at 50 %%" % start[0]
    for state in ("running", "stopped"):
        fills = [battery_fill(s.shot(label)) for label in ["%s_%d" % (state, i) for i in range(blinks)] + [
            state + "_red", state + "_empty"]]
        assert all(columns <= 5 for columns, _ in fills), "%s at 4 %%: the icon's fills %s" % (state, fills)
        assert any(columns > 0 and red for columns, red in fills), "%s: no nearly empty red icon: %s" % (state, fills)
        assert any(columns == 0 for columns, _ in fills), "%s: no empty icon in the blink: %s" % (state, fills)
    assert s.shot("stopped_0").has("Stop", RUN_STATE), s.shot("stopped_0").words(STATUS_BAR)
    # The program ran on after its power-off bytes and ended at the host's end.
    assert s.status == 0, s.status
    assert settings(s)["m_bBatteryCritical"] == 1


# ---- the cursor texts of the X-Y display

def settings_file(path, **overrides):
    """Writes a settings file of a new record with the fields given changed, from the
    settings tests' independent table of the record (the unit's model: flag 1)."""
    sys.path.insert(0, os.path.join(TOP, "settings", "tests"))
    import decode_settings
    values = dict({"m_nModelFlag": 1}, **overrides)
    image = bytearray(decode_settings.RECORD_SIZE)
    for offset, fmt, value, name in decode_settings.all_fields():
        value = values.pop(name, value)
        struct.pack_into("<" + fmt, image, offset, *(value if isinstance(value, list) else [value]))
    assert not values, "no such fields: %s" % sorted(values)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", decode_settings.FILE_VERSION, 1) + bytes(image))


def xy_cursor_texts(name, argv):
    # The instrument starts in the X-Y display with the cursors on (source 5), the Y pair
    # chosen and the first Y cursor on the zero line; the cursor key shows their texts.
    def prepare(root):
        settings_file(os.path.join(root, "NAND Flash", "QuorlinEnv.dat"), m_nAcquisitionMode=114, m_nXYMode=116,
                      m_nCursorSource=5, m_nCursorSourceXY=5, m_bCursorReadout=1, m_nCursorMode=1, m_nCursorY1=0)
    with Scenario(name, argv, prepare=prepare) as s:
        s.press("CURSOR", wait=0).dump_when("cursors", xy_cursors_shown)
    xy_cursors_shown(s.shot("cursors"))
    assert settings(s)["m_nCursorSource"] == 5


def xy_cursors_shown(shot):
    assert shot.has("XY", MODE), "not in the X-Y display: %s" % shot.words(STATUS_BAR)
    none = "NONE"  # the English "none" word
    dx = shot.find("^ΔX = ", INFO_LINE)
    assert dx and none not in dx[0].text and quantity(dx[0].text) is not None, shot.words(INFO_LINE)
    # The ΔY box gets its channel label only when it holds a value rather than the none
    # word; the text log reads the box whole, label and value.
    dy = shot.find(r"^ΔY\(2\) = ", (428, 409, 637, 430))
    assert dy and quantity(dy[0].text) is not None, "no channel label in the ΔY box: %s" % shot.words(INFO_LINE)
    assert not shot.has(none, INFO_LINE), shot.words(INFO_LINE)
    # The Y1 key reads the zero line as a plain zero, without a sign.
    y1 = shot.words(soft_key(3))
    assert "Y1" in y1 and re.search(r"(?<![-\d])0\.00", y1) and "-0" not in y1, "the Y1 key reads %r" % y1


def check_adjust_icon_face(shot):
    """The adjust icon (the up and down arrows of a key the knob turns: Offset, F2 of the
    channel page) stands on the key's face colour, with no square of its own."""
    x0, y0, x1, y1 = 132, 434, 148, 452  # the icon's place on the key
    colours = {}
    for y in range(430, 480):
        for x in range(128, 256):
            pixel = tuple(shot.rows[y][3 * x:3 * x + 3])
            colours[pixel] = colours.get(pixel, 0) + 1
    face = max(colours, key=colours.get)
    icon = [tuple(shot.rows[y][3 * x:3 * x + 3]) for y in range(y0, y1) for x in range(x0, x1)]
    ink = sum(1 for pixel in icon if pixel == (0, 0, 0))
    assert ink > 40, "no adjust icon on the Offset key (%d dark pixels)" % ink
    others = {pixel for pixel in icon if pixel not in (face, (0, 0, 0))}
    assert not others, "the adjust icon stands on %s, not the key face %s" % (sorted(others), face)


def probe_labels(name, argv):
    """The volts/div labels at the 20:1 and 200:1 probes (set in the settings file the
    instrument starts from: the probe key offers 1, 10 and 100): the range's volts times
    the factor, and 1.25 times that at the ranges of 20 V, 2 V, 200 mV and 20 mV."""
    def prepare(root):
        settings_file(os.path.join(root, "NAND Flash", "QuorlinEnv.dat"),
                      **{"m_Channel1.m_nProbe": 20, "m_Channel2.m_nProbe": 200, "m_Channel2.m_nVoltIndex": 4})
    steps = (("start", (), "20V/", "500V/"),               # channel 1 at 1 V, channel 2 at 2 V a division
             ("coarser", ("CH1_VDIV_UP",) * 4 + ("CH2_VDIV_UP",) * 3, "500V/", "5kV/"))  # both at 20 V
    def labelled(label, ch1, ch2):
        def shown(shot):
            labels = tuple(" ".join(t.text for t in shot.find("V/$", area)) for area in (CH1_SCALE, CH2_SCALE))
            assert labels == (ch1, ch2), "%s: the labels read %s" % (label, shot.words(STATUS_BAR))
        return shown

    # Each once the screen shows it.
    with Scenario(name, argv, prepare=prepare) as s:
        for label, keys, ch1, ch2 in steps:
            s.press(*keys, wait=0)
            s.dump_when(label, labelled(label, ch1, ch2))
        s.press("CHANNEL", "F1", wait=0).dump_when("channel1", check_adjust_icon_face)
    check_adjust_icon_face(s.shot("channel1"))
    for label, _, ch1, ch2 in steps:
        labelled(label, ch1, ch2)(s.shot(label))


def peak_detect_envelope(name, argv):
    """A 100 kHz sine of 1 V amplitude on channel 1 at 1 V/div and 1 ms/div, where a point
    stands every 10 us, a whole period: Normal draws the sample each period gives, a flat
    line; Peak detect (the Acquire menu's second key) draws the sine's whole swing in every
    column, running, and stopped then viewed one step coarser (the board once gave Peak
    detect the samples Normal reads: the same flat line)."""
    def normal(shot):
        showing(shot, (CH1_SCALE, 1.0))
        trace = Trace(shot, CH1)
        assert trace.columns() > 590 and trace.height() < DIV_Y // 2, "Normal: %d columns, %d rows high" % (
            trace.columns(), trace.height())

    def swinging(label, least):
        def shown(shot):
            spans = Trace(shot, CH1).spans
            swings = sum(1 for top, bottom in spans.values() if bottom - top >= 1.8 * DIV_Y)
            assert swings >= least, "%s: the swing of 2 divisions drawn in %d of %d columns" % (
                label, swings, len(spans))
        return shown

    def coarser(shot):
        assert shot.has("Stop", RUN_STATE), shot.words(STATUS_BAR)
        showing(shot, (TIME_DIV, 2e-3))
        swinging("peak_stopped_coarser", 400)(shot)

    with Scenario(name, argv, board=["ch1.waveform=sine", "ch1.frequency=100000", "ch1.amplitude=1",
                                     "ch1.offset=0"]) as s:
        # Each once the screen shows it; the stopped record once it stood still.
        s.press(*["CH1_VDIV_DOWN"] * 3, wait=0).dump_when("normal", normal)  # 1 V/div
        s.press("ACQUIRE", "F2", wait=0).dump_when("peak", swinging("peak", 590))
        s.press("RUN_STOP", wait=0).dump_when("stopped", lambda shot: shot.has("Stop", RUN_STATE), still=True)
        s.press("TDIV_UP", wait=0).dump_when("peak_stopped_coarser", coarser, still=True)
    normal(s.shot("normal"))
    swinging("peak", 590)(s.shot("peak"))
    coarser(s.shot("peak_stopped_coarser"))


def running_few_columns(name, argv):
    """Running at 10 ms/div, where a column spans 200 us: channel 1's 1 kHz square has a
    period of five columns, channel 2's 10 % pulse at 667 Hz one of 7.5 columns and pulses
    under a column wide. Freq.(1) and Freq.(2) read their signals' frequencies within 3 %
    (the columns' means read "No Edges" for the square, and lost every second pulse)."""
    wanted = (("Freq.(1)", 1000.0), ("Freq.(2)", 1000.0 / 1.5))

    def reading(shot):
        showing(shot, (TIME_DIV, 10e-3))
        assert Trace(shot, CH1).columns() > 590, "channel 1 drawn in %d columns" % Trace(shot, CH1).columns()
        values = readout_values(shot)
        for readout, hertz in wanted:
            got = quantity(values.get(readout, ""))
            assert got is not None and abs(got - hertz) < 0.03 * hertz, "%s reads %r where its signal has %.1f Hz" % (
                readout, values.get(readout), hertz)

    pulse = ["ch2.waveform=square", "ch2.frequency=%.3f" % wanted[1][1], "ch2.duty=0.1", "ch2.amplitude=1.5",
             "ch2.offset=1.5"]
    with Scenario(name, argv, board=pulse) as s:
        # 1 V/div both, 10 ms/div; then the readouts, first measured there.
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 3, *["TDIV_UP"] * 3)
        s.press("MEASURE", "F2", "PAGE_NEXT", "F3", "F1", "F3", "MEASURE", wait=0)  # Freq.(1), Freq.(2)
        s.dump_when("few_columns", reading)
    reading(s.shot("few_columns"))


def filling_sine_phase(name, argv):
    """Running at 50 ms/div, where a record is read as it fills over the rest of the one
    before: channel 2's 160 Hz sine (a period of 6.25 columns), which channel 1's 125 Hz
    square triggers at a phase that moves from record to record, reads Freq.(2) 160 Hz in
    every dump a frame apart, the mix of two records and all (judged across the two, its
    crossings were uneven: "No Edges"). A period of 12.5 points is read from one crossing
    to the next, 12 or 13 points: 154 to 167 Hz."""
    wanted = (("Freq.(1)", 125.0, 0.03), ("Freq.(2)", 160.0, 0.09))
    labels = ["fill%d" % i for i in range(6)]

    def reading(shot, label):
        showing(shot, (TIME_DIV, 50e-3))
        values = readout_values(shot)
        for readout, hertz, share in wanted:
            got = quantity(values.get(readout, ""))
            assert got is not None and abs(got - hertz) < share * hertz, "%s: %s reads %r where its signal has %.1f Hz" % (
                label, readout, values.get(readout), hertz)

    board = ["ch1.frequency=125", "ch2.frequency=160"]
    with Scenario(name, argv, board=board) as s:
        # 1 V/div both, 50 ms/div; Freq.(1) and Freq.(2); then dumps through a few records.
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 3, *["TDIV_UP"] * 5, wait=300)
        s.press("MEASURE", "F2", "PAGE_NEXT", "F3", "F1", "F3", "MEASURE", wait=300)
        s.wait(3000)
        for label in labels:
            s.wait(450).dump(label)
    for label in labels:
        reading(s.shot(label), label)


def slow_average_post_trigger(name, argv):
    """Average at 50 ms/div with the delay held to its limit of -600 ms, the screen's right
    half the record's, which has filled before its trigger and is read whole at once:
    channel 1's 10 Hz square (0 V to 3 V, 1 V/div) stays three divisions high while records
    add to the average (counted only when read as they fill, they were summed over a count
    of 0: the second record drew the square twice as high, the next ones off the screen)."""
    def averaged(shot):
        showing(shot, (TIME_DIV, 50e-3), (CH1_SCALE, 1.0))
        trace = Trace(shot, CH1)
        assert trace.columns() > 250, "channel 1 drawn in %d columns" % trace.columns()
        wanted = CH1_VOLTS * DIV_Y
        assert abs(trace.height() - wanted) <= 0.1 * wanted and trace.top() > PLOT[1] + 2, (
            "channel 1 spans rows %d to %d (%.2f div) where its square spans 3 divisions" % (
                trace.top(), trace.bottom(), trace.height() / DIV_Y))

    with Scenario(name, argv, board=["ch1.frequency=10"]) as s:
        # 1 V/div, 50 ms/div, Average; the delay held to its post-trigger limit, then a few
        # records (600 ms each) added.
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_UP"] * 5, "ACQUIRE", "F4", wait=300)
        s.hold("HPOS_RIGHT", 40, wait=5000)
        s.dump_when("averaged", averaged, still=True)
    averaged(s.shot("averaged"))


SCENARIOS = {
    "boot": boot,
    "boot_levels": boot_levels,
    "autoscale": autoscale,
    "volts_div_steps": volts_div_steps,
    "run_stop_single": run_stop_single,
    "run_stop_latency": run_stop_latency,
    "scales": scales,
    "positions": positions,
    "measure": measure,
    "cursors": cursors,
    "math_fft": math_fft,
    "zoom_roll_xy": zoom_roll_xy,
    "xy_cursor_texts": xy_cursor_texts,
    "probe_labels": probe_labels,
    "battery_icon": battery_icon,
    "stopped_channel_switch": stopped_channel_switch,
    "stopped_volts_div": stopped_volts_div,
    "stopped_coarser_time_base": stopped_coarser_time_base,
    "stopped_zoom_measure": stopped_zoom_measure,
    "stopped_zoom_edge_markers": stopped_zoom_edge_markers,
    "stopped_zoom_extreme": stopped_zoom_extreme,
    "stopped_math_fft": stopped_math_fft,
    "stopped_time_position_zoom": stopped_time_position_zoom,
    "peak_detect_envelope": peak_detect_envelope,
    "running_few_columns": running_few_columns,
    "slow_average_post_trigger": slow_average_post_trigger,
    "filling_sine_phase": filling_sine_phase,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
