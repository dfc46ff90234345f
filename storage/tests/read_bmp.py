# An independent BMP reader for the screenshot tests: uncompressed 8- and 24-bit files,
# with Python's standard library only.
#   read_bmp.py FILE x,y ...     header line, then "r g b" of each pixel asked for (x, y
#                                from the top left)
#   read_bmp.py --table FILE k.. "b g r z" of each colour-table entry asked for
#   read_bmp.py --rgb FILE OUT   writes the decoded picture to OUT as raw RGB bytes,
#                                top row first
#   read_bmp.py --same A B MASK  decodes two pictures (BMP, or PNG through read_png.py)
#                                and prints how many pixels differ in the bits of MASK
import os, struct, sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'platform', 'testing'))


def header(data):
    """The fields of the file header and the information header, by name."""
    names = ('type size res1 res2 offset hsize width height planes bits compression '
             'imagesize xppm yppm used important').split()
    return dict(zip(names, struct.unpack('<2sIHHIIiiHHIIiiII', data[:54])))


def decode(path):
    """Width, height and the rows (top row first) of 8-bit RGB bytes of a BMP file."""
    data = open(path, 'rb').read()
    h = header(data)
    assert h['type'] == b'BM' and h['compression'] == 0 and h['bits'] in (8, 24), h
    width, height = h['width'], abs(h['height'])
    stride = (width * h['bits'] + 31) // 32 * 4
    table = data[54:h['offset']]
    if h['bits'] == 8:  # one lookup table per channel
        channels = [bytes(table[4 * i + c] if 4 * i + c < len(table) else 0 for i in range(256)) for c in (2, 1, 0)]
    rows = []
    for y in range(height):
        at = h['offset'] + (height - 1 - y if h['height'] > 0 else y) * stride
        line = data[at:at + stride]
        assert len(line) == stride, 'short pixel data'
        out = bytearray(3 * width)
        if h['bits'] == 24:
            for c in range(3):
                out[c::3] = line[2 - c:3 * width:3]
        else:
            for c in range(3):
                out[c::3] = line[:width].translate(channels[c])
        rows.append(out)
    return width, height, rows


def picture(path):
    if open(path, 'rb').read(2) == b'BM':
        return decode(path)
    import read_png
    return read_png.decode(path)


def main(args):
    if args[0] == '--table':
        data = open(args[1], 'rb').read()
        offset = header(data)['offset']
        for k in args[2:]:
            at = 54 + 4 * int(k)
            assert at + 4 <= offset, 'beyond the colour table'
            print(*data[at:at + 4])
        return
    if args[0] == '--rgb':
        width, height, rows = picture(args[1])
        open(args[2], 'wb').write(b''.join(rows))
        print(width, height)
        return
    if args[0] == '--same':
        (wa, ha, a), (wb, hb, b) = picture(args[1]), picture(args[2])
        mask = int(args[3], 0)
        assert (wa, ha) == (wb, hb), 'sizes differ'
        wrong = 0
        for ra, rb in zip(a, b):
            diff = bytes((p ^ q) & mask for p, q in zip(ra, rb))
            wrong += sum(1 for x in range(wa) if diff[3 * x:3 * x + 3] != b'\0\0\0')
        print(wrong)
        return
    data = open(args[0], 'rb').read()
    h = header(data)
    print(len(data), *(h[k] for k in 'size offset hsize width height planes bits compression imagesize '
                       'xppm yppm used important'.split()))
    width, height, rows = decode(args[0])
    for probe in args[1:]:
        x, y = map(int, probe.split(','))
        print(*rows[y][3 * x:3 * x + 3])


if __name__ == '__main__':
    main(sys.argv[1:])
