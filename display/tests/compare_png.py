# Compares two 8-bit RGB PNG files pixel by pixel with Python's standard library only.
# Prints "same" or the count of differing pixels and the first one.
# Usage: python3 compare_png.py EXPECTED ACTUAL
import struct, sys, zlib


def decode(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0], 'crc'
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert (depth, colour) == (8, 2), 'RGB8 expected'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw, stride, rows, prev, i = zlib.decompress(idat), width * 3, [], bytearray(width * 3), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b, c = prev[x], (prev[x - 3] if x >= 3 else 0)
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


we, he, expected = decode(sys.argv[1])
wa, ha, actual = decode(sys.argv[2])
if (we, he) != (wa, ha):
    print('size %dx%d, expected %dx%d' % (wa, ha, we, he))
    sys.exit(0)
diff = [(x, y) for y in range(he) for x in range(we) if expected[y][3 * x:3 * x + 3] != actual[y][3 * x:3 * x + 3]]
print('same' if not diff else '%d differ, first at %d,%d' % (len(diff), diff[0][0], diff[0][1]))
