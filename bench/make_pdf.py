#!/usr/bin/env python3
"""Writes the large PDF files the benchmark needs, each with a correct cross-reference table.

  make_pdf.py objects OUT.pdf [COUNT]  one page that refers to COUNT small objects (default
                                       300,000: about 17 MB), a file whose load takes many
                                       times its size in memory
  make_pdf.py pages OUT.pdf [COUNT]    COUNT pages (default 100,000), each with its own text
  make_pdf.py stream OUT.pdf [MB]      one page with an image of MB megabytes (default 1024) of
                                       uncompressed bytes, written in pieces"""
import os
import sys


class Writer:
    def __init__(self, path):
        self.f = open(path, "wb")
        self.offsets = {}
        self.size = 0
        self.put_raw(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")

    def put_raw(self, data):
        self.f.write(data)
        self.size += len(data)

    def obj(self, number, body):
        self.offsets[number] = self.size
        self.put_raw(b"%d 0 obj\n%s\nendobj\n" % (number, body))

    def finish(self):
        total = max(self.offsets) + 1
        xref = self.size
        lines = [b"xref\n0 %d\n" % total, b"0000000000 65535 f \n"]
        lines += [b"%010d 00000 n \n" % self.offsets[n] for n in range(1, total)]
        lines.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (total, xref))
        self.put_raw(b"".join(lines))
        self.f.close()


def objects(out, count):
    w = Writer(out)
    first = 5  # 1-4: catalog, pages, page, the dictionary that refers to the rest
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << >> /PieceInfo 4 0 R >>")
    refs = b" ".join(b"%d 0 R" % n for n in range(first, first + count))
    w.obj(4, b"<< /Bench << /Private [ " + refs + b" ] >> >>")
    for n in range(first, first + count):
        w.obj(n, b"<< /N 1 >>")
    w.finish()


def pages(out, count):
    w = Writer(out)
    font = 3
    first = 4  # page n is object first + 2n, its content first + 2n + 1
    kids = b" ".join(b"%d 0 R" % (first + 2 * n) for n in range(count))
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [ " + kids + b" ] /Count %d >>" % count)
    w.obj(font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for n in range(count):
        text = b"BT /F1 24 Tf 72 700 Td (Page %d) Tj ET" % (n + 1)
        w.obj(first + 2 * n, b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] "
              b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font, first + 2 * n + 1))
        w.obj(first + 2 * n + 1, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    w.finish()


def stream(out, megabytes):
    w = Writer(out)
    length = megabytes * 1024 * 1024
    side = 1024
    rows = length // (side * 3)  # an RGB image, 1024 pixels wide
    length = rows * side * 3
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] "
          b"/Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>")
    content = b"q 612 0 0 792 0 0 cm /Im1 Do Q"
    w.obj(4, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    w.offsets[5] = w.size
    w.put_raw(b"5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
              b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (side, rows, length))
    piece = os.urandom(1024 * 1024)
    left = length
    while left > 0:
        chunk = piece[: min(left, len(piece))]
        w.put_raw(chunk)
        left -= len(chunk)
    w.put_raw(b"\nendstream\nendobj\n")
    w.finish()


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("objects", "pages", "stream"):
        sys.exit(__doc__)
    kind, out = sys.argv[1], sys.argv[2]
    amount = int(sys.argv[3]) if len(sys.argv) > 3 else {"objects": 300000, "pages": 100000, "stream": 1024}[kind]
    {"objects": objects, "pages": pages, "stream": stream}[kind](out, amount)


if __name__ == "__main__":
    main()
