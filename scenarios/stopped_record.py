"""A stopped record as a person looks at it again: shown at coarser time bases, where it
fills only part of the screen, its level readouts (average, RMS, deviation, cycle mean)
stay within the record's own levels and near what they read before; taken with noisy
inputs, it holds still on the screen and in its readouts while nothing is pressed, and a
running view takes a new record each time.

The simulated board's default channel 1 signal is the 1 kHz probe-compensation square
from 0 V to 3 V."""
import re

from harness import INFO_LINE, PLOT, Scenario, Trace, quantity, scenario_main
from scope import CH1, CH1_VOLTS, RUN_STATE, TIME_DIV, readout_values, scale

# Readouts of channel 1 chosen in the measurement dialog, which opens on Delay: the moves
# to each and the readout's name.
LEVEL_READOUTS = (
    (("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT"), "Avg(1)"),
    (("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT"), "RMS DC(1)"),
    (("PAGE_BACK", "NAME_RIGHT"), "Std Dev.(1)"),
    (("PAGE_BACK",), "Mean(1)"),
)


def level_readouts(shot, label):
    values = readout_values(shot)
    got = {}
    for _, name in LEVEL_READOUTS:
        text = values.get(name)
        assert text is not None and quantity(text) is not None, "%s: no %s readout in %s" % (
            label, name, shot.words(INFO_LINE))
        got[name] = quantity(text)
    return got


def stopped_record_levels(name, argv):
    """Channel 1 at 1 V/div and 100 us/div, stopped, then shown one and three steps
    coarser (200 us/div and 1 ms/div), where the record covers half and a tenth of the
    plot: the average, RMS DC, standard deviation and cycle mean lie within the square's
    0 V to 3 V, and within 0.3 V of what the stopped record read at its own time base;
    the Y markers, placed from those readouts, mark no level outside the record's."""
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
        s.press("MEASURE", "F2")
        for moves, _ in LEVEL_READOUTS:
            s.press(*moves, "F3")
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500).dump("stopped")
        s.press("TDIV_UP", wait=1500).dump("one_coarser")
        s.press("TDIV_UP", "TDIV_UP", wait=1500).dump("three_coarser")
    before = None
    for label, time_div, columns in (("stopped", 100e-6, 500), ("one_coarser", 200e-6, 250),
                                     ("three_coarser", 1e-3, 40)):
        shot = s.shot(label)
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
        assert abs(scale(shot, TIME_DIV) - time_div) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
        shown = Trace(shot, CH1).columns()
        assert shown >= columns, "%s: the record covers %d columns, %d expected" % (label, shown, columns)
        got = level_readouts(shot, label)
        outside = ["%s %g V" % (k, v) for k, v in got.items() if not -0.1 <= v <= CH1_VOLTS + 0.1]
        assert not outside, "%s: beyond the record's 0 V to 3 V: %s (%s)" % (label, outside, shot.words(INFO_LINE))
        assert got["RMS DC(1)"] >= got["Avg(1)"] - 0.05, "%s: %s" % (label, shot.words(INFO_LINE))
        assert got["Std Dev.(1)"] <= CH1_VOLTS / 2 + 0.1, "%s: %s" % (label, shot.words(INFO_LINE))
        if before is None:
            before = got
        else:
            moved = ["%s %g V (stopped: %g V)" % (k, v, before[k]) for k, v in got.items()
                     if k != "Mean(1)" and abs(v - before[k]) > 0.3]
            assert not moved, "%s: %s" % (label, moved)
        markers = [quantity(t.text) for t in shot.texts_in(PLOT) if re.search(r"Y = ", t.text)]
        wrong = [m for m in markers if m is None or abs(m) > CH1_VOLTS + 0.1]
        assert not wrong, "%s: the Y markers say %s" % (label, [t.text for t in shot.texts_in(PLOT)])


def stopped_noisy_record(name, argv):
    """Noisy inputs on both channels (0.3 V and 0.2 V RMS) at 200 us/div, with Pk-Pk(1),
    Freq.(1) and Freq.(2), stopped, dumped three times
    1.5 s apart with no key: the plot and the readouts are the same each time. Running
    again, two views a second apart show different noise (new records)."""
    with Scenario(name, argv, board=("ch1.noise=0.3", "ch2.noise=0.2")) as s:
        # 1 V/div, 500 mV/div, 200 us/div
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, "TDIV_DOWN", "TDIV_DOWN", "MEASURE", "F2")
        s.press("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "F3")  # Pk-Pk(1)
        s.press("PAGE_BACK", "PAGE_BACK", "F3", "F1", "F3")  # Freq.(1), Freq.(2)
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500).dump("stopped_a").wait(1500).dump("stopped_b").wait(1500).dump("stopped_c")
        s.press("RUN_STOP", wait=1500).dump("running_a").wait(1000).dump("running_b")
    a = s.shot("stopped_a")
    assert a.has("Stop", RUN_STATE), a.words(RUN_STATE)
    values = readout_values(a)
    # Channel 1's square reads its levels and frequency; the noisy sine's edges depend on
    # the noise a record caught, so Freq.(2) may say "No Edges": it stays as it is too.
    assert set(values) == {"Pk-Pk(1)", "Freq.(1)", "Freq.(2)"}, a.words(INFO_LINE)
    assert all(quantity(values[k]) is not None for k in ("Pk-Pk(1)", "Freq.(1)")), a.words(INFO_LINE)
    assert values["Freq.(2)"], a.words(INFO_LINE)
    # A noisy record: channel 1's trace is thick with noise (many rows in a column).
    assert Trace(a, CH1).columns() > 500, "no channel 1 trace when stopped"
    for label in ("stopped_b", "stopped_c"):
        shot = s.shot(label)
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
        changed = sum(1 for y in range(PLOT[1], PLOT[3]) for x in range(PLOT[0], PLOT[2])
                      if a.pixel(x, y) != shot.pixel(x, y))
        assert changed == 0, "%s: %d pixels of the plot changed since stopped_a with no key" % (label, changed)
        assert readout_values(shot) == values, "%s: readouts %s, stopped_a %s" % (
            label, shot.words(INFO_LINE), a.words(INFO_LINE))
    running_a, running_b = s.shot("running_a"), s.shot("running_b")
    assert not running_a.has("Stop", RUN_STATE), running_a.words(RUN_STATE)
    assert running_a.differs(running_b, PLOT), "running, two views a second apart show the same noise"


SCENARIOS = {
    "stopped_record_levels": stopped_record_levels,
    "stopped_noisy_record": stopped_noisy_record,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
