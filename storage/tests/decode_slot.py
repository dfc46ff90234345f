#!/usr/bin/env python3
"""Independent reader of the files of a setup-and-trace slot.

  decode_slot.py trace FILE [NAME=VALUE ...]   trace file (24,004 bytes)
      names: length (the int32 tail), code[i] (16-bit code i), nonzero (codes not 0)
  decode_slot.py map FILE [NAME=VALUE ...]     persistence map (492,802 bytes)
      names: mode (the mode word), pixel[x,y] (code at column x, row y), count[c]
      (pixels holding code c)
  decode_slot.py date FILE [NAME=VALUE ...]    slot date record (38 bytes)
      names: label (the 12 label bytes, trailing spaces removed), date (26 bytes)

Checks the size of the file and that every date record holds a date text of the form
"WED MAR 05 14:07:09 2014  ". Exits 0 when every NAME=VALUE matches, 1 with one line
per difference otherwise.
"""
import re
import struct
import sys

TRACE_SIZE = 24004
MAP_WIDTH, MAP_HEIGHT = 640, 385
MAP_SIZE = 2 + 2 * MAP_WIDTH * MAP_HEIGHT
DATE_RECORD_SIZE = 38
DATE_TEXT = re.compile(r"^(SUN|MON|TUE|WED|THU|FRI|SAT) "
                       r"(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) "
                       r"\d\d \d\d:\d\d:\d\d \d{4}  $")


def trace_fields(data):
    codes = struct.unpack_from("<12000H", data, 0)
    fields = {"length": struct.unpack_from("<i", data, 24000)[0],
              "nonzero": sum(1 for c in codes if c)}
    for i, c in enumerate(codes):
        fields["code[%d]" % i] = c
    return fields


def map_fields(data):
    mode = struct.unpack_from("<H", data, 0)[0]
    codes = struct.unpack_from("<%dH" % (MAP_WIDTH * MAP_HEIGHT), data, 2)
    fields = {"mode": mode}
    for c in range(0, 7):
        fields["count[%d]" % c] = 0
    for i, c in enumerate(codes):
        fields["count[%d]" % c] = fields.get("count[%d]" % c, 0) + 1
        if c:
            fields["pixel[%d,%d]" % (i % MAP_WIDTH, i // MAP_WIDTH)] = c
    return fields


def date_fields(data):
    date = data[12:].decode("latin-1")
    if not DATE_TEXT.match(date):
        raise ValueError("not a date text: %r" % date)
    return {"label": data[:12].decode("latin-1").rstrip(" "), "date": date}


KINDS = {"trace": (TRACE_SIZE, trace_fields), "map": (MAP_SIZE, map_fields),
         "date": (DATE_RECORD_SIZE, date_fields)}


def main(argv):
    kind, path, expected = argv[1], argv[2], argv[3:]
    size, decode = KINDS[kind]
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != size:
        print("size %d, expected %d" % (len(data), size))
        return 1
    try:
        fields = decode(data)
    except ValueError as error:
        print(error)
        return 1
    failures = 0
    for item in expected:
        name, _, value = item.partition("=")
        actual = fields.get(name, 0 if name.startswith("pixel[") else None)
        if str(actual) != value:
            print("%s = %r, expected %r" % (name, actual, value))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
