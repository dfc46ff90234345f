"""A stopped record viewed at coarser time bases reads what it read at its own: on the
2 GS/s model (the default) and the 1 GS/s model, channel 1 at 1 V/div (the 1 kHz square
from 0 V to 3 V) with its average, RMS, standard deviation and peak-to-peak, taken at
50 us/div and viewed one to three steps coarser; and its frequency, period and duty,
taken at 100 us/div (the 1 GS/s model: 200 us/div) and viewed three steps coarser."""
import os

from harness import INFO_LINE, Scenario, Trace, quantity, scenario_main
from scope import CH1, DELAY, RUN_STATE, TIME_DIV, readout_values, scale

# Readouts of channel 1 chosen in the measurement dialog, which opens on Delay: the moves
# from the previous choice to each and the readout's name.
LEVELS = (
    (("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT"), "Avg(1)"),
    (("PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT"), "RMS DC(1)"),
    (("PAGE_BACK", "NAME_RIGHT"), "Std Dev.(1)"),
    (("PAGE_BACK", "PAGE_BACK", "NAME_LEFT", "NAME_LEFT"), "Pk-Pk(1)"),
)
TIMES = (
    (("PAGE_NEXT",), "Freq.(1)"),
    (("NAME_RIGHT",), "Period(1)"),
    (("PAGE_BACK", "NAME_RIGHT"), "+Duty(1)"),
)


def one_giga_model(root):
    """The 1 GS/s model: the board reports model 2 and the calibration table names it."""
    with open(os.path.join(root, "Board.cfg"), "w") as cfg:
        cfg.write("model = 2\n")
    path = os.path.join(root, "NAND Flash", "CalDual.txt")
    with open(path, newline="") as table:
        lines = table.read().split("\r\n")
    lines[22] = "2"  # the model line
    os.chmod(path, 0o644)
    with open(path, "w", newline="") as table:
        table.write("\r\n".join(lines))


def walk(name, argv, one_giga, readouts, time_div_downs, label):
    """Channel 1 at 1 V/div and the given readouts, at the time base `time_div_downs`
    TDIV_DOWN presses from the start; dumps running, stopped, three steps coarser one by
    one and back to the record's own time base, twice."""
    with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * time_div_downs)
        s.press("MEASURE", "F2")
        for moves, _ in readouts:
            s.press(*moves, "F3")
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500).dump("%s_stopped" % label)
        for walk_number in (1, 2):
            for step in (1, 2, 3):
                s.press("TDIV_UP", wait=1500).dump("%s_%d_up%d" % (label, walk_number, step))
            s.press("TDIV_DOWN", "TDIV_DOWN", "TDIV_DOWN", wait=1500)
    return s


def values_of(s, label, readouts, time_div):
    shot = s.shot(label)
    assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
    assert abs(scale(shot, TIME_DIV) - time_div) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
    assert Trace(shot, CH1).columns() > 20, "%s: no stopped record on the plot" % label
    got = {}
    for _, name in readouts:
        text = readout_values(shot).get(name, "")
        value = float(text.split()[0]) if text.endswith("%") else quantity(text)  # a duty reads "50.150  %"
        assert value is not None, "%s: no %s readout in %s" % (label, name, shot.words(INFO_LINE))
        got[name] = value
    return got


# The 1 GS/s model's record spans the screen only: at 100 us/div it holds one edge of each
# kind of the square, so its times are taken at 200 us/div. Each row: the readouts, the
# TDIV_DOWN presses from the start to the record's own time base, and that base and the
# three coarser ones.
RUNS = {
    "levels": ((LEVELS, 4, (50e-6, 100e-6, 200e-6, 500e-6)), (LEVELS, 4, (50e-6, 100e-6, 200e-6, 500e-6))),
    "times": ((TIMES, 3, (100e-6, 200e-6, 500e-6, 1e-3)), (TIMES, 2, (200e-6, 500e-6, 1e-3, 2e-3))),
}


def coarser_record(label, one_giga):
    """The levels of a record taken at 50 us/div at 100 us/div, 200 us/div and 500 us/div
    within 2 % of the swing of what it read at 50 us/div (one step coarser read an average
    of 361 mV and a deviation of 2.884 V); the frequency and period of a record taken at
    100 us/div at 200 us/div, 500 us/div and 1 ms/div within less than one point of the
    shown trace and its duty within 0.5 points of what it read at 100 us/div (they read
    1.004 kHz, 1.010 kHz, 1.020 kHz). Each walk is made twice."""
    readouts, downs, bases = RUNS[label][one_giga]

    def run(name, argv):
        failures = []
        s = walk(name, argv, one_giga, readouts, downs, label)
        own = values_of(s, "%s_stopped" % label, readouts, bases[0])
        for walk_number in (1, 2):
            for step in (1, 2, 3):
                shot_label = "%s_%d_up%d" % (label, walk_number, step)
                got = values_of(s, shot_label, readouts, bases[step])
                # The shown trace holds the record one display point apart (a hundredth of a
                # division of 1200-point records): the period within less than one.
                point = bases[step] / 100 / own.get("Period(1)", 1.0)
                for readout, value in got.items():
                    if readout.startswith(("Freq", "Period")):
                        ok = abs(value - own[readout]) < point * abs(own[readout])
                    elif readout.startswith("+Duty"):
                        ok = abs(value - own[readout]) <= 0.5
                    else:
                        ok = abs(value - own[readout]) <= 0.02 * 3.0
                    if not ok:
                        failures.append("%s: %s %g (at its own time base %g)" % (shot_label, readout, value, own[readout]))
        assert not failures, "; ".join(failures)

    return run


SCENARIOS = {"coarser_record_%s_%s" % (label, "1g" if one_giga else "2g"): coarser_record(label, one_giga)
             for label in RUNS for one_giga in (False, True)}


# Fall(1), Rise(1) and Period(1) chosen in the measurement dialog, which opens on Delay.
EDGES = ("NAME_RIGHT", "NAME_RIGHT", "NAME_RIGHT", "F3", "PAGE_NEXT", "F3", "NAME_LEFT", "NAME_LEFT", "F3")


def coarser_record_edges(name, argv):
    """The square at 1 V/div taken at 200 us/div, stopped and viewed at 20 ms/div, where its
    period of 1 ms takes two and a half columns and the record ten, moved a column at a time
    to either end of the screen: wherever the record shows, Fall(1) and
    Rise(1) read "< 0.8ms" or a time within two columns (1.2 ms) beside Period(1) 1 ms. The
    search for an edge's start steps two points: at the screen's right end the rise whose
    start it missed read a time from the screen's left edge (238.800 ms)."""
    steps = 12
    with Scenario(name, argv) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, "TDIV_DOWN", "TDIV_DOWN")  # 1 V/div, 200 us/div
        s.press("MEASURE", "F2", *EDGES)
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500)
        s.press(*["TDIV_UP"] * 6, wait=1500).dump("coarse")  # 20 ms/div
        # A press moves the screen a column (400 us), a held key faster: about 290 columns
        # on, then a press at a time until the record has left the screen at its left end;
        # the same to its right end.
        for key, holds, presses, label in (("HPOS_LEFT", 2, 49, "left_end"), ("HPOS_RIGHT", 4, 159, "right_end")):
            for _ in range(holds):
                s.hold(key, 10, wait=300)
            s.press(*[key] * presses, wait=100)
            for step in range(steps):
                s.press(key, wait=1500).dump("%s%02d" % (label, step))
    whole = Trace(s.shot("coarse"), CH1).columns()
    failures = []
    for end in ("left_end", "right_end"):
        # The record shows whole, then goes off the screen's edge a column at a time.
        shown = [Trace(s.shot("%s%02d" % (end, step)), CH1).columns() for step in range(steps)]
        assert whole in shown and 0 < min(shown) < whole, "%s: the record showed %s of its %d columns" % (end, shown, whole)
    for label in ["coarse"] + ["%s%02d" % (end, step) for end in ("left_end", "right_end") for step in range(steps)]:
        shot = s.shot(label)
        assert abs(scale(shot, TIME_DIV) - 20e-3) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
        values = readout_values(shot)
        for readout in ("Fall(1)", "Rise(1)"):
            text = values.get(readout, "")
            value = quantity(text)
            if text != "< 0.8ms" and (value is None or value > 1.2e-3 + 1e-9):
                failures.append("%s (delay %s): %s reads %s beside Period(1) %s" % (
                    label, shot.words(DELAY), readout, text, values.get("Period(1)")))
    assert not failures, "; ".join(failures)


SCENARIOS["coarser_record_edges"] = coarser_record_edges



if __name__ == "__main__":
    scenario_main(SCENARIOS)
