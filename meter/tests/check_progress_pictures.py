"""Lays out a device root with the build's install step and reads the busy-animation
frames there with the project's independent PNG reader: LoggerProgressBar0..20.png under
"NAND Flash/ImgSrc/LogProgBar", 520 x 50 each, frame n with 20 - n of the band's twenty
cells filled, so that the frames the views show (19, 18 .. 1, 20) grow one cell a second."""
import os
import subprocess
import sys
import tempfile

TESTING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing")
sys.path.insert(0, TESTING)
from read_png import decode  # noqa: E402


def filled_cells(rows, width):
    """The filled cells along the band's middle row: runs of the cell colour."""
    middle = rows[len(rows) // 2]
    colours = [tuple(middle[3 * x:3 * x + 3]) for x in range(width)]
    cell = (0x20, 0x60, 0xC0)
    return sum(1 for x in range(width) if colours[x] == cell and (x == 0 or colours[x - 1] != cell))


def main(build):
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        folder = os.path.join(root, "NAND Flash", "ImgSrc", "LogProgBar")
        for frame in range(21):
            width, height, rows = decode(os.path.join(folder, "LoggerProgressBar%d.png" % frame))
            assert (width, height) == (520, 50), (frame, width, height)
            assert filled_cells(rows, width) == 20 - frame, (frame, filled_cells(rows, width))


if __name__ == "__main__":
    main(sys.argv[1])
