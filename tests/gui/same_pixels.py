#!/usr/bin/python3
"""Exits 0 when two image files hold the same pixels, 1 (with the first difference) otherwise."""

import sys

try:
    from PIL import Image
except ImportError:
    print("python3-pil is not installed: skipped")
    sys.exit(77)


def main():
    if len(sys.argv) != 3:
        print("usage: same_pixels.py A.png B.png", file=sys.stderr)
        return 2
    a, b = (Image.open(path).convert("RGB") for path in sys.argv[1:])
    if a.size != b.size:
        print(f"sizes differ: {a.size} and {b.size}")
        return 1
    pa, pb = a.load(), b.load()
    for y in range(a.size[1]):
        for x in range(a.size[0]):
            if pa[x, y] != pb[x, y]:
                print(f"first difference at {x},{y}: {pa[x, y]} and {pb[x, y]}")
                print("if the change is intended: cmake --build --preset release --target widgets_png")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
