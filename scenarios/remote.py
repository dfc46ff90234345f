"""Scenarios of the remote-control port: a PC program on 127.0.0.1 drives the running
instrument through a real socket while the screen and the files are checked."""
import os
import random
import re
import socket
import subprocess
import time

from harness import (BOOT_SECONDS, STATE_SECONDS, SOFT_KEYS, TOP, Progress, Scenario, Trace, boot_through_launcher, quantity,
                     end_with_parent, scenario_main, serving, soft_key)
from program_time import end
from scope import CH1, DELAY, readout_values

PACKET = 500
FAILED = b"$XQVRR,FAIL;"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Client:
    """A PC program's connection: requests and their 12-byte answers, each awaited for
    STATE_SECONDS of the program's own time (see Progress)."""

    def __init__(self, port):
        self.port, self.pid = port, serving(port)
        assert self.pid, "no program of this script serves port %d" % port
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.settimeout(0.02)

    def answer(self):
        reply, watch = b"", Progress(self.pid, STATE_SECONDS)
        while len(reply) < 12:
            try:
                piece = self.sock.recv(12 - len(reply))
            except socket.timeout:
                why = watch.stalled()
                assert not why, "no answer from the instrument (%r so far): %s" % (reply, why)
                continue
            assert piece, "the instrument closed the connection"
            reply += piece
        return reply

    def unread(self):
        """The bytes sent on this connection that the program has not read yet (the
        receive queue of its end, from /proc/net/tcp)."""
        ours = self.sock.getsockname()[1]
        with open("/proc/net/tcp") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                local, remote = (int(address.split(":")[1], 16) for address in fields[1:3])
                if (local, remote) == (self.port, ours):
                    return int(fields[4].split(":")[1], 16)
        return 0

    def read_by_program(self):
        """Waits until the program has read all that was sent on this connection."""
        watch = Progress(self.pid, STATE_SECONDS)
        while self.unread():
            why = watch.stalled()
            assert not why, "the instrument did not read what was sent: %s" % why
            time.sleep(0.01)

    def ask(self, request):
        self.sock.sendall(request)
        return self.answer()

    def close(self):
        self.sock.close()


def send_package(port, package, split=None):
    """FWST, the packets, FWND. With split=(n, at): packet n leaves in two pieces, the
    second once the instrument answered the first (it stopped waiting for the rest).
    Returns the answers in order."""
    client = Client(port)
    answers = [client.ask(b"$XQVRS,FWST,%d" % len(package))]
    for n, at in enumerate(range(0, len(package), PACKET)):
        packet = b"$XQVRS,FWUP" + package[at:at + PACKET]
        if split and split[0] == n:
            client.sock.sendall(packet[:split[1]])
            answers.append(client.answer())
            client.sock.sendall(packet[split[1]:])
            # The late piece reaches the instrument alone, not joined to the next packet.
            client.read_by_program()
            continue
        answers.append(client.ask(packet))
    answers.append(client.ask(b"$XQVRS,FWND"))
    client.close()
    return answers


def firmware_over_port(name, argv):
    """A package sent through the port in packets, one of them split in two by a network
    that holds its second piece back: the transfer fails, and says so on the screen; no
    reboot, no package left. The same package sent cleanly is joined, the instrument
    reboots and the launcher installs it."""
    brisvane = argv[4]
    port = free_port()
    payload = random.Random(56).randbytes(2600)
    results = {}

    def build_package(s):
        work = os.path.join(s.out, "package")
        os.makedirs(work)
        with open(os.path.join(work, "Hello.bin"), "wb") as f:
            f.write(payload)
        path = os.path.join(work, "UPDATE.BIN")
        subprocess.run([os.path.join(TOP, "scripts", "make-update.sh"), "-o", path, os.path.join(work, "Hello.bin")],
                       check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return f.read()

    def split_transfer(s):
        results["package"] = build_package(s)
        # The second piece of packet 2 comes after the instrument stopped waiting for it.
        results["split"] = send_package(port, results["package"], split=(2, 200))
        results["left"] = sorted(os.listdir(s.path("Temp"))) + sorted(os.listdir(s.path("NAND Flash")))

    def clean_transfer(s):
        results["clean"] = send_package(port, results["package"])

    s = Scenario(name, argv, options=["--remote-port", str(port)])
    with s:
        s.host(lambda: split_transfer(s)).dump_when("failed", lambda shot: shot.has("firmware update file failed"))
        s.host(lambda: clean_transfer(s))
        s.expect_exit()

    packets = (len(results["package"]) + PACKET - 1) // PACKET
    assert packets >= 4, "the package fits in %d packets" % packets
    split = results["split"]
    assert split[:3] == [b"$XQVRR,FWST;", b"$XQVRR,FWUP;", b"$XQVRR,FWUP;"], split
    assert split[3] == FAILED, "the split packet was answered %r" % split[3]
    assert all(a == FAILED for a in split[4:]), "the failed transfer went on: %r" % split[4:]
    failed = s.shot("failed")
    assert failed.has("firmware update file failed"), failed.words()
    assert "[TRANSFER FAILED] FWST : short packet" in s.log
    left = [n for n in results["left"] if n.lower().startswith("update")]
    assert not left, "the failed transfer left %s" % left
    # The clean transfer: every packet and the end acknowledged, then the reboot.
    assert results["clean"] == [b"$XQVRR,FWST;"] + [b"$XQVRR,FWUP;"] * packets + [b"$XQVRR,FWND;"], results["clean"]
    assert s.status == 75, "the program ended with %s, not the reboot status" % s.status
    assert s.log.count(">>> REBOOT requested") == 1
    with open(s.path("NAND Flash", "UPDATE.bin"), "rb") as f:
        assert f.read() == results["package"], "the package in NAND flash is not the one sent"
    # The next boot: the launcher installs the package and becomes the instrument program.
    boots = boot_through_launcher(s, brisvane)
    assert ">>>>> SWITCH VIEW : 1 " in boots, "no scope view after the update"
    assert boots.count(">>> REBOOT requested") == 1
    with open(s.path("NAND Flash", "Hello.bin"), "rb") as f:
        assert f.read() == payload, "the installed file is not the one sent"
    assert not os.path.exists(s.path("NAND Flash", "UPDATE.bin")), "the package was not consumed"


def nand_files(s):
    """The files of the NAND flash by path, with their contents."""
    files = {}
    top = s.path("NAND Flash")
    for folder, _, names in os.walk(top):
        for n in names:
            with open(os.path.join(folder, n), "rb") as f:
                files[os.path.relpath(os.path.join(folder, n), top)] = f.read()
    return files


def transfer_answers(name, argv):
    """What a PC program's transfer commands get. A data, end or cancel command that finds
    no open transfer is refused; a size field may end with the field's or the line's end.
    A transfer of 0 bytes is joined into an empty package: the success notice shows at
    once and the screen goes on taking keys until the reboot; the launcher then refuses
    the empty package with its message and leaves the installed files as they were."""
    brisvane = argv[4]
    port = free_port()
    endings = (b";", b",", b"\r", b"\n", b"\r\n")
    results = {}

    def stray_and_endings():
        client = Client(port)
        results["stray"] = [client.ask(b"$XQVRS," + k) for k in (b"FWUP", b"FWND", b"FWCC", b"LSUP", b"LSND")]
        results["endings"] = [(client.ask(b"$XQVRS,FWST,2500" + e), client.ask(b"$XQVRS,FWCC")) for e in endings]
        results["after_cancel"] = client.ask(b"$XQVRS,FWND")
        client.close()

    def empty_transfer():
        client = Client(port)
        empty = [client.ask(b"$XQVRS,FWST,0"), client.ask(b"$XQVRS,FWUP"), client.ask(b"$XQVRS,FWND")]
        client.close()
        # Without the reboot that follows an accepted end the feed would wait in vain.
        assert empty == [b"$XQVRR,FWST;", b"$XQVRR,FWUP;", b"$XQVRR,FWND;"], empty

    def notice_shown(shot):
        assert shot.has("copied successfully"), shot.words()

    def key_taken(shot):
        assert not shot.has("copied successfully"), shot.words()
        assert shot.has("^Source", soft_key(1)) and shot.has("^Select", soft_key(2)), shot.words(SOFT_KEYS)

    s = Scenario(name, argv, options=["--remote-port", str(port)])
    with s:
        s.host(stray_and_endings)
        # The end is answered at once: the notice is up and a key is taken long before
        # the reboot, 3 s of the program's clock after the end. The key comes after the
        # box's guard against keys meant for what was there before it (100 ms).
        s.host(empty_transfer).dump_when("notice", notice_shown).wait(300).press("MEASURE", wait=0)
        s.dump_when("key_taken", key_taken)
        s.expect_exit()

    assert results["stray"] == [FAILED] * 5, results["stray"]
    assert results["endings"] == [(b"$XQVRR,FWST;", b"$XQVRR,FWCC;")] * len(endings), results["endings"]
    assert s.log.count("[RECEIVE] FWST => Size: 2500\n") == len(endings), s.log.count("Size: 2500")
    assert results["after_cancel"] == FAILED, results["after_cancel"]
    notice_shown(s.shot("notice"))
    key_taken(s.shot("key_taken"))
    assert s.status == 75, "the program ended with %s, not the reboot status" % s.status
    assert s.log.count(">>> REBOOT requested") == 1
    with open(s.path("NAND Flash", "UPDATE.bin"), "rb") as f:
        assert f.read() == b"", "the joined package is not empty"
    before = nand_files(s)
    del before["UPDATE.bin"]
    # The next boot: the launcher refuses the empty package, says so and reboots.
    texts = os.path.join(s.out, "launcher-texts.log")
    with open(os.path.join(s.out, "launcher.log"), "wb") as log:
        boot = subprocess.Popen([brisvane, "--root", s.root, "--quorlin", s.program, "--text-log", texts],
                                stdout=log, stderr=log, preexec_fn=end_with_parent)
        status = end(boot, BOOT_SECONDS)
    assert status == 75, "the launcher ended with %s, not the reboot status" % status
    with open(texts, errors="replace") as f:
        drawn = [line.rstrip("\n").split("\t")[-1] for line in f if line.startswith("draw\t")]
    assert "firmware update failed." in drawn, drawn
    assert nand_files(s) == before, "the refused package changed the installed files"


def average_moved_over_port(name, argv):
    """Average acquisition chosen over the port (ACQU 4), 100 us/div, Freq.(1) and Avg(1);
    right after RUN_STOP the port's TIME sets the delay to 1.40 ms, past the record's end
    but for a tenth of a division. The stopped trace is drawn where the delay puts it, as
    the position keys draw it (before, it stayed drawn at delay 0 with the square's edges
    across the screen while the readouts said "No Edges"), and the readouts read it."""
    from scale_keys import ask  # (scale_keys takes free_port from here)
    port = free_port()
    answers = {}
    with Scenario(name, argv, options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["CH2_VDIV_DOWN"] * 4, *["TDIV_DOWN"] * 3)  # 100 us/div
        s.host(lambda: answers.update(acquire=ask(port, b"$XQVRS,ACQU,\x04,\x02,")))
        s.wait(1000).press("MEASURE", "F2", "PAGE_NEXT", "F3", "PAGE_NEXT", "PAGE_NEXT", "NAME_RIGHT", "F3", "MEASURE")
        s.wait(2000).dump("running")
        s.press("RUN_STOP", wait=300)

        def move():
            time_base = ask(port, b"$XQVRQ,TIME,")[12:13]
            answers["moved"] = ask(port, b"$XQVRS,TIME," + time_base + b",+00700,")
        s.host(move)
        s.wait(2000).dump("moved")
    running, moved = s.shot("running"), s.shot("moved")
    assert Trace(running, CH1).columns() > 590, "running: channel 1's trace is missing"
    assert quantity(readout_values(running).get("Freq.(1)", "")), readout_values(running)
    assert quantity(moved.words(DELAY)) == 1.4e-3, "moved: the delay reads %s" % moved.words(DELAY)
    spans = Trace(moved, CH1).spans
    assert spans and max(spans) < 200, "moved: channel 1 drawn at columns %d..%d, not up to the record's end" % (
        min(spans), max(spans))
    shown = sum(217 - (top + bottom) / 2 for top, bottom in spans.values()) / len(spans) / 48
    readouts = readout_values(moved)
    average = quantity(readouts.get("Avg(1)", ""))
    assert average is not None and abs(average - shown) <= 0.06, "moved: Avg(1) %s beside a trace averaging %.3f V" % (
        readouts.get("Avg(1)"), shown)

def fmea_fields(answer):
    """The fields of an FMEA answer: entries 1 to 26 of channel 1, then of channel 2."""
    return answer[len(b"$XQVRR,FMEA,"):].rstrip(b";").decode(errors="replace").split(",")


def percent(text):
    """The value of a reading such as "10.050 %" (None if none)."""
    match = re.match(r"\s*(-?\d+(?:\.\d+)?)\s*%", text)
    return float(match.group(1)) if match else None


def average_time_base_over_port(name, argv):
    """Average of 16 (ACQU 4, code 3) of the 25 Hz, 10 % pulse at 1 V/div, 10 ms/div. The
    time base is set to 20 ms/div over the port (TIME), back, and again, then by the
    time/div key: from the change on, every FMEA answer that reads a frequency of channel 1
    reads the pulse's 25 Hz and its +Duty 10 %, as after the key, and the screen draws
    pulses of one height. (Over the port the average went on over the records of the
    earlier time base: pulses of alternating heights, Freq.(1) 12.500 Hz and +Duty
    5.050 % for two to four seconds, a pulse drawn twice as often as the key draws it.)
    Then the same from 100 ms/div to 200 ms/div, where a record is read as it fills, twice
    over the port and once by the key, and back to 100 ms/div over the port. (There the
    loop went on reading the record of 100 ms/div still filling until the port's command
    had programmed the new one, and took it whole into the new average: Freq.(1) 12.500 Hz
    for a second or two; back at 100 ms/div, a pass that had read the record of 200 ms/div
    before the command put it into the new average after it: 50.000 Hz.) Until the first
    record of 100 ms/div comes, the screen previews the record of 200 ms/div it holds,
    stretched two-fold, and the answers read that record in its own time: the 25 Hz and
    10 % it read at 200 ms/div, whether or not a whole record of 200 ms/div had filled by
    the change. (Read in the columns of 100 ms/div, the lines the preview draws between the
    samples of a pulse a column wide made +Duty 7.550 % once a whole record stood on the
    screen, as a loaded machine reaches in the 3 s of 200 ms/div.)"""
    from scale_keys import ask  # (scale_keys takes free_port from here)
    port = free_port()
    readings = {}

    def time_base(wire):
        return lambda: ask(port, b"$XQVRS,TIME," + bytes([wire]) + b",+00000,")

    def after_change(label, change):
        """The change, then FMEA asked again and again for 3 s of the program's own time
        (see Progress): Freq.(1) and +Duty(1) of each answer."""
        def run():
            if change:
                change()
            got, watch = [], Progress(serving(port), 3.0)
            while watch.now() < 3.0:
                fields = fmea_fields(ask(port, b"$XQVRQ,FMEA,"))
                got.append((fields[4], fields[1]) if len(fields) > 4 else ("?", "?"))
            readings[label] = got
        return run

    with Scenario(name, argv, board=["ch1.duty=0.1", "ch1.frequency=25"],
                  options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3)  # 1 V/div
        s.host(lambda: ask(port, b"$XQVRS,ACQU,\x04,\x03,"))
        s.host(time_base(30))  # 10 ms/div
        s.wait(3000)
        for walk in (1, 2):
            s.host(after_change("port-%d" % walk, time_base(31)), "before-port-%d" % walk)  # 20 ms/div
            s.dump("port-%d" % walk)
            s.host(time_base(30))
            s.wait(3000)
        s.press("TDIV_UP", wait=0)
        s.host(after_change("key", None), "before-key")
        s.dump("key")
        s.host(time_base(33))  # 100 ms/div: records read as they fill
        s.wait(3000)
        for walk in (1, 2):
            s.host(after_change("slow-port-%d" % walk, time_base(34)), "before-slow-port-%d" % walk)  # 200 ms/div
            s.host(after_change("slow-back-%d" % walk, time_base(33)), "before-slow-back-%d" % walk)  # 100 ms/div
            s.wait(3000)
        s.press("TDIV_UP", wait=0)
        s.host(after_change("slow-key", None), "before-slow-key")
    for label, got in sorted(readings.items()):
        numbers = [(quantity(f), percent(d)) for f, d in got if quantity(f) is not None]
        assert numbers, "%s: no FMEA answer read a frequency: %s" % (label, got)
        wrong = [(f, d) for f, d in numbers if abs(f - 25) > 0.25 or d is None or abs(d - 10.05) > 0.5]
        assert not wrong, "%s: Freq.(1) and +Duty(1) read %s after the change (%d answers)" % (label, wrong, len(got))
    for label in ("port-1", "port-2", "key"):
        tops = pulse_tops(Trace(s.shot(label), CH1))
        assert len(tops) >= 4, "%s: %d pulses drawn" % (label, len(tops))
        assert max(tops) - min(tops) <= 3, "%s: pulses drawn with their tops at rows %s" % (label, tops)


def time_div_presses(one_giga):
    """The 25 Hz, 10 % pulse at 1 V/div, running in Normal, High resolution and Peak
    detect (ACQU over the port) at 200 ms/div (TIME) until a whole record stands; then
    the key feed's press of TDIV_DOWN (the key down, then up) to 100 ms/div and of TDIV_UP
    back, then a hold of each for two steps (to 50 ms/div and back). Every FMEA answer
    from each press or hold on, for 3 s of the program's own time, reads the record shown
    in its own time: Freq.(1) 25 Hz and +Duty(1) 10.05 %, or no reading. (A pass while
    the key was down took the stretched or squeezed preview for the record: Freq.(1)
    12.500 Hz and +Duty 7.550 % after TDIV_DOWN for up to 2 s, 50.000 Hz after TDIV_UP for
    up to 3.7 s.)"""
    def scenario(name, argv):
        from coarser_record import one_giga_model
        from scale_keys import ask  # (scale_keys takes free_port from here)
        port = free_port()
        readings = {}

        def answers(label):
            def run():
                got, watch = [], Progress(serving(port), 3.0)
                while watch.now() < 3.0:
                    fields = fmea_fields(ask(port, b"$XQVRQ,FMEA,"))
                    got.append((fields[4], fields[1]) if len(fields) > 4 else ("?", "?"))
                    time.sleep(0.05)
                readings[label] = got
            return run

        with Scenario(name, argv, board=["ch1.duty=0.1", "ch1.frequency=25"],
                      prepare=one_giga_model if one_giga else None, options=["--remote-port", str(port)]) as s:
            s.press(*["CH1_VDIV_DOWN"] * 3)  # 1 V/div
            for kind, code in (("normal", 0), ("hires", 3), ("peak", 2)):
                s.host(lambda code=code: ask(port, b"$XQVRS,ACQU," + bytes([code]) + b",\x03,"))
                s.host(lambda: ask(port, b"$XQVRS,TIME,\x22,+00000,"))  # 200 ms/div
                s.wait(9000)  # a whole record of 2.4 s stands, on a loaded machine too
                # A press, then a hold of two steps (200 <-> 50 ms/div), each on a whole
                # record of the time base the one before set.
                for walk, step in (("press", lambda key: s.press(key, wait=0)),
                                   ("hold", lambda key: s.hold(key, 1, wait=0))):
                    for key, wait in (("TDIV_DOWN", 0), ("TDIV_UP", 5000)):
                        label = "%s-%s-%s" % (kind, key.lower(), walk)
                        step(key)
                        s.host(answers(label), label)
                        s.wait(wait)
        wrong, numbers = [], 0
        for label, got in sorted(readings.items()):
            read = [(f, d) for f, d in got if quantity(f) is not None]  # the others: no reading yet
            off = [(label, f, d) for f, d in read
                   if abs(quantity(f) - 25) > 0.25 or (percent(d) is not None and abs(percent(d) - 10.05) > 0.5)]
            print("%s: %d of %d readings wrong (%d answers)" % (label, len(off), len(read), len(got)))
            numbers += len(read)
            wrong += off
        assert numbers, "no FMEA answer read a frequency: %s" % readings
        assert not wrong, "%d of %d readings wrong after the presses: %s" % (len(wrong), numbers, wrong[:20])
    return scenario


def pulse_tops(trace):
    """The top row of each pulse of a trace: runs of columns reaching above its middle."""
    middle = (trace.top() + trace.bottom()) / 2
    tops, run = [], None
    for x in range(trace.area[0], trace.area[2] + 1):
        top = trace.spans.get(x, (trace.bottom(), 0))[0]
        if top < middle:
            run = top if run is None else min(run, top)
        elif run is not None:
            tops.append(run)
            run = None
    return tops


def hi_res_over_port(name, argv):
    """High resolution chosen over the port (ACQU 3) on a level of 0 V with 0.7 V RMS of
    noise at 1 V/div and 100 us/div: the trace holds its 12,000 points as the Acquire
    menu's key gives them, the noise moving in nearly every column (the port once left
    the record at 1,200 points: a tenth of the record drawn in steps five columns wide,
    whose edges read as a frequency)."""
    from scale_keys import ask  # (scale_keys takes free_port from here)
    port = free_port()
    answers = {}
    with Scenario(name, argv, board=["ch1.waveform=dc", "ch1.offset=0", "ch1.noise=0.7"],
                  options=["--remote-port", str(port)]) as s:
        s.press(*["CH1_VDIV_DOWN"] * 3, *["TDIV_DOWN"] * 3)  # 1 V/div, 100 us/div
        s.host(lambda: answers.update(acquire=ask(port, b"$XQVRS,ACQU,\x03,\x02,")))
        s.wait(2000).dump("running")
    assert answers.get("acquire", b"").startswith(b"$XQVRR,ACQU,\x03,"), answers.get("acquire")
    spans = Trace(s.shot("running"), CH1).spans
    assert len(spans) > 590, "channel 1 drawn in %d columns" % len(spans)
    moving = sum(1 for top, bottom in spans.values() if bottom - top >= 2)
    assert moving > 0.8 * len(spans), "the noise moves in %d of %d columns: the trace is drawn in steps" % (
        moving, len(spans))


SCENARIOS = {
    "average_moved_over_port": average_moved_over_port,
    "average_time_base_over_port": average_time_base_over_port,
    "firmware_over_port": firmware_over_port,
    "hi_res_over_port": hi_res_over_port,
    "transfer_answers": transfer_answers,
    "time_div_presses_2g": time_div_presses(False),
    "time_div_presses_1g": time_div_presses(True),
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
