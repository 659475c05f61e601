#!/usr/bin/env python3
"""Writes reference_phrase.mid, the phrase on which every factory program's level is measured:
low notes, one of them accented, a held note, a legato run and high notes, at velocity 100 with
the one accent at 127. 120 bpm, 480 ticks per quarter, one track on channel 1.

    python3 tests/render/make_reference_phrase.py tests/render/reference_phrase.mid
"""
import struct
import sys

TICKS_PER_QUARTER = 480
MICROSECONDS_PER_QUARTER = 500000  # 120 bpm

# (start in quarters, length in quarters, note, velocity)
NOTES = [
    # low notes, detached
    (0.0, 0.9, 36, 100),
    (1.0, 0.9, 43, 100),
    (2.0, 0.9, 48, 127),  # the accent
    (3.0, 0.9, 40, 100),
    # a held note
    (4.0, 4.0, 57, 100),
    # a legato run: each note lets go a 64th after the next one starts
    *[(9.0 + 0.5 * i, 0.5 + 0.0625, note, 100)
      for i, note in enumerate([60, 62, 64, 65, 67, 69, 71, 72])],
    # high notes
    (13.5, 0.9, 79, 100),
    (14.5, 0.9, 84, 100),
]


def variable(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def track():
    events = []  # (tick, order, bytes): at one tick, note-offs before note-ons
    for start, length, note, velocity in NOTES:
        on = round(start * TICKS_PER_QUARTER)
        off = round((start + length) * TICKS_PER_QUARTER)
        events.append((on, 1, bytes([0x90, note, velocity])))
        events.append((off, 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    body = variable(0) + b"\xff\x03" + variable(16) + b"reference phrase"
    tempo = MICROSECONDS_PER_QUARTER.to_bytes(3, "big")
    body += variable(0) + b"\xff\x51\x03" + tempo
    now = 0
    for tick, _, message in events:
        body += variable(tick - now) + message
        now = tick
    body += variable(0) + b"\xff\x2f\x00"
    return body


def main():
    body = track()
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    data += b"MTrk" + struct.pack(">I", len(body)) + body
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
