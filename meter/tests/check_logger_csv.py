#!/usr/bin/env python3
"""Independent reader of the logger's CSV pages.

Usage: check_logger_csv.py PAGE meter|scope [--ramp STEP] [--first INDEX]

Checks the page's framing (8-bit text, LF line ends only, no CR, one terminating NUL
as the last byte), splits page 1's header lines from the column header and the rows,
checks that the row times count up one second a row from INDEX (default: 0 on page 1)
and that each value is an engineering number ("+1.234E+0", a decimal comma allowed),
"O.L." (meter) or a status word (scope). With --ramp, the meter value of record i must
be i x STEP. Prints a summary that the test compares:
  header N
  H <line>          (each header line)
  columns <column header line>
  rows N FIRST LAST (times of the first and last row, "-" without rows)
  values FIRST LAST (value fields of the first and last row)
Exits with 1 and a message on the first fault.
"""
import re
import sys

ENG = re.compile(r'^[+-](\d+[.,]\d{3}E[+-]\d+|0)$')
STATUS = {"No edges", "No signal", "Undefined"}


def fail(message):
    print("FAULT: " + message)
    sys.exit(1)


def time_text(i):
    return "%d:%02d:%02d:%02d" % (i // 86400, (i // 3600) % 24, (i // 60) % 60, i % 60)


def eng_value(text):
    if text in ("+0", "-0"):
        return 0.0
    return float(text.replace(",", "."))


def main():
    args = sys.argv[1:]
    path, kind = args[0], args[1]
    ramp = float(args[args.index("--ramp") + 1]) if "--ramp" in args else None
    data = open(path, "rb").read()
    if not data.endswith(b"\x00") or data.count(b"\x00") != 1:
        fail("the page must end with its one NUL byte")
    if b"\r" in data:
        fail("CR in the page")
    text = data[:-1].decode("latin-1")
    if not text.endswith("\n"):
        fail("the last line has no LF")
    lines = text[:-1].split("\n")
    header_count = 0
    if lines[0].startswith("Started : "):
        header_count = 11 if kind == "meter" else 9
    header, columns, rows = lines[:header_count], lines[header_count], lines[header_count + 1:]
    if not columns.startswith("Time,"):
        fail("no column header: " + columns)
    first = int(args[args.index("--first") + 1]) if "--first" in args else 0
    times, values = [], []
    for n, row in enumerate(rows):
        i = first + n
        if kind == "meter":
            m = re.fullmatch(r'([0-9:]+),"([^"]*)"', row)
            if not m:
                fail("meter row %d: %r" % (i, row))
            fields = [m.group(2)]
        elif row == "":
            times.append(time_text(i))
            values.append("")
            continue
        else:
            m = re.fullmatch(r'"([0-9:]+)","([^"]*)"(?:,"([^"]*)")?', row)
            if not m:
                fail("scope row %d: %r" % (i, row))
            fields = [f for f in m.groups()[1:] if f is not None]
        if m.group(1) != time_text(i):
            fail("row %d has the time %s" % (i, m.group(1)))
        for field in fields:
            if not (ENG.match(field) or (kind == "meter" and field == "O.L.") or (kind == "scope" and field in STATUS)):
                fail("row %d value %r" % (i, field))
        if ramp is not None and fields[0] != "O.L.":
            expected = i * ramp
            if abs(eng_value(fields[0]) - expected) > 1e-4 * max(1.0, abs(expected)):
                fail("row %d value %s, expected %g" % (i, fields[0], expected))
        times.append(m.group(1))
        values.append(",".join(fields))
    print("header %d" % len(header))
    for line in header:
        print("H " + line)
    print("columns " + columns)
    print("rows %d %s %s" % (len(rows), times[0] if times else "-", times[-1] if times else "-"))
    print("values %s %s" % (values[0] if values else "-", values[-1] if values else "-"))


if __name__ == "__main__":
    main()
