"""The trigger at a level the signal only touches or never reaches.

A level it touches: the 1 GS/s model, channel 1's 1 kHz
square from 0 V to 3 V at 1 V/div and 50 us/div, Auto, the default level of 0.00 V (the
square's low level), on the rising and on the falling slope. Running, the square's edge
stands at the trigger point in every dump, and the screen's Avg(1) and the port's FMEA
answer both read the record the screen shows (before, the record ran untriggered: the edge
stood at column 539 or jumped 500 columns between dumps, and the screen read 500 mV while
the port answered 2.500 V). A level it never reaches: the records run free, and every
dump's readout and the port's answer read the record the screen shows (free_running)."""

from coarser_record import one_giga_model
from harness import INFO_LINE, Scenario, Trace, quantity, scenario_main
from remote import free_port
from scale_keys import ask
from scope import CH1, readout_values

TRIGGER_COLUMN = 340  # the trigger point: the plot's middle at delay 0
LOW_ROW, HIGH_ROW = 217, 73  # channel 1's 0 V and 3 V rows at 1 V/div
AVG_RESULT = 14  # Avg's slot in the result table: the port's FMEA answer gives slots 1..26 of channel 1 first
DUMPS = 3


def high_share(trace):
    """The share of the plot's columns where the trace stands at the square's high level."""
    return sum(1 for top, _ in trace.spans.values() if top <= HIGH_ROW + 2) / len(trace.spans)


def check_edge(shot, label, falling):
    """One edge of the square, at the trigger column, low before it on the rising slope
    (high on the falling one)."""
    spans = Trace(shot, CH1).spans
    assert len(spans) > 500, "%s: channel 1's trace is missing (%d columns)" % (label, len(spans))
    tall = sorted(x for x, (top, bottom) in spans.items() if bottom - top >= 0.6 * (LOW_ROW - HIGH_ROW))
    edges = [x for x in tall if x - 1 not in tall]
    assert len(edges) == 1 and abs(edges[0] - TRIGGER_COLUMN) <= 1, (
        "%s: the square's edges stand at columns %s, not at the trigger point %d" % (label, edges, TRIGGER_COLUMN))
    before, after = spans[TRIGGER_COLUMN - 20], spans[TRIGGER_COLUMN + 20]
    low_first = before[0] >= LOW_ROW - 2 and after[1] <= HIGH_ROW + 2
    high_first = before[1] <= HIGH_ROW + 2 and after[0] >= LOW_ROW - 2
    assert (high_first if falling else low_first), "%s: the %s edge is drawn %s" % (
        label, "falling" if falling else "rising", "falling" if high_first else "rising" if low_first else "neither")


def touched_level(falling):
    def run(name, argv):
        port = free_port()
        answers = {}
        with Scenario(name, argv, prepare=one_giga_model, options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 4)
            if falling:
                s.press("TRIGGER", "F1", "F4")  # the edge page's slope: falling
            # Avg(1) chosen in the measurement dialog; the second MEASURE closes the menu.
            s.press("MEASURE", "F2", "PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT", "F3", "MEASURE")
            s.wait(2000)
            for n in range(DUMPS):
                s.wait(500).dump("running_%d" % n)
            s.host(lambda: answers.update(fmea=ask(port, b"$XQVRQ,FMEA,")))
            s.wait(1500).dump("answered")
        labels = ["running_%d" % n for n in range(DUMPS)] + ["answered"]
        for label in labels:
            check_edge(s.shot(label), label, falling)
        fmea = answers.get("fmea", b"").decode("latin-1")
        assert fmea.startswith("$XQVRR,FMEA,"), "FMEA answered %r" % fmea
        port_avg = quantity(fmea[len("$XQVRR,FMEA,"):].split(",")[AVG_RESULT - 1])
        assert port_avg is not None, "FMEA answered %r" % fmea
        for label in labels:
            shot = s.shot(label)
            text = readout_values(shot).get("Avg(1)", "")
            screen_avg = quantity(text)
            assert screen_avg is not None, "%s: no Avg(1) readout in %s" % (label, shot.words(INFO_LINE))
            shown = 3.0 * high_share(Trace(shot, CH1))
            assert abs(screen_avg - port_avg) <= 0.01 * 3.0, "%s: the screen reads Avg(1) %s, the port %g V" % (
                label, text, port_avg)
            assert abs(screen_avg - shown) <= 0.02 * 3.0, "%s: Avg(1) %s beside a trace high for %.0f %% of the plot" % (
                label, text, 100 * shown / 3.0)

    return run


def trace_average(shot):
    """Channel 1's average as its trace shows it: the mean of its columns' middle rows."""
    spans = Trace(shot, CH1).spans
    assert spans, "no trace of channel 1 in %s" % shot.path
    return sum(LOW_ROW - (top + bottom) / 2 for top, bottom in spans.values()) / len(spans) / DIV_ROWS


def trace_edges(shot):
    spans = Trace(shot, CH1).spans
    tall = sorted(x for x, (top, bottom) in spans.items() if bottom - top >= DIV_ROWS)
    return tuple(x for x in tall if x - 1 not in tall)


def record_shown(shot):
    """What tells one record's trace from another's: its edges and its average."""
    return trace_edges(shot), round(trace_average(shot), 2)


FREE_DUMPS = 8
FMEA_ASKS = 4
DIV_ROWS = 48  # rows per division: 1 V at 1 V/div


def free_running(one_giga, frequency):
    """Auto at a level the signal never reaches: channel 1's square lifted to 0.1..3.1 V
    (`--board ch1.offset=1.6`) at the default level of 0.00 V, 50 us/div, Avg(1) shown.
    The records run free, each where the re-arm put it (the 1 GS/s model's 1 kHz square,
    the 2 GS/s model's 1.3 kHz one: neither record holds whole periods), so the trace
    moves between dumps; in every dump Avg(1) is the average of the trace shown, and the
    port's FMEA answer, asked between two dumps that show one record (asked again while a
    new record came between them), reads that record
    (before, the readout box kept the texts of a record measured up to a second earlier,
    which the screen never showed)."""
    def run(name, argv):
        port = free_port()
        answers = {}
        board = ["ch1.offset=1.6", "ch1.frequency=%g" % frequency]
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None, board=board,
                      options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 4)
            s.press("MEASURE", "F2", "PAGE_NEXT", "PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT", "F3", "MEASURE")
            s.wait(2000)
            for n in range(FREE_DUMPS - 1):
                s.wait(400).dump("running_%d" % n)
            # A machine that is busy with other work brings fewer records in the same time:
            # the last dump waits for a record the others did not show.
            s.dump_when("running_%d" % (FREE_DUMPS - 1), lambda shot: record_shown(shot) not in {
                record_shown(s.shot("running_%d" % n)) for n in range(FREE_DUMPS - 1)})
            # Each answer is asked between two dumps, again while a new record comes between them.
            for n in range(FMEA_ASKS):
                s.wait(300).between_dumps("asked_%d" % n, lambda n=n: answers.update(
                    {n: ask(port, b"$XQVRQ,FMEA,").decode("latin-1")}), lambda a, b: record_shown(a) == record_shown(b))
        wrong, edges = [], set()
        labels = ["running_%d" % n for n in range(FREE_DUMPS)] + ["asked_%d-after" % n for n in range(FMEA_ASKS)]
        for label in labels:
            shot = s.shot(label)
            assert Trace(shot, CH1).columns() > 500, "%s: channel 1's trace is missing" % label
            text = readout_values(shot).get("Avg(1)", "")
            screen_avg = quantity(text)
            assert screen_avg is not None, "%s: no Avg(1) readout in %s" % (label, shot.words(INFO_LINE))
            shown = trace_average(shot)
            edges.add(record_shown(shot))
            if abs(screen_avg - shown) > 0.02 * 3.0:
                wrong.append("%s: Avg(1) %s beside a trace averaging %.3f V" % (label, text, shown))
        assert len(edges) >= 2, "the trace stood still (%s): the records did not run free" % edges
        bracketed = 0
        for n in range(FMEA_ASKS):
            fmea = answers.get(n, "")
            assert fmea.startswith("$XQVRR,FMEA,"), "FMEA answered %r" % fmea
            port_avg = quantity(fmea[len("$XQVRR,FMEA,"):].split(",")[AVG_RESULT - 1])
            before, after = s.shot("asked_%d-before" % n), s.shot("asked_%d-after" % n)
            if record_shown(before) != record_shown(after):
                continue  # a new record came while the port answered
            bracketed += 1
            shown = trace_average(after)
            if port_avg is None or abs(port_avg - shown) > 0.02 * 3.0:
                wrong.append("FMEA %d: Avg %r beside a trace averaging %.3f V" % (n, port_avg, shown))
        assert not wrong, "; ".join(wrong)
        assert bracketed >= 1, "no FMEA answer came between two dumps of one record"

    return run


SCENARIOS = {"touched_trigger_level_rising": touched_level(False),
             "touched_trigger_level_falling": touched_level(True),
             "free_running_level_1g": free_running(True, 1000),
             "free_running_level_2g": free_running(False, 1300)}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
