#!/usr/bin/env python3
"""Makes the layout's folders and files under a device root as the programs' safe writer
writes one (scripts/device-root.sh), and reads what the root holds of them:

    place-files.py FROM ROOT SUFFIX < NAMES
    place-files.py --folders ROOT < FOLDERS
    place-files.py --list ROOT NAME SUFFIX < BYTES
    place-files.py --read ROOT NAME
    place-files.py --digests ROOT < NAMES
    place-files.py --staged STAGE SHOWN

ROOT is the root's folder as the layout holds it open (/dev/fd/N): everything is made
through it. Each folder on the way is reached from ROOT one step at a time, opened as a
folder with no link followed and without waiting (a pipe there is no folder, and never
blocks): a folder that became a link or no folder after the layout looked at it (one
swapped in meanwhile) ends the script with status 2 and a message, and nothing is made
or written through it.

FROM ROOT SUFFIX: for each NAME (one a line, a path below both folders) a new file beside
ROOT/NAME, named NAME + SUFFIX, gets the bytes, the permissions and the times of FROM/NAME
(a file there, never a link or a pipe), and is then renamed over NAME. The temporary name is cleared first and the new file made
with O_EXCL and O_NOFOLLOW: what stood there, a link too, is never written through. A hard
or symbolic link under NAME is replaced by the rename, so the file it shares or leads to
keeps its bytes. The files are not forced to the medium one by one (thousands of waits): a
layout cut short is finished by the next one, which the layout's list tells what was
pending. The folders must be there.

--folders: makes each folder FOLDERS names, and each step of its path, where there is none.

--list: writes stdin as ROOT/NAME (the layout's list) the same way, forced to the medium
before the rename and the rename after it. Something that takes the temporary name again
and again while it is made (a link planted in a loop) ends the script with status 2.

--read: the bytes of ROOT/NAME on stdout where it is a file of the root's own; nothing where
there is none, or where a link or no file stands there (that is no list the layout wrote).

--digests: "DIGEST  NAME" (sha256) for each NAME that is a file, as `sha256sum` prints them;
a link under NAME is read as the file it leads to (a copy the user put there), anything
else (a pipe, a device, a folder) is passed over unopened. (ROOT may be the layout's stage.)

--staged: "DIGEST  NAME" for every file the build's install made in STAGE (the layout's install
folder, held open; SHOWN names it to the messages), in the order of the names' bytes. Every
name in it is walked with no link followed, and must be a folder or a file with no other
link to it: anything else (a symbolic link, a hard link to a file elsewhere, a pipe, a
device) is nothing the install makes, and ends the script with status 2, naming it. Each
file is read as the very file that was looked at.

Another fault ends the script with status 1 and a message, and removes its temporary.
Messages begin with the name LAYOUT_SCRIPT holds (the script laying out the root), else
this script's."""
import errno
import hashlib
import os
import shutil
import stat
import sys

STEP = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC
CREATE = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC
TRIES = 10  # makings of a temporary name that something else took meanwhile


class Linked(Exception):
    """A folder of the root, on the way to a file, that is no folder of the root's own."""


class NotAFile(Exception):
    """A file to copy that is a link, a pipe or nothing."""


class Unstaged(Exception):
    """A name in the install folder that is no folder nor file of the install's own."""


class Taken(Exception):
    """A temporary name that something else took at every try."""


def open_folder(root, folder, make=False):
    """The folder FOLDER (relative) of the open ROOT, reached with no link followed; with
    MAKE, each step that is not there is made first."""
    fd = os.dup(root)
    walked = ""
    for name in filter(None, folder.split("/")):
        walked = os.path.join(walked, name)
        try:
            if make:
                try:
                    os.mkdir(name, dir_fd=fd)
                except FileExistsError:
                    pass
            below = os.open(name, STEP, dir_fd=fd)
        except OSError as fault:
            linked = fault.errno in (errno.ELOOP, errno.ENOTDIR)
            raise Linked(walked) if linked else fault
        finally:
            os.close(fd)
        fd = below
    return fd


def in_folder(root, name, act, make=False):
    """act(folder, base) in the open folder that holds NAME."""
    folder_name, base = os.path.split(name)
    folder = open_folder(root, folder_name, make)
    try:
        return act(folder, base)
    finally:
        os.close(folder)


def new_file(folder, temporary, mode):
    """TEMPORARY made anew in FOLDER (MODE, less the umask), open for writing: what stood
    there goes first."""
    for _ in range(TRIES):
        try:
            os.unlink(temporary, dir_fd=folder)
        except FileNotFoundError:
            pass
        try:
            return os.open(temporary, CREATE, mode, dir_fd=folder)
        except FileExistsError:
            continue
    raise Taken(temporary)


def write_new(folder, name, temporary, fill, durable, mode=0o600):
    """NAME in FOLDER replaced by a new file TEMPORARY that fill(fd) wrote, renamed over it."""
    fd = new_file(folder, temporary, mode)
    try:
        fill(fd)
        if durable:
            os.fsync(fd)
        os.rename(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
    except (OSError, NotAFile):
        os.unlink(temporary, dir_fd=folder)
        raise
    finally:
        os.close(fd)
    if durable:
        os.fsync(folder)


def copy_of(source, name):
    def fill(fd):
        data = open_file(None, source, follow=False)
        if data is None:
            raise NotAFile(name)
        with os.fdopen(fd, "wb", closefd=False) as out, data:
            shutil.copyfileobj(data, out)
            found = os.fstat(data.fileno())
        os.fchmod(fd, stat.S_IMODE(found.st_mode))
        os.utime(fd, ns=(found.st_atime_ns, found.st_mtime_ns))
    return fill


def place(root, source, suffix):
    for name in sys.stdin.read().splitlines():
        in_folder(root, name, lambda folder, base: write_new(
            folder, base, base + suffix, copy_of(os.path.join(source, name), name), durable=False))


def make_folders(root):
    for name in sys.stdin.read().splitlines():
        os.close(open_folder(root, name, make=True))


def write_list(root, name, suffix):
    data = sys.stdin.buffer.read()

    def fill(fd):
        with os.fdopen(fd, "wb", closefd=False) as out:
            out.write(data)
    in_folder(root, name, lambda folder, base: write_new(folder, base, base + suffix, fill, durable=True, mode=0o666))


def open_file(folder, name, follow):
    """NAME in FOLDER (None: NAME is a path) opened for reading where it is a file, or None.
    What stands there is looked at before it is opened (a pipe, a device node: never
    opened, so never waited on or set going)."""
    try:
        path = os.open(name, os.O_PATH | os.O_CLOEXEC | (0 if follow else os.O_NOFOLLOW), dir_fd=folder)
    except (FileNotFoundError, NotADirectoryError):
        return None
    try:
        if not stat.S_ISREG(os.fstat(path).st_mode):
            return None
        return open("/proc/self/fd/%d" % path, "rb")
    finally:
        os.close(path)


def read_list(root, name):
    def act(folder, base):
        found = open_file(folder, base, follow=False)
        if found is not None:
            with found:
                shutil.copyfileobj(found, sys.stdout.buffer)
    in_folder(root, name, act)


def digests(root):
    for name in sys.stdin.read().splitlines():
        def act(folder, base):
            found = open_file(folder, base, follow=True)
            if found is None:
                return
            with found:
                digest = hashlib.sha256()
                for block in iter(lambda: found.read(1 << 16), b""):
                    digest.update(block)
            print("%s  %s" % (digest.hexdigest(), name))
        try:
            in_folder(root, name, act)
        except (Linked, FileNotFoundError):
            continue


STAGED_KINDS = [(stat.S_ISLNK, "a link"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISSOCK, "a socket"),
                (stat.S_ISCHR, "a device node"), (stat.S_ISBLK, "a device node")]


def kind_of(found):
    if stat.S_ISREG(found.st_mode):
        return "a file with another link to it (a hard link)"
    return next((kind for test, kind in STAGED_KINDS if test(found.st_mode)), "no file nor folder")


def staged(stage, shown):
    """The digest lines of every file below the open folder STAGE (--staged)."""
    lines = []

    def walk(folder, prefix):
        for name in os.listdir(folder):
            path = prefix + name
            try:
                found = os.stat(name, dir_fd=folder, follow_symlinks=False)
                if stat.S_ISDIR(found.st_mode):
                    below = os.open(name, STEP, dir_fd=folder)
                    try:
                        walk(below, path + "/")
                    finally:
                        os.close(below)
                    continue
                if not stat.S_ISREG(found.st_mode) or found.st_nlink != 1:
                    raise Unstaged(path, kind_of(found))
                fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=folder)
            except (FileNotFoundError, NotADirectoryError) as fault:
                raise Unstaged(path, "a name that changed while it was looked at") from fault
            except OSError as fault:
                if fault.errno != errno.ELOOP:
                    raise
                raise Unstaged(path, "a link") from fault
            with open(fd, "rb") as data:
                opened = os.fstat(data.fileno())
                if (opened.st_dev, opened.st_ino) != (found.st_dev, found.st_ino) or opened.st_nlink != 1:
                    raise Unstaged(path, "a name that changed while it was looked at")
                digest = hashlib.sha256()
                for block in iter(lambda: data.read(1 << 16), b""):
                    digest.update(block)
            lines.append((os.fsencode(path), "%s  %s" % (digest.hexdigest(), path)))

    try:
        walk(stage, "")
    except Unstaged as unstaged:
        raise Unstaged(shown, *unstaged.args) from unstaged
    for _, line in sorted(lines):
        print(line)


# Each mode: the words after it (ROOT first) and what it does with the open root and the rest.
MODES = {"--folders": (1, make_folders), "--list": (3, write_list), "--read": (2, read_list),
         "--digests": (1, digests), "--staged": (2, staged)}


def main():
    # The layout's faults are those of the script that lays out the root, in its name.
    program = os.environ.get("LAYOUT_SCRIPT") or os.path.basename(sys.argv[0])
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode in MODES:
        count, act = MODES[mode]
        words = sys.argv[2:]
    else:
        # FROM ROOT SUFFIX: the root second.
        count, act = 3, place
        words = sys.argv[1:]
        if len(words) == count:
            words = [words[1], words[0], words[2]]
    if len(words) != count:
        sys.exit("usage:\n" + __doc__.split("\n\n")[1])
    try:
        top = os.open(words[0], STEP & ~os.O_NOFOLLOW)
        try:
            act(top, *words[1:])
        finally:
            os.close(top)
    except Linked as linked:
        print("%s: the device root's folder \"%s\" became a link or no folder while the layout wrote into it: "
              "the layout writes through no link, and stopped there. Make it a folder of its own, or start from an "
              "empty device (--fresh)." % (program, linked.args[0]), file=sys.stderr)
        sys.exit(2)
    except NotAFile as copied:
        print("%s: a file of the layout's stage, \"%s\", became a link, a pipe or nothing while the layout copied it: "
              "the layout installs no such file, and stopped there." % (program, copied.args[0]), file=sys.stderr)
        sys.exit(2)
    except Unstaged as unstaged:
        print("%s: the layout's stage, %s, holds \"%s\" as %s after the build's install: the install makes only "
              "folders and files of its own there, so something else put it there; the layout installs nothing "
              "from it, and stopped there." % ((program,) + unstaged.args), file=sys.stderr)
        sys.exit(2)
    except Taken as taken:
        print("%s: the layout's temporary name \"%s\" was taken again at each of %d tries (a link or a file put "
              "there meanwhile): the layout writes through no link, and stopped there." % (program, taken.args[0],
                                                                                        TRIES), file=sys.stderr)
        sys.exit(2)
    except OSError as fault:
        sys.exit("%s: %s" % (program, fault))


if __name__ == "__main__":
    main()
