#!/usr/bin/env python3
"""The parts of the Ardour check that ardour-lua cannot do headless.

  session_tools.py phrase <session.ardour> <midifiles folder>
      writes the test phrase as a Standard MIDI File into the session, puts it on the MIDI
      track's playlist as a region, and sets the session range over it and its tail
  session_tools.py notes
      prints the number of notes in the phrase
  session_tools.py check <export.wav>
      checks the exported audio: silence before the first note, sound in every note
"""
import math
import os
import re
import struct
import sys

TICKS_PER_BEAT = 1920  # what Ardour writes into its own MIDI files
TEMPO_BPM = 120  # a new session's tempo
SECONDS_PER_BEAT = 60.0 / TEMPO_BPM
SUPERCLOCKS_PER_SECOND = 282240000  # Ardour 7's session time unit

# (start beat, length in beats, key): one note every second beat across the keyboard, the first
# after two bars of nothing.
FIRST_BEAT = 8
PHRASE = [(FIRST_BEAT + 2 * i, 1.5, key) for i, key in enumerate([36, 43, 48, 55, 60, 67, 72, 79, 84])]
PHRASE_BEATS = 32
SESSION_SECONDS = PHRASE_BEATS * SECONDS_PER_BEAT + 2.0  # the phrase and the release tails

# Every note must reach this RMS level (dBFS) within its own span; everything before the first
# note must be digital silence.
NOTE_RMS_FLOOR_DB = -40.0


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def write_phrase(path):
    events = []
    for start, length, key in PHRASE:
        events.append((round(start * TICKS_PER_BEAT), 1, bytes([0x90, key, 100])))
        events.append((round((start + length) * TICKS_PER_BEAT), 0, bytes([0x80, key, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track, now = b"", 0
    for tick, _, data in events:
        track += vlq(tick - now) + data
        now = tick
    track += vlq(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def add_phrase(session_path, midi_folder):
    """Adds the phrase to the session file Ardour saved: a MIDI source, its whole-file region,
    the region on the MIDI track's playlist, and the session range."""
    source_file = "talvo-phrase.mid"
    os.makedirs(midi_folder, exist_ok=True)
    write_phrase(midi_folder + "/" + source_file)
    with open(session_path) as f:
        xml = f.read()
    counter = int(re.search(r'id-counter="(\d+)"', xml).group(1))
    source_id, whole_id, used_id, range_id = counter + 1, counter + 2, counter + 3, counter + 4
    xml = xml.replace('id-counter="%d"' % counter, 'id-counter="%d"' % (counter + 5), 1)
    length = PHRASE_BEATS * TICKS_PER_BEAT
    region = (
        'muted="0" opaque="1" locked="0" video-locked="0" automatic="0" import="0" external="0" '
        'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" '
        'valid-transients="0" start="b0" length="b%d@b0" sync-position="b0" ancestral-start="b0" '
        'ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" tags="" reg-group="-1" '
        'contents="1" type="midi" first-edit="nothing" source-0="%d" master-source-0="%d"'
        % (length, source_id, source_id)
    )
    replacements = [
        ("<Sources/>",
         '<Sources>\n    <Source name="%s" type="midi" flags="" id="%d" captured-for="Talvo" '
         'origin=""/>\n  </Sources>' % (source_file, source_id)),
        ("<Regions/>",
         '<Regions>\n    <Region name="talvo-phrase" whole-file="1" %s id="%d"/>\n  </Regions>'
         % (region, whole_id)),
        ("<Locations/>",
         '<Locations>\n    <Location id="%d" name="session" start="a0" end="a%d" '
         'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>'
         % (range_id, round(SESSION_SECONDS * SUPERCLOCKS_PER_SECOND))),
    ]
    for old, new in replacements:
        if old not in xml:
            sys.exit("the session file has no empty %s: not a fresh session" % old)
        xml = xml.replace(old, new, 1)
    playlist = re.compile(r'(<Playlist [^>]*type="midi"[^>]*)/>')
    if not playlist.search(xml):
        sys.exit("the session file has no empty MIDI playlist")
    xml = playlist.sub(
        lambda m: m.group(1)
        + '>\n      <Region name="talvo-phrase.1" whole-file="0" %s id="%d"/>\n    </Playlist>'
        % (region, used_id),
        xml,
        count=1,
    )
    with open(session_path, "w") as f:
        f.write(xml)


def read_wav(path):
    """Frames of a PCM or float WAV file as lists of floats, one list per channel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("%s is not a WAV file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:  # extensible: the sub-format's first two bytes are the tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if not fmt or samples is None:
        sys.exit("%s has no format or no data" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples[: len(samples) // 4 * 4])
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(samples) - 2, 3)]
    else:
        sys.exit("%s: unsupported sample format %d / %d bits" % (path, tag, bits))
    return rate, [list(values[c::channels]) for c in range(channels)]


def check_export(path):
    rate, channels = read_wav(path)
    frames = len(channels[0])
    print("export: %d channels, %d Hz, %.2f s" % (len(channels), rate, frames / rate))
    failures = 0
    if frames < round(SESSION_SECONDS * rate) - 1:
        print("the export is shorter than the session")
        failures += 1
    first = round(PHRASE[0][0] * SECONDS_PER_BEAT * rate)
    for c, signal in enumerate(channels):
        before = max((abs(v) for v in signal[:first]), default=0.0)
        if before != 0.0:
            print("channel %d: sound before the first note (peak %.3g)" % (c, before))
            failures += 1
        if any(math.isnan(v) or math.isinf(v) for v in signal):
            print("channel %d: NaN or infinity in the export" % c)
            failures += 1
        for start, length, key in PHRASE:
            a = round(start * SECONDS_PER_BEAT * rate)
            b = round((start + length) * SECONDS_PER_BEAT * rate)
            span = signal[a:b]
            rms = math.sqrt(sum(v * v for v in span) / len(span)) if span else 0.0
            level = 20 * math.log10(rms) if rms > 0 else -math.inf
            if c == 0:
                print("note %d at %.2f s: %.1f dBFS RMS" % (key, a / rate, level))
            if level < NOTE_RMS_FLOOR_DB:
                print("channel %d: note %d at %.2f s is silent (%.1f dBFS)" % (c, key, a / rate, level))
                failures += 1
    return failures


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "phrase":
        add_phrase(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 2 and sys.argv[1] == "notes":
        print(len(PHRASE))
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(1 if check_export(sys.argv[2]) else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
