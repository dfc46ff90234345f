"""A stopped record viewed at another time base and position reads what its own trace on
the screen shows: moved sideways one step coarser, its frequency, period and duty are the
1 kHz square's, never "No Edges" beside a plot of several periods; moved before the stop
and viewed finer, where it leaves part of the screen empty, its average and deviation are
those of the trace drawn (a deviation of 3.256 V was read for a 0 V to 3 V square).

The simulated board's default channel 1 signal is the 1 kHz probe-compensation square
from 0 V to 3 V."""
import contextlib
import math

from coarser_record import one_giga_model
from harness import INFO_LINE, PLOT, Scenario, Trace, quantity, scenario_main
from remote import free_port
from scale_keys import ask
from scope import CH1, CH1_HERTZ, CH1_VOLTS, DELAY, DIV_Y, RUN_STATE, TIME_DIV, readout_values, scale

# Readouts of channel 1 chosen in the measurement dialog, which opens on Delay: the moves
# from the previous choice to each and the readout's name (the dialog's rows hold four
# names, and a move left or right stays in its row).
TIMES = (
    (("PAGE_NEXT",), "Freq.(1)"),
    (("NAME_RIGHT",), "Period(1)"),
    (("PAGE_BACK", "NAME_RIGHT"), "+Duty(1)"),
)
LEVELS = (
    (("PAGE_NEXT",), "Freq.(1)"),
    (("PAGE_BACK", "NAME_RIGHT", "NAME_RIGHT"), "+Duty(1)"),
    (("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "NAME_LEFT"), "Avg(1)"),
    (("PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT"), "Std Dev.(1)"),
)


def choose(s, readouts):
    s.press("MEASURE", "F2")
    for moves, _ in readouts:
        s.press(*moves, "F3")
    s.press("MEASURE", wait=2000)


def number(text):
    """A readout's value: volts, hertz, seconds or percent; None for a word."""
    if text.endswith("%"):
        try:
            return float(text.split()[0])
        except ValueError:
            return None
    return quantity(text)


def stopped(shot, label, time_div):
    assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
    assert abs(scale(shot, TIME_DIV) - time_div) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))


def stopped_panned_coarser(name, argv):
    """The square at 1 V/div and 100 us/div with Freq.(1), Period(1) and +Duty(1),
    stopped, viewed at 200 us/div and held 6 and 6 more position steps left, right back to
    the middle (a held position key stops there), 6 steps right and left back to the
    middle, twice: every view reads 1 kHz, 1 ms and 50 % (within 2 % and half a percent),
    the plot showing several of its periods (they read "No Edges" and 0.000 % once the
    record left the screen's middle)."""
    # Each hold: the key, its repeats, the dump's label and the sign of the delay it leaves.
    walk = (("HPOS_LEFT", 6, "left6", 1), ("HPOS_LEFT", 6, "left12", 1), ("HPOS_RIGHT", 18, "centre", 0),
            ("HPOS_RIGHT", 6, "right6", -1), ("HPOS_LEFT", 12, "back", 0))
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
        choose(s, TIMES)
        s.press("RUN_STOP", wait=1500)
        s.press("TDIV_UP", wait=1500).dump("coarser")
        for walk_number in (1, 2):
            for key, repeats, label, _ in walk:
                s.hold(key, repeats, wait=1500).dump("%s_%d" % (label, walk_number))
    failures = []
    labels = [("coarser", 0)] + [("%s_%d" % (label, n), sign) for n in (1, 2) for _, _, label, sign in walk]
    for label, sign in labels:
        shot = s.shot(label)
        stopped(shot, label, 200e-6)
        delay = quantity(shot.words(DELAY)) or 0.0
        assert (delay > 1e-6) - (delay < -1e-6) == sign, "%s: the delay is %s" % (label, shot.words(DELAY))
        edges = Trace(shot, CH1).edges()
        assert edges >= 3, "%s: the plot shows %d edges of the square" % (label, edges)
        values = readout_values(shot)
        got = {readout: number(values.get(readout, "")) for _, readout in TIMES}
        wanted = {"Freq.(1)": (CH1_HERTZ, 0.02 * CH1_HERTZ), "Period(1)": (1 / CH1_HERTZ, 0.02 / CH1_HERTZ),
                  "+Duty(1)": (50.0, 0.6)}
        for readout, (value, slack) in wanted.items():
            if got[readout] is None or abs(got[readout] - value) > slack:
                failures.append("%s: %s %s beside %d edges" % (label, readout, values.get(readout), edges))
    assert not failures, "; ".join(failures)


def screen_levels(shot):
    """The square's average and deviation as the trace drawn shows them: the share of its
    columns at the upper level (channel 1 at 1 V/div: 0 V on the plot's middle row, 3 V
    three divisions up)."""
    trace = Trace(shot, CH1)
    half_way = (PLOT[1] + PLOT[3]) / 2 - 1.5 * DIV_Y
    high = sum(1 for top, bottom in trace.spans.values() if (top + bottom) / 2 < half_way)
    share = high / trace.columns()
    return CH1_VOLTS * share, CH1_VOLTS * (share * (1 - share)) ** 0.5, trace.columns()


def moved_finer(one_giga, moves, finer):
    """The square at 1 V/div (channel 2 at its fourth finer range) and 100 us/div with
    Freq.(1), +Duty(1), Avg(1) and Std Dev.(1), moved `moves` position steps right,
    stopped and viewed at each time base of `finer` in turn, twice: the average and the
    deviation within 0.2 V of the trace the screen draws, the deviation at most half the
    square's 3 V, and the average within its 0 V to 3 V; the markers, which follow
    Std Dev.(1), show no time (they read dX 600 us, 1/dX 1.67 kHz beside it)."""

    def run(name, argv):
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, *["TDIV_DOWN"] * 3)
            s.hold("HPOS_RIGHT", moves, wait=1500)
            choose(s, LEVELS)
            s.press("RUN_STOP", wait=1500)
            for walk_number in (1, 2):
                for step, _ in enumerate(finer):
                    s.press("TDIV_DOWN", wait=1500).dump("finer%d_%d" % (step + 1, walk_number))
                s.press(*["TDIV_UP"] * len(finer), wait=1500)
        failures = []
        for walk_number in (1, 2):
            for step, time_div in enumerate(finer):
                label = "finer%d_%d" % (step + 1, walk_number)
                shot = s.shot(label)
                stopped(shot, label, time_div)
                values = readout_values(shot)
                average, deviation = number(values.get("Avg(1)", "")), number(values.get("Std Dev.(1)", ""))
                assert average is not None and deviation is not None, "%s: %s" % (label, shot.words(INFO_LINE))
                drawn_average, drawn_deviation, columns = screen_levels(shot)
                times = [t.text for t in shot.texts_in(PLOT) if "X = " in t.text]
                if times:
                    failures.append("%s: %s beside Std Dev.(1) %s" % (label, times, values["Std Dev.(1)"]))
                if not -0.05 <= average <= CH1_VOLTS + 0.05 or deviation > CH1_VOLTS / 2 + 0.05:
                    failures.append("%s: Avg(1) %s, Std Dev.(1) %s for a 0 V to 3 V square" % (
                        label, values["Avg(1)"], values["Std Dev.(1)"]))
                elif abs(average - drawn_average) > 0.2 or abs(deviation - drawn_deviation) > 0.2:
                    failures.append("%s: Avg(1) %s, Std Dev.(1) %s beside a trace of %d columns reading %.3f V, %.3f V"
                                    % (label, values["Avg(1)"], values["Std Dev.(1)"], columns, drawn_average,
                                       drawn_deviation))
        assert not failures, "; ".join(failures)

    return run


@contextlib.contextmanager
def stopped_square(name, argv, one_giga, port):
    """The square at 1 V/div and 100 us/div with the LEVELS readouts, stopped, on the
    1 GS/s model or the default one, its remote port at `port`."""
    with Scenario(name, argv, prepare=one_giga_model if one_giga else None,
                  options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, *["TDIV_DOWN"] * 3)
        choose(s, LEVELS)
        s.press("RUN_STOP", wait=1500)
        yield s


def levels_of(shot, label):
    values = readout_values(shot)
    got = {name: number(values.get(name, "")) for _, name in LEVELS}
    return values, got


def record_end_inside(one_giga):
    """The square at 1 V/div and 100 us/div with Freq.(1), +Duty(1), Avg(1) and Std Dev.(1),
    stopped, its delay set over the port so that the record's end, then its start, stands
    one column inside the screen: the readouts measure the one sample left there (Avg(1)
    0 V or 3 V, Std Dev.(1) 0 V, the times "No Edges"), the port's Max, Min and Pk-Pk
    agree (they read Avg(1) -5.333 V, Max 0 V, Min 5.333 V, Pk-Pk -5.333 V), and no
    marker stands at a level nothing on the screen holds (the screen's bottom)."""
    columns = b"00599" if one_giga else b"00799"

    def run(name, argv):
        port = free_port()
        answers = {}
        with stopped_square(name, argv, one_giga, port) as s:
            s.host(lambda: answers.update(time=ask(port, b"$XQVRQ,TIME,")))
            for sign in b"+-":
                label = "record_end" if sign == ord("+") else "record_start"
                s.host(lambda sign=sign: ask(port, b"$XQVRS,TIME," + answers["time"][12:13] + b"," +
                                             bytes([sign]) + columns + b","))
                s.wait(2000).dump(label)
                s.host(lambda label=label: answers.update({label: ask(port, b"$XQVRQ,FMEA,")}))
        failures = []
        for label, level in (("record_end", 0.0), ("record_start", CH1_VOLTS)):
            shot = s.shot(label)
            values, got = levels_of(shot, label)
            fmea = answers.get(label, b"").decode("latin-1")
            assert fmea.startswith("$XQVRR,FMEA,"), "%s: FMEA answered %r" % (label, fmea)
            fields = fmea[len("$XQVRR,FMEA,"):].split(",")
            port_levels = {name: quantity(fields[slot - 1]) for name, slot in (("Max", 18), ("Min", 19), ("Pk-Pk", 21))}
            if got["Avg(1)"] is None or abs(got["Avg(1)"] - level) > 0.05 or got["Std Dev.(1)"] != 0.0:
                failures.append("%s: Avg(1) %s, Std Dev.(1) %s for one sample at %g V" % (
                    label, values.get("Avg(1)"), values.get("Std Dev.(1)"), level))
            for readout in ("Freq.(1)", "+Duty(1)"):
                if values.get(readout) != "No Edges":
                    failures.append("%s: %s %s beside one sample" % (label, readout, values.get(readout)))
            wanted = {"Max": level, "Min": level, "Pk-Pk": 0.0}
            wrong = ["%s %s" % (k, fields[slot - 1]) for k, slot in (("Max", 18), ("Min", 19), ("Pk-Pk", 21))
                     if port_levels[k] is None or abs(port_levels[k] - wanted[k]) > 0.05]
            if wrong:
                failures.append("%s: the port answers %s for one sample at %g V" % (label, wrong, level))
            markers = [t.text for t in shot.texts_in(PLOT) if "Y" in t.text and quantity(t.text) not in (None, 0.0)]
            if markers:
                failures.append("%s: markers %s beside Std Dev.(1) %s" % (label, markers, values.get("Std Dev.(1)")))
        assert not failures, "; ".join(failures)

    return run


def viewed_coarsest(one_giga):
    """The square at 1 V/div and 100 us/div with Freq.(1), +Duty(1), Avg(1) and Std Dev.(1),
    stopped and viewed five, six and seven steps coarser (5, 10 and 20 ms/div), where the
    2 GS/s model's record shrinks to 20, 10 and 5 columns: the port's Max and Min are the
    square's 3 V and 0 V, Avg(1) its middle within 0.1 V at each (seven steps coarser it
    read 1.800 V on the 2 GS/s model and 2.000 V on the 1 GS/s model, the mean of the
    screen's points five a period, not of the record's own samples; six and seven steps
    once read Avg(1) 2.250 V and 3.000 V, Min = Max = 3.000 V, the screen drawing a part of
    the record as the whole). Five and six steps, 20 and 10 samples a period, read its
    frequency within 1 % (they read "No Edges", then 1.053 kHz and "No Edges" from a period
    counted one sample short)."""

    def run(name, argv):
        port = free_port()
        answers = {}
        with stopped_square(name, argv, one_giga, port) as s:
            s.press(*["TDIV_UP"] * 5, wait=1500)
            for steps in (5, 6, 7):
                if steps > 5:
                    s.press("TDIV_UP", wait=1500)
                s.wait(1500).dump("coarser%d" % steps)
                s.host(lambda steps=steps: answers.update({steps: ask(port, b"$XQVRQ,FMEA,")}))
        failures = []
        for steps, time_div in ((5, 5e-3), (6, 10e-3), (7, 20e-3)):
            label = "coarser%d" % steps
            shot = s.shot(label)
            stopped(shot, label, time_div)
            values, got = levels_of(shot, label)
            fields = answers.get(steps, b"").decode("latin-1")[len("$XQVRR,FMEA,"):].split(",")
            assert len(fields) > 21, "%s: FMEA answered %r" % (label, answers.get(steps))
            high, low = quantity(fields[17]), quantity(fields[18])
            if high is None or low is None or abs(high - CH1_VOLTS) > 0.05 or abs(low) > 0.05:
                failures.append("%s: Max %s, Min %s for the 0 V to 3 V square" % (label, fields[17], fields[18]))
            # The record's own samples hold as many high as low ones.
            if got["Avg(1)"] is None or abs(got["Avg(1)"] - CH1_VOLTS / 2) > 0.1:
                failures.append("%s: Avg(1) %s for the 0 V to 3 V square" % (label, values.get("Avg(1)")))
            if got["Std Dev.(1)"] is None or got["Std Dev.(1)"] > CH1_VOLTS / 2 + 0.05:
                failures.append("%s: Std Dev.(1) %s" % (label, values.get("Std Dev.(1)")))
            if steps < 7:
                # Whole samples a period: the period counted in them is the square's own.
                hertz = got["Freq.(1)"]
                if hertz is None or abs(hertz - CH1_HERTZ) > CH1_HERTZ / 100:
                    failures.append("%s: Freq.(1) %s beside its period" % (label, values.get("Freq.(1)")))
        assert not failures, "; ".join(failures)

    return run


# FMEA's fields of channel 1 (MeasureResultIndex 1 to 30, the field before it) that are
# levels of the signal: Avg, Base, Max, Min, Top.
LEVEL_FIELDS = {"Avg": 14, "Base": 15, "Max": 18, "Min": 19, "Top": 24}


def dc_beyond_screen(one_giga, volts):
    """A DC of `volts` at 1 V/div, wholly beyond the screen's +-4 V, with Avg(1) shown: its
    Avg(1) and the port's Avg, Base, Max, Min and Top read the screen's bound with its sign
    (">4.000 V" above, "<-4.000 V" below), running and stopped alike, and Pk-Pk and
    Amplitude no negative span. (They read Max -5.292 V beside Min "<-4.000 V", Pk-Pk
    ">-1.292 V", and Avg -5.292 V running, -4.021 V stopped.)"""
    bound = "%s%.3f V" % ((">", 4.0) if volts > 0 else ("<", -4.0))

    def run(name, argv):
        port = free_port()
        answers = {}
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None,
                      board=["ch1.waveform=dc", "ch1.offset=%g" % volts],
                      options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)
            choose(s, LEVELS)
            for label in ("running", "stopped"):
                if label == "stopped":
                    s.press("RUN_STOP", wait=1500)
                s.wait(1500).dump(label)
                s.host(lambda label=label: answers.update({label: ask(port, b"$XQVRQ,FMEA,")}))
        failures = []
        for label in ("running", "stopped"):
            shot = s.shot(label)
            values = readout_values(shot)
            fields = answers.get(label, b"").decode("latin-1")[len("$XQVRR,FMEA,"):].split(",")
            assert len(fields) > 25, "%s: FMEA answered %r" % (label, answers.get(label))
            if values.get("Avg(1)") != bound:
                failures.append("%s: Avg(1) %s" % (label, values.get("Avg(1)")))
            for field, slot in LEVEL_FIELDS.items():
                if fields[slot - 1] != bound:
                    failures.append("%s: %s %s" % (label, field, fields[slot - 1]))
            for field, slot in (("Amplitude", 13), ("Pk-Pk", 21)):
                span = quantity(fields[slot - 1])
                if span is None or span < 0:
                    failures.append("%s: %s %s" % (label, field, fields[slot - 1]))
        assert not failures, "; ".join(failures)

    return run


def noisy_hi_res_coarser(name, argv):
    """A level of 0 V with 0.7 V RMS of noise at 1 V/div and 100 us/div in High
    resolution (the Acquire menu's third key) with Avg(1) and Std Dev.(1), stopped, then viewed one
    and two steps coarser: Std Dev.(1) and the port's Max and Min read what the record's own
    view reads: Std Dev.(1) within a quarter, Max and Min as far out at least and within the
    means' noise (coarser they read the samples as taken, not the means of ten High resolution
    shows: Std Dev 45 % more, Max and Min twice as far out)."""
    port = free_port()
    answers = {}
    with Scenario(name, argv, board=["ch1.waveform=dc", "ch1.offset=0", "ch1.noise=0.7"],
                  options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
        s.press("ACQUIRE", "F3", wait=1000)  # High resolution
        choose(s, LEVELS)
        s.press("RUN_STOP", wait=1500)
        for label in ("own", "coarser1", "coarser2"):
            if label != "own":
                s.press("TDIV_UP", wait=1500)
            s.wait(1500).dump(label)
            s.host(lambda label=label: answers.update({label: ask(port, b"$XQVRQ,FMEA,")}))
    read = {}
    for label, time_div in (("own", 100e-6), ("coarser1", 200e-6), ("coarser2", 500e-6)):
        shot = s.shot(label)
        stopped(shot, label, time_div)
        values, got = levels_of(shot, label)
        fields = answers.get(label, b"").decode("latin-1")[len("$XQVRR,FMEA,"):].split(",")
        assert len(fields) > 21, "%s: FMEA answered %r" % (label, answers.get(label))
        read[label] = {"Std Dev.(1)": got["Std Dev.(1)"], "Max": quantity(fields[17]), "Min": quantity(fields[18])}
        assert None not in read[label].values(), "%s: Std Dev.(1) %s, Max %s, Min %s" % (
            label, values.get("Std Dev.(1)"), fields[17], fields[18])
    own = read["own"]
    assert own["Std Dev.(1)"] > 0.05, "own: Std Dev.(1) %s V of the noise" % own["Std Dev.(1)"]
    # A coarser view shows more of the record, so its extremes may stand further out than the
    # own view's, as far as the means' noise reaches: six of the means' deviations. Std Dev.(1)
    # reads the screen's work points, each the mean of two of the means of ten, so the means
    # themselves deviate sqrt(2) times as much (six of Std Dev.(1) was four of theirs, which one
    # of the record's 2,000 means passes in about one record of six). The samples as taken
    # reach nearly twice as far as this bound.
    reach = 6 * math.sqrt(2) * own["Std Dev.(1)"]
    failures = []
    for label in ("coarser1", "coarser2"):
        value = read[label]["Std Dev.(1)"]
        if abs(value - own["Std Dev.(1)"]) > 0.25 * own["Std Dev.(1)"]:
            failures.append("%s: Std Dev.(1) %.3f V, its own view %.3f V" % (label, value, own["Std Dev.(1)"]))
        for field in ("Max", "Min"):
            value = read[label][field]
            if not 0.75 * abs(own[field]) <= abs(value) <= reach:
                failures.append("%s: %s %.3f V, its own view %.3f V, the means' noise reaching %.3f V" % (
                    label, field, value, own[field], reach))
    assert not failures, "; ".join(failures)


SCENARIOS = {
    "stopped_panned_coarser": stopped_panned_coarser,
    # The default model moved to -1.00 ms, viewed at 50 us/div; the 1 GS/s model moved to
    # -220 us, viewed at 50 us/div, 20 us/div and 10 us/div.
    "stopped_moved_finer_2g": moved_finer(False, 30, (50e-6,)),
    "stopped_moved_finer_1g": moved_finer(True, 10, (50e-6, 20e-6, 10e-6)),
    "stopped_record_end_inside_2g": record_end_inside(False),
    "stopped_record_end_inside_1g": record_end_inside(True),
    "stopped_viewed_coarsest_2g": viewed_coarsest(False),
    "stopped_viewed_coarsest_1g": viewed_coarsest(True),
    "dc_below_screen_2g": dc_beyond_screen(False, -5.0),
    "dc_above_screen_1g": dc_beyond_screen(True, 5.0),
    "stopped_noisy_hi_res_coarser": noisy_hi_res_coarser,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
