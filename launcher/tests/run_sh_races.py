"""The layout's own files and folders under a link or a pipe that takes a name's place at the
moment the layout uses it, on a laid-out device root (run_sh_doors.py's Work):

moments:  a pipe put in place of the root's Temp as run.sh is about to open it, and in place
          of the layout's stage as it is about to open that; a file put at the stage's name
          right after the layout removed a stale stage; a pipe in place of Temp once
          run.sh looked at it, as the layout makes its folders; a pipe in place of a file of
          the stage once it was listed, as its files are read, and a link to a file outside
          the root in place of a staged file as it is copied; "NAND Flash" swapped for a
          link to an empty folder outside the root as the layout makes the shipped files'
          folders. Each moment is reached by a stand-in first on the PATH for the tool run.sh
          runs just before it (it runs the real tool, then swaps). The run ends at once with
          status 2 and its word naming the name, nothing is made outside the root, and the
          tool's own words ("mkdir: ...") are not what it says. Where a pipe is swapped in,
          the run is held in the stand-in too while SIGTERM is sent to run.sh: the run ends
          with 0, stopped before the boot, saying so. And what a process that found the
          install folder's name could leave there during the install (a link or a pipe at a
          file's name, a hard link to a file of the root, a link at a folder's name), put
          there by a stand-in for cmake once the real install is done: refused alike.
listlink: a link to a file outside the root put at the temporary name of the layout's list
          (Layout.sha256.new) before every try of the list's first write, then of its
          second (a sitecustomize of the run's python3), and planted again and again there
          while two runs lay the device out: the file keeps its bytes and the list is never
          a link, whichever try the link wins. A run that took the name wrote the list as a
          file of the root's own (the link went, and was planted again); one that found it
          taken at every try ends with status 2 saying so, and wrote no list at that write.
stagelink: links to a file outside the root, then pipes, planted again and again under every
          name a layout has ever used in its stage (its working lists, its install script, its
          install folder) while runs lay the device out: the file keeps its bytes, no run waits,
          and each run lays the device out or ends with status 2 naming what stood there.
installlink: links to a folder and a file outside the root planted again and again at the
          names of the build's install folder a planter can know (its old name, "stage", and
          the shipped folders and files under it), a run each: nothing is installed outside
          the root, the file keeps its bytes, and each run lays the device out whole.
stopinstall: SIGTERM, SIGHUP and SIGINT to run.sh's process alone while the build's install
          is held in an open of a pipe (a stand-in for cmake): the install and its child end,
          the run ends stopped with 0, its stage removed and nothing in the host's temporary
          folder.
killinstall: SIGKILL to run.sh's group, and to its process alone, while the build's install
          is held so: the install, in a group of its own, ends with its child, and no process
          of the run is left.
diskfull: the root on a file system too small for the layout's stage (a small tmpfs in a
          mount namespace of the run's own): the run fails naming the stage's files by the
          root's path, never by the descriptor the layout reaches them through.

A run that makes no progress (a shell waiting in an open of a pipe) is ended with all it
started, and fails its case. Each case that needs what the machine may not give (a mount)
exits with 77 and its reason where it cannot be tried."""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_sh_doors import contents  # noqa: E402
from run_sh_guards import BOOT, main, skip, start  # noqa: E402
from run_sh_support import (Stall, end_run, finish, in_session, program_of, read, wait_for, write,  # noqa: E402
                             zombie)

# A stand-in for a tool, first on the PATH: at the call its TRIGGER picks (a shell test; a
# call may be counted with `counted NAME N`, true at the Nth call so counted), it runs the
# real tool, swaps a name of the root ($SWAP), notes that it did, waits for $HOLD/go to be
# opened when $WAIT is set, and ends as the real tool did, with its output.
STAND_IN = """#!/bin/sh
counted() {
  n=$(($(cat "$HOLD/count.$1" 2>/dev/null || echo 0) + 1))
  echo $n >"$HOLD/count.$1"
  [ $n -eq $2 ]
}
if {trigger}; then
  out=$("$REAL_{name}" "$@"; echo "/$?")
  status=${out##*/}
  sh -c "$SWAP" && : >"$HOLD/swapped"
  [ -z "$WAIT" ] || read go <"$HOLD/go"
  printf %s "${out%/*}"
  exit "$status"
fi
exec "$REAL_{name}" "$@"
"""

CAL2 = os.path.join("NAND Flash", "CalCh2.txt")
# The build's install folder in the stage has a name of each layout's own: the stand-ins
# find it there, or reach it as the install does (descriptor 5).
STAGED = 'ls "$QUORLIN_ROOT"/Temp/Layout.staging/install.*/"NAND Flash/CalCh2.txt" >/dev/null 2>&1'
IN_STAGE = 'staged=$(echo "$QUORLIN_ROOT"/Temp/Layout.staging/install.*)/"NAND Flash/CalCh2.txt" && '
CAL1 = os.path.join("NAND Flash", "CalCh1.txt")
TEMP_PIPE = 'mkdir -p "$QUORLIN_ROOT/Temp" && mv "$QUORLIN_ROOT/Temp" "$QUORLIN_ROOT/Temp.real" && mkfifo "$QUORLIN_ROOT/Temp"'
# The moments: what, the tool whose call comes just before it and the call (its trigger),
# the swap, the words the fault holds ({root}: the device root; a tuple: each of its parts),
# whether a pipe is swapped in (the run is then also stopped there by SIGTERM), a shipped file
# taken off the device first (so that the layout installs it).
MOMENTS = [
    ("a pipe in place of Temp as run.sh opens it", "realpath", '[ "$1" = -e ] && counted realpath 2', TEMP_PIPE,
     "run.sh: the device root's Temp, {root}/Temp, is no folder", True, None),
    ("a pipe in place of the stage as run.sh opens it", "mkdir", 'case $* in */Layout.staging) true ;; *) false ;; esac',
     'rmdir "$QUORLIN_ROOT/Temp/Layout.staging" && mkfifo "$QUORLIN_ROOT/Temp/Layout.staging"',
     "run.sh: the layout's stage, {root}/Temp/Layout.staging, is no folder", True, None),
    ("a file put in place of the stage as the layout has removed a stale one", "python3",
     'case $1 in */remove-tree.py) counted remove 1 ;; *) false ;; esac', ': >"$QUORLIN_ROOT/Temp/Layout.staging"',
     # (mkdir's words, quoted as the locale quotes)
     ("run.sh: the layout's stage cannot be made: cannot create directory ", "{root}/Temp/Layout.staging",
      ": File exists"), False, None),
    ("a pipe in place of Temp as the layout makes its folders", "python3",
     'case $1:$2 in */up-file.py:check) true ;; *) false ;; esac', TEMP_PIPE,
     'the device root\'s folder "Temp" became a link or no folder', False, None),
    ("a pipe in place of a staged file as the layout reads the stage", "sort",
     '[ "$1" = -u ] && ' + STAGED + ' && counted sort 1',
     IN_STAGE + 'rm "$staged" && mkfifo "$staged"',
     'a file of the layout\'s stage, "NAND Flash/CalCh2.txt", became a link, a pipe or nothing', True, CAL2),
    ("a link in place of \"NAND Flash\" as the layout makes the files' folders", "sort",
     '[ "$1" = -u ] && ' + STAGED + ' && counted sort 2',
     'mv "$QUORLIN_ROOT/NAND Flash" "$QUORLIN_ROOT/NAND Flash.real" && ln -s "$OUTSIDE/empty" "$QUORLIN_ROOT/NAND Flash"',
     'the device root\'s folder "NAND Flash" became a link or no folder', False, None),
    ("a link to a file outside the root in place of a staged file as it is copied", "python3",
     # (swapped before the copy runs: the trigger swaps, and lets the real tool run)
     'case $1:$2 in */place-files.py:--*) false ;; */place-files.py:*) sh -c "$SWAP" && : >"$HOLD/swapped"; false ;; '
     '*) false ;; esac',
     IN_STAGE + 'ln -sf /etc/hostname "$staged"',
     'a file of the layout\'s stage, "NAND Flash/CalCh2.txt", became a link, a pipe or nothing', False, CAL2),
] + [
    # What the build's install left in its folder, as a process that found the folder's name
    # could have planted it there during the install: the walk after it refuses it.
    ("%s in the install folder once the install is done" % what, "cmake", "true", swap,
     'holds "%s" as %s after the build\'s install' % (name, kind), False, None)
    for what, name, kind, swap in [
        ("a link at a file's name", CAL1, "a link", 'ln -sf /etc/hostname "/dev/fd/5/NAND Flash/CalCh1.txt"'),
        ("a pipe at a file's name", CAL1, "a pipe",
         'rm "/dev/fd/5/NAND Flash/CalCh1.txt" && mkfifo "/dev/fd/5/NAND Flash/CalCh1.txt"'),
        ("a hard link to a file of the root at a file's name", CAL1, "a file with another link to it (a hard link)",
         'ln -f "$QUORLIN_ROOT/NAND Flash/CalCh1.txt" "/dev/fd/5/NAND Flash/CalCh1.txt"'),
        ("a link at a folder's name", os.path.join("NAND Flash", "Font"), "a link",
         'rm -r "/dev/fd/5/NAND Flash/Font" && ln -s "$OUTSIDE/empty" "/dev/fd/5/NAND Flash/Font"'),
    ]
]


def stand_in_env(work, hold, name, trigger, swap, wait):
    """The environment of a run whose tool NAME is the stand-in."""
    folder = os.path.join(work.folder, "stand-ins")
    subprocess.run(["rm", "-rf", folder, hold], check=True)
    os.makedirs(folder)
    os.makedirs(hold)
    os.mkfifo(os.path.join(hold, "go"))
    real = shutil.which(name)
    variable = name.upper().replace("3", "")
    path = os.path.join(folder, name)
    write(path, STAND_IN.replace("{trigger}", trigger).replace("{name}", variable).encode())
    os.chmod(path, 0o755)
    env = dict(work.env(), PATH=folder + os.pathsep + os.environ["PATH"], HOLD=hold, SWAP=swap,
               OUTSIDE=work.outside, WAIT="1" if wait else "")
    env["REAL_" + variable] = real
    return env


def moment_case(work, what, tool, trigger, swap, fault, stopped, missing):
    """One moment, the run left to go on (stopped false) or held there and sent SIGTERM."""
    case = "%s%s" % (what, ", and SIGTERM to run.sh there" if stopped else "")
    work.fresh_device()
    if missing:
        os.remove(os.path.join(work.root, missing))
    subprocess.run(["rm", "-rf", work.outside], check=True)
    os.makedirs(os.path.join(work.outside, "empty"))
    hold = os.path.join(work.folder, "hold")
    run = start(work, BOOT, env=stand_in_env(work, hold, tool, trigger, swap, stopped))
    swapped = wait_for(lambda: os.path.exists(os.path.join(hold, "swapped")), run, timeout=60)
    if stopped and swapped:
        os.kill(run.pid, signal.SIGTERM)
        with open(os.path.join(hold, "go"), "w") as go:
            go.write("go\n")
    status, out, err = finish(run, timeout=30)
    checks = [
        (swapped, "the moment never came"),
        (status is not None, "the run made no progress for 30 s (it waits in an open): %r" % err[-500:]),
        (contents(work.outside) == {"empty": None}, "made outside the root: %d names (%s)" % (
            len(contents(work.outside)) - 1, ", ".join(sorted(contents(work.outside))[1:4]))),
        ("Device root:" not in out, "the device was laid out"),
        ("mkdir:" not in err and "/dev/fd/" not in err, "the tool's own words, not the run's: %r" % err[-500:]),
    ]
    if stopped:
        checks += [(status == 0 and "run.sh: stopped by SIGTERM before the boot" in err,
                    "status %s, or the run does not say it stopped: %r" % (status, err[-500:]))]
    else:
        checks += [(status == 2, "status %s, not 2" % status),
                    (all(part.format(root=work.root) in err for part in ((fault,) if isinstance(fault, str) else fault)),
                     "the fault does not name it: %r" % err[-500:])]
    return ["%s: %s" % (case, why) for ok, why in checks if not ok]


def moments_case(work):
    problems = []
    for what, tool, trigger, swap, fault, pipe, missing in MOMENTS:
        for stopped in (False, True) if pipe else (False,):
            problems += moment_case(work, what, tool, trigger, swap, fault, stopped, missing)
    return problems


LED_TO = b"a file of the user's outside the root, that a link at the list's temporary name leads to\n"


def plant_in_a_loop(paths, target, done, planted=None):
    """Puts a link to TARGET (a pipe where TARGET is None) at each of PATHS whenever none is
    there and its folder is, until done is set; counts in PLANTED (a list) the plants made."""
    while not done.is_set():
        for path in paths:
            try:
                os.symlink(target, path) if target else os.mkfifo(path)
                if planted is not None:
                    planted.append(path)
            except (FileExistsError, FileNotFoundError):
                pass
        done.wait(0.0002)


TAKEN = "run.sh: the layout's temporary name \"Layout.sha256.new\" was taken again at each of 10 tries"
# On the PYTHONPATH of a run (as its sitecustomize): from the list's write numbered
# $TAKE_FROM of the run (1: the first), a link to $LED_TO is put at the list's temporary
# name just before each try to make it, so that every try finds the name taken.
TAKES_EVERY_TRY = """import os, sys
if sys.argv[1:2] == ["--list"]:
    count = os.path.join(os.environ["TAKE_COUNT"], "lists")
    writes = len(open(count).read()) + 1 if os.path.exists(count) else 1
    open(count, "a").write("w")
    if writes >= int(os.environ["TAKE_FROM"]):
        real_open = os.open
        def taken_open(path, flags, mode=0o777, *, dir_fd=None):
            if flags & os.O_EXCL and path == "Layout.sha256.new":
                os.symlink(os.environ["LED_TO"], path, dir_fd=dir_fd)
            return real_open(path, flags, mode, dir_fd=dir_fd)
        os.open = taken_open
"""


def list_run_problems(work, case, target, env=None, replanted=None, taken_at=None):
    """A run that lays the device out while the list's temporary name is taken, in a loop
    (replanted() tells whether the planter put its link there again since the run took
    it), or at every try from its write TAKEN_AT on. Whichever try the planter wins, the
    file outside keeps its bytes and the list is never a link: a run that took the name
    each time ends with 0 and the list a file of the root's own; one that found it taken
    at every try of a write ends with 2, saying so, with no list where that write was the
    first (nor any before the run) and the first write's list kept where it was the second."""
    listed = os.path.join(work.root, "Layout.sha256")
    status, out, err = finish(start(work, BOOT, env=env), timeout=60)
    taken = status == 2 and TAKEN in err
    checks = [
        (status == 0 or taken, "status %s, and no word of the name taken: %r" % (status, err[-500:])),
        (taken_at is None or taken, "status %s, the name taken at every try not said: %r" % (status, err[-500:])),
        (read(target) == LED_TO, "the file outside the root changed (%d bytes)" % len(read(target))),
        (not os.path.islink(listed), "the list is a link"),
    ]
    if status == 0 or taken_at == 2:
        checks.append((os.path.isfile(listed), "the list is no file of the root's own"))
    elif taken_at == 1:
        checks.append((not os.path.lexists(listed), "a list was written"))
    if replanted:
        # The list's write takes its temporary name at each try: the link planted there goes,
        # and is planted again (waited for, 30 s at most: the planter may not have run since).
        waited = time.monotonic() + 30
        while not replanted() and time.monotonic() < waited:
            time.sleep(0.001)
        checks.append((replanted(), "the list was written through another temporary name than Layout.sha256.new"))
    return ["%s: %s" % (case, why) for ok, why in checks if not ok]


def list_link_case(work):
    target = os.path.join(work.outside, "led-to.txt")
    write(target, LED_TO)
    listed = os.path.join(work.root, "Layout.sha256")
    problems = []
    # Every try of the list's first write, then of its second, finding the name taken.
    shim = os.path.join(work.folder, "takes-every-try")
    for taken_at in (1, 2):
        work.fresh_device()
        subprocess.run(["rm", "-rf", shim], check=True)
        os.makedirs(shim)
        write(os.path.join(shim, "sitecustomize.py"), TAKES_EVERY_TRY.encode())
        env = dict(work.env(), PYTHONPATH=shim, TAKE_COUNT=shim, TAKE_FROM=str(taken_at), LED_TO=target)
        problems += list_run_problems(work, "every try of the list's write %d finding its name taken" % taken_at,
                                      target, env=env, taken_at=taken_at)
    work.fresh_device()
    done = threading.Event()
    planted = []
    planter = threading.Thread(target=plant_in_a_loop, args=([listed + ".new"], target, done, planted), daemon=True)
    planter.start()
    try:
        while not planted:  # the first link, before the runs (the root is there)
            done.wait(0.001)
        for run_number in (1, 2):
            before = len(planted)
            problems += list_run_problems(work, "a link planted in a loop at the list's temporary name, run %d" %
                                          run_number, target, replanted=lambda: len(planted) > before)
    finally:
        done.set()
        planter.join()
    return problems


# The names a layout has used in its stage for its working lists and its install script, and
# the folder the build was installed into before each layout named its own ("stage"; a layout
# that used it may refuse it when a name stands there).
WORKING_NAMES = ["shipped", "new", "device", "last", "decisions", "install", "list", "install.cmake"]
STAGE_FAULT = "run.sh: the layout's stage cannot be made: cannot create directory"
REMOVAL_FAULT = "run.sh: the layout's stage cannot be removed:"
# What is planted (a link to the file outside, or a pipe), and whether under "stage" too.
PLANTED = [("link", True, False), ("pipe", False, False), ("link", True, True), ("pipe", False, True)]


def stage_link_case(work):
    target = os.path.join(work.outside, "led-to.txt")
    stage = os.path.join(work.root, "Temp", "Layout.staging")
    problems = []
    for kind, link, also_stage in PLANTED:
        names = WORKING_NAMES + (["stage"] if also_stage else [])
        for run_number in (1, 2):
            work.fresh_device()
            os.remove(os.path.join(work.root, CAL2))
            subprocess.run(["rm", "-rf", work.outside], check=True)
            os.makedirs(work.outside)
            write(target, LED_TO)
            done = threading.Event()
            planter = threading.Thread(target=plant_in_a_loop, daemon=True,
                                       args=([os.path.join(stage, name) for name in names], link and target, done))
            planter.start()
            try:
                status, out, err = finish(start(work, BOOT), timeout=30)
            finally:
                done.set()
                planter.join()
            # A planter may fill the stage again faster than it is removed: the removal then
            # gives up after its looks, and says so (status 1).
            ended = status == 0 or status == 1 and REMOVAL_FAULT in err
            laid_out = ended and os.path.isfile(os.path.join(work.root, CAL2))
            refused = also_stage and (status == 2 or ended) and STAGE_FAULT in err and "/dev/fd/" not in err
            checks = [
                (status is not None, "the run made no progress for 30 s (it waits in an open): %r" % err[-500:]),
                (laid_out or refused, "status %s, neither laid out nor refused with its word: %r" % (status, err[-500:])),
                (read(target) == LED_TO, "the file outside the root changed (%d bytes)" % len(read(target))),
                (sorted(os.listdir(work.outside)) == ["led-to.txt"], "made outside the root: %s" % os.listdir(work.outside)),
            ]
            case = "a %s planted in a loop under each working name of the stage%s, run %d" % (
                kind, " and its install folder's" if also_stage else "", run_number)
            problems += ["%s: %s" % (case, why) for ok, why in checks if not ok]
    return problems


# Names in the stage a planter can know: the folder the build was installed into before it had a
# name of each layout's own ("stage"), its shipped folders as CMake makes them, and a shipped
# file in CMake's moment between removing a file and writing it anew. Links to a folder and a
# file outside the root at the first, or at the others, planted again and again while a run
# lays the device out (the old name met them at each run).
INSTALL_PLANTS = [(["stage/NAND Flash"], "folder"),
                  (["stage/NAND Flash/Font", "stage/NAND Flash/ImgSrc", "stage/" + CAL1, "stage/" + CAL2], "mixed")]


def install_link_case(work):
    stage = os.path.join(work.root, "Temp", "Layout.staging")
    folder, target = os.path.join(work.outside, "empty"), os.path.join(work.outside, "led-to.txt")
    problems = []
    for names, kind in INSTALL_PLANTS:
        for run_number in (1,):
            work.fresh_device()
            os.remove(os.path.join(work.root, CAL2))
            subprocess.run(["rm", "-rf", work.outside], check=True)
            os.makedirs(folder)
            write(target, LED_TO)
            done = threading.Event()
            planters = [threading.Thread(target=plant_in_a_loop, daemon=True, args=(
                [os.path.join(stage, name)], target if name.endswith(".txt") else folder, done)) for name in names]
            for planter in planters:
                planter.start()
            try:
                status, out, err = finish(start(work, BOOT), timeout=30)
            finally:
                done.set()
                for planter in planters:
                    planter.join()
            listed = os.path.join(work.root, "Layout.sha256")
            listed = read(listed).decode(errors="replace") if os.path.isfile(listed) else ""
            checks = [
                (status == 0 and "Device root:" in out, "status %s, not laid out: %r" % (status, err[-500:])),
                (os.listdir(folder) == [], "installed outside the root: %d names (%s)" % (
                    len(contents(folder)), ", ".join(sorted(contents(folder))[:3]))),
                (read(target) == LED_TO, "the file outside the root changed (%d bytes)" % len(read(target))),
                (sorted(os.listdir(work.outside)) == ["empty", "led-to.txt"], "made outside the root: %s" %
                 os.listdir(work.outside)),
                (CAL1 in listed and CAL2 in listed and os.path.isfile(os.path.join(work.root, CAL2)),
                 "the list or the device lacks the shipped files: %r" % listed[:300]),
            ]
            case = "links planted in a loop at %s, run %d" % (", ".join(names), run_number)
            problems += ["%s: %s" % (case, why) for ok, why in checks if not ok]
    return problems


# A stand-in for cmake, first on the PATH: it installs, then starts a child of the install and
# holds in an open of a pipe nobody writes, as an install does that meets a pipe at a file's
# name; it notes its number, its child's and that it holds.
HOLDS_THE_INSTALL = """#!/bin/sh
"$REAL_CMAKE" "$@" || exit
sleep 600 &
echo $! >"$HOLD/child"
echo $$ >"$HOLD/install"
: >"$HOLD/held"
read go <"$HOLD/pipe"
"""


def holding_the_install(work):
    """A laid-out device less a shipped file, and the environment of a run whose install of
    the build is held (HOLDS_THE_INSTALL first on the PATH); the hold and the host's
    temporary folders."""
    hold, host_temporary = os.path.join(work.folder, "hold"), os.path.join(work.folder, "tmp")
    tools = os.path.join(work.folder, "stand-ins")
    work.fresh_device()
    os.remove(os.path.join(work.root, CAL2))
    subprocess.run(["rm", "-rf", hold, host_temporary, tools], check=True)
    for made in (hold, host_temporary, tools):
        os.makedirs(made)
    os.mkfifo(os.path.join(hold, "pipe"))
    write(os.path.join(tools, "cmake"), HOLDS_THE_INSTALL.encode())
    os.chmod(os.path.join(tools, "cmake"), 0o755)
    env = dict(work.env(), PATH=tools + os.pathsep + os.environ["PATH"], HOLD=hold, TMPDIR=host_temporary,
               REAL_CMAKE=shutil.which("cmake"))
    return env, hold, host_temporary


def held_ones(hold):
    """The held install's number and its child's, as the stand-in noted them."""
    return [int(read(os.path.join(hold, what))) for what in ("install", "child")]


def stop_install_case(work):
    """SIGTERM, SIGHUP and SIGINT, each to run.sh's process alone, while the build's install
    is held: the install ends with its child, the run ends as stopped (status 0, saying so)
    with its stage removed, nothing laid out, and nothing in the host's temporary folder."""
    problems = []
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        env, hold, host_temporary = holding_the_install(work)
        run = start(work, BOOT, env=env)
        held = wait_for(lambda: os.path.exists(os.path.join(hold, "held")), run, timeout=60)
        if held:
            os.kill(run.pid, sig)
        status, out, err = finish(run, timeout=30)
        name = signal.Signals(sig).name
        checks = [
            (held, "the install was never held: %r" % err[-500:]),
            (status is not None, "the run made no progress for 30 s (it waits on the held install)"),
            (status == 0 and "run.sh: stopped by %s before the boot" % name in err,
             "status %s, or the run does not say it stopped: %r" % (status, err[-500:])),
            (all(zombie(pid) for pid in (held_ones(hold) if held else [])), "the install or its child still runs"),
            ("Device root:" not in out and not os.path.exists(os.path.join(work.root, CAL2)), "the device was laid out"),
            (not os.path.exists(os.path.join(work.root, "Temp", "Layout.staging")), "the stage is left"),
            (os.listdir(host_temporary) == [], "the host's temporary folder holds %s" % os.listdir(host_temporary)),
        ]
        problems += ["%s to run.sh while the install is held: %s" % (name, why) for ok, why in checks if not ok]
    return problems


def living_in_session(session):
    return [pid for pid in in_session(session) if not zombie(pid)]


def kill_install_case(work):
    """SIGKILL, which run.sh cannot catch, to run.sh's group and to its process alone while
    the build's install is held: the install, in a group of its own, ends with its child,
    and no process of the run is left. The test then ends whatever is left of the run."""
    problems = []
    for whom, kill in (("run.sh's group", os.killpg), ("run.sh's process", os.kill)):
        env, hold, _ = holding_the_install(work)
        run = start(work, BOOT, env=env)
        try:
            held = wait_for(lambda: os.path.exists(os.path.join(hold, "held")), run, timeout=60)
            if not held:
                problems.append("KILL to %s: the install was never held" % whom)
                continue
            kill(run.pid, signal.SIGKILL)
            run.wait()
            # The install's end is waited for as long as what is left of the run makes
            # progress; 30 s without any ends the wait.
            stalled = Stall(run, 30)
            while living_in_session(run.pid) and not stalled():
                time.sleep(0.1)  # each look reads every process's status
            left = living_in_session(run.pid)
            if left:
                problems.append("KILL to %s while the install is held: the install goes on (%s; held ones %s)" % (
                    whom, ", ".join("%d %s" % (pid, program_of(pid)) for pid in left), held_ones(hold)))
        finally:
            end_run(run)
            run.communicate()
    return problems


def disk_full_case(work):
    small = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--mount"]
    small += ["sh", "-c", 'mount -t tmpfs -o size=64k quorlin-test "$0" && exec "$@"', work.root]
    subprocess.run(["rm", "-rf", work.root], check=True)
    os.makedirs(work.root)
    probe = subprocess.run(small + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("no file system can be mounted here: " + probe.stderr.strip())
    status, out, err = finish(start(work, BOOT, small), timeout=60)
    stage = os.path.join(work.root, "Temp", "Layout.staging", "install.")
    checks = [
        (status not in (0, None), "status %s" % status),
        ("No space left on device" in err, "the fault does not say the medium is full: %r" % err[-500:]),
        (stage in err and "/dev/fd/" not in err, "the stage is not named by the root's path: %r" % err[-500:]),
    ]
    return ["a root too small for the stage: %s" % why for ok, why in checks if not ok]


CASES = {"moments": moments_case, "listlink": list_link_case, "stagelink": stage_link_case,
         "installlink": install_link_case, "stopinstall": stop_install_case, "killinstall": kill_install_case,
         "diskfull": disk_full_case}


if __name__ == "__main__":
    main(CASES)
