"""What the instrument writes and reads, as a person gets it: saving a setup and trace,
CSV, BMP, PNG and raw data to NAND flash and to a USB stick, recalling the setup,
printing to the spool, the stick's arrival and removal notices and a firmware update
from the stick through the launcher. The files are read back by independent readers
(the storage and settings tests' own, Python's standard library)."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from harness import SOFT_KEYS, TOP, Scenario, quantity, scenario_main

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
LABEL_BOX = (140, 100, 540, 240)  # the slot label's entry box


def usb_host(s):
    """Utility > System Settings > USB: Off -> Host."""
    s.press("UTILITY", "F1", "F1", wait=1000)


def stick_arrives(s):
    s.host(lambda: os.makedirs(s.path("Hard Disk"), exist_ok=True)).wait(4000)


def save_all_formats(s, storage_presses):
    """Opens the Save page, chooses the storage and saves in every format: the setup
    and trace first (its label question answered with OK), then one format after the
    other. A dump after each save shows its message."""
    s.press("HARDCOPY", "F1", wait=900)
    for _ in range(storage_presses):
        s.press("F4", wait=900)
    for index, (name, *_) in enumerate(FORMATS):
        if index:
            s.press("F1", wait=900)
        s.dump("format_%d" % index).press("F5", wait=4000)
        if index == 0:
            s.dump("label").press("F4", wait=3000)
        s.dump("saved_%d" % index).press("HARDCOPY", "F1", wait=900)


def check_saved(s, base, on_stick):
    """Each format's message and its file, read back by the independent readers."""
    problems, found = [], {}
    for index, (name, nand, stick) in enumerate(FORMATS):
        shot, chosen = s.shot("saved_%d" % index), s.shot("format_%d" % index)
        if not chosen.has(re.escape("<%s" % name.strip()), SOFT_KEYS):
            problems.append("format %s not chosen: %s" % (name, chosen.words(SOFT_KEYS)))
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
    # The label question stands on top of the scope view, with its answers on the soft keys.
    question = s.shot("label")
    assert question.has("^Choose the label", window="platform::CStatic"), question.words()
    assert question.has("^OK$", SOFT_KEYS) and question.has("^Cancel$", SOFT_KEYS), question.words(SOFT_KEYS)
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
    """Recall page: Setup from slot 1 of the storage the save used (the two pages share it)."""
    s.press("HARDCOPY", "F3", wait=900)
    s.dump("recall_page").press("F5", wait=3000).dump("recalled")


def save_recall(s, base, storage_presses, on_stick, prepare=lambda s: None):
    with s:
        prepare(s)
        s.press("TDIV_DOWN", "TDIV_DOWN", wait=1000).dump("saved_scale")
        save_all_formats(s, storage_presses)
        s.press("TDIV_UP", "TDIV_UP", "TDIV_UP", wait=1000).dump("changed")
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


def save_label(name, argv):
    """The slot's label is typed with the name keys before the save is confirmed."""
    with Scenario(name, argv) as s:
        s.press("HARDCOPY", "F1", "F4", wait=900).press("F5", wait=2500).dump("label_box")
        s.press("PAGE_BACK", "PAGE_BACK", "NAME_RIGHT", "PAGE_BACK", wait=600).dump("typed")
        s.press("F4", wait=3000).dump("saved")
    box, typed = s.shot("label_box"), s.shot("typed")
    assert box.texts_in(LABEL_BOX, window="overlay"), "no label box on screen: %s" % box.words()
    entered = typed.words(LABEL_BOX, window="overlay")
    assert entered != box.words(LABEL_BOX, window="overlay"), "the typed label did not change"
    date = open(s.path("NAND Flash", "SETUP", "SlotDateNo1.dat"), "rb").read()
    label = decode_slot.date_fields(date)["label"]
    assert label and label.replace(" ", "") in entered.replace(" ", ""), (label, entered)


def print_page(name, argv):
    with Scenario(name, argv) as s:
        usb_host(s)
        s.press("HARDCOPY", "F2", wait=900).dump("print_page").press("F5", wait=6000).dump("printed")
    spool = s.path("Spool")
    pages = sorted(os.listdir(spool)) if os.path.isdir(spool) else []
    assert pages == ["Print_0001.pdf"], "spool holds %s: %s" % (pages, s.shot("printed").words())
    data = open(os.path.join(spool, pages[0]), "rb").read()
    assert data.startswith(b"%PDF-") and b"%%EOF" in data[-1024:] and b"/Type /Page" in data, "not a PDF page"


def usb_stick(name, argv):
    with Scenario(name, argv) as s:
        usb_host(s)
        s.host(lambda: os.makedirs(s.path("Hard Disk"))).wait(2500).dump("arrived")
        s.wait(3000).dump("settled")
        s.host(lambda: shutil.rmtree(s.path("Hard Disk"))).wait(2500).dump("removed")
    # The notices stand for a few seconds: those painted after each host step count.
    arrived = [t.text for t in s.drawn_between("host-0", "settled")]
    removed = [t.text for t in s.drawn_between("host-1", "removed")]
    assert "USB storage ready." in arrived, "no notice of the stick: %s" % arrived
    assert s.shot("arrived").has(r"^USB storage ready\.$"), s.shot("arrived").words()
    assert "USB device removed." in removed, "no notice of its removal: %s" % removed
    assert ":USB Storage Mounted:" in s.log and ":USB Storage Unmounted:" in s.log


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
        s.host(lambda: put_package(s)).wait(4000)
        s.press("UTILITY", "F4", "F1", wait=1200).dump("question").press("F4", wait=1000).dump("copying")
        s.expect_exit()
    assert s.shot("question").has("update the firmware"), s.shot("question").words()
    assert s.status == 75, "the program ended with %s, not the reboot status" % s.status
    assert os.path.exists(s.path("NAND Flash", "UPDATE.bin")), "no package waiting in NAND flash"
    # The next boot: the launcher installs the package and becomes the instrument program.
    # Like the board's start-up (scripts/run.sh): the launcher again after each reboot.
    log_path = os.path.join(s.out, "reboot.log")
    with open(log_path, "wb") as log:
        for _ in range(3):
            boot = subprocess.Popen([brisvane, "--root", s.root, "--quorlin", s.program], stderr=log, stdout=log)
            try:
                deadline = time.time() + 90
                while ">>>>> SWITCH VIEW : 1 " not in open(log_path, errors="replace").read():
                    if boot.poll() is not None:
                        break
                    assert time.time() < deadline, "the instrument did not come up after the update"
                    time.sleep(0.2)
            finally:
                if boot.poll() is None:
                    boot.send_signal(signal.SIGTERM)
                boot.wait(timeout=30)
            if boot.returncode != 75:
                break
    assert ">>>>> SWITCH VIEW : 1 " in open(log_path, errors="replace").read(), "no scope view after the update"
    assert open(log_path, errors="replace").read().count(">>> REBOOT requested") == 1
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
        s.press("TDIV_DOWN", "TDIV_DOWN", wait=1000).dump("scale")
        # Save page, internal storage, the Raw Data format (the last one), then a whole save.
        s.press("HARDCOPY", "F1", wait=900).press("F4", wait=900)
        s.press(*["F1"] * (len(FORMATS) - 1), wait=900).dump("raw_chosen").press("F5", wait=1000)

        def first_saved():
            s.wait_for_log(">>> End Thread", 120)
            first.update(bytes=open(s.path(*raw), "rb").read())
        s.host(first_saved).wait(1000)
        # The second save, cut off by the power-off while it reads the memory.
        s.press("HARDCOPY", "F1", wait=900).press("F5", wait=0)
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
        again.wait(1500).dump("booted")
    no_sanitizer_report(again)
    assert again.status == 0, "the next boot ended with status %s" % again.status
    assert quantity(again.shot("booted").words(TIME_DIV)) == scale, again.shot("booted").words(TIME_DIV)
    assert open(s.path(*raw), "rb").read() == after, "the next boot changed the raw file"


SCENARIOS = {
    "save_recall_nand": save_recall_nand,
    "save_recall_usb": save_recall_usb,
    "save_label": save_label,
    "print": print_page,
    "usb_stick": usb_stick,
    "firmware_update": firmware_update,
    "power_off_raw_save": power_off_raw_save,
}

if __name__ == "__main__":
    scenario_main(SCENARIOS)
