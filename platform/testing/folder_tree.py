"""What a folder holds, for test scripts that check a program or script left it alone:
every file and folder below it, by relative path, with its size and modification time."""
import os


def folder_tree(folder):
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return found
