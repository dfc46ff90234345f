"""The up file of a device root, for scripts/run.sh: the instrument notes itself up by making
Temp/Booted.up (QUORLIN_UP_FILE names it), and run.sh removes it before each boot, to tell
a boot that came up from one that never did, and when the run ends.

usage: up-file.py check|clear|end REAL-ROOT SHOWN-ROOT
       up-file.py held REAL-ROOT SHOWN-ROOT FD [STAGE-FD [INSTALL-FD INSTALL-NAME]]

REAL-ROOT is the root's path without links (realpath), SHOWN-ROOT the root as the user named
it (the messages name that). The root's own Temp folder is reached as the instrument reaches
it: each step of the path opened as a folder with no link followed. So a link that takes the
place of Temp (or of a folder above it) is never followed, and nothing outside the root is
removed through it.

check: Temp is a folder of the root that this user can write, or there is none yet (the
       layout makes it).
clear: the same, and then the up file is removed from Temp (a link there goes as a name, never
       what it leads to); "up" on stdout when a file was there. A Temp that is missing is made.
end:   clear as the run ends: the fault says what is left, not what to do before a boot.
held:  the folder open as descriptor FD (the layout's, which stages its files through it) is
       the root's own Temp: the check's, and the very folder a walk with no link followed
       reaches now (one opened through a link swapped in and out meanwhile is not); and the
       folder open as STAGE-FD is the folder Layout.staging in it, not a link's, and the
       folder open as INSTALL-FD the folder INSTALL-NAME in that (the build installs its files
       there).

Status 0, or 2 with the fault on stderr: Temp is a link, no folder, or cannot be written, a
folder stands under the up file's name, or the up file cannot be removed. A mount at Temp
(a file system of its own for the device's temporary files) is the root's Temp."""
import errno
import os
import signal
import stat
import sys

STEP = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
UP = "Booted.up"
KINDS = [(stat.S_ISREG, "a file"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISSOCK, "a socket"),
         (stat.S_ISCHR, "a device node"), (stat.S_ISBLK, "a device node")]


class Refused(Exception):
    """Why the root's Temp or the up file cannot be used: what stands in the way, and what
    to do before the next boot."""

    def __init__(self, fault, remedy):
        super().__init__(fault, remedy)
        self.fault, self.remedy = fault, remedy


NOT_BOOTED = "run.sh makes and removes the instrument's up file there and follows no link: the device is not " \
             "booted. Make Temp a folder of the root's own, or start from an empty device (--fresh)."


def open_steps(path):
    """Opens the folder PATH (absolute) one step at a time, following no link."""
    fd = os.open("/", STEP)
    try:
        for name in [part for part in path.split("/") if part]:
            below = os.open(name, STEP, dir_fd=fd)
            os.close(fd)
            fd = below
    except BaseException:
        os.close(fd)
        raise
    return fd


CHANGED = "a name that changed while it was looked at (a link or no folder as it was opened)"


def what_stands(folder, name):
    """What stands under NAME in the open FOLDER, for a message: "a link (to ...)", "a file"...
    A name swapped meanwhile (a link that went) is said to have changed."""
    try:
        found = os.stat(name, dir_fd=folder, follow_symlinks=False)
        if stat.S_ISLNK(found.st_mode):
            return "a link (to %s)" % os.readlink(name, dir_fd=folder)
    except OSError:
        return CHANGED
    return next((kind for test, kind in KINDS if test(found.st_mode)), "no folder")


def open_temp(real_root, shown_temp, make, remedy=NOT_BOOTED):
    """The root's Temp, opened; None where there is none and MAKE is false. REMEDY: what the
    fault of a Temp that is no folder of the root's own says to do."""
    try:
        root = open_steps(real_root)
    except OSError as fault:
        raise Refused("the device root %s cannot be opened without following a link: %s"
                      % (os.path.dirname(shown_temp), fault.strerror), "the device is not booted.") from fault
    try:
        try:
            temp = os.open("Temp", STEP, dir_fd=root)
        except FileNotFoundError:
            if not make:
                return None
            os.mkdir("Temp", dir_fd=root)
            temp = os.open("Temp", STEP, dir_fd=root)
        except OSError as fault:
            if fault.errno not in (errno.ELOOP, errno.ENOTDIR):
                raise Refused("the device root's folder Temp, %s, cannot be opened: %s"
                              % (shown_temp, fault.strerror), "the device is not booted.") from fault
            raise Refused("the device root's Temp, %s, is %s, not a folder of the root's own"
                          % (shown_temp, what_stands(root, "Temp")), remedy) from fault
    finally:
        os.close(root)
    if not os.access(".", os.W_OK | os.X_OK, dir_fd=temp):
        read_only_system = read_only(temp)
        os.close(temp)
        raise Refused("the device root's folder Temp, %s, cannot be written (%s)"
                      % (shown_temp, "a read-only file system" if read_only_system else
                         "its permissions allow this user no change"),
                      "the instrument notes itself up there and the layout stages its files there: the device "
                      "is not booted. Make it writable, and run again.")
    return temp


def read_only(fd):
    try:
        return os.statvfs(fd).f_flag & os.ST_RDONLY != 0
    except OSError:
        return False


def clear(temp, shown_up):
    """Removes the up file from the open folder TEMP; true when one was there."""
    try:
        os.unlink(UP, dir_fd=temp)
        return True
    except FileNotFoundError:
        return False
    except IsADirectoryError as fault:
        raise Refused("a folder stands where the instrument notes itself up, %s" % shown_up,
                      "run.sh removes the file of that name before each boot, and removes no folder. Move the "
                      "folder away, and run again.") from fault
    except OSError as fault:
        raise Refused("the file where the instrument notes itself up, %s, cannot be removed: %s"
                      % (shown_up, fault.strerror), "the device is not booted.") from fault


NOT_LAID_OUT = "the layout stages its files there and follows no link: the device is neither laid out nor " \
               "booted. Make Temp a folder of the root's own, or start from an empty device (--fresh)."


# The stage in Temp (the folder in the stage the build's files are installed into has a name
# of each layout's own).
STAGE = "Layout.staging"


def held(fds, real_root, shown_temp, staged):
    """Refused unless the open folder FDS[0] is the root's own Temp as a walk with no link
    followed reaches it now, and each further one the folder STAGED names (the stage, the install folder) in the one before."""
    temp = open_temp(real_root, shown_temp, make=False, remedy=NOT_LAID_OUT)
    if temp is None:
        raise Refused("the device root's Temp, %s, went while the layout opened it" % shown_temp, NOT_LAID_OUT)
    try:
        own = os.fstat(temp)
    finally:
        os.close(temp)
    if not same(own, os.fstat(fds[0])):
        raise Refused("the device root's Temp, %s, changed while the layout opened it (a link was there)"
                      % shown_temp, NOT_LAID_OUT)
    shown = shown_temp
    for parent, fd, name in zip(fds, fds[1:], staged):
        shown = os.path.join(shown, name)
        try:
            there = os.stat(name, dir_fd=parent, follow_symlinks=False)
        except OSError:
            there = None
        if there is None or not same(there, os.fstat(fd)):
            raise Refused("the layout's stage, %s, changed while the layout opened it (a link was there)"
                          % shown, NOT_LAID_OUT)


def same(one, other):
    return (one.st_dev, one.st_ino) == (other.st_dev, other.st_ino)


def main():
    # A stop signal ends the tool as it ends any of run.sh's steps (run.sh then stops).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if not (len(sys.argv) == 4 and sys.argv[1] in ("check", "clear", "end") or
            len(sys.argv) in (5, 6, 8) and sys.argv[1] == "held" and all(fd.isdigit() for fd in sys.argv[4:7])):
        sys.exit("usage: up-file.py check|clear|end REAL-ROOT SHOWN-ROOT\n"
                 "       up-file.py held REAL-ROOT SHOWN-ROOT FD [STAGE-FD [INSTALL-FD INSTALL-NAME]]")
    action, real_root, shown_root = sys.argv[1:4]
    shown_temp = os.path.join(shown_root, "Temp")
    try:
        if action == "held":
            held([int(fd) for fd in sys.argv[4:7]], real_root, shown_temp, [STAGE] + sys.argv[7:])
            return
        temp = open_temp(real_root, shown_temp, make=action == "clear")
        if temp is not None:
            try:
                if action != "check" and clear(temp, os.path.join(shown_temp, UP)):
                    print("up")
            finally:
                os.close(temp)
    except Refused as refused:
        print("%s: %s" % (refused.fault, "it is left as it is." if action == "end" else refused.remedy),
              file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
