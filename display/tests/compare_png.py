# Compares two 8-bit RGB PNG files pixel by pixel with Python's standard library only.
# Prints "same" or the count of differing pixels and the first one.
# Usage: python3 compare_png.py EXPECTED ACTUAL
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'platform', 'testing'))
from read_png import decode  # noqa: E402

we, he, expected = decode(sys.argv[1])
wa, ha, actual = decode(sys.argv[2])
if (we, he) != (wa, ha):
    print('size %dx%d, expected %dx%d' % (wa, ha, we, he))
    sys.exit(0)
diff = [(x, y) for y in range(he) for x in range(we) if expected[y][3 * x:3 * x + 3] != actual[y][3 * x:3 * x + 3]]
print('same' if not diff else '%d differ, first at %d,%d' % (len(diff), diff[0][0], diff[0][1]))
