#include "formats/state/plugin_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talvo::adapter {

namespace {

constexpr std::uint8_t kMagic[4] = {'T', 'l', 'v', '1'};
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kProgramOffset = 5;
constexpr std::size_t kNameOffset = 6;
constexpr std::size_t kValuesOffset = kNameOffset + kProgramNameCapacity;
static_assert(kValuesOffset + 4 * kNumParameters == kStateSize, "the layout fills the state");

} // namespace

void encodeState(const ProgramState& state, std::uint8_t (&bytes)[kStateSize]) {
    std::memcpy(bytes, kMagic, sizeof kMagic);
    bytes[kVersionOffset] = kStateVersion;
    bytes[kProgramOffset] = static_cast<std::uint8_t>(state.program);
    std::memcpy(bytes + kNameOffset, state.name, kProgramNameCapacity);
    bytes[kValuesOffset - 1] = 0;
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &state.values[i], sizeof bits);
        std::uint8_t* out = bytes + kValuesOffset + 4 * i;
        for (int b = 0; b < 4; ++b)
            out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

bool decodeState(const std::uint8_t* bytes, std::size_t size, ProgramState& state) {
    if (!bytes || size != kStateSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        bytes[kVersionOffset] != kStateVersion || !validProgramNumber(bytes[kProgramOffset]) ||
        !std::memchr(bytes + kNameOffset, 0, kProgramNameCapacity))
        return false;
    ProgramState read;
    read.program = bytes[kProgramOffset];
    std::memcpy(read.name, bytes + kNameOffset, kProgramNameCapacity);
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        const std::uint8_t* in = bytes + kValuesOffset + 4 * i;
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= static_cast<std::uint32_t>(in[b]) << (8 * b);
        std::memcpy(&read.values[i], &bits, sizeof bits);
        if (!std::isfinite(read.values[i]))
            return false;
    }
    state = read;
    return true;
}

ProgramState captureState(const EmbeddedPlugin& plugin) {
    ProgramState state;
    state.program = plugin.program();
    std::snprintf(state.name, sizeof state.name, "%s", plugin.programName().c_str());
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        state.values[i] = plugin.getParameter(i);
    return state;
}

void applyState(EmbeddedPlugin& plugin, const ProgramState& state) {
    plugin.setProgram(state.program);
    plugin.setProgramName(state.name);
    // A state of another writer may hold any finite value: the plug-in takes the nearest within
    // the range every front end declares.
    for (std::int32_t index : kProgramApplyOrder)
        plugin.setParameter(index, std::clamp(state.values[index], 0.0f, 1.0f));
}

} // namespace talvo::adapter
