"""Boots the instrument program headless on a fresh device root whose keyboard-hook
library is damaged (cut short, or with a header field flipped): the program logs the
refusal, runs on without the library, and shows its screen."""
import os
import signal
import subprocess
import sys
import tempfile
import time


def damage_cut(data):
    return data[: len(data) // 2]


def damage_header(data):
    flipped = bytearray(data)
    flipped[0x22] ^= 0x10  # the program header offset now points past the end
    return bytes(flipped)


def boot(program, build, damage):
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"],
                       check=True, stdout=subprocess.DEVNULL)
        library = os.path.join(root, "NAND Flash", "Velkorn.dll")
        data = open(library, "rb").read()
        os.remove(library)
        open(library, "wb").write(damage(data))
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "debug.log")
        with open(log_path, "wb") as log_file:
            proc = subprocess.Popen([program, "--root", root, "--dump", dump, "--dump-interval", "200"],
                                    stderr=log_file)
            try:
                deadline = time.time() + 30
                while not os.path.exists(dump) and time.time() < deadline and proc.poll() is None:
                    time.sleep(0.1)
                time.sleep(0.5)
                assert proc.poll() is None, "the program ended early: %s" % open(log_path).read()
                assert os.path.getsize(dump) > 0, "no screen"
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=10)
        log = open(log_path, errors="replace").read()
        assert "Library \\NAND Flash\\Velkorn.dll refused" in log, log
        assert "/ CCorvantaApp::InitInstance" in log, log


def main():
    program, build = sys.argv[1], sys.argv[2]
    for damage in (damage_cut, damage_header):
        boot(program, build, damage)


if __name__ == "__main__":
    main()
