#!/usr/bin/env python3
"""Puts files under a root as the programs' safe writer writes one, for the layout of a
device root (scripts/device-root.sh):

    place-files.py FROM ROOT SUFFIX < NAMES

For each NAME (one a line, a path below both folders) a new file beside ROOT/NAME, named
NAME + SUFFIX, gets the bytes, the permissions and the times of FROM/NAME, and is then
renamed over NAME. The temporary name is cleared first and the new file made with O_EXCL
and O_NOFOLLOW: what stood there, a link too, is never written through. A hard or
symbolic link under NAME is replaced by the rename, so the file it shares or leads to
keeps its bytes. The files are not forced to the medium one by one (thousands of waits):
a layout cut short is finished by the next one, which the layout's list tells what was
pending. The folders must be there; a fault ends the script with status 1 and a message,
and removes its temporary."""
import os
import shutil
import sys


def place(source, target, temporary):
    try:
        os.unlink(temporary)
    except FileNotFoundError:
        pass
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    try:
        with os.fdopen(fd, "wb") as out, open(source, "rb") as data:
            shutil.copyfileobj(data, out)
        shutil.copystat(source, temporary, follow_symlinks=False)
        os.rename(temporary, target)
    except OSError:
        os.unlink(temporary)
        raise


def main():
    source, root, suffix = sys.argv[1:4]
    try:
        for name in sys.stdin.read().splitlines():
            place(os.path.join(source, name), os.path.join(root, name), os.path.join(root, name + suffix))
    except OSError as fault:
        sys.exit("%s: %s" % (os.path.basename(sys.argv[0]), fault))


if __name__ == "__main__":
    main()
