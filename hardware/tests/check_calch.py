# An independent reader of a channel calibration file and of the 408-byte channel
# record it was written from. Usage: check_calch.py RECORD.bin CALCH.txt
# Decodes the record's sixteen tables by their offsets, reads the file's 224 CRLF lines
# as upper-case hexadecimal values without leading zeros, and prints "ok" when the file
# holds the tables in record order, otherwise the first difference.
import struct, sys
record = open(sys.argv[1], 'rb').read()
text = open(sys.argv[2], 'rb').read()
assert len(record) == 408, 'record size'
tables = []  # (offset, element format) of the non-interleaved set, then the interleaved one
for base in (36, 218):
    for offset, fmt in ((0, '<14H'), (28, '<14H'), (56, '<14H'), (84, '<14H'),
                        (112, '14B'), (126, '14B'), (140, '14B'), (154, '<14H')):
        tables.append(struct.unpack_from(fmt, record, base + offset))
expected = [v for table in tables for v in table]
lines = text.split(b'\r\n')
if lines[-1] != b'':
    print('last line not ended by CRLF'); sys.exit()
lines = lines[:-1]
if len(lines) != 224:
    print('lines', len(lines)); sys.exit()
for number, (line, value) in enumerate(zip(lines, expected), 1):
    if line != ('%X' % value).encode():
        print('line', number, line, hex(value)); sys.exit()
print('ok')
