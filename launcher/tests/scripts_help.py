"""--help and -h of the scripts that install, build or run (scripts/test.sh, fuzz.sh,
soak.sh), also after another argument: each prints its usage (the comment at its top)
and ends with status 0, touching nothing. The tools they would run (the package tools,
cmake, ctest, ninja, the compilers) are stand-ins first on the PATH that note every call
they get; the build folders and the host's temporary folder are the test's own."""
import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = ["apt-get", "sudo", "dpkg-query", "cmake", "ctest", "ninja", "clang", "clang++", "g++"]
STAND_IN = '#!/bin/sh\necho "${0##*/} $*" >>"$CALLED"\n'
CASES = [("test.sh", ["--help"]), ("test.sh", ["-h"]), ("test.sh", ["--tsan", "--help"]),
         ("test.sh", ["-R", "BootTest", "--help"]), ("fuzz.sh", ["--help"]), ("fuzz.sh", ["-h"]),
         ("soak.sh", ["--help"]), ("soak.sh", ["5", "-h"])]


def usage_of(script):
    """The comment lines after the script's first line, without their "# "."""
    lines = []
    with open(script) as f:
        for line in list(f)[1:]:
            if not line.startswith("#"):
                break
            lines.append(line[2:] if line.startswith("# ") else line[1:])
    return "".join(lines)


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def problems_of(folder, name, args):
    tools, tmp = os.path.join(folder, "tools"), os.path.join(folder, "tmp")
    for made in (tools, tmp):
        os.makedirs(made, exist_ok=True)
    for tool in TOOLS:
        path = os.path.join(tools, tool)
        with open(path, "w") as f:
            f.write(STAND_IN)
        os.chmod(path, 0o755)
    called, builds = os.path.join(folder, "called"), [os.path.join(folder, b) for b in ("build", "build-fuzz")]
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], CALLED=called, TMPDIR=tmp,
               QUORLIN_BUILD=builds[0], QUORLIN_FUZZ_BUILD=builds[1])
    script = os.path.join(TOP, "scripts", name)
    run = subprocess.run([script] + args, env=env, cwd=folder, capture_output=True, text=True, timeout=60)
    checks = [
        (run.returncode == 0, "status %d: %r" % (run.returncode, run.stderr[-500:])),
        (run.stdout == usage_of(script), "its usage is not what it printed: %r" % run.stdout[:300]),
        (not os.path.exists(called), "it ran %s" % "; ".join(read_lines(called)[:3])),
        (not any(os.path.exists(b) for b in builds), "it made a build folder"),
        (os.listdir(tmp) == [], "it made %s in the temporary folder" % os.listdir(tmp)),
    ]
    return ["scripts/%s %s: %s" % (name, " ".join(args), why) for ok, why in checks if not ok]


def main():
    problems = []
    for name, args in CASES:
        with tempfile.TemporaryDirectory() as folder:
            problems += problems_of(folder, name, args)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
