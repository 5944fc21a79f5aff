#!/usr/bin/env python3
"""Draws the program's line icons into skin/shared/icons/ with ImageMagick.

Every icon is drawn on a 16-unit grid (one unit is one pixel at 1x), supersampled eight times
and scaled down by box averaging, once at 16 px (NAME.png) and once at 32 px (NAME@2x.png).
Each icon comes in the dark ink of the tool row (NAME.png) and in white for the accent-coloured
title bar and buttons (NAME_white.png). Run it again after changing a drawing:

    scripts/make-icons.py

The PNG files are committed; the build only packs them into the skin archives.
"""
import os
import re
import subprocess
import sys

INKS = {"": "#2F3744", "_white": "#FFFFFF", "_accent": "#1D4E9E"}
STROKE = 1.4
SUPERSAMPLE = 8

# Primitives in grid units: ("path", d) with M/L/C/Q/Z only, ("line", x1, y1, x2, y2),
# ("circle", cx, cy, r), ("dot", cx, cy, r) filled, ("ellipse", cx, cy, rx, ry),
# ("rect", x1, y1, x2, y2, r).
DOC = "M 3.5,1.5 L 9.5,1.5 L 12.5,4.5 L 12.5,14.5 L 3.5,14.5 Z"
FOLD = "M 9.5,1.5 L 9.5,4.5 L 12.5,4.5"
ICONS = {
    "file": [("path", DOC), ("path", FOLD)],
    "filetext": [("path", DOC), ("path", FOLD), ("line", 5.5, 7.5, 10.5, 7.5), ("line", 5.5, 10, 10.5, 10),
                 ("line", 5.5, 12.5, 8.5, 12.5)],
    "addfile": [("path", "M 8,14.5 L 2.5,14.5 L 2.5,1.5 L 8.5,1.5 L 11.5,4.5 L 11.5,7.5"),
                ("path", "M 8.5,1.5 L 8.5,4.5 L 11.5,4.5"),
                ("line", 12.5, 9.5, 12.5, 15), ("line", 9.75, 12.25, 15.25, 12.25)],
    "folder": [("path", "M 1.5,3.5 L 6,3.5 L 7.5,5 L 14.5,5 L 14.5,13.5 L 1.5,13.5 Z")],
    "addfolder": [("path", "M 8,13.5 L 1.5,13.5 L 1.5,3.5 L 6,3.5 L 7.5,5 L 14.5,5 L 14.5,8.5"),
                  ("line", 12.25, 9.75, 12.25, 15.25), ("line", 9.5, 12.5, 15, 12.5)],
    "remove": [("line", 2, 4, 14, 4), ("path", "M 6,4 L 6,2 L 10,2 L 10,4"),
               ("path", "M 3.5,4 L 4.5,14.5 L 11.5,14.5 L 12.5,4"),
               ("line", 6.5, 7, 6.5, 11.5), ("line", 9.5, 7, 9.5, 11.5)],
    "removeall": [("line", 1.5, 3.5, 10.5, 3.5), ("line", 1.5, 7.5, 10.5, 7.5), ("line", 1.5, 11.5, 6.5, 11.5),
                  ("line", 9, 9.5, 14, 14.5), ("line", 14, 9.5, 9, 14.5)],
    "up": [("line", 8, 14, 8, 2.5), ("path", "M 3.5,7 L 8,2.5 L 12.5,7")],
    "down": [("line", 8, 2, 8, 13.5), ("path", "M 3.5,9 L 8,13.5 L 12.5,9")],
    "menu": [("line", 2.5, 4.5, 13.5, 4.5), ("line", 2.5, 8, 13.5, 8), ("line", 2.5, 11.5, 13.5, 11.5)],
    "min": [("line", 3, 8.5, 13, 8.5)],
    "max": [("rect", 3.5, 3.5, 12.5, 12.5, 1)],
    "close": [("line", 3.5, 3.5, 12.5, 12.5), ("line", 12.5, 3.5, 3.5, 12.5)],
    "lock": [("rect", 3, 7, 13, 14.5, 1.5), ("path", "M 5.5,7 L 5.5,5 C 5.5,1.6 10.5,1.6 10.5,5 L 10.5,7"),
             ("line", 8, 10, 8, 11.5)],
    "unlock": [("rect", 3, 7, 13, 14.5, 1.5), ("path", "M 5.5,7 L 5.5,5 C 5.5,1.6 10.5,1.6 10.5,4.2"),
               ("line", 8, 10, 8, 11.5)],
    "key": [("circle", 5, 11, 3), ("line", 7.2, 8.8, 13.5, 2.5), ("line", 11, 5, 12.8, 6.8),
            ("line", 12.6, 3.4, 14.2, 5)],
    "info": [("circle", 8, 8, 6.5), ("line", 8, 7.5, 8, 11.5), ("dot", 8, 5, 0.9)],
    "help": [("circle", 8, 8, 6.5), ("path", "M 6,6.3 C 6,3.9 10,3.9 10,6.3 C 10,7.7 8,7.9 8,9.6"),
             ("dot", 8, 11.8, 0.9)],
    "globe": [("circle", 8, 8, 6.5), ("ellipse", 8, 8, 2.8, 6.5), ("line", 1.5, 8, 14.5, 8)],
    "shield": [("path", "M 8,1.5 L 13.5,3.5 L 13.5,8 C 13.5,11.5 11,13.5 8,14.5 C 5,13.5 2.5,11.5 2.5,8 L 2.5,3.5 Z"),
               ("rect", 5.8, 7.6, 10.2, 11.2, 0.6),
               ("path", "M 6.8,7.6 L 6.8,6.4 C 6.8,4.8 9.2,4.8 9.2,6.4 L 9.2,7.6")],
    "check": [("path", "M 3,8.5 L 6.5,12 L 13,4.5")],
    "warning": [("path", "M 8,2 L 14.5,13.5 L 1.5,13.5 Z"), ("line", 8, 6.5, 8, 9.5), ("dot", 8, 11.6, 0.9)],
}


def scaled(value, factor):
    return f"{value * factor:.3f}"


def draw_commands(primitives, factor):
    """The -draw strings of one icon, coordinates multiplied by factor."""
    out = []
    for p in primitives:
        kind = p[0]
        if kind == "path":
            d = re.sub(r"-?\d+(\.\d+)?", lambda m: scaled(float(m.group(0)), factor), p[1])
            out.append(("stroke", f"path '{d}'"))
        elif kind == "line":
            x1, y1, x2, y2 = (scaled(v, factor) for v in p[1:])
            out.append(("stroke", f"line {x1},{y1} {x2},{y2}"))
        elif kind in ("circle", "dot"):
            cx, cy, r = p[1:]
            out.append(("fill" if kind == "dot" else "stroke",
                        f"circle {scaled(cx, factor)},{scaled(cy, factor)} {scaled(cx + r, factor)},{scaled(cy, factor)}"))
        elif kind == "ellipse":
            cx, cy, rx, ry = (scaled(v, factor) for v in p[1:])
            out.append(("stroke", f"ellipse {cx},{cy} {rx},{ry} 0,360"))
        elif kind == "rect":
            x1, y1, x2, y2, r = p[1:]
            out.append(("stroke", f"roundrectangle {scaled(x1, factor)},{scaled(y1, factor)} "
                                  f"{scaled(x2, factor)},{scaled(y2, factor)} {scaled(r, factor)},{scaled(r, factor)}"))
        else:
            raise ValueError(kind)
    return out


def render(name, primitives, ink, size, target):
    factor = size / 16 * SUPERSAMPLE
    big = size * SUPERSAMPLE
    args = ["convert", "-size", f"{big}x{big}", "xc:none", "-strokewidth", scaled(STROKE, factor)]
    for mode, command in draw_commands(primitives, factor):
        if mode == "stroke":
            args += ["-fill", "none", "-stroke", ink]
        else:
            args += ["-fill", ink, "-stroke", "none"]
        args += ["-draw", f"stroke-linecap round stroke-linejoin round {command}"]
    # Box averaging of the supersampled drawing; no metadata, so the files only change with the art.
    args += ["-scale", f"{size}x{size}", "-strip", "-define", "png:exclude-chunks=date,time", target]
    subprocess.run(args, check=True)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(top, "skin", "shared", "icons")
    os.makedirs(folder, exist_ok=True)
    only = set(sys.argv[1:])
    for name, primitives in ICONS.items():
        if only and name not in only:
            continue
        for suffix, ink in INKS.items():
            render(name, primitives, ink, 16, os.path.join(folder, f"{name}{suffix}.png"))
            render(name, primitives, ink, 32, os.path.join(folder, f"{name}{suffix}@2x.png"))


if __name__ == "__main__":
    main()
