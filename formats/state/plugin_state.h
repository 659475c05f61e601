// The state a host saves with its project (CLAP, VST 3): the current program's number, name and
// values.
//
//     bytes 0..3    "Tlv1", the plug-in's unique ID
//     byte  4       the layout's version, 1
//     byte  5       the program number, 0..63
//     bytes 6..29   the program's name, zero-terminated
//     bytes 30..273 the 61 normalised values in parameter order, 32-bit floats, little-endian
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "params/programs.h"

#include <cstddef>
#include <cstdint>

namespace talvo::adapter {

constexpr std::uint8_t kStateVersion = 1;
constexpr std::size_t kStateSize = 4 + 1 + 1 + kProgramNameCapacity + 4 * kNumParameters;

struct ProgramState {
    std::int32_t program = 0;
    char name[kProgramNameCapacity] = {};
    float values[kNumParameters] = {};
};

void encodeState(const ProgramState& state, std::uint8_t (&bytes)[kStateSize]);

// False, with `state` untouched, for anything but a whole state of this layout: another size,
// another plug-in's or version's data, a program number out of range, a name without its
// terminator, a value that is not a finite number.
bool decodeState(const std::uint8_t* bytes, std::size_t size, ProgramState& state);

// The plug-in's current program, its name and values; and the plug-in set to a state (the program
// selected, then named, then its values, each clamped into 0..1, set in the order a program
// applies them).
ProgramState captureState(const EmbeddedPlugin& plugin);
void applyState(EmbeddedPlugin& plugin, const ProgramState& state);

} // namespace talvo::adapter
