#!/usr/bin/env python3
"""Writes a one-page PDF whose page refers to COUNT small objects (default 300,000: about 17 MB),
the kind of file whose memory in a load is many times its size.

Usage: make_object_heavy.py OUT.pdf [COUNT]"""
import sys


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300000
    first = 5  # objects 1-4: catalog, pages, page, the array of references
    parts = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    offsets = {}
    size = len(parts[0])

    def put(number, body):
        nonlocal size
        offsets[number] = size
        data = b"%d 0 obj\n%s\nendobj\n" % (number, body)
        parts.append(data)
        size += len(data)

    put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    put(2, b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
    put(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << >> /PieceInfo 4 0 R >>")
    refs = b" ".join(b"%d 0 R" % n for n in range(first, first + count))
    put(4, b"<< /Tessaro << /Private [ " + refs + b" ] >> >>")
    for n in range(first, first + count):
        put(n, b"<< /N 1 >>")
    xref = size
    total = first + count
    lines = [b"xref\n0 %d\n" % total, b"0000000000 65535 f \n"]
    lines += [b"%010d 00000 n \n" % offsets[n] for n in range(1, total)]
    lines.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (total, xref))
    with open(out, "wb") as f:
        f.write(b"".join(parts))
        f.write(b"".join(lines))


if __name__ == "__main__":
    main()
