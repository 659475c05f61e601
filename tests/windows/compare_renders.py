#!/usr/bin/env python3
"""Compares raw float32 stereo renders of the same phrase sample by sample.

    compare_renders.py <tolerance> <reference.f32> <other.f32>...

Prints the largest difference for each file and where it lies; exits 1 if any file differs in
length or by more than the tolerance at any sample, or holds a NaN or infinity."""
import math
import struct
import sys


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        raise SystemExit(f"{path}: not a whole number of floats")
    return struct.unpack(f"<{len(data) // 4}f", data)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    tolerance = float(sys.argv[1])
    reference = read(sys.argv[2])
    if not reference or not all(math.isfinite(x) for x in reference):
        print(f"{sys.argv[2]}: empty or not finite")
        return 1
    peak = max(abs(x) for x in reference)
    if peak == 0.0:
        print(f"{sys.argv[2]}: silent")
        return 1
    failed = False
    for path in sys.argv[3:]:
        other = read(path)
        if len(other) != len(reference):
            print(f"{path}: {len(other)} samples, the reference has {len(reference)}")
            failed = True
            continue
        worst, where = 0.0, 0
        for i, (a, b) in enumerate(zip(reference, other)):
            if not math.isfinite(b):
                worst, where = math.inf, i
                break
            d = abs(a - b)
            if d > worst:
                worst, where = d, i
        ok = worst <= tolerance
        failed |= not ok
        print(f"{path}: largest difference {worst:.3g} at frame {where // 2} "
              f"(reference peak {peak:.4f}) {'ok' if ok else 'OVER ' + str(tolerance)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
