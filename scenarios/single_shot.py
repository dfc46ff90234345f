"""A single shot armed at a long post-trigger delay shows the record it took there: the
square at 1 V/div and 100 us/div with Freq.(1), +Duty(1), Avg(1) and Std Dev.(1), the
trigger page's sweep set to Single, the delay set over the port to as many columns past
the trigger as the record's post-trigger half and beyond it, and RUN/STOP pressed twice at
each (a new shot each time): every shot stops with both traces drawn across the screen
and Avg(1) and Std Dev.(1) reading numbers within the square's 0 V to 3 V (each shot read
"Stop" beside a blank screen and "No Signal" past the record's half), and the two shots at
a delay read the same Avg(1) (a new shot could stop on the record of the delay before).
RUN/STOP is then pressed sixteen times more at the largest delay, some presses as quick
doubles: each press that arms a shot draws and reads a record of its own (channel 1 is
noisy here, so that every record draws its own trace; a press that met the sampling loop
reading out the record before drew that one again, or stopped beside a blank screen); a
quick double stops with a record of its own where its second press armed another shot,
and where that press stopped the shot still armed, with the screen cleared and every
readout "No Signal" or with that shot's record, read out by then. There both panes of
the zoom mode draw the last shot too.

At the finest time base the delay's post-trigger limit is a second past the trigger: the
delay set over the port to two seconds at 1 ms/div and the time base stepped down to the
finest, where the delay stops at that limit, each shot there is drawn and read as well
(it read "Stop" beside a blank screen and "No Signal", the stopped record blanked whole).

In High resolution at 50 ns/div a shot at delay 0 draws the square's edge that triggered
it at the screen's middle column (it stood 20 columns right of it on the 2 GS/s model, 80
on the 1 GS/s: the shot was read from left of the screen).

The simulated board's default signals: channel 1 the 1 kHz probe-compensation square
from 0 V to 3 V, channel 2 a 10 kHz sine of 1 V amplitude."""
from coarser_record import one_giga_model
from harness import PLOT, STATUS_BAR, Scenario, Trace, scenario_main
from remote import free_port
from scale_keys import ask
from scope import CH1, CH1_VOLTS, CH2, DELAY, RUN_STATE, readout_values
from stopped_views import LEVELS, choose, number

# The plot's upper pane in zoom mode (the main window's record), and the lower (the zoom
# window's).
UPPER, LOWER = (PLOT[0], PLOT[1], PLOT[2], 214), (PLOT[0], 218, PLOT[2], PLOT[3])


def set_delay(s, port, delay):
    """The delay set over the port (columns after the trigger at the screen's centre, the
    port's sign) at the time base shown."""
    wire = ("%+06d" % delay).encode()
    s.host(lambda: ask(port, b"$XQVRS,TIME," + ask(port, b"$XQVRQ,TIME,")[12:13] + b"," + wire + b","))


def shot_faults(label, shot, columns_drawn=500):
    """What the shot dumped as label ("shot...", or "zoom": both panes) lacks: the "Stop",
    both traces drawn in `columns_drawn` columns of a pane or more, Avg(1) and Std Dev.(1)
    within the square's 0 V to 3 V."""
    if not shot.has("Stop", RUN_STATE):
        return ["%s: %s" % (label, shot.words(STATUS_BAR))]
    faults = []
    panes = (UPPER, LOWER) if label == "zoom" else (PLOT,)
    for pane in panes:
        for channel, colour in (("channel 1", CH1), ("channel 2", CH2)):
            columns = Trace(shot, colour, pane).columns()
            if columns < columns_drawn:
                faults.append("%s: %s drawn in %d columns of a pane at the delay %s" % (
                    label, channel, columns, shot.words(DELAY)))
    if label == "zoom":
        return faults  # the horizontal page's markers stand in the readouts' line
    values = readout_values(shot)
    for readout in ("Avg(1)", "Std Dev.(1)"):
        value = number(values.get(readout, ""))
        if value is None or not -0.05 <= value <= CH1_VOLTS + 0.05:
            faults.append("%s: %s %s at the delay %s" % (label, readout, values.get(readout), shot.words(DELAY)))
    return faults


def dump_shot(s, label, columns_drawn=500, after=None):
    """Dumps the screen as label once it shows the shot stopped, drawn and read (see
    shot_faults) and has stood still: a new shot's record replaces the last one's, which a
    screen dumped at once may still show. With `after` (the label of the shot before, on a
    noisy channel), only a record other than that one's is the shot. Returns label."""
    def shown(shot):
        faults = shot_faults(label, shot, columns_drawn) + own_record_faults(s, after, label, shot)
        assert not faults, faults
    s.dump_when(label, shown, still=True)
    return label


def own_record_faults(s, before, label, shot=None):
    """A shot (label) that draws the record of the shot before it (label `before`): on a
    noisy channel every record draws its own trace."""
    shot = shot or s.shot(label)
    if before is None or shot.differs(s.shot(before), PLOT):
        return []
    return ["%s: the record of %s again (%s)" % (label, before, shot.words(STATUS_BAR))]


def shot_failures(s, labels, columns_drawn=500):
    """What the shots dumped as labels lack (shot_faults)."""
    return [fault for label in labels for fault in shot_faults(label, s.shot(label), columns_drawn)]


def same_record_failures(s, pairs):
    """The pairs of shots dumped (labels) that read other records: two shots of the square
    at one delay read the same Avg(1) within a column's share of it (a new shot stopped on
    the record of the delay before read that one's, half a volt apart)."""
    failures = []
    for first, second in pairs:
        values = [readout_values(s.shot(label)).get("Avg(1)", "") for label in (first, second)]
        numbers = [number(value) for value in values]
        if None in numbers or abs(numbers[0] - numbers[1]) > 0.05:
            failures.append("%s read Avg(1) %s, %s %s" % (first, values[0], second, values[1]))
    return failures


# The presses after the shots at the delays, at the last delay: 1 a press that arms a shot
# of its own, 2 a quick double (a second press 70 ms after the first, which stops the shot
# still armed, clearing the screen, or arms another once the first is taken, as the
# first shot's time falls; see dump_double), after which the next press takes a shot of
# its own again.
PRESSES = (1, 2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1)
QUICK_DOUBLE_MS = 70
SHORT_PRESS = ">>>>RUN/STOP Short key"


def second_press_armed(s, presses):
    """Whether the short RUN/STOP press number `presses` (from 1) of the run found the
    sweep stopped and armed a shot (it waits for the sampling loop first, which its debug
    line says), rather than stopping the shot armed; None before the program has it."""
    blocks = s.read_log().split(SHORT_PRESS)[1:]
    lines = blocks[presses - 1].split("\n") if len(blocks) >= presses else []
    return lines[1].startswith("> dAcquisitionStep1:") if len(lines) > 2 else None


def double_faults(s, label, before, presses, shot=None):
    """What the screen after a quick double (dumped as label, the short press number
    `presses` its second) lacks: stopped with the record of a shot of its own where that
    press armed one (shot_faults, own_record_faults); where it stopped the shot still
    armed, the screen cleared with every readout "No Signal", or the record of that shot
    if the loop had read it out by then."""
    shot = shot or s.shot(label)
    armed = second_press_armed(s, presses)
    if armed is None:
        return ["%s: the second press not handled" % label]
    own = shot_faults(label, shot) + own_record_faults(s, before, label, shot)
    return own if armed or not own else cleared_faults(label, shot)


def dump_double(s, label, before, presses):
    """Dumps the screen as label after a quick double once it shows what double_faults
    asks for and stands still. Returns label."""
    def shown(shot):
        faults = double_faults(s, label, before, presses, shot)
        assert not faults, faults
    s.dump_when(label, shown, still=True)
    return label


def cleared_faults(label, shot):
    """What a screen stopped before its shot lacks: the "Stop", no trace, "No Signal"."""
    faults = [] if shot.has("Stop", RUN_STATE) else ["%s: %s" % (label, shot.words(STATUS_BAR))]
    faults += ["%s: a trace drawn in %d columns after the stop" % (label, columns)
               for columns in (Trace(shot, colour).columns() for colour in (CH1, CH2)) if columns]
    values = readout_values(shot)
    faults += ["%s: %s %s after the stop" % (label, name, value) for name, value in values.items()
               if value != "No Signal"]
    return faults


def post_trigger(one_giga, delays):
    """Shots at each delay of `delays` (columns after the trigger at the screen's centre,
    the port's sign), two at each, which read the same record; then the presses of
    PRESSES at the last delay. Channel 1's noise gives each record a trace of its own: a
    shot that drew the record of the shot before it (the arm met the sampling loop while
    it read out the record before) shows as one."""

    def run(name, argv):
        port = free_port()
        with Scenario(name, argv, board=["ch1.noise=0.1"], prepare=one_giga_model if one_giga else None,
                      options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
            s.press("TRIGGER", "F2", "F2", wait=1500)  # the sweep: Auto, Normal, Single
            choose(s, LEVELS)
            labels, own = [], []  # own: (the shot before, a shot that takes its own record)
            for delay in delays:
                set_delay(s, port, delay)
                for shot in (1, 2):
                    before = labels[-1] if shot == 2 else None
                    labels.append(dump_shot(s.press("RUN_STOP", wait=0), "shot%d_%d" % (shot, delay), after=before))
                    own.append((before, labels[-1]))
            doubles, short_presses, label = {}, 2 * len(delays), labels[-1]
            for group, presses in enumerate(PRESSES):
                before, label = label, "press%d_%d" % (group, presses)
                short_presses += presses
                if presses == 1:
                    labels.append(dump_shot(s.press("RUN_STOP", wait=0), label, after=before))
                    own.append((before, label))
                else:
                    s.press("RUN_STOP", wait=QUICK_DOUBLE_MS)
                    doubles[label] = (before, short_presses)
                    dump_double(s.press("RUN_STOP", wait=0), label, before, short_presses)
            labels.append(dump_shot(s.press("HORIZONTAL", wait=900).press("F2", wait=0), "zoom"))
        pairs = [("shot1_%d" % delay, "shot2_%d" % delay) for delay in delays]
        failures = shot_failures(s, labels) + same_record_failures(s, pairs)
        failures += [fault for before, label in own for fault in own_record_faults(s, before, label)]
        failures += [fault for label, (before, presses) in doubles.items()
                     for fault in double_faults(s, label, before, presses)]
        assert not failures, "; ".join(failures)

    return run


def finest_post_trigger_limit(one_giga):
    """Shots at the finest time base with the delay at its post-trigger limit, two."""

    def run(name, argv):
        port = free_port()
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None,
                      options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4)  # 1 V/div
            # Channel 2's zero moved down, out of channel 1's rows: at this time base both
            # traces are flat lines, and at a shared row the one on top would hide the other.
            s.hold("CH2_POS_DOWN", 15, wait=1500)
            s.press("TRIGGER", "F2", "F2", wait=1500)  # the sweep: Auto, Normal, Single
            choose(s, LEVELS)
            set_delay(s, port, 99999)  # two seconds at 1 ms/div
            # 1 ms/div down to 2 ns/div (5 ns/div, the 1 GS/s model's finest).
            s.press(*["TDIV_DOWN"] * (16 if one_giga else 17), wait=1500)
            # The square is flat at this time base: the Avg(1) marker's dashes share its row.
            labels = [dump_shot(s.press("RUN_STOP", wait=0), "shot%d_limit" % shot, columns_drawn=300)
                      for shot in (1, 2)]
        failures = shot_failures(s, labels, columns_drawn=300)
        assert not failures, "; ".join(failures)

    return run


def hi_res_trigger_edge(one_giga):
    """A High resolution shot at 50 ns/div, delay 0: the square's edge that triggered it
    drawn at the screen's middle column."""

    def run(name, argv):
        with Scenario(name, argv, prepare=one_giga_model if one_giga else None) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4)  # 1 V/div
            s.press("ACQUIRE", "F3", wait=1000)  # High resolution
            s.press("TRIGGER", "F2", "F2", wait=1500)  # the sweep: Auto, Normal, Single
            choose(s, LEVELS)
            s.press(*["TDIV_DOWN"] * 13, wait=1500)  # 1 ms/div down to 50 ns/div
            # Channel 2's level lies under channel 1's low level at this base: only "Stop",
            # the readouts and a screen standing still say the shot is shown.
            label = dump_shot(s.press("RUN_STOP", wait=0), "shot", columns_drawn=0)
        # The edge: the first column whose pixels reach above the middle of the trace's height.
        trace = Trace(s.shot(label), CH1)
        half = (trace.top() + trace.bottom()) / 2
        edge = min((x for x, (top, _) in trace.spans.items() if top < half), default=None)
        middle = PLOT[0] + 300
        assert edge is not None and abs(edge - middle) <= 3, "the edge drawn at pixel column %s, the trigger at %d" % (
            edge, middle)

    return run


# The 2 GS/s model's Single record holds 500 columns after its middle at 100 us/div, the
# 1 GS/s model's 300: the 1 GS/s shots at its end, then past it, where the square reads
# another Avg(1) (a shot stopped on the record of the delay before read 1.750 V at 601).
single_post_trigger_2g = post_trigger(False, (700, 1001))
single_post_trigger_1g = post_trigger(True, (300, 601))
single_finest_limit_2g = finest_post_trigger_limit(False)
single_finest_limit_1g = finest_post_trigger_limit(True)
single_hi_res_edge_2g = hi_res_trigger_edge(False)
single_hi_res_edge_1g = hi_res_trigger_edge(True)

if __name__ == "__main__":
    scenario_main({"single_post_trigger_2g": single_post_trigger_2g, "single_post_trigger_1g": single_post_trigger_1g,
                   "single_finest_limit_2g": single_finest_limit_2g, "single_finest_limit_1g": single_finest_limit_1g,
                   "single_hi_res_edge_2g": single_hi_res_edge_2g, "single_hi_res_edge_1g": single_hi_res_edge_1g})
