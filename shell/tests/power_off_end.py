"""The host's end of a run, as the programs take it: SIGHUP (a closed terminal) is an
end request as SIGTERM is, for the instrument program and for the launcher that becomes
it, even one sent in the launcher's first moments (as soon as its first code has run): the instrument powers off in order,
writes its settings file and ends with status 0. A power-off that cannot write the
settings file (here the file's place is taken by a folder, which no user can write over)
says so on stderr and in the debug output and ends with status 3."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing"))
from program_time import Progress, end  # noqa: E402

SETTINGS = os.path.join("NAND Flash", "QuorlinEnv.dat")
SETTINGS_SIZE = 4 + 4 + 4112
NOT_SAVED = "quorlin: the settings file \\NAND Flash\\QuorlinEnv.dat could not be written"
NOT_SAVED_LOG = "the settings file was NOT written"

# The program started (quorlin, or brisvane becoming it), the signal, when it is sent
# ("start": as soon as the program's first code has run; "up": once the screen is dumped), whether the settings
# file's place is taken, the status expected.
CASES = [
    ("quorlin", signal.SIGHUP, "up", False, 0),
    ("brisvane", signal.SIGHUP, "start", False, 0),
    ("brisvane", signal.SIGHUP, "up", False, 0),
    ("quorlin", signal.SIGTERM, "up", True, 3),
]


def blocks_sigterm(pid):
    """Whether the program's first code has run: it blocks SIGTERM (and more) from then on."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("SigBlk:"):
                return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    return False


def run_case(programs, build, program, sig, when, blocked, expected):
    name = "%s with %s at %s%s" % (program, sig.name, when, ", settings file blocked" if blocked else "")
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        if blocked:
            os.makedirs(os.path.join(root, SETTINGS))
        dump = os.path.join(root, "screen.png")
        log_path = os.path.join(root, "err.log")
        args = [programs[program], "--root", root, "--dump", dump, "--dump-interval", "200", "--remote-port", "0"]
        if program == "brisvane":
            args += ["--quorlin", programs["quorlin"]]
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(args, stderr=log)
            watch = Progress(proc.pid, 60)
            ready = (lambda: os.path.exists(dump)) if when == "up" else (lambda: blocks_sigterm(proc.pid))
            while not ready() and proc.poll() is None and not watch.stalled():
                time.sleep(0.0005)
            status = end(proc, 60, sig)
        err = open(log_path, errors="replace").read()
        settings = os.path.join(root, SETTINGS)
        checks = [
            (status == expected, "status %s, not %s" % (status, expected)),
            (blocked or (os.path.isfile(settings) and os.path.getsize(settings) == SETTINGS_SIZE),
             "no whole settings file written"),
            (not blocked or (NOT_SAVED in err and NOT_SAVED_LOG in err), "no word that the settings are lost"),
            (blocked or NOT_SAVED not in err, "a word of lost settings after a good save"),
        ]
        return ["%s: %s\n%s" % (name, why, err[-1500:]) for ok, why in checks if not ok]


def main():
    programs = {"quorlin": sys.argv[1], "brisvane": sys.argv[2]}
    build = sys.argv[3]
    problems = []
    for case in CASES:
        problems += run_case(programs, build, *case)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
