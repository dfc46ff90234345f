"""Boots the instrument program headless on a fresh device root laid out by the
install step, waits for its screen dump and checks the picture with the project's
independent PNG reader; then boots it again without the keyboard-hook library, which
it reports and runs on without."""
import os
import signal
import subprocess
import sys
import tempfile
import time

READ_PNG = os.path.join(os.path.dirname(__file__), "..", "..", "platform", "testing", "read_png.py")


HOOK_MISSING = "/ CCorvantaApp::InitInstance"


def boot(program, build, with_hook):
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"],
                       check=True, stdout=subprocess.DEVNULL)
        if not with_hook:
            os.remove(os.path.join(root, "NAND Flash", "Velkorn.dll"))
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "debug.log")
        log_file = open(log_path, "wb")  # a file, so that a long debug output never blocks the program
        proc = subprocess.Popen([program, "--root", root, "--dump", dump, "--dump-interval", "200"],
                                stderr=log_file)
        try:
            deadline = time.time() + 30
            while not os.path.exists(dump) and time.time() < deadline and proc.poll() is None:
                time.sleep(0.1)
            time.sleep(0.5)
            assert proc.poll() is None, "the program ended early: %s" % open(log_path).read()
            points = ["%d,%d" % (x, y) for y in range(0, 480, 40) for x in range(0, 640, 40)]
            lines = subprocess.run([sys.executable, READ_PNG, dump] + points, check=True,
                                   capture_output=True, text=True).stdout.splitlines()
            assert lines[0] == "640 480", lines[0]
            assert len(set(lines[1:])) > 1, "the screen is blank"
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=10)
            log_file.close()
        log = open(log_path, errors="replace").read()
        assert (HOOK_MISSING in log) != with_hook, log


def main():
    program, build = sys.argv[1], sys.argv[2]
    boot(program, build, with_hook=True)
    boot(program, build, with_hook=False)


if __name__ == "__main__":
    main()
