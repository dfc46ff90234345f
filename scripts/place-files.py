#!/usr/bin/env python3
"""Puts files under a root as the programs' safe writer writes one, for the layout of a
device root (scripts/device-root.sh):

    place-files.py FROM ROOT SUFFIX < NAMES

For each NAME (one a line, a path below both folders) a new file beside ROOT/NAME, named
NAME + SUFFIX, gets the bytes, the permissions and the times of FROM/NAME, and is then
renamed over NAME. The temporary name is cleared first and the new file made with O_EXCL
and O_NOFOLLOW: what stood there, a link too, is never written through. A hard or
symbolic link under NAME is replaced by the rename, so the file it shares or leads to
keeps its bytes. The folder of each NAME is reached from ROOT one step at a time with no
link followed: a folder that became a link after the layout looked at them (one swapped
in meanwhile) ends the script with status 2 and a message, and nothing is written through
it. The files are not forced to the medium one by one (thousands of waits): a layout cut
short is finished by the next one, which the layout's list tells what was pending. The
folders must be there; another fault ends the script with status 1 and a message, and
removes its temporary."""
import errno
import os
import shutil
import stat
import sys

STEP = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


class Linked(Exception):
    """A folder of the root, on the way to a file, that is no folder of the root's own."""


def open_folder(root, folder):
    """The folder FOLDER (relative) of the open ROOT, reached with no link followed."""
    fd = os.dup(root)
    walked = ""
    for name in filter(None, folder.split("/")):
        walked = os.path.join(walked, name)
        try:
            below = os.open(name, STEP, dir_fd=fd)
        except OSError as fault:
            linked = fault.errno in (errno.ELOOP, errno.ENOTDIR)
            raise Linked(walked) if linked else fault
        finally:
            os.close(fd)
        fd = below
    return fd


def place(source, folder, name, temporary):
    try:
        os.unlink(temporary, dir_fd=folder)
    except FileNotFoundError:
        pass
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600,
                 dir_fd=folder)
    try:
        with os.fdopen(fd, "wb", closefd=False) as out, open(source, "rb") as data:
            shutil.copyfileobj(data, out)
        found = os.stat(source)
        os.fchmod(fd, stat.S_IMODE(found.st_mode))
        os.utime(fd, ns=(found.st_atime_ns, found.st_mtime_ns))
        os.rename(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
    except OSError:
        os.unlink(temporary, dir_fd=folder)
        raise
    finally:
        os.close(fd)


def main():
    source, root, suffix = sys.argv[1:4]
    program = os.path.basename(sys.argv[0])
    try:
        top = os.open(root, STEP & ~os.O_NOFOLLOW)
        try:
            for name in sys.stdin.read().splitlines():
                folder_name, base = os.path.split(name)
                folder = open_folder(top, folder_name)
                try:
                    place(os.path.join(source, name), folder, base, base + suffix)
                finally:
                    os.close(folder)
        finally:
            os.close(top)
    except Linked as linked:
        print("%s: the device root's folder \"%s\" became a link or no folder while the layout wrote into it: "
              "the layout writes through no link, and stopped there. Make it a folder of its own, or start from an "
              "empty device (--fresh)." % (program, linked.args[0]), file=sys.stderr)
        sys.exit(2)
    except OSError as fault:
        sys.exit("%s: %s" % (program, fault))


if __name__ == "__main__":
    main()
