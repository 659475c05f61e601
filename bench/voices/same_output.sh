#!/usr/bin/env bash
# Whether two builds of talvo.so play all 64 factory programs alike, to the byte: each renders a
# five-octave phrase (16th notes at 120 BPM up in fifths and down in sevenths, every fourth note
# legato, velocities 50 to 126, bends up and down to 85 % of the range, the mod wheel stepping)
# through talvo-render into 32-bit float WAVs, and the files of each program are compared. For a
# program that differs: the largest difference, where, and how many samples. BLOCK (default 512)
# is the render's block size.
#     [BLOCK=N] same_output.sh BEFORE.so AFTER.so [TALVO_RENDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
before=$1
after=$2
render="${3:-$here/../../build/release/tools/talvo-render/talvo-render}"
block="${BLOCK:-512}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work/phrase.mid" <<'EOF'
import struct, sys
events = []  # (tick, message); 480 ticks a quarter note
notes = list(range(33, 94, 5)) + list(range(93, 32, -7))
tick = 0
for i, note in enumerate(notes * 2):
    length = 180 if i % 4 == 0 else 120  # every fourth note overlaps the next
    events.append((tick, bytes([0x90, note, 50 + (i * 13) % 77])))
    events.append((tick + length, bytes([0x80, note, 0])))
    if i % 6 == 3:
        sign = 1 if i % 12 == 3 else -1
        for step in range(12):
            bend = max(0, min(16383, 8192 + int(sign * 7000 * step / 11)))
            events.append((tick + 10 * step, bytes([0xE0, bend & 127, bend >> 7])))
        events.append((tick + 130, bytes([0xE0, 0, 64])))
    if i % 8 == 0:
        events.append((tick, bytes([0xB0, 1, (i * 5) % 128])))
    tick += 120
events.append((tick + 960, bytes([0xB0, 123, 0])))
events.sort(key=lambda e: (e[0], 0 if e[1][0] & 0xF0 == 0x80 else 1))
def length(value):
    out = [value & 127]
    value >>= 7
    while value:
        out.append(0x80 | (value & 127))
        value >>= 7
    return bytes(reversed(out))
track, last = b"", 0
for t, message in events:
    track += length(t - last) + message
    last = t
track += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)))
    f.write(track)
EOF

differing=0
for program in $(seq 0 63); do
    for side in before after; do
        plugin=$before
        [ "$side" = after ] && plugin=$after
        "$render" --quiet --plugin "$plugin" --program "$program" --format float \
            --block "$block" --output "$work/$side.wav" "$work/phrase.mid"
    done
    if ! cmp -s "$work/before.wav" "$work/after.wav"; then
        differing=$((differing + 1))
        python3 - "$program" "$work/before.wav" "$work/after.wav" <<'EOF'
import array, struct, sys
def samples(path):
    data = open(path, "rb").read()
    at = 12
    while at < len(data):
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        if data[at:at + 4] == b"data":
            values = array.array("f")
            values.frombytes(data[at + 8:at + 8 + size])
            return values
        at += 8 + size + (size & 1)
    return array.array("f")
a, b = samples(sys.argv[2]), samples(sys.argv[3])
differences = [abs(x - y) for x, y in zip(a, b)]
largest = max(differences, default=0.0)
where = differences.index(largest) // 2 / 44100 if differences else 0.0
count = sum(1 for d in differences if d > 0) + abs(len(a) - len(b))
print(f"program {sys.argv[1]}: largest difference {largest:.3g} at {where:.3f} s, "
      f"{count} samples differ")
EOF
    fi
done
echo "$differing of 64 programs differ"
[ "$differing" -eq 0 ]
