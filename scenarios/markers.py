"""The measurement markers as a person reads them beside the readouts: the marker lines
and their readout (dX, 1/dX, dY) mark what the readout they follow measures, on its
trace and in its scale, or nothing at all.

The four readouts Freq.(1), Pk-Pk(1), Pk-Pk(2) and Freq.(2) are chosen in this order, so
the markers follow Freq.(2), the last, while it reads a frequency. The simulated board's
channel 2 carries a 10 kHz, 2 V sine (at 500 mV/div here), channel 1 the 1 kHz square."""
import re

from coarser_record import one_giga_model
from harness import INFO_LINE, PLOT, Scenario, Trace, quantity, scenario_main
from scope import CH2, RUN_STATE, TIME_DIV, ZOOM_PANE, readout_values, scale

MARKER = (248, 144, 0)  # the marker lines' colour


def four_readouts(s):
    s.press("MEASURE", "F2", "PAGE_NEXT", "F3", "PAGE_NEXT", "PAGE_NEXT", "F3", "F1", "F3",
            "PAGE_BACK", "PAGE_BACK", "F3", wait=900)


def stopped_at(time_div):
    """A dump_when test: the stopped screen at time_div (seconds) is shown."""
    def shown(shot):
        assert shot.has("Stop", RUN_STATE) and abs(scale(shot, TIME_DIV) - time_div) < 1e-9, shot.words(RUN_STATE)
    return shown


def marker_texts(shot):
    """The marker readout's lines by their name ("X", "1/X", "Y(1)", "Y(2)")."""
    texts = {}
    for t in shot.texts_in(PLOT):
        match = re.match(r"(1/)?\$(X|Y\(\w\)) = (.*)", t.text)
        if match:
            texts[(match.group(1) or "") + match.group(2)] = match.group(3)
    return texts


def marker_columns(shot, area):
    """The columns of an area that hold a vertical marker line (dashed: half its rows)."""
    x0, y0, x1, y1 = area
    rows = shot.rows
    target = bytes(MARKER)
    return [x for x in range(x0, x1)
            if sum(rows[y][3 * x:3 * x + 3] == target for y in range(y0, y1)) >= (y1 - y0) // 3]


def marker_pixels(shot):
    x0, y0, x1, y1 = PLOT
    target = bytes(MARKER)
    return sum(shot.rows[y][3 * x:3 * x + 3] == target for y in range(y0, y1) for x in range(x0, x1))


def crossing_kinds(shot, columns):
    """Rising (True) or falling (False) of channel 2's trace at each marker column of the
    zoom pane, None where the trace is not on both sides of it."""
    spans = Trace(shot, CH2, ZOOM_PANE).spans
    kinds = []
    for x in columns:
        if x - 4 not in spans or x + 4 not in spans:
            kinds.append(None)
            continue
        before, after = (sum(spans[c]) / 2 for c in (x - 4, x + 4))
        kinds.append(after < before)  # rows grow downwards
    return kinds


def check_frequency_markers(label, shot, column_seconds):
    """Where Freq.(2) reads a frequency the markers span its period within half a column;
    where it reads a word no time is shown. Returns the faults."""
    readouts = readout_values(shot)
    frequency = quantity(readouts.get("Freq.(2)", ""))
    texts = marker_texts(shot)
    if not frequency:
        if "X" in texts or "1/X" in texts:
            return ["%s: dX %s, 1/dX %s beside Freq.(2) %s" % (
                label, texts.get("X"), texts.get("1/X"), readouts.get("Freq.(2)"))]
        return []
    span = quantity(texts.get("X", ""))
    if span is None or abs(span * frequency - 1) > 0.5 * column_seconds * frequency + 0.002:
        return ["%s: dX %s beside Freq.(2) %s" % (label, texts.get("X"), readouts["Freq.(2)"])]
    if "Y(2)" not in texts:
        return ["%s: the markers of Freq.(2) read %s" % (label, shot.words(PLOT))]
    return []


def zoom_record_end(name, argv):
    """A record taken at 100 us/div, main 500 us/div, zoom 20 us/div, the zoom window
    stepped right across the record's end and back, twice. Where Freq.(2) reads a
    frequency its markers span that period (within half a zoom column where they stand in
    the zoom pane, half a main column where they come from the main window) and, in the
    zoom pane, stand on two crossings of one kind; where it says a word no time is shown,
    and where every readout says one ("No Signal") no marker at all."""
    steps = 16
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, *["TDIV_DOWN"] * 3)  # 100 us/div
        four_readouts(s)
        s.press("RUN_STOP", wait=1500)
        s.press("HORIZONTAL", wait=900).press("F2", wait=1500)  # zoom
        s.press("HORIZONTAL", wait=900).press("F1", wait=1500).press("TDIV_UP", "TDIV_UP", wait=900)  # main 500 us
        s.press("F2", wait=1500).press("MEASURE").press(*["TDIV_DOWN"] * 3, wait=1500)  # zoom 20 us/div
        # The zoom window 905.6 us right of the trigger: a held key speeds up.
        s.hold("HPOS_RIGHT", 20, wait=300).hold("HPOS_RIGHT", 40, wait=300)
        for _ in range(3):
            s.hold("HPOS_RIGHT", 5, wait=100)
        # Each view once the stopped screen shows it and stands still: the next measurement
        # pass and frame have come.
        s.dump_when("walk0_right00", stopped_at(500e-6), still=True)
        labels = ["walk0_right00"]
        for walk in range(2):
            for direction, key in (("right", "HPOS_RIGHT"), ("back", "HPOS_LEFT")):
                for step in range(1, steps + 1):
                    label = "walk%d_%s%02d" % (walk, direction, step)
                    s.hold(key, 5, wait=0).dump_when(label, stopped_at(500e-6), still=True)
                    labels.append(label)
    shots = [(label, s.shot(label)) for label in labels]
    for label, shot in (shots[0], shots[-1]):
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
        assert abs(scale(shot, TIME_DIV) - 500e-6) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
    wrong, in_pane, beyond = [], 0, 0
    for label, shot in shots:
        readouts = readout_values(shot)
        frequency = quantity(readouts.get("Freq.(2)", ""))
        columns = marker_columns(shot, ZOOM_PANE)
        kinds = crossing_kinds(shot, columns)
        on_trace = len(columns) == 2 and None not in kinds
        wrong += check_frequency_markers(label, shot, (20e-6 if on_trace else 500e-6) / 50)
        if frequency and on_trace:
            in_pane += Trace(shot, CH2, ZOOM_PANE).columns() < 550  # the pane shows the record's end
            if kinds[0] != kinds[1]:
                wrong.append("%s: markers at columns %s on a rising and a falling crossing" % (label, columns))
        if all(not quantity(v) for v in readouts.values()):
            beyond += 1
            if marker_pixels(shot) or marker_texts(shot):
                wrong.append("%s: every readout says a word, the plot shows markers %s" % (
                    label, marker_texts(shot)))
    assert not wrong, "; ".join(wrong)
    assert in_pane >= 8, "the zoom pane never showed the record's end with markers in it"
    assert beyond >= 4, "the zoom window never went past the record's end"


def coarser_base(name, argv):
    """At 200 us/div the markers of Freq.(2) span its period (100 us beside 10.000 kHz);
    stopped, the record shown at 500 us/div to 5 ms/div and back, twice: Freq.(2) reads its
    10 kHz from the record's own samples (50 a period) wherever its period is drawn two
    columns wide or more (500 us/div to 2 ms/div: 50 down to 2.5 columns), and the markers
    span its period; at 5 ms/div, a period in one column, it reads "No Edges" and the
    markers follow Pk-Pk(2), with no time shown and dY(2) channel 2's peak to peak in its
    own scale."""
    bases = [("TDIV_UP", time_div) for time_div in (500e-6, 1e-3, 2e-3, 5e-3)] + [
        ("TDIV_DOWN", time_div) for time_div in (2e-3, 1e-3, 500e-6, 200e-6)]

    def running(shot):
        assert not shot.has("Stop", RUN_STATE), shot.words(RUN_STATE)
        assert abs((quantity(readout_values(shot).get("Freq.(2)", "")) or 0) - 1e4) < 1, shot.words(INFO_LINE)

    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, "TDIV_DOWN", "TDIV_DOWN")  # 200 us/div
        four_readouts(s)
        s.press("RUN_STOP", wait=1500).press("RUN_STOP", wait=0)  # closes the dialog, runs again
        s.dump_when("running", running)
        # Each view once the stopped screen shows it and stands still.
        s.press("RUN_STOP", wait=0).dump_when("stopped", stopped_at(200e-6), still=True)
        labels = ["running", "stopped"]
        for walk in range(2):
            for step, (key, time_div) in enumerate(bases):
                label = "walk%d_%02d" % (walk, step)
                s.press(key, wait=0).dump_when(label, stopped_at(time_div), still=True)
                labels.append(label)
    wrong, no_edges = [], 0
    for label in labels:
        shot = s.shot(label)
        readouts = readout_values(shot)
        texts = marker_texts(shot)
        wrong += check_frequency_markers(label, shot, scale(shot, TIME_DIV) / 50)
        if "Y(1)" in texts:
            wrong.append("%s: dY(1) %s while the markers follow channel 2" % (label, texts["Y(1)"]))
        frequency = quantity(readouts.get("Freq.(2)", ""))
        coarsest = abs(scale(shot, TIME_DIV) - 5e-3) < 1e-9
        if not coarsest and (frequency is None or abs(frequency - 1e4) > 100):
            wrong.append("%s: Freq.(2) %s where the record's samples hold its 10 kHz" % (
                label, readouts.get("Freq.(2)")))
        if frequency is None:
            no_edges += coarsest
            swing = quantity(readouts.get("Pk-Pk(2)", ""))
            level = quantity(texts.get("Y(2)", ""))
            if swing is None or level is None or abs(level - swing) > 0.03:
                wrong.append("%s: dY(2) %s beside Pk-Pk(2) %s" % (label, texts.get("Y(2)"), readouts.get("Pk-Pk(2)")))
    running(s.shot("running"))
    assert not wrong, "; ".join(wrong)
    assert no_edges == 2, "Freq.(2) read the word in %d views at 5 ms/div, 2 expected" % no_edges


def fast_pulse_texts(name, argv):
    """The 1 GS/s model at 5 ns/div, channel 1 a 66.7 MHz pulse of 10 % (1.5 ns: a sample
    or two, so one record draws every pulse and the next every other) with the markers of
    Freq.(1), in the Acquire menu, whose information line shows dX and 1/dX beside them.
    Running in Normal, Peak detect, High resolution and Average, and stopped: every dump
    reads in the line the distance of the marker lines it shows and its reciprocal (the
    line once read the texts of other records' markers: "16.00 ns" beside lines 30 ns
    apart in 16 to 21 of 32 running dumps a mode)."""
    column = 5e-9 / 50
    modes = (("F1", "normal"), ("F2", "peak"), ("F3", "hi_res"), ("F4", "average"))
    plot = (40, PLOT[1], PLOT[2], PLOT[3])  # plot column 0 too: a marker may stand there

    def running(shot):
        assert not shot.has("Stop", RUN_STATE) and abs(scale(shot, TIME_DIV) - 5e-9) < 1e-15, shot.words(RUN_STATE)

    labels = []
    with Scenario(name, argv, prepare=one_giga_model, board=["ch1.duty=0.1", "ch1.frequency=66666667"]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 22, wait=250)  # 1 V/div; the finest, 5 ns/div
        s.press("MEASURE", "F2", "PAGE_NEXT", "F3").press("MEASURE", wait=2000)  # Freq.(1) and its markers
        s.press("ACQUIRE")
        for key, mode in modes:
            s.press(key, wait=2000)
            for dump in range(12):
                labels.append("%s%02d" % (mode, dump))
                s.dump_when(labels[-1], running)
        s.press("RUN_STOP", wait=0)
        for dump in range(2):
            labels.append("stopped%d" % dump)
            s.dump_when(labels[-1], stopped_at(5e-9), still=True)
    wrong, distances = [], set()
    for label in labels:
        shot = s.shot(label)
        columns = marker_columns(shot, plot)
        lines = {t.text.split(" = ")[0]: quantity(t.text.split(" = ", 1)[1]) for t in shot.find(r" = ", INFO_LINE)}
        between = (columns[-1] - columns[0]) * column if len(columns) == 2 else None
        seconds, hertz = lines.get("ΔX"), lines.get("1/ΔX")
        # A marker past the last column a line is drawn on (638) is drawn there: the lines
        # then stand up to a column closer than the markers.
        if between is not None and columns[-1] == 638 and seconds is not None and seconds > between + column / 2:
            between += column
        if between is None or seconds is None or hertz is None or abs(seconds - between) > column / 2 or \
                abs(hertz * between - 1) > column / 2 / between + 0.005:
            wrong.append("%s: %s beside marker lines at %s" % (label, shot.words(INFO_LINE), columns))
        elif not label.startswith("stopped"):
            distances.add(columns[1] - columns[0])
    assert not wrong, "; ".join(wrong)
    assert len(distances) >= 2, "the markers stood %s columns apart in every running dump" % distances


SCENARIOS = {
    "zoom_markers_record_end": zoom_record_end,
    "markers_coarser_base": coarser_base,
    "fast_pulse_marker_texts": fast_pulse_texts,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
