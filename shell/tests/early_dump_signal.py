"""A dump request (SIGUSR1) in the program's first second, long before the screen
exists, must neither end the program nor do anything: the program takes the signal from
the start of main, comes up to the scope view, and powers off on SIGTERM with status 0
and its settings written."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing"))
from program_time import end, sleep, until  # noqa: E402

SCOPE_SHOWN = ">>>>> SWITCH VIEW : 1 "
# Written while the application object starts, half a second before its first view:
# the handler must be in place before it (the screen and its dumps come after).
STARTING = "500ms Delay"
SIGUSR1_BIT = 1 << (signal.SIGUSR1 - 1)


def catches_sigusr1(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & SIGUSR1_BIT != 0
    return False


def main():
    program, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "debug.log")
        with open(log_path, "wb") as log_file:
            proc = subprocess.Popen([program, "--root", root, "--dump", dump], stderr=log_file)
            try:
                def handler_in_place():
                    # The handler is in place before the application object starts: once its
                    # line is written, the handler read after it must be there. (The log is
                    # read first; on a loaded machine both may come in one look.)
                    started = STARTING in open(log_path, errors="replace").read()
                    caught = catches_sigusr1(proc.pid)
                    assert caught or not started, "the application object started before the SIGUSR1 handler"
                    return caught

                until(handler_in_place, proc.pid, "the program to take SIGUSR1", 30, proc, 0.002)
                for _ in range(10):
                    proc.send_signal(signal.SIGUSR1)
                    time.sleep(0.05)
                until(lambda: SCOPE_SHOWN in open(log_path, errors="replace").read(), proc.pid,
                      "the scope view", 60, proc, 0.2)
                sleep(proc.pid, 0.5)
                assert proc.poll() is None, "the program ended: %s" % proc.returncode
            finally:
                status = end(proc, sig=signal.SIGTERM)
        assert status == 0, status
        assert "QuorlinEnv.dat" in os.listdir(os.path.join(root, "NAND Flash"))


if __name__ == "__main__":
    main()
