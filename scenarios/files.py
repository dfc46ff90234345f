"""What the instrument writes and reads, as a person gets it: saving a setup and trace,
CSV, BMP, PNG and raw data to NAND flash and to a USB stick, recalling the setup,
printing to the spool, the stick's arrival and removal notices and a firmware update
from the stick through the launcher. The files are read back by independent readers
(the storage and settings tests' own, Python's standard library)."""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys

from harness import SOFT_KEYS, TOP, Scenario, boot_through_launcher, quantity, scenario_main

sys.path.insert(0, os.path.join(TOP, "storage", "tests"))
import decode_slot  # noqa: E402
import read_bmp  # noqa: E402

TIME_DIV = (234, 0, 314, 25)
# The save formats in the order the Format key steps through them, with the files each
# writes in NAND flash (by slot) and on the stick (by date and time).
SETUP_AND_TRACE = ["SETUP/SlotNo01.dat", "TRACE/Slot_1/WAVENo01_CH1.dat", "TRACE/Slot_1/WAVENo01_CH2.dat"]
FORMATS = [
    ("Trace-Setup", SETUP_AND_TRACE, SETUP_AND_TRACE),
    (".csv Data", ["CSV/Slot_1/Slot_1.csv"], ["CSV/WAVE_*.csv"]),
    (".bmp (8 Bit)", ["BMP8/Slot_1/Slot_1.bmp"], ["Images/BMP8/*.bmp"]),
    (".bmp (24 Bit)", ["BMP24/Slot_1/Slot_1.bmp"], ["Images/BMP24/*.bmp"]),
    (".png (24 Bit)", ["PNG/Slot_1/Slot_1.png"], ["Images/PNG/*.png"]),
    ("Raw Data", ["Raw/Slot_1/Raw_Slot_1.bin"], ["Raw/*.bin"]),
]
SAVED = r"saved successfully"
SAVE_TEMPORARY = ".quorlin-save.tmp"  # the ending of a save's temporary name
LABEL_BOX = (140, 100, 540, 240)  # the slot label's entry box
STICK_READY = "USB storage ready."
# A message box takes no key until its guard runs out, 100 ms after it shows (2 s for the
# USB-mode message): a key that is to close it comes that long after the box is seen, as
# a person reads it first. The feed's pause starts later than the guard and ends later.
BOX_GUARD_MS = 300
USB_MODE_GUARD_MS = 2300
# The time/div a save keeps: two steps faster than a fresh unit's 1 ms/div.
SAVED_TIME_DIV = 200e-6


def usb_host(s):
    """Utility > System Settings > USB: Off -> Host."""
    s.press("UTILITY", "F1", "F1", wait=1000)


def said(s, first, label, *messages):
    """A dump_when test for label: one of the messages was painted since the dump first
    (a message box may close again before the dump)."""
    def test(shot):
        drawn = [t.text for t in s.drawn_between(first, label)]
        assert any(m in text for m in messages for text in drawn), drawn
    return test


def stick_arrives(s, put=None, label="stick"):
    """The stick put in (by put(), a folder made by default) once the USB mode is Host;
    the screen dumped as label once the stick's notice came."""
    s.host(put or (lambda: os.makedirs(s.path("Hard Disk"), exist_ok=True)), label + "_in")
    s.dump_when(label, said(s, label + "_in", label, STICK_READY))


def chosen(name):
    """A dump_when test: the Save page with the format name chosen."""
    def test(shot):
        assert shot.has(re.escape("<%s" % name.strip()), SOFT_KEYS), shot.words(SOFT_KEYS)
    return test


def label_question(shot):
    """The label question stands on top of the scope view, with its answers on the soft keys."""
    assert shot.has("^Choose the label", window="platform::CStatic"), shot.words()
    assert shot.has("^OK$", SOFT_KEYS) and shot.has("^Cancel$", SOFT_KEYS), shot.words(SOFT_KEYS)


def time_div(shot):
    return quantity(shot.words(TIME_DIV)) or 0


def at_saved_time_div(shot):
    assert abs(time_div(shot) - SAVED_TIME_DIV) < 1e-12, shot.words(TIME_DIV)


def saved_with_files(s, index, base, patterns):
    """A dump_when test of the save in FORMATS[index]: its message came and each of its
    files is there (once)."""
    message = said(s, "format_%d" % index, "saved_%d" % index, SAVED)

    def test(shot):
        message(shot)
        counts = [len(glob.glob(os.path.join(base, pattern))) for pattern in patterns]
        assert counts == [1] * len(patterns), counts
    return test


def save_all_formats(s, storage_presses, base, on_stick):
    """Opens the Save page, chooses the storage and saves in every format: the setup
    and trace first (its label question answered with OK), then one format after the
    other. A dump after each save shows its message, once it came and the files are there."""
    s.press("HARDCOPY", "F1", wait=900)
    for _ in range(storage_presses):
        s.press("F4", wait=900)
    for index, (name, nand, stick) in enumerate(FORMATS):
        if index:
            s.press("F1", wait=0)
        s.dump_when("format_%d" % index, chosen(name)).press("F5", wait=0)
        if index == 0:
            s.dump_when("label", label_question).wait(BOX_GUARD_MS).press("F4", wait=0)
        if name == "Raw Data":  # its thread runs for seconds; the keys are dead meanwhile
            s.host(lambda: s.wait_for_log(">>> End Thread", 120))
        s.dump_when("saved_%d" % index, saved_with_files(s, index, base, stick if on_stick else nand))
        s.wait(BOX_GUARD_MS).press("HARDCOPY", "F1", wait=900)


def check_saved(s, base, on_stick):
    """Each format's message and its file, read back by the independent readers."""
    problems, found = [], {}
    for index, (name, nand, stick) in enumerate(FORMATS):
        shot, page = s.shot("saved_%d" % index), s.shot("format_%d" % index)
        if not page.has(re.escape("<%s" % name.strip()), SOFT_KEYS):
            problems.append("format %s not chosen: %s" % (name, page.words(SOFT_KEYS)))
        # The message may close again before the dump: the texts painted since count.
        if not any(SAVED in t.text for t in s.drawn_between("format_%d" % index, "saved_%d" % index)):
            problems.append("%s: no saved message (%s)" % (name, shot.words((0, 190, 640, 430))))
        for pattern in stick if on_stick else nand:
            matches = glob.glob(os.path.join(base, pattern))
            if len(matches) != 1:
                problems.append("%s: %d files %s" % (name, len(matches), pattern))
            else:
                found[pattern] = matches[0]
    assert not problems, "; ".join(problems)
    label_question(s.shot("label"))
    files = dict(zip(("csv", "bmp8", "bmp24", "png", "raw"), (found[f[2 if on_stick else 1][0]] for f in FORMATS[1:])))
    trace = open(found[SETUP_AND_TRACE[1]], "rb").read()
    assert len(trace) == decode_slot.TRACE_SIZE and decode_slot.trace_fields(trace)["nonzero"] > 100
    csv = subprocess.run([sys.executable, os.path.join(TOP, "storage", "tests", "read_csv.py"), files["csv"]],
                         capture_output=True, text=True)
    assert csv.returncode == 0, csv.stdout + csv.stderr
    rows = csv.stdout.splitlines()
    assert rows[0] == rows[1] and int(rows[0].split()[1]) > 100, csv.stdout
    for kind in ("bmp8", "bmp24", "png"):
        width, height, pixels = read_bmp.picture(files[kind])
        assert width == 640 and height >= 400, (kind, width, height)
        assert len({bytes(row[3 * x:3 * x + 3]) for row in pixels[::20] for x in range(0, width, 20)}) > 4, kind
    assert os.path.getsize(files["raw"]) > 1000


def recall_setup(s):
    """Recall page: Setup from slot 1 of the storage the save used (the two pages share
    it); dumped once the recalled setup's time/div shows."""
    s.press("HARDCOPY", wait=900).press("F3", wait=0)
    s.dump_when("recall_page", lambda shot: shot.has(re.escape("<Setup>"), SOFT_KEYS)).press("F5", wait=0)
    s.dump_when("recalled", at_saved_time_div)


def save_recall(s, base, storage_presses, on_stick, prepare=lambda s: None):
    with s:
        prepare(s)
        s.press("TDIV_DOWN", wait=1000).press("TDIV_DOWN", wait=0)
        s.dump_when("saved_scale", at_saved_time_div)
        save_all_formats(s, storage_presses, base, on_stick)
        s.press("TDIV_UP", "TDIV_UP", wait=1000).press("TDIV_UP", wait=0)
        s.dump_when("changed", lambda shot: time_div(shot) > 0 and abs(time_div(shot) - SAVED_TIME_DIV) > 1e-12)
        recall_setup(s)
    check_saved(s, base, on_stick)
    saved, changed, recalled = (quantity(s.shot(k).words(TIME_DIV)) for k in ("saved_scale", "changed", "recalled"))
    assert changed != saved, "the time/div did not change before the recall"
    assert recalled == saved, "the recalled setup shows %s, %s was saved" % (recalled, saved)


def save_recall_nand(name, argv):
    s = Scenario(name, argv)
    save_recall(s, s.path("NAND Flash"), storage_presses=1, on_stick=False)


def save_recall_usb(name, argv):
    s = Scenario(name, argv)

    def prepare(s):
        usb_host(s)
        stick_arrives(s)

    save_recall(s, s.path("Hard Disk", "Marvick20x0"), storage_presses=0, on_stick=True, prepare=prepare)


def save_setup(s, labels, *results):
    """Saves the setup and trace from the Save page, its format the first, and answers the
    label question with OK. Dumps the page, the question and the result as the three
    labels, the last once one of the results was said."""
    page, question, saved = labels
    s.press("HARDCOPY", wait=900).press("F1", wait=0).dump_when(page, chosen(FORMATS[0][0]))
    s.press("F5", wait=0).dump_when(question, label_question)
    s.wait(BOX_GUARD_MS).press("F4", wait=0).dump_when(saved, said(s, page, saved, *results))


def files_outside_stick(root):
    """Every file of the root outside the stick, by path, with its bytes (links as their target)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        if os.path.relpath(folder, root).split(os.sep)[0] == "Hard Disk":
            continue
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = os.readlink(path) if os.path.islink(path) else open(path, "rb").read()
    return found


def save_link_usb(name, argv):
    """Links planted on the stick where the setup and its date record are saved, pointing
    at the FPGA image and the English library of the NAND flash: the save of the setup
    and trace to the stick is refused with a message, and no file outside the stick
    changes."""
    s = Scenario(name, argv)
    setup = s.path("Hard Disk", "Marvick20x0", "SETUP")
    snapshots = {}

    def plant():
        os.makedirs(setup)
        os.symlink("../../../NAND Flash/daqA.xsvf", os.path.join(setup, "SlotNo01.dat"))
        os.symlink("../../../NAND Flash/Font/English.dll", os.path.join(setup, "SlotDateNo1.dat"))

    with s:
        usb_host(s)
        stick_arrives(s, plant)
        s.host(lambda: snapshots.update(before=files_outside_stick(s.root)))
        save_setup(s, ("format", "label", "saved"), "Saving the setup failed")
        s.host(lambda: snapshots.update(after=files_outside_stick(s.root)))
    drawn = [t.text for t in s.drawn_between("format", "saved")]
    assert not any(SAVED in t for t in drawn), "the save said it succeeded: %s" % drawn
    assert "Saving the setup failed" in drawn, "no failure message: %s" % drawn
    before, after = snapshots["before"], snapshots["after"]
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    assert not changed, "files outside the stick changed: %s" % changed
    for link in ("SlotNo01.dat", "SlotDateNo1.dat"):
        assert os.path.islink(os.path.join(setup, link)), "the link %s was replaced" % link


def save_hard_link_usb(name, argv):
    """A hard link planted on the stick under the temporary name of the setup save,
    sharing its bytes with the FPGA image of the NAND flash: the setup and trace are
    saved to the stick as a new file, and the FPGA image keeps its bytes."""
    s = Scenario(name, argv)
    setup = s.path("Hard Disk", "Marvick20x0", "SETUP")
    image = s.path("NAND Flash", "daqA.xsvf")
    kept = {}

    def plant():
        os.makedirs(setup)
        os.link(image, os.path.join(setup, "SlotNo01.dat" + SAVE_TEMPORARY))
        kept["image"] = open(image, "rb").read()

    with s:
        usb_host(s)
        stick_arrives(s, plant)
        save_setup(s, ("format", "label", "saved"), SAVED)
    drawn = [t.text for t in s.drawn_between("format", "saved")]
    assert any(SAVED in t for t in drawn), "the save did not succeed: %s" % drawn
    assert open(image, "rb").read() == kept["image"], "the FPGA image changed"
    assert os.stat(image).st_nlink == 1, "the planted link is still there"
    saved = open(os.path.join(setup, "SlotNo01.dat"), "rb").read()
    assert len(saved) == 4120 and struct.unpack("<i", saved[:4])[0] == 1606, "not a whole setup: %d bytes" % len(saved)


SETUP_FAILED = {"Saving the setup failed", "Saving all traces failed", "Saving the last trace failed"}
FULL_FOLDERS = ("SETUP", "TRACE")
# Runs the program (the command line after it, the device root as $0) with the setup and
# trace folders of the NAND flash on memory file systems of their own, each filled to its
# last block: a private mount namespace, gone with the program.
FULL_NAND = ('for f in SETUP TRACE; do d="$0/NAND Flash/$f"; mkdir -p "$d" && '
             'mount -t tmpfs -o size=8m tmpfs "$d" || exit 97; '
             'dd if=/dev/zero of="$d/filler" bs=4k 2>/dev/null; done; exec "$@"')


def save_result_nand(name, argv):
    """The setup-and-trace save says its result every time: to a NAND flash without a free
    block nothing is written and the failure is said; once there is room again, on a
    memory file system (a save done in a moment), three saves in a row each say that the
    trace and setup were saved. Where the machine cannot mount (no private mount
    namespace), a file standing under each folder's name takes the full flash's place."""
    mounts = subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode == 0
    root = os.path.join(os.path.abspath(argv[2]), "scenarios", name, "root")
    wrapper = ["unshare", "-m", "sh", "-c", FULL_NAND, root] if mounts else []
    s = Scenario(name, argv, wrapper=wrapper)
    print("a full NAND flash: %s" % ("memory file systems" if mounts else "files under the folder names"))

    def inside(*parts):
        """A path of the root as the program sees it (through its mount namespace)."""
        return os.path.join("/proc/%d/root" % s.proc.pid, s.path(*parts).lstrip("/")) if mounts else s.path(*parts)

    def fill():
        if not mounts:
            for folder in FULL_FOLDERS:
                open(s.path("NAND Flash", folder), "w").close()

    def make_room():
        for folder in FULL_FOLDERS:
            os.remove(inside("NAND Flash", folder, "filler") if mounts else s.path("NAND Flash", folder))

    def save(label, *results):
        save_setup(s, (label + "_page", label + "_question", label), *results)
        s.wait(BOX_GUARD_MS)  # the next key closes the message

    written = {}
    with s:
        s.host(fill)
        s.press("HARDCOPY", "F1", "F4", wait=900)  # the storage: internal
        save("full", *SETUP_FAILED)
        s.host(make_room)
        for index in range(3):
            save("room_%d" % index, SAVED)
        s.host(lambda: written.update((f, os.path.getsize(inside("NAND Flash", *f.split("/")))) for f in SETUP_AND_TRACE))
    said = {label: [t.text for t in s.drawn_between(label + "_page", label)]
            for label in ["full"] + ["room_%d" % i for i in range(3)]}
    assert SETUP_FAILED & set(said["full"]) and not any(SAVED in t for t in said["full"]), said["full"]
    for label in ("room_0", "room_1", "room_2"):
        assert any(SAVED in t for t in said[label]), "%s: no saved message: %s" % (label, said[label])
    assert written[SETUP_AND_TRACE[0]] == 4120 and written[SETUP_AND_TRACE[1]] == decode_slot.TRACE_SIZE, written


def save_label(name, argv):
    """The slot's label is typed with the name keys before the save is confirmed."""
    def typed_label(shot):
        return shot.words(LABEL_BOX, window="overlay")

    def box_shown(shot):
        label_question(shot)
        assert typed_label(shot), shot.words()

    def stepped(shot):
        assert typed_label(shot) != typed_label(s.shot("label_box")), typed_label(shot)

    with Scenario(name, argv) as s:
        s.press("HARDCOPY", "F1", "F4", wait=900).press("F5", wait=0).dump_when("label_box", box_shown)
        s.wait(BOX_GUARD_MS).press("PAGE_BACK", "PAGE_BACK", "NAME_RIGHT", wait=600).press("PAGE_BACK", wait=0)
        # The label as the keys left it: stepped, and standing as it is.
        s.dump_when("typed", stepped, still=lambda before, after: typed_label(before) != typed_label(after))
        s.press("F4", wait=0).dump_when("saved", said(s, "typed", "saved", SAVED))
    box, typed = s.shot("label_box"), s.shot("typed")
    assert box.texts_in(LABEL_BOX, window="overlay"), "no label box on screen: %s" % box.words()
    entered = typed_label(typed)
    assert entered != box.words(LABEL_BOX, window="overlay"), "the typed label did not change"
    date = open(s.path("NAND Flash", "SETUP", "SlotDateNo1.dat"), "rb").read()
    label = decode_slot.date_fields(date)["label"]
    assert label and label.replace(" ", "") in entered.replace(" ", ""), (label, entered)


# The volts/div ranges by index at the default 10:1 probe, as the status bar shows them.
RANGES = [500, 200, 100, 50, 20, 10, 5, 2, 1, .5, .2, .1, .05, .02]
CH1_SCALE, CH2_SCALE, RUN_STATE = (40, 0, 122, 25), (152, 0, 226, 25), (416, 0, 476, 25)
RAW_FILE = ("NAND Flash", "Raw", "Slot_1", "Raw_Slot_1.bin")


def range_index(shot, area):
    volts = quantity(shot.words(area))
    assert volts, "no scale in the status bar: %s" % shot.words((0, 0, 640, 25))
    return min(range(len(RANGES)), key=lambda i: abs(RANGES[i] / volts - 1))


def raw_save_keys(name, argv):
    """A raw-data save into an internal slot: while it runs every key is refused (a
    second save key, RUN/STOP, a volts/div key), one transfer runs, and the file's header
    holds the ranges of the record it holds."""
    def after_save(shot):
        said(s, "during", "after", SAVED)(shot)
        assert not shot.has("Progress") and not shot.has("Stop", RUN_STATE), shot.words()

    with Scenario(name, argv) as s:
        s.press("HARDCOPY", "F1", "F4", wait=900)  # the Save page, storage: internal
        s.press(*["F1"] * (len(FORMATS) - 2), wait=600).press("F1", wait=0).dump_when("raw_page", chosen("Raw Data"))
        # A person's keys while the save runs, each a moment after the last: refused.
        s.press("F5", wait=200).press("F5", "RUN_STOP", "CH1_VDIV_DOWN", "F5", wait=150)
        s.dump_when("during", lambda shot: shot.has("Progress"))
        s.host(lambda: s.wait_for_log(">>> End Thread", 180)).dump_when("after", after_save)
    page, during, after = s.shot("raw_page"), s.shot("during"), s.shot("after")
    assert page.has(re.escape("<Raw Data"), SOFT_KEYS), page.words(SOFT_KEYS)
    assert during.has("Progress"), "the keys came after the transfer: %s" % during.words()
    assert s.log.count(">>> End Thread") == 1, "%d transfers ran" % s.log.count(">>> End Thread")
    assert "not served" not in s.log
    assert any(SAVED in t.text for t in s.drawn_between("during", "after")), "no saved message"
    ranges = [range_index(page, area) for area in (CH1_SCALE, CH2_SCALE)]
    assert [range_index(after, area) for area in (CH1_SCALE, CH2_SCALE)] == ranges, (
        "a volts/div key acted during the save: %s, then %s" % (page.words(CH1_SCALE), after.words(CH1_SCALE)))
    assert not after.has("Stop", RUN_STATE), after.words(RUN_STATE)
    data = open(s.path(*RAW_FILE), "rb").read()
    assert list(data[1:3]) == ranges, "the header says ranges %s, the record was taken at %s" % (list(data[1:3]), ranges)
    # Both channels on: a block each of the record's samples.
    samples = (len(data) - 100) // 2
    assert len(data) == 100 + 2 * samples and samples in (60000, 600000, 1000000), len(data)


NO_STICK = "USB device not recognized"
NOT_HOST = "First change the USB mode"


def save_no_stick(name, argv):
    """A fresh unit with no stick: the storage keys show "USB Device", so a save goes to
    the stick and says that there is none; nothing is written, no stick is announced.
    The first save comes while a position notice is up: its message box is painted whole
    at once, not when the notice ends."""
    def notice_up(shot):
        assert shot.has(r"^Ch\(1\) = "), shot.words()

    def box_over_notice(shot):
        notice_up(shot)
        assert shot.has(NOT_HOST, window="platform::CStatic"), shot.words((0, 190, 640, 430))

    def storage_on_stick(shot):
        assert shot.has("<Trace-Setup>", SOFT_KEYS) and shot.has("USB Device", SOFT_KEYS), shot.words(SOFT_KEYS)

    def log_save_page(shot):
        assert shot.has("^Save Data$", SOFT_KEYS) and shot.has("<USB Device>", SOFT_KEYS), shot.words(SOFT_KEYS)

    def save_refused(run, page, saved):
        """Save Data on the page open, dumped as saved once the stick's absence was said;
        the next key closes the message."""
        run.press("F5", wait=0).dump_when(saved, said(run, page, saved, NO_STICK)).wait(BOX_GUARD_MS)

    def save_log(run, logging_key, label):
        """The logger of logging_key logs for a few seconds, is stopped and saves its log."""
        run.press("LOGGER", wait=1500).press(logging_key, wait=3000)  # a few seconds logged
        run.press("RUN_STOP", wait=1500).press("F4", wait=0).dump_when(label + "_page", log_save_page)
        save_refused(run, label + "_page", label + "_saved")
        # Time for a stick announced or a file written by mistake to show before the end.
        run.wait(2000).dump("settled")

    s = Scenario(name, argv, board=("ch1.frequency=1000",))
    with s:
        s.press("HARDCOPY", "F1", wait=900).dump_when("setup_page", storage_on_stick)
        # The save key comes while the position notice stands.
        s.press("CH1_POS_UP", wait=0).dump_when("notice", notice_up)
        s.press("F5", wait=0).dump_when("over_notice", box_over_notice)
        s.dump_when("off_saved", said(s, "setup_page", "off_saved", NOT_HOST)).wait(USB_MODE_GUARD_MS)
        usb_host(s)
        s.press("HARDCOPY", wait=900).press("F1", wait=0).dump_when("setup_page_host", storage_on_stick)
        save_refused(s, "setup_page_host", "setup_saved")
        s.press("HARDCOPY", "F1", "F1", "F1", wait=900).press("F1", wait=0)
        s.dump_when("image_page", chosen(".bmp (24 Bit)"))
        save_refused(s, "image_page", "image_saved")
        # The scope logger logs a readout: one is chosen first.
        s.press("MEASURE", "F2", "PAGE_NEXT", "F3", wait=900)
        save_log(s, "F1", "scope_log")
    meter = Scenario(name + "_meter", argv)
    with meter:
        usb_host(meter)
        save_log(meter, "F2", "meter_log")
    page = s.shot("setup_page")
    assert page.has("USB Device", SOFT_KEYS), "the storage key: %s" % page.words(SOFT_KEYS)
    over = s.shot("over_notice")
    assert over.has(r"^Ch\(1\) = "), "the position notice is gone, the check needs it up: %s" % over.words()
    assert over.has(NOT_HOST, window="platform::CStatic"), (
        "the message box over the notice shows no text: %s" % over.words((0, 190, 640, 430)))
    assert s.shot("image_page").has(re.escape("<.bmp (24 Bit)"), SOFT_KEYS), s.shot("image_page").words(SOFT_KEYS)
    problems = []
    for run, before, after, message in ((s, "setup_page", "off_saved", NOT_HOST),
                                        (s, "setup_page_host", "setup_saved", NO_STICK),
                                        (s, "image_page", "image_saved", NO_STICK),
                                        (s, "scope_log_page", "scope_log_saved", NO_STICK),
                                        (meter, "meter_log_page", "meter_log_saved", NO_STICK)):
        drawn = [t.text for t in run.drawn_between(before, after)]
        if not any(message in text for text in drawn):
            problems.append("%s: no %r message: %s" % (after, message, run.shot(after).words()))
        if any(SAVED in text or "have been saved" in text for text in drawn):
            problems.append("%s: a save was reported" % after)
    for run in (s, meter):
        drawn = [t.text for t in run.drawn_between(run.labels[0], "end")]
        if any("USB storage ready" in text for text in drawn):
            problems.append("%s: a stick was announced" % run.name)
        if os.path.exists(run.path("Hard Disk")):
            problems.append("%s: the stick's folder was made" % run.name)
        written = [f for kind in ("SETUP", "TRACE", "BMP24", "Log Data")
                   for f in glob.glob(os.path.join(run.path("NAND Flash"), kind, "**", "*"), recursive=True)]
        if written:
            problems.append("%s: files written: %s" % (run.name, written))
    assert not problems, "; ".join(problems)


def print_page_open(s):
    """Opens the Print Screen page (its press-to-print key shown) for a print with F5."""
    s.press("HARDCOPY", wait=900).press("F2", wait=0)
    s.dump_when("print_page", lambda shot: shot.has("^Quick Print$", SOFT_KEYS))


def spooled(path):
    """A dump_when test: a whole PDF page is in the spool at path."""
    def ready(shot):
        assert os.path.isfile(path)
        with open(path, "rb") as data:
            page = data.read()
        assert page.startswith(b"%PDF-") and b"%%EOF" in page[-1024:], len(page)
    return ready


def print_page(name, argv):
    with Scenario(name, argv) as s:
        usb_host(s)
        print_page_open(s)
        s.press("F5", wait=0).dump_when("printed", spooled(s.path("Spool", "Print_0001.pdf")))
    spool = s.path("Spool")
    pages = sorted(os.listdir(spool)) if os.path.isdir(spool) else []
    assert pages == ["Print_0001.pdf"], "spool holds %s: %s" % (pages, s.shot("printed").words())
    data = open(os.path.join(spool, pages[0]), "rb").read()
    assert data.startswith(b"%PDF-") and b"%%EOF" in data[-1024:] and b"/Type /Page" in data, "not a PDF page"


def print_spool_names(name, argv):
    """A dangling link in the spool folder where the first page would go: the print skips
    its name for the next free one, and so does the next print. With the spool folder
    itself a link (no page can be spooled), the print says so on the screen."""
    s = Scenario(name, argv)
    spool = s.path("Spool")
    pages = []

    def plant():
        os.makedirs(spool, exist_ok=True)
        os.symlink("Nowhere.pdf", os.path.join(spool, "Print_0001.pdf"))

    def spool_unwritable():
        shutil.rmtree(spool)
        os.symlink("Temp", spool)

    # Each print waits for what it leaves: its page in the spool folder, its message.
    with s:
        usb_host(s)
        s.host(plant)
        print_page_open(s)
        s.press("F5", wait=0).dump_when("printed", spooled(os.path.join(spool, "Print_0002.pdf")))
        s.press("F5", wait=0).dump_when("printed_again", spooled(os.path.join(spool, "Print_0003.pdf")))
        s.host(lambda: pages.extend((page, os.path.islink(os.path.join(spool, page)) or
                                     open(os.path.join(spool, page), "rb").read(5) == b"%PDF-")
                                    for page in sorted(os.listdir(spool))))
        s.host(spool_unwritable).press("F5", wait=0)
        s.dump_when("failed", said(s, "host-2", "failed", "The printer could not be reached."))
    expected = [("Print_0001.pdf", True), ("Print_0002.pdf", True), ("Print_0003.pdf", True)]
    assert pages == expected, "spool holds %s (name, link or PDF page)" % pages
    failed = [t.text for t in s.drawn_between("host-2", "failed")]
    assert any("The printer could not be reached." in t for t in failed), "no failure message: %s" % failed


def usb_stick(name, argv):
    def arrived(shot):
        assert shot.has(r"^USB storage ready\.$") and ":USB Storage Mounted:" in s.read_log(), shot.words()

    def removed(shot):
        said(s, "host-1", "removed", "USB device removed.")(shot)
        assert ":USB Storage Unmounted:" in s.read_log()

    with Scenario(name, argv) as s:
        usb_host(s)
        s.host(lambda: os.makedirs(s.path("Hard Disk"))).dump_when("arrived", arrived)
        # The stick is taken out once its notice has gone.
        s.dump_when("settled", lambda shot: not shot.has(r"^USB storage ready\.$"))
        s.host(lambda: shutil.rmtree(s.path("Hard Disk"))).dump_when("removed", removed)
    # The notices stand for a few seconds: those painted after each host step count.
    arrived = [t.text for t in s.drawn_between("host-0", "settled")]
    removed = [t.text for t in s.drawn_between("host-1", "removed")]
    assert "USB storage ready." in arrived, "no notice of the stick: %s" % arrived
    assert s.shot("arrived").has(r"^USB storage ready\.$"), s.shot("arrived").words()
    assert "USB device removed." in removed, "no notice of its removal: %s" % removed
    assert ":USB Storage Mounted:" in s.log and ":USB Storage Unmounted:" in s.log


def stick_leftovers(name, argv):
    """A stick that kills cut saves off on arrives holding the saves' temporaries beside
    the user's own "*.tmp" files, under its root and under locations chosen two folders
    deep: its mount removes the temporaries and nothing else."""
    left = [("Marvick20x0", "Images", "PNG", "12_11_2026-15_52_7.png" + SAVE_TEMPORARY),
            ("DATA", "Sub", "Marvick20x0", "Images", "BMP24", "12_11_2026-15_53_2.bmp" + SAVE_TEMPORARY),
            ("DATA", "Sub", "Deep", "Marvick20x0", "RAW", "Transfer", "Raw_Slot_1.bin" + SAVE_TEMPORARY)]
    users = [("notes.tmp",), ("Marvick20x0", "SlotNo01.dat.tmp")]

    def arrive(s):
        stick = os.path.join(os.path.dirname(s.root), "stick")
        for path in left:
            os.makedirs(os.path.dirname(os.path.join(stick, *path)))
        for path in left + users:
            with open(os.path.join(stick, *path), "w") as out:
                out.write("bytes")
        os.rename(stick, s.path("Hard Disk"))  # the whole stick arrives at once

    with Scenario(name, argv) as s:
        usb_host(s)
        # The stick's notice comes once its mount removed what it removes.
        stick_arrives(s, lambda: arrive(s), "arrived")
    arrived = [t.text for t in s.drawn_between("arrived_in", "arrived")]
    assert "USB storage ready." in arrived, "no notice of the stick: %s" % arrived
    for path in left:
        assert not os.path.exists(s.path("Hard Disk", *path)), "the cut-off save's %s stayed" % "/".join(path)
        assert "Removed the leftover of a save cut off: \\Hard Disk\\%s" % "\\".join(path) in s.log, s.log[-2000:]
    for path in users:
        assert open(s.path("Hard Disk", *path)).read() == "bytes", "the user's %s changed" % "/".join(path)


def firmware_update(name, argv):
    """A package on the stick: the service page copies it to NAND flash and reboots; the
    launcher installs it at the next boot and becomes the instrument program."""
    brisvane = argv[4]
    payload = "installed by the package\n"

    def put_package(s):
        stick = s.path("Hard Disk")
        os.makedirs(stick)
        work = os.path.join(s.out, "package")
        os.makedirs(work)
        with open(os.path.join(work, "Hello.txt"), "w") as f:
            f.write(payload)
        package = os.path.join(work, "UPDATE.BIN")
        subprocess.run([os.path.join(TOP, "scripts", "make-update.sh"), "-o", package,
                        os.path.join(work, "Hello.txt")], check=True, stdout=subprocess.DEVNULL)
        for copy in ("updateNewATN.bin", "updateNewATO.bin"):
            shutil.copy(package, os.path.join(stick, copy))

    def prepare(root):
        with open(os.path.join(root, "NAND Flash", "SysInfo.txt"), "w") as f:
            f.write("QL51209999\n")

    s = Scenario(name, argv, prepare=prepare)
    with s:
        usb_host(s)
        stick_arrives(s, lambda: put_package(s))
        s.press("UTILITY", "F4", wait=1200).press("F1", wait=0)
        s.dump_when("question", lambda shot: shot.has("update the firmware"))
        s.wait(BOX_GUARD_MS).press("F4", wait=0).dump("copying")  # a picture only: the restart may come first
        s.expect_exit()
    assert s.shot("question").has("update the firmware"), s.shot("question").words()
    assert s.status == 75, "the program ended with %s, not the reboot status" % s.status
    assert os.path.exists(s.path("NAND Flash", "UPDATE.bin")), "no package waiting in NAND flash"
    # The next boot: the launcher installs the package and becomes the instrument program.
    boots = boot_through_launcher(s, brisvane)
    assert ">>>>> SWITCH VIEW : 1 " in boots, "no scope view after the update"
    assert boots.count(">>> REBOOT requested") == 1
    with open(s.path("NAND Flash", "Hello.txt")) as f:
        assert f.read() == payload
    assert not os.path.exists(s.path("NAND Flash", "UPDATE.bin")), "the package was not consumed"


def no_sanitizer_report(s):
    assert "Sanitizer" not in s.log, "a sanitizer report in %s" % os.path.join(s.out, "debug.log")


def power_off_raw_save(name, argv):
    """The instrument powered off (SIGTERM) while a raw-data save reads the acquisition
    memory: it ends with status 0, the settings saved, the slot's raw file the one saved
    before (or a whole new one), and boots again on the same root."""
    raw = ("NAND Flash",) + tuple(FORMATS[-1][1][0].split("/"))
    first = {}
    s = Scenario(name, argv)
    with s:
        s.press("TDIV_DOWN", wait=1000).press("TDIV_DOWN", wait=0).dump_when("scale", at_saved_time_div)
        # Save page, internal storage, the Raw Data format (the last one), then a whole save.
        s.press("HARDCOPY", "F1", wait=900).press("F4", wait=900)
        s.press(*["F1"] * (len(FORMATS) - 2), wait=900).press("F1", wait=0)
        s.dump_when("raw_chosen", chosen("Raw Data")).press("F5", wait=0)
        s.host(lambda: s.wait_for_log(">>> End Thread", 120))
        # The keys come back with its message.
        s.dump_when("first_saved", said(s, "raw_chosen", "first_saved", SAVED))
        s.host(lambda: first.update(bytes=open(s.path(*raw), "rb").read()))
        # The second save, cut off by the power-off while it reads the memory.
        s.wait(BOX_GUARD_MS).press("HARDCOPY", wait=900).press("F1", wait=0)
        s.dump_when("raw_again", chosen("Raw Data")).press("F5", wait=0)
        s.power_off_when(">>> FROM PC : dAccessSRAMCount:[3]", times=2)
    no_sanitizer_report(s)
    assert s.status == 0, "the program ended with status %s" % s.status
    assert s.shot("raw_chosen").has(re.escape("<Raw Data"), SOFT_KEYS), s.shot("raw_chosen").words(SOFT_KEYS)
    assert len(first["bytes"]) > 1000, "the first raw save wrote %d bytes" % len(first["bytes"])
    after = open(s.path(*raw), "rb").read()
    assert len(after) == len(first["bytes"]), "the raw file is %d bytes, not whole" % len(after)
    leftovers = [f for f in os.listdir(os.path.dirname(s.path(*raw))) if f.endswith(".tmp")]
    assert not leftovers, "temporaries left: %s" % leftovers
    scale = quantity(s.shot("scale").words(TIME_DIV))
    # The next boot on the same root: the raw file as it was, the scale as it was saved.
    again = Scenario(name + "_boot", argv, root=s.root)
    with again:
        again.dump_when("booted", at_saved_time_div)
    no_sanitizer_report(again)
    assert again.status == 0, "the next boot ended with status %s" % again.status
    assert quantity(again.shot("booted").words(TIME_DIV)) == scale, again.shot("booted").words(TIME_DIV)
    assert open(s.path(*raw), "rb").read() == after, "the next boot changed the raw file"


SCENARIOS = {
    "save_recall_nand": save_recall_nand,
    "save_recall_usb": save_recall_usb,
    "save_label": save_label,
    "save_result_nand": save_result_nand,
    "raw_save_keys": raw_save_keys,
    "save_no_stick": save_no_stick,
    "save_link_usb": save_link_usb,
    "save_hard_link_usb": save_hard_link_usb,
    "print": print_page,
    "print_spool_names": print_spool_names,
    "usb_stick": usb_stick,
    "stick_leftovers": stick_leftovers,
    "firmware_update": firmware_update,
    "power_off_raw_save": power_off_raw_save,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
