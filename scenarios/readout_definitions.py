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

The simulated board's default channel 1 signal is the 1 kHz probe-compensation square
from 0 V to 3 V."""
import re

from coarser_record import one_giga_model
from harness import Scenario, quantity, scenario_main
from scope import DELAY, RUN_STATE, readout_values, scale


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


SCENARIOS = {
    "pretrigger_limit_readouts_2g": pretrigger_limit(False),
    "pretrigger_limit_readouts_1g": pretrigger_limit(True),
    "single_edge_levels_2g": single_edge(False),
    "single_edge_levels_1g": single_edge(True),
    "peak_detect_band_levels": peak_detect_band,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
