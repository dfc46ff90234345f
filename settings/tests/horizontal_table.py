#!/usr/bin/env python3
"""Independent table of the horizontal settings arithmetic.

Computes, for both models, the three time references and all 32 time-base indexes,
what the settings record must give: the ladder values, the delay limits, the delay
split into parts and rebuilt, the delay-parts and time-offset texts, the zoom window
limits, the edit parts and the zoom position, the zoom delay text, and the X cursor
time and frequency texts. It works from the ladder and the documented rules only.
One line per case on standard output; the test prints the same lines from the
program and compares them.

Usage: horizontal_table.py
"""
import math
import struct

# ---- The ladder: time per division, 1-2-5 from 2 ns (index 0) to 50 s (index 31).
TIME_DIV_PS = []
for i in range(32):
    TIME_DIV_PS.append([2, 5, 10][i % 3] * 10 ** (i // 3) * 1000)
COLUMN_PS = [t // 50 for t in TIME_DIV_PS]  # 50 columns to a division

HOLDOFF_STEP = [1] * 8 + [2, 4, 10, 20, 40, 100, 200, 400, 1000, 2000, 4000, 10000, 20000, 40000,
                          100000, 200000, 400000, 1000000, 2000000, 4000000, 10000000, 20000000,
                          40000000, 100000000]

# ---- Delay limits in columns.
MAX_2G = [25000000, 10000000, 5000000, 2500000, 1000000, 500000, 250000, 100000, 50000, 25000,
          10000, 5000, 2500, 1000] + [1000] * 8 + [600] * 10
MAX_1G = [3000000, 1200000, 600000, 300000, 120000, 60000, 30000, 12000, 6000, 3000, 1200, 600,
          600, 600] + [600] * 8 + [600] * 10
MIN_ALL = [-25000000000, -10000000000, -5000000000, -2500000000, -1000000000, -500000000,
           -250000000, -100000000, -50000000, -25000000, -10000000, -5000000, -2500000, -1000000] + \
          [-500000] * 8 + [-500000, -250000, -125000, -50000, -25000, -12500, -5000, -2500, -1250, -500]
assert len(MAX_2G) == len(MAX_1G) == len(MIN_ALL) == 32

INT32_MIN, INT32_MAX = -2 ** 31, 2 ** 31 - 1


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def tmod(a, b):
    return a - b * tdiv(a, b)


def sat32(v):
    return max(INT32_MIN, min(INT32_MAX, v))


def c_trunc(x):
    return int(x)  # toward zero, as a C conversion


def fmt(decimals, value, unit):
    if not 0 <= decimals <= 6:
        decimals = 2
    return "%.*f %s" % (decimals, value, unit)


class Record:
    def __init__(self, model, reference, index):
        self.model = model
        self.reference = reference
        self.index = index
        self.delay = 0.0
        self.parts = [0, 0, 0, 0, 0]
        self.edit = [0, 0, 0, 0, 0]
        self.zoom_steps = 0
        self.position = 0.0

    def r(self):
        return {0: -250, 1: 0}.get(self.reference, 250)

    def max_delay(self):
        return float((MAX_2G if self.model else MAX_1G)[self.index])

    def min_delay(self):
        return float(MIN_ALL[self.index])

    # ---- Delay to parts and back.
    def set_horizontal_delay(self, index, delay):
        # Count of the band's unit: 10 ps at index 0, 100 ps at 1..3, 1 ns at 4..12,
        # 1 us at 13..21, 1 ms at 22..31.
        unit_ps = 10 if index == 0 else 100 if index <= 3 else 1000 if index <= 12 else \
            10 ** 6 if index <= 21 else 10 ** 9
        v = (delay - self.r()) * float(COLUMN_PS[index] // unit_ps)
        count = c_trunc(v)
        one_second = 10 ** 12 // unit_ps
        # The digits below one second in picoseconds, split three by three.
        below = tmod(count, one_second) * unit_ps
        ms, rest = tdiv(below, 10 ** 9), tmod(below, 10 ** 9)
        us, rest = tdiv(rest, 10 ** 6), tmod(rest, 10 ** 6)
        ns, ps = tdiv(rest, 1000), tmod(rest, 1000)
        if index <= 3:
            s = 0
            if abs(v) >= one_second:
                s = 1 if v > 0 else -1
                ms = 0
        elif index <= 12:
            s = sat32(c_trunc(v * 1e-9))
        else:
            s = sat32(tdiv(count, one_second))
        parts = [s, ms, us, ns, ps]
        # Round the lowest part to the column step; no carry; negative parts toward zero.
        lowest = 4 if index <= 3 else 3 if index <= 12 else 2 if index <= 21 else 1
        q = {0: 1, 1: 100, 2: 200, 3: 400}.get(index)
        if q is None:
            q = COLUMN_PS[index] // 10 ** (3 * (4 - lowest))
        if q > 1:
            value = parts[lowest - 1] * 1000 + parts[lowest] if q == 400 else parts[lowest]
            m = tmod(value, q)
            parts[lowest] = parts[lowest] - m if m < q / 2 else parts[lowest] - m + q
        self.parts = parts
        self.clip_delay_limits()

    def clip_delay_limits(self):
        i = self.index
        s, ms, us, ns, ps = [float(p) for p in self.parts]
        mx, mn = self.max_delay(), self.min_delay()
        if i <= 4:
            ps_per_column = 40.0 * TIME_DIV_PS[i] / TIME_DIV_PS[0]
            if s > 0 or ms > 0:
                d = mx
            elif s < 0:
                d = mn
            elif ms == -999 and us == -999 and ns == -999 and ps < -(1000 - ps_per_column / 2):
                d = mn
            else:
                d = (ms * 1e9 + us * 1e6 + ns * 1000 + ps) / ps_per_column
        elif i <= 12:
            per = COLUMN_PS[i] / 1000
            d = (s * 1e9 + ms * 1e6 + us * 1000 + ns) / per if -2 < s < 2 else (mx if s >= 2 else mn)
        elif i <= 21:
            per = COLUMN_PS[i] / 1e6
            d = (s * 1e6 + ms * 1000 + us) / per if -2000 < s < 2000 else (mx if s >= 2000 else mn)
        else:
            d = (s * 1000 + ms) / (COLUMN_PS[i] / 1e9)
        r = self.r()
        tp = d + r
        if tp > mx + r:
            tp = mx + r
        elif tp < mn + r:
            tp = mn + r
        self.delay = tp

    # ---- Texts of the delay.
    def delay_parts_time(self, decimals):
        i = self.index
        parts = list(self.parts)
        limit_ps = int(self.max_delay()) * COLUMN_PS[i]
        total = 0.0
        for k, p in enumerate(parts):
            total += p * float(1000 ** (4 - k))
        if total >= limit_ps:
            parts = [limit_ps // 10 ** 12, limit_ps // 10 ** 9 % 1000, limit_ps // 10 ** 6 % 1000,
                     limit_ps // 1000 % 1000, limit_ps % 1000]
        if i <= 13:
            if parts[0] < 0:
                parts = [-1, 0, 0, 0, 0]
        elif i <= 21:
            low = TIME_DIV_PS[i] // TIME_DIV_PS[14]
            if parts[0] <= -low:
                parts = [-low, 0, 0, 0, 0]
        elif parts[0] <= -500:
            parts = [-500, 0, 0, 0, 0]
        s, ms, us, ns, ps = parts
        two = (decimals if 0 <= decimals <= 6 else 2) == 2

        def up(a, b):
            return two and ((a > 998 and b > 994) or (a < -998 and b < -994))

        if s != 0:
            value, unit = s + ms * 0.001 + us * 1e-6, "s"
        elif ms != 0:
            value, unit = ms + us * 0.001 + ns * 1e-6, "ms"
            if up(ms, us):
                value, unit = value * 0.001, "s"
        elif us != 0:
            value, unit = us + ns * 0.001 + ps * 1e-6, "us"
            if up(us, ns):
                value, unit = value * 0.001, "ms"
        elif ns != 0:
            value, unit = ns + ps * 0.001, "ns"
        elif ps != 0:
            value, unit = float(ps), "ps"
        else:
            value = 0.0
            unit = "ps" if i < 4 else "ns" if i < 13 else "us" if i < 22 else "ms" if i < 31 else "s"
        return fmt(decimals, -value, unit)

    def time_offset(self, decimals):
        i = self.index
        units = ["ps", "ns", "us", "ms", "s", "Ks"]
        first = 1 if i <= 12 else 2 if i <= 21 else 3 if i <= 30 else 4
        highest = 3 if i <= 3 else 4 if i <= 30 else 5
        v = -(self.delay - self.r()) * (COLUMN_PS[i] / 1000 ** first)
        unit = first
        while abs(v) >= 1000.0 and unit < highest:
            v *= 0.001
            unit += 1
        return fmt(decimals, v, units[unit])

    # ---- Zoom window.
    def zoom_index(self):
        return max(0, self.index - self.zoom_steps - 1)

    def x(self, low, high):
        ratio = 1.0
        for j in range(low, high):  # a step from j to j + 1
            ratio *= 2.5 if j % 3 == 0 else 2.0
        return ratio

    def pan(self):
        x = self.x(self.zoom_index(), self.index)
        s = {0: 1, 1: 0}.get(self.reference, -1)
        return 300 - 300 * x + 250 * s * x, 300 * x - 300 + 250 * s * x

    def split(self, z, p):
        unit_ps = 1 if z <= 3 else 1000 if z <= 12 else 10 ** 6 if z <= 21 else 10 ** 9
        t = c_trunc((p - self.r()) * float(COLUMN_PS[z] // unit_ps))
        ps_count = t * unit_ps  # exact
        s = tdiv(ps_count, 10 ** 12)
        rest = tmod(ps_count, 10 ** 12)
        self.edit = [sat32(s), tdiv(rest, 10 ** 9), tdiv(tmod(rest, 10 ** 9), 10 ** 6),
                     tdiv(tmod(rest, 10 ** 6), 1000), tmod(rest, 1000)]

    def compute_from_parts(self):
        z = self.zoom_index()
        s, ms, us, ns, ps = self.edit
        if z <= 3:
            t, unit_ps = ((ms * 1000.0 + us) * 1000.0 + ns) * 1000.0 + ps, 1
        elif z <= 12:
            t, unit_ps = ((s * 1000.0 + ms) * 1000.0 + us) * 1000.0 + ns, 1000
        elif z <= 21:
            t, unit_ps = (s * 1000.0 + ms) * 1000.0 + us, 10 ** 6
        else:
            t, unit_ps = s * 1000.0 + ms, 10 ** 9
        p = t / float(COLUMN_PS[z] // unit_ps) + self.r()
        lo, hi = self.pan()
        if p > hi:
            p = hi
        elif p < lo:
            p = lo
        self.position = p

    def set_zoom_position(self, p):
        lo, hi = self.pan()
        x = self.x(self.zoom_index(), self.index)
        k = (300 * x + 300) / 300
        c = self.max_delay() * k  # running: the live index
        minimum = max(INT32_MIN, min(INT32_MAX, c_trunc(self.min_delay())))
        d = minimum * k
        if d > minimum:
            d = -1e9
        if p > hi:
            p = hi
        elif p < lo:
            p = lo
        elif p >= c:
            p = c
        elif p <= d:
            p = d
        self.position = p

    def zoom_delay_text(self, decimals, i, position):
        units = ["ps", "ns", "us", "ms", "s", "Ks", "Ms", "Gs", "Ts"]
        x = self.x(i, self.index) if i < self.index else 1.0
        first = 1 if i < 8 else 2 if i <= 16 else 3 if i <= 25 else 4
        v = (position - (self.delay - self.r()) * x) * (COLUMN_PS[i] / 1000 ** first)
        a = abs(v)
        if a < 0.001:
            shift, scale = -2, 1e6
        elif a < 1:
            shift, scale = -1, 1000
        elif a < 1000:
            shift, scale = 0, 1
        elif a < 1e6:
            shift, scale = 1, 0.001
        elif a < 1e9:
            shift, scale = 2, 1e-6
        else:
            shift, scale = 3, 1e-9
        v *= scale
        unit = units[max(0, first + shift)]
        if decimals == 6:
            return ("Delay = %.1f %s" if v == 0 else "Delay = %.6f %s") % (v, unit)
        return fmt(decimals, v, unit)


# ---- X cursor readouts: the rows as documented, index by index.
CURSOR_ROWS = """
0 | ns (below 25000), us | GHz (below 25), MHz | 25 MHz | MHz (below 20), GHz
1 | ns (below 10000), us | GHz (below 10), MHz (below 10000), kHz | 10 MHz | MHz (below 50), GHz
2 | ns (below 5000), us | GHz (below 5), MHz (below 5000), kHz | 5 MHz | MHz (below 100), GHz
3 | ns (below 2500), us | GHz (below 3), MHz (below 2500), kHz | 2.5 MHz | MHz (below 200), GHz
4 | ns (below 1000), us | GHz (below 2), MHz (below 1000), kHz | 1 MHz | MHz (below 500), GHz
5 | ns (below 500), us | MHz (below 500), kHz | 0.5 MHz | MHz (below 1000), GHz
6 | ns (below 250), us | MHz (below 250), kHz | 250 kHz | kHz (below 2), MHz
7 | ns (below 100), us | MHz (below 100), kHz | 100 kHz | kHz (below 5), MHz
8 | ns (below 50), us (below 50000), ms | MHz (below 50), kHz | 50 kHz | kHz (below 10), MHz
9 | ns (below 25), us (below 25000), ms | MHz (below 25), kHz (below 25000), Hz | 25 kHz | kHz (below 20), MHz
10 | ns (below 10), us (below 10000), ms | MHz (below 10), kHz (below 10000), Hz | 10 kHz | kHz (below 50), MHz
11 | ns (below 5), us (below 5000), ms | MHz (below 5), kHz (below 5000), Hz | 5 kHz | kHz (below 100), MHz
12 | ns (below 2), us (below 2000), ms | MHz (below 3), kHz (below 2500), Hz | 2.5 kHz | kHz (below 200), MHz
13 | us (below 1000), ms | MHz (below 2), kHz (below 1000), Hz | 1 kHz | kHz (below 500), MHz
14 | us (below 500), ms | kHz (below 500), Hz | 0.5 kHz | kHz (below 1000), MHz
15 | us (below 250), ms | kHz (below 250), Hz | 250 Hz | Hz (below 2), kHz
16 | us (below 100), ms | kHz (below 100), Hz | 100 Hz | Hz (below 4), kHz
17 | us (below 50), ms (below 50000), s | kHz (below 50), Hz | 50 Hz | Hz (below 10), kHz
18 | us (below 25), ms (below 25000), s | kHz (below 25), Hz (below 25000), mHz | 25 Hz | Hz (below 20), kHz
19 | us (below 10), ms (below 10000), s | kHz (below 10), Hz (below 10000), mHz | 10 Hz | Hz (below 50), kHz
20 | us (below 5), ms (below 5000), s | kHz (below 5), Hz (below 5000), mHz | 5 Hz | Hz (below 100), kHz
21 | us (below 2), ms (below 2000), s | kHz (below 3), Hz (below 2500), mHz | 2.5 Hz | Hz (below 200), kHz
22 | ms (below 1000), s | kHz (below 2), Hz (below 1000), mHz | 1 Hz | Hz (below 500), kHz
23 | ms (below 500), s | Hz (below 500), mHz | 0.5 Hz | Hz (below 1000), kHz
24 | ms (below 250), s | Hz (below 250), mHz | 250 mHz | mHz (below 2), Hz
25 | ms (below 100), s | Hz (below 100), mHz | 100 mHz | mHz (below 5), Hz
26 | ms (below 50), s | Hz (below 50), mHz | 50 mHz | mHz (below 10), Hz
27 | ms (below 25), s | Hz (below 25), mHz (below 25000), uHz | 25 mHz | mHz (below 20), Hz
28 | ms (below 10), s | Hz (below 10), mHz (below 10000), uHz | 10 mHz | mHz (below 50), Hz
29 | ms (below 5), s | Hz (below 5), mHz (below 5000), uHz | 5 mHz | mHz (below 100), Hz
30 | ms (below 2), s | Hz (below 3), mHz (below 2500), uHz | 2.5 mHz | mHz (below 200), Hz
31 | s (below 1000), ks | Hz (below 2), mHz (below 1000), uHz | 1 mHz | mHz (below 500), Hz
"""
TIME_EXP = {"ps": -12, "ns": -9, "us": -6, "ms": -3, "s": 0, "ks": 3}
FREQ_EXP = {"uHz": -6, "mHz": -3, "Hz": 0, "kHz": 3, "MHz": 6, "GHz": 9}


def ladder(text):
    """'ns (below 50), us (below 50000), ms' -> [('ns', 50), ('us', 50000), ('ms', None)]."""
    steps = []
    for item in text.split(","):
        item = item.strip()
        if "(below" in item:
            unit, limit = item.split(" (below ")
            steps.append((unit, float(limit.rstrip(")"))))
        else:
            steps.append((item, None))
    return steps


def pick(steps, value):
    for unit, limit in steps:
        if limit is None or abs(value) < limit:
            return unit
    return steps[-1][0]


ROWS = {}
for line in CURSOR_ROWS.strip().splitlines():
    index, time, freq, per_column, fft = [f.strip() for f in line.split("|")]
    ROWS[int(index)] = (ladder(time), ladder(freq), ladder(fft))
assert len(ROWS) == 32


def cursor_texts(index, x1, x2, fft, delay):
    time_steps, freq_steps, fft_steps = ROWS[index]
    col = COLUMN_PS[index]  # picoseconds per column
    dx = abs(x1 - x2)
    out = []
    if fft:
        for value in (x1 + 300.0 + delay, x2 + 300.0 + delay, dx):
            unit = pick(fft_steps, value)
            # One spectrum column is 1 / (20 x time per division) = 1 / (1000 x column).
            per_column = (1000 ** ((9 - FREQ_EXP[unit]) // 3)) / col
            out.append("%.3f %s" % (value * per_column, unit))
    else:
        for value in (x1, x2, dx):
            unit = pick(time_steps, value)
            out.append("%.2f %s" % (value * (col / 1000 ** ((TIME_EXP[unit] + 12) // 3)), unit))
    if dx == 0:
        out.append("- - -")
    else:
        unit = pick(freq_steps, dx)
        # The frequency in GHz is one over the time in ns, and so on.
        period_unit = 1000 ** ((12 - FREQ_EXP[unit]) // 3)
        out.append("%.2f %s" % (1.0 / (dx * (col / period_unit)), unit))
    return out


def float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


DELAYS = [0.0, 123.4, -9876.5, 1.7, 0.3, -0.6, 2.5, -2.5, 777.77, -123456.789, 3e5, -4.4e6, -1e9,
          5e10, -2.5e10, 1e12, -1e12, 24999999.9, -1234567.5]
STEPS = [0, 1, 3, 8]
POSITIONS = [0.0, 137.3, -2468.2, 1e6, -1e7, 0.5]
ZOOM_TEXT_DELAY = 37.5
CURSORS = [(50.0, -50.0), (0.0, 0.0), (12.5, -3.0), (1234.5, 7.0), (-0.4, 0.3), (25000.0, 0.0),
           (2.0, -1.0), (-999.9, 4.0)]
CURSOR_DELAY = 7.5


def g(x):
    return "%.17g" % x


def main():
    lines = []
    for model in (1, 0):
        for reference in (0, 1, 2):
            for i in range(32):
                rec = Record(model, reference, i)
                head = "m=%d r=%d i=%d" % (model, reference, i)
                lines.append("L %s max=%s min=%s ms=%s s=%s hold=%d" % (
                    head, g(rec.max_delay()), g(rec.min_delay()), g(TIME_DIV_PS[i] / 1e9),
                    "%.9g" % float32(TIME_DIV_PS[i] / 1e12), HOLDOFF_STEP[i]))
                for delay in DELAYS:
                    rec.set_horizontal_delay(i, delay)
                    lines.append("H %s D=%s parts=%s d=%s pt2=%s pt6=%s off2=%s off6=%s" % (
                        head, g(delay), ",".join(str(p) for p in rec.parts), g(rec.delay),
                        rec.delay_parts_time(2), rec.delay_parts_time(6), rec.time_offset(2),
                        rec.time_offset(6)))
                rec.delay = ZOOM_TEXT_DELAY
                for steps in STEPS:
                    rec.zoom_steps = steps
                    z = rec.zoom_index()
                    lo, hi = rec.pan()
                    lines.append("Z %s steps=%d z=%d lo=%s hi=%s" % (head, steps, z, g(lo), g(hi)))
                    for p in POSITIONS:
                        rec.split(z, p)
                        rec.compute_from_parts()
                        back = rec.position
                        rec.set_zoom_position(p)
                        lines.append("P %s steps=%d P=%s edit=%s back=%s zoom=%s sd2=%s sd6=%s" % (
                            head, steps, g(p), ",".join(str(e) for e in rec.edit), g(back),
                            g(rec.position), rec.zoom_delay_text(2, z, p), rec.zoom_delay_text(6, z, p)))
                for x1, x2 in CURSORS:
                    for fft in (0, 1):
                        lines.append("C %s fft=%d X1=%s X2=%s %s" % (
                            head, fft, g(x1), g(x2), " | ".join(cursor_texts(i, x1, x2, fft, CURSOR_DELAY))))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
