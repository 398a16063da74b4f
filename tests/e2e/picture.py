"""The pixels of a screenshot, for checks at a few points of the screen."""

import subprocess
from pathlib import Path


def rgb(colour):
    """"#rrggbb" as a (red, green, blue) tuple."""
    return tuple(bytes.fromhex(colour.lstrip("#")))


def near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, rgb(colour)))


class Picture:
    def __init__(self, path):
        self.path = Path(path)
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True, text=True,
                              timeout=60, check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self._rgb = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                                   timeout=60, check=True).stdout

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self._rgb[at:at + 3])

    def colour(self, x, y):
        return "#" + bytes(self.pixel(x, y)).hex()

    def row(self, y):
        return self._rgb[3 * y * self.width:3 * (y + 1) * self.width]

    def columns_near(self, y, colour, tolerance=0):
        """The x of every pixel in row `y` within `tolerance` of `colour`."""
        return [x for x in range(self.width) if near(self.pixel(x, y), colour, tolerance)]

    def box(self, colour):
        """The smallest (left, top, right, bottom) holding every pixel of
        exactly `colour`, or None when there is none."""
        wanted = bytes(rgb(colour))
        left = top = right = bottom = None
        for y in range(self.height):
            row = self.row(y)
            at = row.find(wanted)
            while at != -1 and at % 3:
                at = row.find(wanted, at + 1)
            if at == -1:
                continue
            last = row.rfind(wanted)
            while last % 3:
                last = row.rfind(wanted, 0, last + 2)
            top = y if top is None else top
            bottom = y
            left = at // 3 if left is None else min(left, at // 3)
            right = last // 3 if right is None else max(right, last // 3)
        return None if top is None else (left, top, right, bottom)
