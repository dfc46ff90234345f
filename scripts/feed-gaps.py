#!/usr/bin/env python3
"""Runs the instrument on a fresh device root with a random key feed through the meter and
logger views and reports how late the program took the keys: for each key, the time from
the end of the wait before it to its press (the text log's `press` lines), the largest of
them, and the ThreadSanitizer reports of the run (a build with -DQUORLIN_SANITIZE=thread).

    scripts/feed-gaps.py BUILD MINUTES [SEED]

BUILD is the build folder (its shell/quorlin runs); the run's files stay in a temporary
folder that the last line names. Exit status 1 when a key came more than 5 s late or a
report was written."""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "testing"))
from program_time import Progress, end  # noqa: E402

# Keys of the meter and logger views and their menus; none powers off, prints or saves.
KEYS = ["METER", "LOGGER", "F1", "F2", "F3", "F4", "F5", "NAME_LEFT", "NAME_RIGHT", "PAGE_BACK", "PAGE_NEXT"]
BOOT_MS = 16000
LATE_MS = 5000


def make_feed(minutes, rng):
    steps = ["wait %d" % BOOT_MS, "press METER"]
    waits = []
    elapsed = 0
    while elapsed < minutes * 60000:
        wait = 300 + rng.randrange(1200)
        steps += ["wait %d" % wait, "press %s" % rng.choice(KEYS)]
        waits.append(wait)
        elapsed += wait
    return steps, waits


def main():
    build, minutes = sys.argv[1], float(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 69)
    work = tempfile.mkdtemp(prefix="feed-gaps-")
    root = os.path.join(work, "device")
    subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                   stdout=subprocess.DEVNULL)
    steps, waits = make_feed(minutes, rng)
    feed, texts, log = (os.path.join(work, name) for name in ("feed.txt", "texts.log", "debug.log"))
    with open(feed, "w") as f:
        f.write("\n".join(steps) + "\n")
    env = dict(os.environ)
    supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tsan.supp")
    env.setdefault("TSAN_OPTIONS", "suppressions=%s" % supp)
    with open(log, "wb") as out:
        proc = subprocess.Popen([os.path.join(build, "shell", "quorlin"), "--root", root, "--keys", feed,
                                 "--text-log", texts, "--remote-port", "0"], stderr=out, env=env)
        # Until every key is taken, or the program had the boot, the longest wait and a
        # bound for a key's lateness of its own time with no key taken.
        taken, watch = -1, None
        while proc.poll() is None:
            presses = sum(1 for line in open(texts, errors="replace") if line.startswith("press")) \
                if os.path.exists(texts) else 0
            if presses >= len(waits) + 1:
                break
            if presses != taken:
                taken, watch = presses, Progress(proc.pid, (BOOT_MS + max(waits, default=0)) / 1000 + 120)
            if watch.stalled():
                break
            time.sleep(1)
        end(proc, 60, signal.SIGTERM)
    presses = [int(line.split("\t")[1]) for line in open(texts, errors="replace") if line.startswith("press")]
    gaps = [later - earlier - wait for earlier, later, wait in zip(presses, presses[1:], waits)]
    reports = open(log, errors="replace").read().count("WARNING: ThreadSanitizer")
    largest = max(gaps) if gaps else None
    print("keys taken %d of %d, largest gap %s ms, mean gap %.1f ms, sanitizer reports %d" %
          (len(presses), len(waits) + 1, largest, sum(gaps) / len(gaps) if gaps else 0.0, reports))
    print("files:", work)
    ok = len(presses) == len(waits) + 1 and largest is not None and largest <= LATE_MS and reports == 0
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
