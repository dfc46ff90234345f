"""Boots the instrument program headless on a fresh device root laid out by the
install step, waits for its screen dump and checks the PNG (read here with zlib)."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), "expected 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b, c = prev[x], prev[x - 3] if x >= 3 else 0
            if filt == 1: line[x] = (line[x] + a) & 255
            elif filt == 2: line[x] = (line[x] + b) & 255
            elif filt == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def main():
    program, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", build, "--prefix", root, "--component", "device"],
                       check=True, stdout=subprocess.DEVNULL)
        dump = os.path.join(root, "screen.png")
        proc = subprocess.Popen([program, "--root", root, "--dump", dump, "--dump-interval", "200"],
                                stderr=subprocess.PIPE)
        try:
            deadline = time.time() + 30
            while not os.path.exists(dump) and time.time() < deadline and proc.poll() is None:
                time.sleep(0.1)
            time.sleep(0.5)
            assert proc.poll() is None, "the program ended early: %s" % proc.stderr.read().decode()
            width, height, rows = read_png(dump)
            assert (width, height) == (640, 480), (width, height)
            colours = {rows[y][x * 3:x * 3 + 3] for y in range(0, 480, 8) for x in range(0, 640, 8)}
            assert len(colours) > 1, "the screen is blank"
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=10)


if __name__ == "__main__":
    main()
