// The language of the LV2 target's inputs, shared with the seed writer: a start (rate, the
// host's block length options), then one operation per leading byte, each followed by its
// arguments.
#pragma once

#include "fuzz/intake_script.h"

#include <cstdint>
#include <limits>

namespace fuzz::lv2 {

constexpr int kControlPorts = 61;
constexpr int kMidiPort = 61;
constexpr int kFirstOutputPort = 62;
constexpr int kNotifyPort = 64;
constexpr int kPorts = 65;

// How the start offers the block length: no options feature, buf-size:maxBlockLength as an Int
// or a Long, nominalBlockLength alone, or a value of a type no block length has.
enum class BlockOption : std::uint8_t { None, MaxInt, MaxLong, NominalInt, WrongType, Count };

// Where Connect points a port.
enum class Target : std::uint8_t { Own, Null, Other, Count };

enum class Op : std::uint8_t {
    SetControl, // port (byte % 61), value (4 raw bytes of a float)
    SetInRange, // port (byte % 61), value (byte / 255)
    Connect,    // port (any byte: also numbers no port has), target (byte % Target::Count)
    Events,     // count (byte % 32), then per event: frames (int32, sign-extended), type (byte),
                // size (byte % 16), that many bytes
    Sequence,   // the sequence's header: body size (u16, within the buffer), unit (byte)
    Run,        // frames (u16 % (kMaxFrames + 1))
    Activate,
    Deactivate,
    SetOptions, // key (byte: max, nominal, other), type (byte), value (int32)
    Note,       // note, velocity: a note-on and a run of the block length
    ProbeRate,  // rate (byte: an index of kOddRates): a second instance made there, run, freed
    Count
};

// Rates a host should not give, and a few it may: the probe instance must answer null or play.
constexpr double kOddRates[] = {0.0,
                                -0.0,
                                -44100.0,
                                0.5,
                                1.0,
                                1.0e6,
                                1.0e9,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
constexpr int kOddRateCount = sizeof kOddRates / sizeof kOddRates[0];

} // namespace fuzz::lv2
