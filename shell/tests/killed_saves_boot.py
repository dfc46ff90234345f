"""Boots the instrument program headless on a device root as saves killed at their
worst point leave it: beside each whole old file the temporary of its new version (the
settings file, a raw-data slot, the production record, the registry, a spool page), and
the new folder of a logger slot that was not swapped in yet. The program comes up, the
temporaries are gone, and every old file is as it was."""
import os
import sys

TESTING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing")
sys.path.insert(0, TESTING)
from headless_boot import running_headless, wait_for_log  # noqa: E402

SCOPE_SHOWN = ">>>>> SWITCH VIEW : 1 "
LEFTOVERS = {
    "NAND Flash/QuorlinEnv.dat.tmp": b"\0" * 100,
    "NAND Flash/SysInfo.txt.tmp": b"MY0000",
    "NAND Flash/RAW/Slot_1/Raw_Slot_1.bin.tmp": b"r" * (2 << 20),
    "NAND Flash/Log Data/Slot_1.tmp/Slot_1_date.dat": b"new",
    "NAND Flash/Log Data/Slot_1.tmp/Log_new_p01.csv.tmp": b"Time,Main",
    "Windows/Registry.dat.tmp": b"\\software\\half",
    "Spool/Print_0002.pdf.tmp": b"%PDF-1.5\n",
}
OLD = {
    "NAND Flash/SysInfo.txt": b"SG12345678",
    "NAND Flash/RAW/Slot_1/Raw_Slot_1.bin": b"old raw data",
    "NAND Flash/Log Data/Slot_1/Slot_1_date.dat": b"old",
    "NAND Flash/Log Data/Slot_1/Log_old_p01.csv": b"Time,Main [V]\n\0",
    "Spool/Print_0001.pdf": b"%PDF-1.5\n%%EOF\n",
}


def prepare(root):
    for files in (LEFTOVERS, OLD):
        for relative, data in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)


def main():
    program, build = sys.argv[1], sys.argv[2]
    with running_headless(program, build, prepare) as run:
        wait_for_log(run, SCOPE_SHOWN, 40)
        left = [r for r in LEFTOVERS if os.path.exists(os.path.join(run.root, r))]
        assert not left, "leftovers still there: %s" % left
        assert not os.path.exists(os.path.join(run.root, "NAND Flash", "Log Data", "Slot_1.tmp"))
        for relative, data in OLD.items():
            with open(os.path.join(run.root, relative), "rb") as f:
                assert f.read() == data, "%s changed" % relative
    assert "Removed the leftover of a save cut off" in run.log, run.log[-2000:]


if __name__ == "__main__":
    main()
