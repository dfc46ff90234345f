# An independent reader of the CSV export, with Python's standard library only.
#   read_csv.py FILE   checks the terminating zero byte, then reads the text twice: with
#                      the csv module's default dialect and with the dialect a sniffer
#                      guesses from the start of the file (as a spreadsheet import does).
#                      Prints "rows R columns C" for each reading (C: the distinct field
#                      counts of the data rows, comma-separated), then the first and the
#                      last data row as fields joined by "|".
import csv, io, sys

data = open(sys.argv[1], 'rb').read()
if not data.endswith(b'\n\0'):
    print('no terminator')
    sys.exit(1)
text = data[:-1].decode('latin-1')


def report(rows):
    header_lines = 3 if len(rows) > 2 and rows[2] == [] else 2
    body = rows[header_lines:]
    counts = sorted({len(r) for r in body})
    print('rows %d columns %s' % (len(body), ','.join(map(str, counts))))
    return body


body = report(list(csv.reader(io.StringIO(text, newline=''))))
dialect = csv.Sniffer().sniff(text[:4096], delimiters=',;\t')
report(list(csv.reader(io.StringIO(text, newline=''), dialect)))
print('|'.join(body[0]) if body else '')
print('|'.join(body[-1]) if body else '')
