"""Removes a folder of a device root with everything in it (--contents: what it holds, the
folder stays), never crossing into a file system mounted below it (scripts/run.sh's
--fresh, the layout's stage in scripts/device-root.sh).

usage: remove-tree.py [--contents] FOLDER

Each folder is checked as the removal reaches it: it is opened (no link followed) and the
mount of the open folder is compared with FOLDER's, so a mount made at any moment is
seen, a bind mount of a folder of the same disk too. A folder opened before a mount came
over it is emptied below the mount, never through it, and the mount point itself cannot
be removed. Either way the removal stops there: the mount point goes to stderr and the
status is 2. Another failure says what failed, with status 1. A name that went meanwhile
is no fault. The removal runs in name order."""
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


def gone(fault):
    return isinstance(fault, FileNotFoundError)


def remove_entry(folder, name, path, mount):
    """Removes the entry NAME of the open FOLDER (PATH names it for the messages)."""
    try:
        found = os.stat(name, dir_fd=folder, follow_symlinks=False)
        if stat.S_ISDIR(found.st_mode):
            remove_folder(folder, name, path, mount)
        else:
            os.unlink(name, dir_fd=folder)
    except OSError as fault:
        if fault.errno == errno.EBUSY:
            raise Mounted(path) from fault
        if not gone(fault):
            raise Failed("%s: %s" % (path, fault.strerror)) from fault


def remove_folder(parent, name, path, mount):
    try:
        folder = os.open(name, OPEN_FOLDER, dir_fd=parent)
    except OSError as fault:
        if gone(fault):
            return
        raise
    try:
        if mount_id(folder) != mount:
            raise Mounted(path)
        empty(folder, path, mount)
    finally:
        os.close(folder)
    os.rmdir(name, dir_fd=parent)


def empty(folder, path, mount):
    for name in sorted(os.listdir(folder)):
        remove_entry(folder, name, os.path.join(path, name), mount)


def main():
    args = sys.argv[1:]
    contents = args[:1] == ["--contents"]
    if len(args) != 1 + contents:
        sys.exit("usage: remove-tree.py [--contents] FOLDER")
    target = os.path.abspath(args[-1])
    # The folder itself, or the folder it is in, is the one named: a link there is followed.
    top, name = (target, None) if contents else os.path.split(target)
    try:
        folder = os.open(top, OPEN_FOLDER & ~os.O_NOFOLLOW)
        try:
            if contents:
                empty(folder, target, mount_id(folder))
            else:
                remove_entry(folder, name, target, mount_id(folder))
        finally:
            os.close(folder)
    except Mounted as mounted:
        print(mounted.args[0], file=sys.stderr)
        sys.exit(2)
    except Failed as failed:
        print(failed.args[0], file=sys.stderr)
        sys.exit(1)
    except OSError as fault:
        print("%s: %s" % (top, fault.strerror), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
