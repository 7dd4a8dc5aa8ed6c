"""What a printer receives, decoded back to its dots: ZPL graphics as CUPS's label driver writes
them, and CUPS raster, the page a driver is given. A page is (width, height, rows), each row a
bytes object with one byte per dot, 1 for a printed (black) dot."""
import pathlib
import re
import struct


def _zpl_repeat(c):
    """How many times ZPL's compression repeats the next digit for letter `c`; None if no count."""
    if "G" <= c <= "Y":
        return ord(c) - ord("G") + 1
    if "g" <= c <= "z":
        return (ord(c) - ord("g") + 1) * 20
    return None


def _bits(hex_row, width):
    return bytes(int(b) for b in bin(int(hex_row, 16))[2:].zfill(len(hex_row) * 4)[:width])


def zpl_pages(data):
    """The pages of ZPL downloaded as graphics (~DG name,total bytes,bytes per row,data): hex digits
    with repeat counts (G-Y 1-19, g-z 20-400, summed), ',' ends a row with 0s, '!' with 1s, ':'
    repeats the row before."""
    text = data.decode("latin-1")
    pages = []
    for m in re.finditer(r"~DG[^,]*,(\d+),(\d+),", text):
        total, per_row = int(m.group(1)), int(m.group(2))
        digits = per_row * 2
        rows, row, count, previous = [], "", 0, "0" * digits
        pos = m.end()
        while len(rows) < total // per_row and pos < len(text):
            c = text[pos]
            pos += 1
            repeat = _zpl_repeat(c)
            if repeat is not None:
                count += repeat
                continue
            if c in "0123456789ABCDEFabcdef":
                row += c.upper() * (count or 1)
            elif c == ",":
                row = row.ljust(digits, "0")
            elif c == "!":
                row = row.ljust(digits, "F")
            elif c == ":":
                row = previous
            else:
                continue
            count = 0
            if len(row) >= digits:
                previous = row[:digits]
                rows.append(_bits(previous, per_row * 8))
                row = ""
        pages.append((per_row * 8, len(rows), rows))
    return pages


def raster_pages(data):
    """The pages of a CUPS raster stream (versions 2 and 3, either byte order), as 1-bit black or
    8-bit grey pages; a grey dot darker than half counts as printed."""
    sync = data[:4]
    if sync not in (b"RaS3", b"3SaR", b"RaS2", b"2SaR"):
        raise ValueError("not CUPS raster: %r" % sync)
    order = "<" if sync[:1] in (b"3", b"2") else ">"
    compressed = sync in (b"RaS2", b"2SaR")
    pos, pages = 4, []
    while pos + 1796 <= len(data):
        header = data[pos:pos + 1796]
        pos += 1796
        field = lambda offset: struct.unpack(order + "I", header[offset:offset + 4])[0]
        width, height, bits, per_line = field(372), field(376), field(388), field(392)
        space = field(400)  # 3: black (1 = ink); else white-based (0 = ink)
        lines = []
        while len(lines) < height:
            if not compressed:
                lines.append(data[pos:pos + per_line])
                pos += per_line
                continue
            repeat = data[pos] + 1
            pos += 1
            line, step = bytearray(), max(1, bits // 8)
            while len(line) < per_line:
                n = data[pos]
                pos += 1
                if n == 128:
                    line += (b"\x00" if space == 3 else b"\xff") * (per_line - len(line))
                elif n < 128:
                    line += data[pos:pos + step] * (n + 1)
                    pos += step
                else:
                    line += data[pos:pos + (257 - n) * step]
                    pos += (257 - n) * step
            lines += [bytes(line[:per_line])] * repeat
        rows = []
        for line in lines[:height]:
            if bits == 1:
                row = _bits(line.hex() or "0", per_line * 8)[:width]
                rows.append(row if space == 3 else bytes(1 - b for b in row))
            elif bits == 8:
                rows.append(bytes((v >= 128) if space == 3 else (v < 128) for v in line[:width]))
            else:
                raise ValueError("%d bits per dot" % bits)
        pages.append((width, height, rows))
    return pages


def write_pgm(path, page):
    width, height, rows = page
    pathlib.Path(path).write_bytes(b"P5 %d %d 255\n" % (width, height)
                                   + b"".join(bytes(0 if b else 255 for b in r) for r in rows))


def turn_back(page):
    """A page whose label was turned a quarter counter-clockwise, turned back."""
    width, height, rows = page
    return height, width, [bytes(rows[height - 1 - x][y] for x in range(height))
                           for y in range(width)]


def crop(page, left, top, width, height):
    """The area of the page; what lies outside the page (where the printer cannot print) is
    blank."""
    page_width, page_height, rows = page
    blank = bytes(width)
    area = []
    for y in range(top, top + height):
        if not 0 <= y < page_height:
            area.append(blank)
            continue
        row = bytes(max(-left, 0)) + rows[y][max(left, 0):max(left + width, 0)]
        area.append((row + blank)[:width])
    return width, height, area


def runs(row):
    """Lengths of the runs of equal dots along a row, from its first printed dot to its last."""
    ink = [i for i, b in enumerate(row) if b]
    if not ink:
        return []
    lengths, current, n = [], 1, 0
    for b in row[ink[0]:ink[-1] + 1]:
        if b == current:
            n += 1
        else:
            lengths.append(n)
            current, n = b, 1
    lengths.append(n)
    return lengths


def ink_box(page, left=0, top=0, right=None, bottom=None):
    """(left, top, right, bottom) of the printed dots inside the area, or None."""
    width, height, rows = page
    right = width if right is None else min(right, width)
    bottom = height if bottom is None else min(bottom, height)
    xs, ys = [], []
    for y in range(max(top, 0), bottom):
        row = rows[y][max(left, 0):right]
        if any(row):
            ys.append(y)
            xs.append(max(left, 0) + row.index(1))
            xs.append(max(left, 0) + len(row) - 1 - row[::-1].index(1))
    return (min(xs), min(ys), max(xs), max(ys)) if ys else None
