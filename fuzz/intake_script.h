// The language of the intake target's inputs, shared with the seed writer: a start (rate and
// block size), then one operation per leading byte, each followed by its arguments.
#pragma once

#include <cstdint>

namespace fuzz {

// The sample rates a host may choose; the start byte and SetRate pick one by index.
constexpr float kRates[] = {44100.0f, 48000.0f, 8000.0f,   11025.0f,  22050.0f, 32000.0f,
                            88200.0f, 96000.0f, 176400.0f, 192000.0f, 7350.0f,  384000.0f};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];
// Host blocks: 1 .. kMaxFrames frames, for process calls and block sizes alike.
constexpr int kMaxFrames = 4096;

enum class Op : std::uint8_t {
    SetParameter, // index (int8), value (4 raw bytes of a float)
    SetInRange,   // index (byte % 61), value (byte / 255)
    Events,       // count (byte % 48), then per event: kind, delta (int32), 3 data bytes
    Process,      // frames (u16 % (kMaxFrames + 1)), form (byte: odd = replacing)
    SetRate,      // rate index (byte % kRateCount), mains off and on (byte: odd)
    SetBlockSize, // 1 + u16 % kMaxFrames, mains off and on (byte: odd)
    SetProgram,   // program (int8: also numbers no program has)
    Note,         // note, velocity: a note-on now and its block rendered
    Count
};

} // namespace fuzz
