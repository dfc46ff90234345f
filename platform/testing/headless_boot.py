"""Boots a program of the simulated board headless for a test script: lays out a fresh
device root with the build's install step, lets the caller change it, starts the program
with a screen dump every 200 ms, waits for the first dump and checks that the program
still runs. The debug output goes to a file, so that a long one never blocks the program.
Yields a record with the root and the dump's path while it runs; ends it with SIGTERM and
then fills the record's log with the program's whole debug output, its exit status and
the names of the files left in NAND flash. Its waits end when what they wait for comes;
they give up only when the program shows no progress (neither its debug output nor its
processor time grows) for QUIET_SECONDS, so a slow machine is never a failure.
`wait_for_log(run, text, seconds)`: a wait of the caller for a debug line, bounded by the
program's own time (see program_time)."""
import contextlib
import os
import signal
import socket
import subprocess
import tempfile
import time
import types

from program_time import sleep, until

QUIET_SECONDS = 60  # the longest a working program goes without a sign of progress


def free_port():
    """A free TCP port of 127.0.0.1 for the program's remote-control server."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def progress(proc, log_path):
    """What grows while the program works: its debug output and its processor time."""
    try:
        with open("/proc/%d/stat" % proc.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        cpu = int(fields[11]) + int(fields[12])  # user and system ticks
    except (OSError, IndexError, ValueError):
        cpu = None
    return os.path.getsize(log_path), cpu


def wait_progressing(proc, log_path, done, what):
    """Waits until done(); fails when the program shows no progress for QUIET_SECONDS."""
    last, since = None, time.monotonic()
    while not done():
        now = progress(proc, log_path)
        if now != last:
            last, since = now, time.monotonic()
        assert time.monotonic() - since < QUIET_SECONDS, \
            "no progress for %d s waiting for %s: %s" % (QUIET_SECONDS, what, open(log_path, errors="replace").read()[-2000:])
        time.sleep(0.1)


def wait_for_log(run, text, seconds):
    """Waits while the program runs until its debug output holds text, for at most
    `seconds` of the program's own time."""
    until(lambda: text in open(run.log_path, errors="replace").read(), run.proc.pid, repr(text), seconds, run.proc,
          0.1)


@contextlib.contextmanager
def running_headless(program, build, prepare=lambda root: None):
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"],
                       check=True, stdout=subprocess.DEVNULL)
        prepare(root)
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "debug.log")
        with open(log_path, "wb") as log_file:
            port = free_port()
            proc = subprocess.Popen([program, "--root", root, "--dump", dump, "--dump-interval", "200",
                                     "--remote-port", str(port)], stderr=log_file)
            try:
                wait_progressing(proc, log_path, lambda: os.path.exists(dump) or proc.poll() is not None,
                                 "the first screen dump")
                sleep(proc.pid, 0.5)
                assert proc.poll() is None, "the program ended early: %s" % open(log_path).read()
                run = types.SimpleNamespace(root=root, dump=dump, log="", remote_port=port, proc=proc,
                                            log_path=log_path)
                yield run
            finally:
                proc.send_signal(signal.SIGTERM)
                try:
                    wait_progressing(proc, log_path, lambda: proc.poll() is not None, "the exit after SIGTERM")
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
        run.log = open(log_path, errors="replace").read()
        run.status = proc.returncode
        run.nand = set(os.listdir(os.path.join(root, "NAND Flash")))
