# An independent PNG reader: chunks, zlib and the five row filters, with Python's
# standard library only. Prints "width height" and then "r g b" of each x,y asked for.
# Usage: python3 read_png.py FILE x,y ...   (or import it and call decode(path))
import struct, sys, zlib


def decode(path):
    """Width, height and the rows of 8-bit RGB bytes of an RGB PNG file."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, 'crc'
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert (depth, colour) == (8, 2), 'RGB8 expected'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw, stride, rows, prev, i = zlib.decompress(idat), width * 3, [], bytearray(width * 3), 0
    for y in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        # None (0) leaves the row as it stands; Up (2) reads no byte of its own row.
        if f == 2:
            line = bytearray((v + b) & 255 for v, b in zip(line, prev))
        for x in range(stride if f in (1, 3, 4) else 0):
            a = line[x - 3] if x >= 3 else 0
            b, c = prev[x], (prev[x - 3] if x >= 3 else 0)
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


if __name__ == '__main__':
    width, height, rows = decode(sys.argv[1])
    print(width, height)
    for arg in sys.argv[2:]:
        x, y = map(int, arg.split(','))
        print(*rows[y][3 * x:3 * x + 3])
