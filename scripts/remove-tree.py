"""Removes a folder of a device root with everything in it (--contents: what it holds, the
folder stays), never crossing into a file system mounted below it (scripts/run.sh's
--fresh, the layout's stage in scripts/device-root.sh).

usage: remove-tree.py [--contents] FOLDER [SHOWN]

SHOWN names FOLDER in the messages where FOLDER is reached through a folder held open (the
layout's stage, /dev/fd/N/Layout.staging: the folder it is in is the one held, whatever
took its name meanwhile).

Each folder is checked as the removal reaches it: it is opened (no link followed) and the
mount of the open folder is compared with FOLDER's, so a mount made at any moment is
seen, a bind mount of a folder of the same disk too. A folder opened before a mount came
over it is emptied below the mount, never through it, and the mount point itself cannot
be removed. Either way the removal stops there: the mount point goes to stderr and the
status is 2. Another failure says what failed, with status 1. A name that went meanwhile
is no fault. The removal runs in name order.

A folder is looked at again once the names listed in it are gone, and emptied again of
what came meanwhile (a folder moved into it during the removal), before it is removed or,
for --contents, called empty: one that still fills after ten looks fails the removal.

The walk keeps one folder open however deep the tree goes (a chain of ten thousand
folders as well as one): it goes down by the name it listed and back up by the open
folder's "..", which must be the very folder it came from (device and inode); a folder
moved elsewhere meanwhile stops the removal (status 1) before anything outside it is
touched, and a mount made over the folder above stops it as any mount does."""
import errno
import os
import stat
import sys

OPEN_FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


class Mounted(Exception):
    """The mount point the removal met."""


class Failed(Exception):
    """What failed, with the path it failed on."""


def mount_id(fd):
    """The id of the mount that holds the open file fd."""
    with open("/proc/self/fdinfo/%d" % fd) as info:
        for line in info:
            if line.startswith("mnt_id:"):
                return int(line.split()[1])
    raise OSError(errno.ENOTSUP, "the system names no mount of an open file")


def identity(fd):
    found = os.fstat(fd)
    return found.st_dev, found.st_ino


LOOKS = 10


class Level:
    """A folder on the way down: its name in the folder above, its identity, the names of it
    still to be removed (last first) and how often it was listed."""

    def __init__(self, name, ident, names):
        self.name, self.ident, self.looks = name, ident, 1
        self.listed(names)

    def listed(self, names):
        self.names = sorted(names, reverse=True)


class Walk:
    """The removal below the open folder TOP (PATH names it in the messages): the names it
    is given, with all they hold (ALL: every name of TOP, which is looked at again too).
    Only the folder it is in is open (self.fd)."""

    def __init__(self, top, path, names, all_names):
        self.path, self.mount, self.all_names = path, mount_id(top), all_names
        self.fd = os.dup(top)
        self.levels = [Level(None, identity(top), names)]

    def path_of(self, name=None):
        names = [level.name for level in self.levels[1:]] + ([name] if name else [])
        return os.path.join(self.path, *names)

    def run(self):
        try:
            while self.levels:
                level = self.levels[-1]
                if level.names:
                    self.remove_or_enter(level.names.pop())
                elif self.filled_meanwhile(level):
                    continue
                elif len(self.levels) > 1:
                    self.leave()
                else:
                    self.levels.pop()
        finally:
            os.close(self.fd)

    def filled_meanwhile(self, level):
        """Lists the open folder of LEVEL again: true when names came meanwhile (they are
        removed next)."""
        if level is self.levels[0] and not self.all_names:
            return False
        names = os.listdir(self.fd)
        if names and level.looks >= LOOKS:
            raise Failed("%s: still filled after %d looks: something keeps putting files in it"
                         % (self.path_of(), LOOKS))
        level.looks += 1
        level.listed(names)
        return bool(names)

    def remove_or_enter(self, name):
        try:
            found = os.stat(name, dir_fd=self.fd, follow_symlinks=False)
            if stat.S_ISDIR(found.st_mode):
                self.enter(name)
            else:
                os.unlink(name, dir_fd=self.fd)
        except OSError as fault:
            self.judge(fault, self.path_of(name))

    def enter(self, name):
        folder = os.open(name, OPEN_FOLDER, dir_fd=self.fd)
        try:
            if mount_id(folder) != self.mount:
                raise Mounted(self.path_of(name))
            self.levels.append(Level(name, identity(folder), os.listdir(folder)))
        except BaseException:
            os.close(folder)
            raise
        os.close(self.fd)
        self.fd = folder

    def leave(self):
        """Goes back up to the folder above, emptied, and removes it there."""
        level = self.levels.pop()
        above = os.open("..", OPEN_FOLDER, dir_fd=self.fd)
        if identity(above) != self.levels[-1].ident:
            # ".." of a folder with a mount made over the folder above it is that mount.
            mounted = mount_id(above) != self.mount
            os.close(above)
            if mounted:
                raise Mounted(self.path_of())
            raise Failed("%s: moved out of the folder it was in while it was emptied" % self.path_of(level.name))
        os.close(self.fd)
        self.fd = above
        try:
            os.rmdir(level.name, dir_fd=self.fd)
        except OSError as fault:
            self.judge(fault, self.path_of(level.name))

    @staticmethod
    def judge(fault, path):
        if fault.errno == errno.EBUSY:
            raise Mounted(path) from fault
        if not isinstance(fault, FileNotFoundError):
            raise Failed("%s: %s" % (path, fault.strerror)) from fault


def main():
    args = sys.argv[1:]
    contents = args[:1] == ["--contents"]
    if len(args) not in (1 + contents, 2 + contents):
        sys.exit("usage: remove-tree.py [--contents] FOLDER [SHOWN]")
    target = os.path.abspath(args[contents])
    shown = os.path.abspath(args[-1])
    # The folder itself, or the folder it is in, is the one named: a link there is followed.
    top, name = (target, None) if contents else os.path.split(target)
    shown_top = shown if contents else os.path.dirname(shown)
    try:
        folder = os.open(top, OPEN_FOLDER & ~os.O_NOFOLLOW)
        try:
            Walk(folder, shown_top, os.listdir(folder) if contents else [name], contents).run()
        finally:
            os.close(folder)
    except Mounted as mounted:
        print(mounted.args[0], file=sys.stderr)
        sys.exit(2)
    except Failed as failed:
        print(failed.args[0], file=sys.stderr)
        sys.exit(1)
    except OSError as fault:
        print("%s: %s" % (shown_top, fault.strerror), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
