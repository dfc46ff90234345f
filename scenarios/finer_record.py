"""A stopped record viewed at finer time bases keeps its signal's time: on the 1 GS/s
model a record taken at 200 us/div and viewed two steps finer (50 us/div) shows and reads
channel 2's 10 kHz sine with its own period. That view's points lie 12.5 record addresses
apart, which one read-out of whole steps cannot place (it read them 12 apart: 9.524 kHz,
dX 105 us, a trace 104 columns a period).

The simulated board's channel 2 carries a 10 kHz sine of 2 V peak to peak."""
from coarser_record import LEVELS, one_giga_model
from harness import INFO_LINE, PLOT, Scenario, Trace, quantity, scenario_main
from remote import free_port
from scope import CH1, CH2, CH2_HERTZ, DELAY, RUN_STATE, TIME_DIV, readout_values, scale

DIV_X = 50  # plot columns per division


def rising_crossings(shot):
    """The columns where channel 2's trace rises through the middle of its swing."""
    trace = Trace(shot, CH2)
    middle = (trace.top() + trace.bottom()) / 2
    columns, below = [], None
    for x in sorted(trace.spans):
        top, bottom = trace.spans[x]
        now = (top + bottom) / 2 > middle  # rows grow downwards: below the middle is low
        if below and not now:
            columns.append(x)
        below = now
    return columns


def finer_record_1g(name, argv):
    """Channel 2 at 500 mV/div with Freq.(2), recorded at 200 us/div on the 1 GS/s model,
    stopped, viewed at 50 us/div and back, twice: at 50 us/div Freq.(2) reads 10 kHz within
    1 % and the trace's rising crossings stand one period (100 columns) apart, each within
    a column of its place."""
    with Scenario(name, argv, prepare=one_giga_model) as s:
        s.press(*["CH2_VDIV_DOWN"] * 4, "TDIV_DOWN", "TDIV_DOWN")  # 200 us/div
        s.press("MEASURE", "F2", "F1", "PAGE_NEXT", "F3")  # channel 2's frequency
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500).dump("stopped")
        for walk_number in (1, 2):
            s.press("TDIV_DOWN", "TDIV_DOWN", wait=1500).dump("finer_%d" % walk_number)
            s.press("TDIV_UP", "TDIV_UP", wait=1500)
    wrong = []
    for label in ("finer_1", "finer_2"):
        shot = s.shot(label)
        assert shot.has("Stop", RUN_STATE), "%s: %s" % (label, shot.words(RUN_STATE))
        time_div = scale(shot, TIME_DIV)
        assert abs(time_div - 50e-6) < 1e-9, "%s: %s" % (label, shot.words(TIME_DIV))
        frequency = quantity(readout_values(shot).get("Freq.(2)", ""))
        if frequency is None or abs(frequency - CH2_HERTZ) > 0.01 * CH2_HERTZ:
            wrong.append("%s: Freq.(2) %s" % (label, shot.words(INFO_LINE)))
        period = round(DIV_X / (time_div * CH2_HERTZ))
        crossings = rising_crossings(shot)
        # Each crossing one period after the first, within a column (the drawn trace's own
        # rounding puts a crossing a column either side).
        if len(crossings) < 4 or any(abs(x - crossings[0] - k * period) > 1 for k, x in enumerate(crossings)):
            wrong.append("%s: rising crossings at columns %s, %d apart wanted" % (label, crossings, period))
    assert not wrong, "; ".join(wrong)


def stopped_finer_record_end(name, argv):
    """The 1 GS/s model's record of 200 us/div (1 V/div, Avg(1), RMS DC(1), Std Dev.(1) and
    Pk-Pk(1)), stopped, viewed at 2 us/div (one record address a column) and moved over the
    port to delay 1.2 ms: the record's end (1.2 ms after its trigger) in the middle of the
    plot. Channel 1's trace ends there: the columns after it hold no sample (before, they
    showed the acquisition memory past the record, the trace running on to the plot's right
    edge), and the readouts read the trace drawn."""
    from scale_keys import ask  # (scale_keys takes free_port from remote)
    port = free_port()
    with Scenario(name, argv, prepare=one_giga_model, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, "TDIV_DOWN", "TDIV_DOWN")  # 1 V/div, 200 us/div
        s.press("MEASURE", "F2")
        for moves, _ in LEVELS:
            s.press(*moves, "F3")
        s.press("MEASURE", wait=2000)
        s.press("RUN_STOP", wait=1500).dump("stopped")
        s.press(*["TDIV_DOWN"] * 6, wait=1500)  # 2 us/div

        def move():
            time_base = ask(port, b"$XQVRQ,TIME,")[12:13]
            ask(port, b"$XQVRS,TIME," + time_base + b",+30000,")
        s.host(move)
        s.wait(2000).dump("record_end")
    shot = s.shot("record_end")
    assert shot.has("Stop", RUN_STATE), shot.words(RUN_STATE)
    assert abs(scale(shot, TIME_DIV) - 2e-6) < 1e-12, shot.words(TIME_DIV)
    spans = Trace(shot, CH1).spans
    assert spans, "end: no channel 1 trace (delay %s)" % shot.words(DELAY)
    first, last = min(spans) - PLOT[0], max(spans) - PLOT[0]
    assert first <= 10 and 285 <= last <= 305, "end: channel 1 drawn at columns %d..%d, the record ending at column 300" % (
        first, last)
    zero = (PLOT[1] + PLOT[3]) / 2  # channel 1 at position 0
    shown = [zero - (top + bottom) / 2 for top, bottom in spans.values()]
    average = sum(shown) / len(shown) / 48
    readouts = readout_values(shot)
    got = quantity(readouts.get("Avg(1)", ""))
    assert got is not None and abs(got - average) <= 0.06, "end: Avg(1) %s beside a trace averaging %.3f V" % (
        readouts.get("Avg(1)"), average)
    swing = (max(shown) - min(shown)) / 48
    pk = quantity(readouts.get("Pk-Pk(1)", ""))
    assert pk is not None and abs(pk - swing) <= 0.1, "end: Pk-Pk(1) %s beside a trace of %.3f V" % (
        readouts.get("Pk-Pk(1)"), swing)


SCENARIOS = {"finer_record_1g": finer_record_1g, "stopped_finer_record_end": stopped_finer_record_end}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
