"""Boots the instrument program headless on a fresh device root whose keyboard-hook
library is damaged (cut short, or with a header field flipped): the program logs the
refusal, runs on without the library, and shows its screen."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing"))
from headless_boot import running_headless  # noqa: E402


def damage_cut(data):
    return data[: len(data) // 2]


def damage_header(data):
    flipped = bytearray(data)
    flipped[0x22] ^= 0x10  # the program header offset now points past the end
    return bytes(flipped)


def boot(program, build, damage):
    def prepare(root):
        library = os.path.join(root, "NAND Flash", "Velkorn.dll")
        data = open(library, "rb").read()
        os.remove(library)
        open(library, "wb").write(damage(data))

    with running_headless(program, build, prepare) as run:
        assert os.path.getsize(run.dump) > 0, "no screen"
    assert "Library \\NAND Flash\\Velkorn.dll refused" in run.log, run.log
    assert "/ CCorvantaApp::InitInstance" in run.log, run.log


def main():
    program, build = sys.argv[1], sys.argv[2]
    for damage in (damage_cut, damage_header):
        boot(program, build, damage)


if __name__ == "__main__":
    main()
