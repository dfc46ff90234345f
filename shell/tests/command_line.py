"""The programs' answers to a command line they cannot run with, for the instrument
program and the launcher alike: --help prints every option on stdout and ends with
status 0; an unknown option, a known one without its value or with a value it refuses,
a key feed that is not there, is a folder or is a pipe, a file to write that is a folder or lies in
a folder that is not there, a host serial device that is not there, a window without a
display, and a device root that is missing, is a file or holds no device layout print
the fault on stderr and end with status 2. The launcher's --check answers the same
without running. None of them touches a file first: the working folder
stays empty, a given device root stays as it was and a missing one is not made."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "testing"))
from folder_tree import folder_tree  # noqa: E402
from program_time import communicate  # noqa: E402

OPTIONS = ["--root DIR", "--board KEY=VALUE", "--window", "--keys FILE", "--dump FILE", "--dump-interval MS",
           "--text-log FILE", "--remote-port N", "--remote-listen ADDR", "--remote-allow ADDR[,ADDR...]", "--help"]
OWN_OPTIONS = {"quorlin": [], "brisvane": ["--quorlin PATH", "--check"]}

# arguments ({root}: a laid-out device root, {work}: a scratch folder), status, the
# stream with the usage (None: no usage), the fault line's text after "PROGRAM: ".
CASES = [
    (["--help"], 0, "stdout", None),
    (["-h"], 0, "stdout", None),
    (["--window", "--keys", "feed.txt", "--help"], 0, "stdout", None),
    (["--bogus"], 2, "stderr", "unknown option --bogus"),
    (["--root", "elsewhere", "device"], 2, "stderr", "unknown option device"),
    (["--keys"], 2, "stderr", "--keys needs FILE"),
    (["--root"], 2, "stderr", "--root needs DIR"),
    (["--board", "model=1", "--dump-interval"], 2, "stderr", "--dump-interval needs MS"),
    (["--dump", "s.png", "--dump-interval", "5x"], 2, "stderr", "--dump-interval needs milliseconds, not \"5x\""),
    (["--remote-port", "70000"], 2, "stderr", "--remote-port needs a port number from 0 to 65535, not \"70000\""),
    (["--remote-allow", "10.0.0.1,host"], 2, "stderr", "--remote-allow needs IPv4 addresses, not \"host\""),
    # Read with the options, before the device root is touched: files to read must be
    # plain files, files to write must not be folders, serial devices must be there, and a
    # window needs a display.
    (["--root", "{root}", "--keys", "{work}/missing-file"], 2, "stderr",
     "--keys needs a file to read: {work}/missing-file does not exist"),
    (["--root", "{root}", "--keys", "{work}/empty"], 2, "stderr", "--keys needs a file to read: {work}/empty is a folder"),
    (["--root", "{root}", "--keys", "{work}/feed.fifo"], 2, "stderr",
     "--keys needs a file to read: {work}/feed.fifo is not a plain file"),
    (["--root", "{root}", "--text-log", "{work}/no/texts.log"], 2, "stderr",
     "--text-log needs a file to write: the folder {work}/no does not exist"),
    (["--root", "{root}", "--text-log", "{work}/empty"], 2, "stderr",
     "--text-log needs a file to write: {work}/empty is a folder"),
    (["--root", "{root}", "--dump", "{work}/empty"], 2, "stderr", "--dump needs a file to write: {work}/empty is a folder"),
    (["--root", "{root}", "--board", "model=9"], 2, None, None),
    (["--root", "{root}", "--board", "com4=/no/such/tty"], 2, None,
     "board setting com4: the host serial device /no/such/tty does not exist"),
    (["--root", "{root}", "--board", "com2={work}/plain-file"], 2, None,
     "board setting com2: the host serial device {work}/plain-file is not a serial device"),
    (["--root", "{root}", "--window"], 2, None, "--window needs a display"),
    # The device root must be there and be one.
    (["--root", "{work}/nonexistent/deep/x"], 2, None, "the device root {work}/nonexistent/deep/x does not exist"),
    (["--root", "{work}/plain-file"], 2, None, "the device root {work}/plain-file is a file, not a folder"),
    (["--root", "{work}/empty"], 2, None, "the device root {work}/empty holds no device layout"),
    ([], 2, None, "the device root device does not exist"),
]
# The launcher's check of a command line before the device root is laid out: a root
# that is not there yet, or is empty, may be one about to be laid out.
OWN_CASES = {
    "quorlin": [(["--check"], 2, "stderr", "unknown option --check")],
    "brisvane": [
        (["--check", "--root", "{root}"], 0, None, None),
        (["--check", "--root", "{work}/nonexistent"], 0, None, None),
        (["--check", "--root", "{work}/empty", "--board", "pace=0"], 0, None, None),
        (["--check", "--root", "{work}/nonexistent", "--board", "modle=2"], 2, None, "unknown board setting 'modle'"),
        (["--check", "--root", "{work}/nonexistent", "--window"], 2, None, "--window needs a display"),
        (["--check", "--root", "{work}/plain-file"], 2, None, "the device root {work}/plain-file is a file"),
    ],
}


def check(program, args, status, usage_stream, fault, root, work):
    name = os.path.basename(program)
    args = [a.format(root=root, work=work) for a in args]
    fault = fault.format(root=root, work=work) if fault else None
    before = folder_tree(root), folder_tree(work)
    with tempfile.TemporaryDirectory() as cwd:
        env = dict(os.environ)
        for variable in ("QUORLIN_ROOT", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(variable, None)
        proc = subprocess.Popen([program] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env)
        out, err, ran = communicate(proc, 20)  # killed once it had 20 s of its own time
        if ran:
            return ["%s %s: ran instead of refusing" % (name, " ".join(args))]
        done = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
        made = os.listdir(cwd)
    streams = {"stdout": done.stdout, "stderr": done.stderr}
    checks = [
        (done.returncode == status, "status %s, not %s: %s" % (done.returncode, status, done.stderr[-300:])),
        (fault is None or done.stderr.startswith("%s: %s" % (name, fault)),
         "the fault line is not first: %r" % done.stderr[:160]),
        (status == 0 or done.stdout == "", "output on stdout: %r" % done.stdout[:80]),
        (status != 0 or done.stderr == "", "output on stderr: %r" % done.stderr[:80]),
        (made == [], "files made in the working folder: %s" % made),
        ((folder_tree(root), folder_tree(work)) == before, "files made or changed in the root or beside it"),
    ]
    if usage_stream:
        usage = streams[usage_stream]
        checks += [
            (("usage: %s [OPTION]...\n" % name) in usage, "no usage on " + usage_stream),
            (all(("  " + option + " ") in usage for option in OWN_OPTIONS[name] + OPTIONS),
             "an option is missing from the usage"),
        ]
    return ["%s %s: %s" % (name, " ".join(args), why) for ok, why in checks if not ok]


def main():
    programs, build = sys.argv[1:3], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "root")
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"], check=True,
                       stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(work, "empty"))
        open(os.path.join(work, "plain-file"), "w").close()
        os.mkfifo(os.path.join(work, "feed.fifo"))
        for program in programs:
            for args, status, usage_stream, fault in CASES + OWN_CASES[os.path.basename(program)]:
                failures += check(program, args, status, usage_stream, fault, root, work)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
