// Builds Standard MIDI Files byte by byte for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace render_test {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low eight bits of each int. Taking ints lets callers mix character literals and
// computed values in one braced list.
inline void append(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes)
        out.push_back(std::uint8_t(b));
}

inline void append32(Bytes& out, std::uint32_t v) {
    append(out, {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

// Seven bits per byte, most significant group first, the high bit set on all but the last. 480
// splits into 0x60 and 0x03 and is written 0x83 0x60.
inline void appendVariable(Bytes& out, std::uint32_t v) {
    // Five groups hold 35 bits, enough for any 32-bit value.
    std::uint8_t groups[5];
    int n = 0;
    // The test comes after the body so that 0 still yields one byte.
    do {
        groups[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

// A track body: call event() with a delta and raw bytes (status optional: running status).
struct TrackBody {
    // Holds events only: smf() adds the tag and length, but not the end marker, so call end()
    // last.
    Bytes bytes;
    TrackBody& event(std::uint32_t delta, std::initializer_list<int> data) {
        appendVariable(bytes, delta);
        append(bytes, data);
        return *this;
    }
    // Three bytes, high first: 400000 is 06 1A 80. Values need to fit in 24 bits.
    TrackBody& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
        return event(delta, {0xFF, 0x51, 0x03, int(microsecondsPerQuarter >> 16),
                             int((microsecondsPerQuarter >> 8) & 0xFF),
                             int(microsecondsPerQuarter & 0xFF)});
    }
    TrackBody& end(std::uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

inline Bytes smf(int format, int division, const std::vector<TrackBody>& tracks) {
    Bytes out;
    append(out, {'M', 'T', 'h', 'd'});
    append32(out, 6);
    append(out, {format >> 8, format & 0xFF, int(tracks.size() >> 8), int(tracks.size() & 0xFF),
                 (division >> 8) & 0xFF, division & 0xFF});
    for (const TrackBody& t : tracks) {
        append(out, {'M', 'T', 'r', 'k'});
        append32(out, std::uint32_t(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// RIFF sizes are little-endian, unlike the MIDI fields above.
inline void appendLittle32(Bytes& out, std::uint32_t v) {
    append(out, {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// A RIFF file of `form` ("RMID" for RIFF MIDI): the chunks given as (tag, body), each padded to
// an even length.
inline Bytes riff(const char* form, const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes body(form, form + 4);
    for (const auto& [tag, bytes] : chunks) {
        body.insert(body.end(), tag, tag + 4);
        // The stored length leaves out the padding byte, which the outer size does count.
        appendLittle32(body, std::uint32_t(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
        if (bytes.size() % 2)
            body.push_back(0);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    appendLittle32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace render_test
