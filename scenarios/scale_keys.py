"""The scale keys held on the running scope as a person holds them: a volts/div key whose
channel the remote port hides while the key is down, and the time/div key held from a
slow time base down to a fast one, a time/div key released in the meter view the remote
port switched to during the hold. The readouts and the measurement markers
go on measuring after each release and never show a value of the hold.

The simulated board's default signals: channel 1 the 1 kHz probe-compensation square
from 0 V to 3 V, channel 2 a 10 kHz sine of 1 V amplitude (2 V from peak to peak)."""
import re
import socket
import threading
import time

from harness import INFO_LINE, PLOT, STATUS_BAR, Scenario, quantity, scenario_main
from remote import free_port

CH1_VOLTS, CH1_HERTZ = 3.0, 1e3  # from peak to peak
CH2_VOLTS, CH2_HERTZ = 2.0, 1e4
TIME_DIV = (234, 0, 314, 25)
CH1_SCALE = (40, 0, 122, 25)


def ask(port, request, quiet=0.5):
    """One request on a fresh connection; the answer is what arrives until the line stays
    quiet for `quiet` seconds (a set request may have no answer)."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as conn:
        conn.sendall(request)
        conn.settimeout(quiet)
        answer = b""
        try:
            while True:
                piece = conn.recv(4096)
                if not piece:
                    break
                answer += piece
        except socket.timeout:
            pass
        return answer


def set_channel1(port, shown=None, volt_wire=None):
    """Channel 1's vertical settings as they are, but for the shown flag and the volts/div
    wire byte (10..23 for 50 V/div..2 mV/div), through IFCH."""
    query = ask(port, b"$XQVRQ,IFCH,\x00")
    assert query.startswith(b"$XQVRR,IFCH,") and len(query) >= 32, "IFCH query answered %r" % query
    fields = bytearray(query[:32])
    fields[5] = ord("S")  # $XQVRR -> $XQVRS
    if shown is not None:
        fields[14] = shown
    if volt_wire is not None:
        fields[16] = volt_wire
    fields[22] = 1 - fields[22]  # the answer says "not inverted" where the request says "inverted"
    ask(port, bytes(fields))


def readouts(texts):
    """{"Pk-Pk(1)": " 3.000 V", ...} of the readout texts given."""
    return {t.text.split(":")[0]: t.text.split(":", 1)[1].strip() for t in texts if re.search(r"\(\d\):", t.text)}


def near(text, wanted, share):
    got = quantity(text or "")
    return got is not None and abs(got - wanted) <= share * wanted


def scale_key_hidden_channel(name, argv):
    """Pk-Pk(1) read at 20V/ (a few codes: well above 3 V). Channel 1's finer key held
    while the remote port hides the channel, released, the channel shown again at 1V/
    over the port: the readout box and the FMEA answer say the square's 3 V within seconds
    and stay with it through RUN/STOP twice, not the value read at 20V/."""
    port = free_port()
    answers = {}

    def hide_during_hold():
        # The hold's first repeat comes 500 ms after its key-down, the next 100 ms apart:
        # the channel goes while the key still repeats.
        def hide():
            time.sleep(0.9)
            set_channel1(port, shown=0)
        threading.Thread(target=hide, daemon=True).start()

    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press("CH1_VDIV_UP")  # 10V/ to 20V/ shown (x10 probe)
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")
        s.press("MEASURE", wait=2500).dump("coarse")  # the selection closed
        s.host(hide_during_hold)
        s.hold("CH1_VDIV_DOWN", 15, wait=600).dump("released")
        s.host(lambda: answers.update(hidden=ask(port, b"$XQVRQ,IFCH,\x00")))
        s.host(lambda: set_channel1(port, shown=1, volt_wire=15))  # 1V/ shown (0.1 V/div at the x10 probe)
        s.wait(2500).dump("shown")
        s.host(lambda: answers.update(fmea=ask(port, b"$XQVRQ,FMEA,")))
        s.press("RUN_STOP", wait=1500).press("RUN_STOP", wait=2500).dump("run_again")
    coarse = readouts(s.shot("coarse").texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert coarse and not near(coarse, CH1_VOLTS, 0.03), "Pk-Pk(1) at 20V/ reads %s, no use for the check" % coarse
    # The port hid the channel while the key repeated: it stopped short of the finest range.
    hidden = answers.get("hidden", b"")
    assert hidden.startswith(b"$XQVRR,IFCH,") and len(hidden) > 16, "IFCH answered %r" % hidden
    assert hidden[14] == 0 and hidden[16] > 10, "after the hold channel 1 is %s at range %d" % (
        "shown" if hidden[14] else "hidden", 23 - hidden[16])
    assert not s.shot("released").has("V/", CH1_SCALE), s.shot("released").words(STATUS_BAR)
    for label in ("shown", "run_again"):
        shot = s.shot(label)
        assert abs((quantity(shot.words(CH1_SCALE)) or 0) - 1.0) < 1e-9, "%s: %s" % (label, shot.words(STATUS_BAR))
        got = readouts(shot.texts_in(INFO_LINE)).get("Pk-Pk(1)")
        assert near(got, CH1_VOLTS, 0.03), "%s: at 1V/ the readout box says Pk-Pk(1): %s (at 20V/: %s)" % (
            label, got, coarse)
    fmea = answers.get("fmea", b"").decode("latin-1")
    assert fmea.startswith("$XQVRR,FMEA,"), "FMEA answered %r" % fmea
    assert any(near(field, CH1_VOLTS, 0.03) for field in fmea[12:].split(",")), (
        "FMEA answers %r, no 3 V peak to peak of channel 1 (at 20V/: %s)" % (fmea, coarse))


CH2_SHIFTED_HERTZ = 9.6e3  # channel 2 off the sampling clock's multiples (see below)
HOLD_CYCLES = 3


def time_div_hold_running(name, argv):
    """Pk-Pk(1), Pk-Pk(2) and Freq.(2) at 50 ms/div, running; TDIV_DOWN held down to
    200 us/div, three times over. During each hold the readouts keep the texts they had
    (nothing is drawn in them); 300 ms after each release they say the signals measured
    at 200 us/div, and no readout drawn after a hold says "No Edges" or a zero swing; the
    markers, following Freq.(2) once it measures, span its period then.

    Channel 2 runs at 9.6 kHz: a 10 kHz sine sampled at 50 ms/div meets the screen's
    points at the same phase every time and is measured flat, as it shows. At 50 ms/div
    the sine is a band without edges: Freq.(2) says "No Edges" there, before the hold."""
    with Scenario(name, argv, board=["ch2.frequency=%g" % CH2_SHIFTED_HERTZ]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4)  # 1V/ and 500mV/ shown
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")  # peak to peak of channel 1
        s.press("F1", "F3", "PAGE_BACK", "PAGE_BACK", "F3", wait=900)  # channel 2: the same, and frequency
        s.press("MEASURE", wait=900)  # the selection closed
        for cycle in range(HOLD_CYCLES):
            s.press(*["TDIV_UP"] * (5 if cycle == 0 else 7), wait=600)  # 1 ms/div or 200 us/div to 50 ms/div
            s.wait(2500).dump("slow%d" % cycle)
            s.hold("TDIV_DOWN", 6, wait=0).dump("released%d" % cycle)
            s.wait(300).dump("measured%d" % cycle)
    wanted = {"Pk-Pk(1)": CH1_VOLTS, "Pk-Pk(2)": CH2_VOLTS, "Freq.(2)": CH2_SHIFTED_HERTZ}
    for cycle in range(HOLD_CYCLES):
        slow, measured = s.shot("slow%d" % cycle), s.shot("measured%d" % cycle)
        assert abs((quantity(slow.words(TIME_DIV)) or 0) - 50e-3) < 1e-9, slow.words(STATUS_BAR)
        assert abs((quantity(measured.words(TIME_DIV)) or 0) - 200e-6) < 1e-12, measured.words(STATUS_BAR)
        before = readouts(slow.texts_in(INFO_LINE))
        assert set(before) == set(wanted), "readouts %s" % slow.words(INFO_LINE)
        # The swings show at 50 ms/div as bands of about the signals' height (the sine's
        # peaks fall between the points taken); a frequency does not show.
        wrong = ["%s %s" % (k, before[k]) for k in ("Pk-Pk(1)", "Pk-Pk(2)") if not near(before[k], wanted[k], 0.1)]
        assert not wrong, "hold %d: at 50 ms/div the readouts say %s" % (cycle, ", ".join(wrong))
        held = [t.text for t in s.drawn_between("slow%d" % cycle, "released%d" % cycle)
                if re.search(r"\(\d\):", t.text)]
        assert not held, "hold %d: the readouts were drawn as %s while the key was down (before it: %s)" % (
            cycle, held, before)
        got = readouts(measured.texts_in(INFO_LINE))
        wrong = ["%s %s" % (k, got.get(k)) for k, v in wanted.items() if not near(got.get(k), v, 0.03)]
        assert not wrong, "hold %d: 300 ms after the release at 200 us/div the readouts say %s (before: %s)" % (
            cycle, ", ".join(wrong), before)
        drawn = [t.text for t in s.drawn_between("slow%d" % cycle, "measured%d" % cycle)
                 if re.search(r"\(\d\):", t.text)]
        empty = [text for text in drawn if "No Edges" in text or re.search(r":\s*0\.000\s*[mun\u00b5]?V", text)]
        assert not empty, "hold %d: after the release the readouts were drawn as %s" % (cycle, sorted(set(empty)))
        # The markers follow the frequency readout as soon as it measures: beside the new
        # readouts they span its period, not the distance they spanned at 50 ms/div.
        inverse = measured.find(r"^1/.X = ")  # the overlay's font writes its delta as "$"
        assert inverse and near(inverse[0].text, quantity(got["Freq.(2)"]), 0.03), (
            "hold %d: 300 ms after the release the markers say %s beside Freq.(2): %s" % (
                cycle, measured.words(PLOT), got["Freq.(2)"]))


def press_remote(port, code):
    """A four-digit KEYS code pressed over the remote port in the current view."""
    return ask(port, b"$XQVRS,KEYS," + b",".join(bytes([digit]) for digit in code.encode()) + b",")


def view_switch_during_hold(name, argv):
    """Pk-Pk(1) at 1V/ (the square's 3 V), running. TDIV_DOWN held while the remote port
    presses the meter key: the rest of the hold and its release go to the meter view.
    Back in the scope view the status bar shows the time base the hold stepped to, and
    TDIV_UP steps one slower from it. The readouts follow a change: channel 1 set to 20V/ over the
    port reads well apart from 3 V, and back at 1V/ the square's 3 V again. Walked twice
    in a row."""
    port = free_port()

    def switch_during_hold(code):
        def switch():
            # The hold's first repeat comes 500 ms after its key-down, the next 100 ms
            # apart: the view changes while the key still repeats.
            time.sleep(0.9)
            press_remote(port, code)
        return lambda: threading.Thread(target=switch, daemon=True).start()

    views = (("first", "5100"), ("second", "5100"))
    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 1V/ shown
        s.press("MEASURE", "F2", *["PAGE_NEXT"] * 3, "F3")  # peak to peak of channel 1
        s.press("MEASURE", wait=2500).dump("before")
        for view, code in views:
            s.host(switch_during_hold(code))
            s.hold("TDIV_DOWN", 10, wait=1500).dump("in_" + view)
            s.host(lambda: press_remote(port, "5000"))  # key 78: back to the scope view
            s.wait(2500).dump("back_from_" + view)
            s.press("TDIV_UP", wait=1000).dump("step_after_" + view)
            s.host(lambda: set_channel1(port, volt_wire=19))  # 20V/ shown
            s.wait(2500).dump("coarse_after_" + view)
            s.host(lambda: set_channel1(port, volt_wire=15))  # 1V/ shown
            s.wait(2500).dump("fine_after_" + view)
    before = readouts(s.shot("before").texts_in(INFO_LINE)).get("Pk-Pk(1)")
    assert near(before, CH1_VOLTS, 0.03), "before the holds Pk-Pk(1): %s" % before
    held_from = s.shot("before")
    for view, _ in views:
        shown = s.shot("in_" + view)
        assert not shown.has("V/", CH1_SCALE), "hold %s: the meter view is not shown: %s" % (
            view, shown.words(STATUS_BAR))
        back = s.shot("back_from_" + view)
        assert back.has("V/", CH1_SCALE), "hold %s: back from the meter view: %s" % (view, back.words(STATUS_BAR))
        # The steps the hold took before the view changed are applied, and the next press
        # steps from the time base the status bar shows.
        start, held = quantity(held_from.words(TIME_DIV)), quantity(back.words(TIME_DIV))
        assert start and held and held < start, "hold %s: %s before the hold, %s back from the meter view" % (
            view, held_from.words(TIME_DIV), back.words(TIME_DIV))
        held_from = s.shot("step_after_" + view)
        stepped = quantity(held_from.words(TIME_DIV))
        assert stepped and 1.9 < stepped / held < 2.6, "hold %s: back at %s, one TDIV_UP later %s" % (
            view, back.words(TIME_DIV), held_from.words(TIME_DIV))
        coarse, fine = s.shot("coarse_after_" + view), s.shot("fine_after_" + view)
        assert abs((quantity(coarse.words(CH1_SCALE)) or 0) - 20.0) < 1e-9, coarse.words(STATUS_BAR)
        assert abs((quantity(fine.words(CH1_SCALE)) or 0) - 1.0) < 1e-9, fine.words(STATUS_BAR)
        got_coarse = readouts(coarse.texts_in(INFO_LINE)).get("Pk-Pk(1)")
        assert got_coarse and not near(got_coarse, CH1_VOLTS, 0.03), (
            "after the %s hold released in the meter view, at 20V/ the readout box still says Pk-Pk(1): %s "
            "(at 1V/ before: %s)" % (view, got_coarse, before))
        got_fine = readouts(fine.texts_in(INFO_LINE)).get("Pk-Pk(1)")
        assert near(got_fine, CH1_VOLTS, 0.03), "after the %s hold, back at 1V/ Pk-Pk(1): %s (at 20V/: %s)" % (
            view, got_fine, got_coarse)


SCENARIOS = {
    "scale_key_hidden_channel": scale_key_hidden_channel,
    "time_div_hold_running": time_div_hold_running,
    "view_switch_during_hold": view_switch_during_hold,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
