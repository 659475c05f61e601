// The state a host saves with its project (CLAP, VST 3): the current program's number, name and
// values, and the tuning playing.
//
//     bytes 0..3    "Tlv1", the plug-in's unique ID
//     byte  4       the layout's version: 1 in equal temperament, 2 with a tuning
//     byte  5       the program number, 0..63
//     bytes 6..29   the program's name, zero-terminated
//     bytes 30..273 the 61 normalised values in parameter order, 32-bit floats, little-endian
//     version 2 only:
//     bytes 274..277 the tuning payload's length in bytes, 1..kMaxTuningBytes, little-endian
//     bytes 278..    the tuning payload (tuning/tuning_payload.h), the state's last bytes
//
// An untuned plug-in writes version 1, byte for byte what it wrote before tunings existed, so
// that untuned sessions and the Talvo builds that read only version 1 see no change.
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "params/programs.h"
#include "tuning/tuning_payload.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvo::adapter {

constexpr std::uint8_t kStateVersion = 1;
constexpr std::uint8_t kTunedStateVersion = 2;
constexpr std::size_t kStateSize = 4 + 1 + 1 + kProgramNameCapacity + 4 * kNumParameters;
constexpr std::size_t kMaxStateSize = kStateSize + 4 + kMaxTuningBytes;

struct ProgramState {
    std::int32_t program = 0;
    char name[kProgramNameCapacity] = {};
    float values[kNumParameters] = {};
    std::string tuning; // the payload; empty for equal temperament
};

// Version 1 when the state has no tuning, else version 2.
std::vector<std::uint8_t> encodeState(const ProgramState& state);

// False, with `state` untouched, for anything but a whole state of these layouts: another size,
// another plug-in's or version's data, a program number out of range, a name without its
// terminator, a value that is not a finite number; in version 2 a length other than the bytes
// that follow it, none, or more than kMaxTuningBytes, or a tuning the reader refuses.
bool decodeState(const std::uint8_t* bytes, std::size_t size, ProgramState& state);

// The plug-in's current program, its name, values and tuning; and the plug-in set to a state (the
// tuning first, equal temperament for none, then the program selected, named, and its values,
// each clamped into 0..1, set in the order a program applies them). False, and nothing changed,
// when the plug-in refuses the tuning.
ProgramState captureState(EmbeddedPlugin& plugin);
bool applyState(EmbeddedPlugin& plugin, const ProgramState& state);

} // namespace talvo::adapter
