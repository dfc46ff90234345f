"""Level readouts within their definitions on the samples the screen shows, tried with the
keys as a user does.

A running record at the delay's pre-trigger limit draws the 1 kHz square on the right half
of the screen only: its Avg(1) is the mean of those samples (it read -25.938 V beside the
0 V to 3 V square, the empty half counted as levels).
One rising edge of the square at 20 us/div: Base(1) is the low level, Top(1) the high one,
Preshoot(1) 0 (Base read 3.000 V = Top beside Min 0 and Preshoot 100 %), running, and on
the 1 GS/s model stopped and viewed one step coarser. Peak detect of a 100 kHz sine at
1 ms/div draws its whole band: Std Dev(1) reads the band's spread and the crest factor
the peak over the band's RMS (they read 0 and 48,000,000).
A running record whose screen is partly empty reads the samples drawn: roll mode at
1 s/div while the screen fills (Avg(1) -3.431 V and Std Dev.(1) 3.489 V beside Pk-Pk(1) 0
and a trace at 3 V), and Normal re-armed after the stopped record was moved off the screen
to the delay's limit, which leaves the left half blank (Avg(1) -1.417 V, Std Dev.(1)
3.996 V beside a 0 V to 3 V square). Beside the flat line of roll, Avg(1)'s markers mark
its level and no time: its cycle markers have no cycle there.
A running High resolution zoom pane held to its left limit, flat but for the line in its
last column toward the next sample beyond it, reads the level it shows: Pk-Pk(1) 0,
Std Dev.(1) 0 and Avg(1) its level (Std Dev.(1) read 57 mV beside Pk-Pk(1) 0, and Avg(1)
1.500 V below Min(1) 3.000 V: the main window's mean of the square, where the pane has no
period of its own). A running zoom pane at 2 ns/div (5 ns/div on the 1 GS/s model) with the
delay at its post-trigger limit, where the record starts a few columns left of the middle,
draws the record from where it starts and reads both levels of the square (it drew from its
middle on: Min(1) 2.417 V, Pk-Pk(1) 583 mV). An average of a 10 % pulse at 50 ns/div with the
delay at its post-trigger limit draws its head within the pulse's levels and reads the
pulse's frequency (its head rose in steps from below the screen: Freq.(1) 29.412 MHz beside
the 6.667 MHz pulse).

The simulated board's default channel 1 signal is the 1 kHz probe-compensation square
from 0 V to 3 V."""
import re

from coarser_record import one_giga_model
from harness import PLOT, Scenario, Trace, quantity, scenario_main
from markers import marker_columns, marker_texts
from remote import free_port
from scope import CH1, DELAY, DIV_Y, MODE, RUN_STATE, TIME_DIV, ZOOM_PANE, readout_values, scale
from single_shot import set_delay


def choose(s, moves):
    """Opens the measurement dialog (on Delay) and adds the readouts after each group of
    moves (a row holds four names; PAGE_NEXT goes a row down)."""
    s.press("MEASURE", "F2")
    for group in moves:
        s.press(*group, "F3")
    s.press("MEASURE", wait=2000)


def reading(values, prefix):
    """The text and number of the readout whose name starts with prefix."""
    for name, text in values.items():
        if name.startswith(prefix):
            number = quantity(text)
            if number is None:
                match = re.match(r"[<>]?(-?\d+(?:\.\d+)?)", text)
                number = float(match.group(1)) if match else None
            return text, number
    raise AssertionError("no readout %s among %s" % (prefix, values))


def pretrigger_limit(one_giga):
    """Freq.(1) and Avg(1) with the defaults (10 V/div, 1 ms/div, Auto), the delay held to
    its pre-trigger limit (-20.00 ms, on the 1 GS/s model -12.00 ms): the square drawn on the right half reads an Avg(1)
    between its levels. (Its frequency reads "No Edges" there as anywhere at 10 V/div:
    the square spans 14 codes, fewer than the 20 the edge rule asks for.)"""

    def run(name, argv):
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
            choose(s, [("PAGE_NEXT",), ("PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT")])
            s.hold("HPOS_RIGHT", 400, wait=3000).dump("limit")
        shot = s.shot("limit")
        delay = scale(shot, DELAY)
        limit = -12e-3 if one_giga else -20e-3
        assert abs(delay - limit) < 1e-6, "the delay stopped at %s" % shot.words(DELAY)
        values = readout_values(shot)
        avg_text, avg = reading(values, "Avg")
        assert avg is not None and 0.5 < avg < 2.5, "Avg(1) %s beside the 0 V to 3 V square" % avg_text

    return run


# Base, Min, Preshoot and Top of channel 1, from Delay: Base (row 3, third), Min (row 4,
# first), Preshoot (row 5, second), Top (row 5, fourth).
EDGE_LEVELS = [("PAGE_NEXT",) * 3 + ("NAME_RIGHT",) * 2, ("PAGE_NEXT", "NAME_LEFT", "NAME_LEFT"),
               ("PAGE_NEXT", "NAME_RIGHT"), ("NAME_RIGHT", "NAME_RIGHT")]


def single_edge(one_giga):
    """The square at 20 us/div, one rising edge on the screen, with Base(1), Min(1),
    Preshoot(1) and Top(1): Base about 0 V, Top about 3 V, Preshoot about 0 %, running,
    and (on the 1 GS/s model) stopped and viewed one step coarser."""

    def run(name, argv):
        labels = ["running"]
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 5, wait=1200)  # 1 V/div, 20 us/div
            choose(s, EDGE_LEVELS)
            s.wait(2000).dump("running")
            if one_giga:
                s.press("RUN_STOP", wait=1500).press("TDIV_UP", wait=2000).dump("stopped_coarser")
                labels.append("stopped_coarser")
        failures = []
        for label in labels:
            shot = s.shot(label)
            if label != "running":
                assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
            values = readout_values(shot)
            for prefix, low, high in (("Base", -0.2, 0.2), ("Top", 2.8, 3.2), ("Pre", -0.5, 5.0)):
                text, value = reading(values, prefix)
                if value is None or not low <= value <= high:
                    failures.append("%s: %s %s beside one edge from 0 V to 3 V (%s)" % (label, prefix, text, values))
        assert not failures, "; ".join(failures)

    return run


# Crest (row 3, fourth) and Std Dev (row 5, third).
BAND_LEVELS = [("PAGE_NEXT",) * 3 + ("NAME_RIGHT",) * 3, ("PAGE_NEXT", "PAGE_NEXT", "NAME_LEFT")]


def peak_detect_band(name, argv):
    """A 100 kHz sine of 1 V amplitude at 1 V/div and 1 ms/div in Peak detect, with
    Crest(1) and Std Dev(1): its band's spread, about 0.7 V to 1 V, and a crest factor
    between 1 and 2 (the peak over an RMS the band's own), running and stopped."""
    with Scenario(name, argv, board=["ch1.waveform=sine", "ch1.frequency=100000", "ch1.amplitude=1",
                                     "ch1.offset=0"]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, wait=1500)  # 1 V/div
        s.press("ACQUIRE", "F2", wait=1500)  # Peak detect
        choose(s, BAND_LEVELS)
        s.wait(2000).dump("running")
        s.press("RUN_STOP", wait=2000).dump("stopped")
    failures = []
    for label in ("running", "stopped"):
        values = readout_values(s.shot(label))
        for prefix, low, high in (("Std", 0.5, 1.1), ("Crest", 0.99, 2.0)):
            text, value = reading(values, prefix)
            if value is None or not low <= value <= high:
                failures.append("%s: %s %s beside the drawn band of +-1 V (%s)" % (label, prefix, text, values))
    assert not failures, "; ".join(failures)


# Pk-Pk (row 3, first), Min (row 4, first), Std Dev (row 5, third) and Avg (row 3,
# second), in this order from Delay: the markers follow Avg(1), the last.
DRAWN_LEVELS = [("PAGE_NEXT",) * 3, ("PAGE_NEXT",), ("PAGE_NEXT", "NAME_RIGHT", "NAME_RIGHT"),
                ("PAGE_BACK", "PAGE_BACK", "NAME_LEFT")]
MARKER = (248, 144, 0)  # the marker lines' colour
ZERO_ROW = (PLOT[1] + PLOT[3]) / 2  # channel 1's 0 V at position 0


def volts(row):
    """The level of a row of the plot at 1 V/div."""
    return (ZERO_ROW - row) / DIV_Y


def level_marker_rows(shot):
    """The rows of the plot that hold a horizontal marker line (dashed: a third of its
    columns or more)."""
    x0, y0, x1, y1 = PLOT
    target = bytes(MARKER)
    rows = shot.rows
    return [y for y in range(y0, y1) if sum(rows[y][3 * x:3 * x + 3] == target for x in range(x0, x1)) >= (x1 - x0) // 3]


def partly_drawn(shot):
    """Channel 1 drawn over part of the screen, its readouts numbers (the state waited
    for, whatever they read)."""
    trace = Trace(shot, CH1)
    assert trace.columns() >= 40 and min(trace.spans) > PLOT[0] + 20, "channel 1 in %d columns from %s" % (
        trace.columns(), min(trace.spans, default=None))
    values = readout_values(shot)
    assert all(reading(values, prefix)[1] is not None for prefix in ("Pk-Pk", "Min", "Std", "Avg")), values


def drawn_level_faults(label, shot):
    """Channel 1's readouts (1 V/div) against its trace drawn: Avg(1) and Std Dev.(1)
    within 0.15 V of the mean and deviation of the drawn columns' levels; Avg(1) between
    Min(1) and Min(1) + Pk-Pk(1), Std Dev.(1) at most half Pk-Pk(1); Avg(1)'s marker line at
    its level, within the rows the trace spans."""
    values = readout_values(shot)
    trace = Trace(shot, CH1)
    levels = [volts((top + bottom) / 2) for top, bottom in trace.spans.values()]
    mean = sum(levels) / len(levels)
    deviation = (sum((level - mean) ** 2 for level in levels) / len(levels)) ** 0.5
    (pkpk_text, pkpk), (min_text, low), (std_text, std), (avg_text, avg) = (
        reading(values, prefix) for prefix in ("Pk-Pk", "Min", "Std", "Avg"))
    drawn = "the trace drawn in %d columns from x=%d: mean %.3f V, deviation %.3f V" % (
        trace.columns(), min(trace.spans), mean, deviation)
    faults = []
    if None in (pkpk, low, std, avg):
        return ["%s: %s beside %s" % (label, values, drawn)]
    slack = 0.05  # a code's rounding and more
    if not low - slack <= avg <= low + pkpk + slack:
        faults.append("Avg(1) %s outside Min(1) %s .. + Pk-Pk(1) %s" % (avg_text, min_text, pkpk_text))
    if std > pkpk / 2 + slack:
        faults.append("Std Dev.(1) %s beside Pk-Pk(1) %s" % (std_text, pkpk_text))
    if abs(avg - mean) > 0.15 or abs(std - deviation) > 0.15:
        faults.append("Avg(1) %s, Std Dev.(1) %s beside %s" % (avg_text, std_text, drawn))
    markers = level_marker_rows(shot)
    if not any(abs(volts(row) - avg) <= 0.1 and trace.top() - 2 <= row <= trace.bottom() + 2 for row in markers):
        faults.append("Avg(1) %s with its marker line at %s beside the trace's rows %d..%d" % (
            avg_text, ["%.2f V" % volts(row) for row in markers], trace.top(), trace.bottom()))
    return ["%s: %s" % (label, fault) for fault in faults]


def time_marker_faults(label, shot):
    """A trace without edges has no cycle for Avg(1)'s time markers to mark: no vertical
    marker line (the screen's edges included) and no dX or 1/dX beside its level. (They
    read "dX = 11.80 s, 1/dX = 84.75 mHz" with lines at both edges: the pair kept from the
    1 ms/div record before roll, taken back where no edges were found.)"""
    texts = marker_texts(shot)
    columns = marker_columns(shot, (PLOT[0] - 2,) + PLOT[1:])
    if columns or "X" in texts or "1/X" in texts:
        return ["%s: time markers in columns %s, dX %s, 1/dX %s beside the flat trace" % (
            label, columns, texts.get("X"), texts.get("1/X"))]
    return []


def roll_filling(one_giga, average=False):
    """Roll mode at 1 s/div with Pk-Pk(1), Min(1), Std Dev.(1) and Avg(1), channel 1 at
    1 V/div: twice while the screen fills from the right, the readouts are those of the
    trace drawn (the square sampled every 20 ms draws a flat line at one of its levels),
    and the markers mark its level but no time. `average`: the port then chooses Average
    (ACQU 4; the Acquire menu offers no Average in roll), and the roll still draws the
    samples it reads (until the screen was full it drew nothing, beside Avg(1) and Min(1)
    "<-4.000 V")."""

    def run(name, argv):
        from remote import free_port
        from scale_keys import ask
        port = free_port()
        options = ["--remote-port", str(port)] if average else []
        answers = {}
        with Scenario(name, argv, options=options, prepare=one_giga_model if one_giga else None) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3)  # 1 V/div
            choose(s, DRAWN_LEVELS)
            s.press(*["TDIV_UP"] * 9)  # 500 ms/div, the slowest outside roll mode
            s.press("HORIZONTAL", wait=900).press("F3", wait=900).press("TDIV_UP")  # Roll, 1 s/div
            if average:
                s.host(lambda: answers.update(acquire=ask(port, b"$XQVRS,ACQU,\x04,\x02,")))
            s.press("MEASURE", wait=1500)  # the readouts' line again
            s.dump_when("filling", partly_drawn).wait(3000).dump_when("filled_more", partly_drawn)
        assert not average or answers["acquire"].startswith(b"$XQVRR,ACQU,\x04,"), answers
        faults = []
        for label in ("filling", "filled_more"):
            shot = s.shot(label)
            assert shot.has("Roll", MODE) and abs(scale(shot, TIME_DIV) - 1.0) < 1e-9, shot.words()
            partly_drawn(shot)
            faults += drawn_level_faults(label, shot) + time_marker_faults(label, shot)
        assert not faults, "; ".join(faults)

    return run


def rearmed_limit(one_giga):
    """The square at 1 V/div and 100 us/div in Normal with Pk-Pk(1), Min(1), Std Dev.(1)
    and Avg(1), stopped, its position held until the delay stops at its limit (-2.00 ms,
    on the 1 GS/s model -1.20 ms), where the stopped record has left the screen, and
    re-armed: the record drawn on the right half reads as drawn."""

    def run(name, argv):
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
            s.press("TRIGGER", "F2", wait=1500)  # the sweep: Normal
            choose(s, DRAWN_LEVELS)
            s.press("RUN_STOP", wait=1500).hold("HPOS_RIGHT", 60, wait=1500)
            s.press("RUN_STOP", wait=1500).dump_when("rearmed", partly_drawn)
        shot = s.shot("rearmed")
        limit = -1.2e-3 if one_giga else -2e-3
        assert abs(scale(shot, DELAY) - limit) < 1e-6, "the delay stopped at %s" % shot.words(DELAY)
        assert not shot.has("Stop", RUN_STATE), shot.words(RUN_STATE)
        partly_drawn(shot)
        assert min(Trace(shot, CH1).spans) > (PLOT[0] + PLOT[2]) / 2 - 20, "the left half is not blank"
        faults = drawn_level_faults("rearmed", shot)
        assert not faults, "; ".join(faults)

    return run


def zoom_limit_faults(shot):
    """The zoom pane's channel 1 trace flat but for its last column, where it falls
    toward the next sample beyond the pane, and its readouts: the level drawn, Pk-Pk(1)
    about 0, Std Dev.(1) at most half Pk-Pk(1) (the last column is no level) and Avg(1)
    the level drawn."""
    trace = Trace(shot, CH1, ZOOM_PANE)
    # The level marker's dashes hide every other column of a level on its row.
    assert trace.columns() > 250, "the zoom pane draws channel 1 in %d columns" % trace.columns()
    last = ZOOM_PANE[2] - 1
    rest = [span for x, span in trace.spans.items() if x != last]
    top, bottom = trace.spans.get(last, (0, 0))
    # Not the case asked for (the edge elsewhere): say so, not a pass.
    assert bottom - top > 20 and max(b for _, b in rest) - min(t for t, _ in rest) <= 2, (
        "the pane's trace is not flat with an edge in its last column: last column rows %d..%d, the rest %d..%d" % (
            top, bottom, min(t for t, _ in rest), max(b for _, b in rest)))
    values = readout_values(shot)
    (pkpk_text, pkpk), (min_text, low), (std_text, std), (avg_text, avg) = (
        reading(values, prefix) for prefix in ("Pk-Pk", "Min", "Std", "Avg"))
    faults = []
    if None in (pkpk, low, std, avg):
        return ["%s" % values]
    if std > pkpk / 2 + 0.005:
        faults.append("Std Dev.(1) %s beside Pk-Pk(1) %s" % (std_text, pkpk_text))
    if pkpk > 0.1 or abs(low - 3.0) > 0.1 or abs(avg - 3.0) > 0.1:
        faults.append("Pk-Pk(1) %s, Min(1) %s, Avg(1) %s beside the pane's level of 3 V" % (
            pkpk_text, min_text, avg_text))
    return faults


def zoom_limit_levels(name, argv):
    """A 104.145 kHz square from 0 V to 3 V at 1 V/div, in High resolution at 1 us/div on
    the 1 GS/s model, running, with Pk-Pk(1), Min(1), Std Dev.(1) and Avg(1); the zoom
    window at 100 ns/div held to its left limit, where the pane shows the high level and
    the fall half a period before the trigger stands in its last column, the line toward
    the next sample beyond the pane: Pk-Pk(1) 0, Min(1) 3 V, Std Dev.(1) 0 and Avg(1) 3 V
    (Std Dev.(1) read 57 mV beside Pk-Pk 0, and Avg(1) 1.500 V)."""
    with Scenario(name, argv, prepare=one_giga_model, board=["ch1.frequency=104145"]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 1 V/div
        s.press("ACQUIRE", "F3", wait=1000)  # High resolution
        choose(s, DRAWN_LEVELS)
        s.press(*["TDIV_DOWN"] * 9, wait=1200)  # 1 us/div
        s.press("HORIZONTAL", wait=900).press("F2", wait=1500)  # zoom
        s.press("MEASURE").press(*["TDIV_DOWN"] * 2, wait=1500)  # 100 ns/div
        s.hold("HPOS_LEFT", 400, wait=0).dump_when("limit", lambda shot: not zoom_limit_faults(shot))
    shot = s.shot("limit")
    assert abs(scale(shot, TIME_DIV) - 1e-6) < 1e-12, shot.words(TIME_DIV)
    assert abs(scale(shot, DELAY) - 100e-9) < 1e-15, "the zoom pane at %s" % shot.words(DELAY)
    faults = zoom_limit_faults(shot)
    assert not faults, "; ".join(faults)


def zoom_post_trigger_limit(one_giga):
    """A square of four divisions' period from 0 V to 3 V at 1 V/div, 20 ns/div (50 ns/div
    on the 1 GS/s model), Auto, with Pk-Pk(1), Min(1), Std Dev.(1) and Avg(1), the delay
    set over the port to two seconds at 1 ms/div and the time base stepped down, where it
    stops at its post-trigger limit: the record starts a few columns left of the screen's
    middle, a little before the rising edge the trigger put there. The zoom window at
    2 ns/div (5 ns/div) about the middle draws the record from where it starts (from the
    pane's left edge where it starts before the pane), the low level before the edge too,
    and reads both levels (it drew from the pane's middle on, the low level left out:
    Min(1) 2.417 V and Pk-Pk(1) 583 mV on the 1 GS/s model)."""

    def run(name, argv):
        port = free_port()
        frequency = 5e6 if one_giga else 12.5e6
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None,
                      board=["ch1.frequency=%g" % frequency], options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3)  # 1 V/div
            choose(s, DRAWN_LEVELS)
            set_delay(s, port, -99999)  # the screen two seconds after the trigger at 1 ms/div
            s.press(*["TDIV_DOWN"] * (13 if one_giga else 14), wait=1500)  # 50 ns/div (20 ns/div)
            s.press("HORIZONTAL", wait=900).press("F2", wait=1500)  # zoom
            s.press("MEASURE").press(*["TDIV_DOWN"] * 2, wait=1500)  # 5 ns/div (2 ns/div)
            s.dump_when("limit", lambda shot: not zoom_head_faults(shot, one_giga))
        shot = s.shot("limit")
        assert abs(scale(shot, TIME_DIV) - (50e-9 if one_giga else 20e-9)) < 1e-15, shot.words(TIME_DIV)
        faults = zoom_head_faults(shot, one_giga)
        assert not faults, "; ".join(faults)

    return run


def zoom_head_faults(shot, one_giga):
    """The zoom pane's channel 1 trace drawn from its first fifth (the record starts no
    more than a few main columns, 50 zoom columns a main column, left of the middle), and
    its readouts: Min(1) at the low level, Pk-Pk(1) the square's swing."""
    trace = Trace(shot, CH1, ZOOM_PANE)
    if not trace.spans:
        return ["the zoom pane draws no channel 1"]
    first = min(trace.spans)
    faults = []
    if first > ZOOM_PANE[0] + (ZOOM_PANE[2] - ZOOM_PANE[0]) / 5:
        faults.append("the zoom pane draws channel 1 from column %d of %d..%d" % (first, ZOOM_PANE[0], ZOOM_PANE[2]))
    values = readout_values(shot)
    (pkpk_text, pkpk), (min_text, low) = (reading(values, prefix) for prefix in ("Pk-Pk", "Min"))
    if pkpk is None or low is None or abs(low) > 0.2 or abs(pkpk - 3.0) > 0.2:
        faults.append("Min(1) %s and Pk-Pk(1) %s beside the square from 0 V to 3 V" % (min_text, pkpk_text))
    return faults


def average_post_trigger_limit(one_giga):
    """Average of a 10 % pulse from 0 V to 3 V at 6.667 MHz (three divisions a period) at
    1 V/div and 50 ns/div, Auto, with Freq.(1), the delay set over the port to two seconds
    at 1 ms/div and the time base stepped down, where it stops at its post-trigger limit:
    channel 1 is drawn within the pulse's three divisions, from 0 V up, and Freq.(1) reads
    the pulse's frequency. (Each record's trigger phase ends its empty head elsewhere, and
    the heads were averaged in as zeros: the trace's head rose in steps from below the
    screen and Freq.(1) read 29.412 MHz.)"""

    def run(name, argv):
        port = free_port()
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None,
                      board=["ch1.duty=0.1", "ch1.frequency=6666667"], options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, "ACQUIRE", "F4", wait=900)  # 1 V/div, Average
            choose(s, [("PAGE_NEXT",)])  # Freq.(1)
            set_delay(s, port, -99999)  # the screen two seconds after the trigger at 1 ms/div
            s.press(*["TDIV_DOWN"] * 13, wait=1500)  # 50 ns/div
            s.dump_when("limit", lambda shot: not average_head_faults(shot))
        shot = s.shot("limit")
        assert abs(scale(shot, TIME_DIV) - 50e-9) < 1e-15, shot.words(TIME_DIV)
        faults = average_head_faults(shot)
        assert not faults, "; ".join(faults)

    return run


def average_head_faults(shot):
    """Channel 1 drawn within the pulse's rows (0 V to 3 V, and half a division more for the
    ringing of the line drawn through a pulse a few samples wide) and Freq.(1) within 2 % of
    the pulse's."""
    trace = Trace(shot, CH1)
    if not trace.spans:
        return ["channel 1 is not drawn"]
    faults = []
    top, bottom = ZERO_ROW - 3 * DIV_Y, ZERO_ROW
    if trace.top() < top - DIV_Y / 2 or trace.bottom() > bottom + DIV_Y / 2:
        faults.append("channel 1 spans rows %d to %d where the pulse spans %d to %d" % (
            trace.top(), trace.bottom(), top, bottom))
    text, frequency = reading(readout_values(shot), "Freq")
    if frequency is None or abs(frequency / 6666667 - 1) > 0.02:
        faults.append("Freq.(1) %s beside the 6.667 MHz pulse" % text)
    return faults


SCENARIOS = {
    "pretrigger_limit_readouts_2g": pretrigger_limit(False),
    "pretrigger_limit_readouts_1g": pretrigger_limit(True),
    "single_edge_levels_2g": single_edge(False),
    "single_edge_levels_1g": single_edge(True),
    "peak_detect_band_levels": peak_detect_band,
    "roll_filling_readouts_2g": roll_filling(False),
    "roll_filling_readouts_1g": roll_filling(True),
    "roll_average_readouts": roll_filling(False, average=True),
    "rearmed_limit_readouts_2g": rearmed_limit(False),
    "rearmed_limit_readouts_1g": rearmed_limit(True),
    "zoom_limit_levels_1g": zoom_limit_levels,
    "zoom_post_trigger_limit_2g": zoom_post_trigger_limit(False),
    "zoom_post_trigger_limit_1g": zoom_post_trigger_limit(True),
    "average_post_trigger_limit_2g": average_post_trigger_limit(False),
    "average_post_trigger_limit_1g": average_post_trigger_limit(True),
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
