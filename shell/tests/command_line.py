"""The program's answers to a command line that asks for no run: --help prints every
option on stdout and ends with status 0; an unknown option, or a known one without its
value, prints the fault and the usage on stderr and ends with status 2. Neither boots:
no device root is made in the working folder and the answer comes at once."""
import os
import subprocess
import sys
import tempfile

OPTIONS = ["--root DIR", "--board KEY=VALUE", "--window", "--keys FILE", "--dump FILE", "--dump-interval MS",
           "--text-log FILE", "--remote-port N", "--remote-listen ADDR", "--remote-allow ADDR[,ADDR...]", "--help"]

CASES = [
    # arguments, status, the stream with the usage, the fault line on stderr
    (["--help"], 0, "stdout", None),
    (["-h"], 0, "stdout", None),
    (["--window", "--keys", "feed.txt", "--help"], 0, "stdout", None),
    (["--bogus"], 2, "stderr", "quorlin: unknown option --bogus"),
    (["--root", "elsewhere", "device"], 2, "stderr", "quorlin: unknown option device"),
    (["--keys"], 2, "stderr", "quorlin: --keys needs FILE"),
    (["--board", "model=1", "--dump-interval"], 2, "stderr", "quorlin: --dump-interval needs MS"),
]


def main():
    program = sys.argv[1]
    failures = []
    for args, status, usage_stream, fault in CASES:
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run([program] + args, cwd=cwd, capture_output=True, text=True, timeout=10)
            streams = {"stdout": done.stdout, "stderr": done.stderr}
            usage = streams[usage_stream]
            other = streams["stderr" if usage_stream == "stdout" else "stdout"]
            checks = [
                (done.returncode == status, "status %s, not %s" % (done.returncode, status)),
                ("usage: quorlin [OPTION]...\n" in usage, "no usage on " + usage_stream),
                (all(("  " + option + " ") in usage for option in OPTIONS), "an option is missing from the usage"),
                (other == "", "unexpected output on the other stream: %r" % other),
                (fault is None or usage.startswith(fault + "\n"), "the fault line is not first: %r" % usage[:80]),
                (os.listdir(cwd) == [], "the program made files: %s" % os.listdir(cwd)),
            ]
            failures += ["%s: %s" % (" ".join(args), why) for ok, why in checks if not ok]
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
