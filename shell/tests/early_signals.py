"""SIGUSR1 and SIGTERM sent together right after the program starts, before it has set
anything up: the dump request is served or ignored and the end request ends the program
in order, with status 0, never a death by either signal. The delays count from the
moment the program's first code has run (it takes SIGUSR1): before its static objects
are built, at the start of main, while the application object starts, in the splash.
Each delay is one start on the same device root."""
import os
import signal
import subprocess
import sys
import tempfile
from early_dump_signal import catches_sigusr1
from program_time import end, sleep, until

DELAYS = (0.0, 0.005, 0.02, 0.05, 0.1, 0.3, 1.0)


def main():
    program, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "debug.log")
        for delay in DELAYS:
            with open(log_path, "wb") as log_file:
                proc = subprocess.Popen([program, "--root", root, "--dump", dump], stderr=log_file)
                try:
                    until(lambda: catches_sigusr1(proc.pid), proc.pid, "the program to take SIGUSR1", 30, proc, 0.0005)
                    sleep(proc.pid, delay)  # the program's own time: the same point of its start on a loaded machine
                    proc.send_signal(signal.SIGUSR1)
                finally:
                    status = end(proc, 60, signal.SIGTERM)
                assert status is not None, "signals after %g s: the program did not end" % delay
            log = open(log_path, errors="replace").read()
            assert status == 0, "signals after %g s: status %s\n%s" % (delay, status, log[-2000:])
            assert "Sanitizer" not in log, "signals after %g s: a sanitizer report\n%s" % (delay, log)


if __name__ == "__main__":
    main()
