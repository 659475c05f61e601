#include "formats/state/plugin_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace talvo::adapter {

namespace {

constexpr std::uint8_t kMagic[4] = {'T', 'l', 'v', '1'};
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kProgramOffset = 5;
constexpr std::size_t kNameOffset = 6;
constexpr std::size_t kValuesOffset = kNameOffset + kProgramNameCapacity;
constexpr std::size_t kTuningLengthOffset = kStateSize;
constexpr std::size_t kTuningOffset = kTuningLengthOffset + 4;
static_assert(kValuesOffset + 4 * kNumParameters == kStateSize, "the layout fills the state");

// Whether a version 2 state's tail is one tuning the reader takes; its payload into `tuning`.
bool decodeTuning(const std::uint8_t* bytes, std::size_t size, std::string& tuning) {
    if (size < kTuningOffset + 1)
        return false;
    std::uint32_t length = 0;
    for (int b = 0; b < 4; ++b)
        length |= static_cast<std::uint32_t>(bytes[kTuningLengthOffset + b]) << (8 * b);
    if (length == 0 || length > kMaxTuningBytes || size - kTuningOffset != length)
        return false;
    const char* text = reinterpret_cast<const char*>(bytes + kTuningOffset);
    try {
        TuningTable table;
        std::string error;
        if (!compileTuningPayload(text, length, table, error))
            return false;
        tuning.assign(text, length);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeState(const ProgramState& state) {
    const bool tuned = !state.tuning.empty();
    std::vector<std::uint8_t> out(tuned ? kTuningOffset + state.tuning.size() : kStateSize);
    std::uint8_t* bytes = out.data();
    std::memcpy(bytes, kMagic, sizeof kMagic);
    bytes[kVersionOffset] = tuned ? kTunedStateVersion : kStateVersion;
    bytes[kProgramOffset] = static_cast<std::uint8_t>(state.program);
    std::memcpy(bytes + kNameOffset, state.name, kProgramNameCapacity);
    bytes[kValuesOffset - 1] = 0;
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &state.values[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
            bytes[kValuesOffset + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    if (tuned) {
        const auto length = static_cast<std::uint32_t>(state.tuning.size());
        for (int b = 0; b < 4; ++b)
            bytes[kTuningLengthOffset + b] = static_cast<std::uint8_t>(length >> (8 * b));
        std::memcpy(bytes + kTuningOffset, state.tuning.data(), state.tuning.size());
    }
    return out;
}

bool decodeState(const std::uint8_t* bytes, std::size_t size, ProgramState& state) {
    if (!bytes || size < kStateSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        !validProgramNumber(bytes[kProgramOffset]) ||
        !std::memchr(bytes + kNameOffset, 0, kProgramNameCapacity))
        return false;
    ProgramState read;
    if (bytes[kVersionOffset] == kStateVersion) {
        if (size != kStateSize)
            return false;
    } else if (bytes[kVersionOffset] != kTunedStateVersion ||
               !decodeTuning(bytes, size, read.tuning)) {
        return false;
    }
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
    state = std::move(read);
    return true;
}

ProgramState captureState(EmbeddedPlugin& plugin) {
    ProgramState state;
    state.program = plugin.program();
    std::snprintf(state.name, sizeof state.name, "%s", plugin.programName().c_str());
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        state.values[i] = plugin.getParameter(i);
    // Read twice, the length and then the text, with the copy checked against the length asked.
    const vst2::VstIntPtr length = plugin.vendorSpecific(kTuningCopySelector, 0, nullptr);
    if (length > 0 && static_cast<std::size_t>(length) <= kMaxTuningBytes) {
        std::string text(static_cast<std::size_t>(length), '\0');
        if (plugin.vendorSpecific(kTuningCopySelector, length, text.data()) == length)
            state.tuning.swap(text);
    }
    return state;
}

bool applyState(EmbeddedPlugin& plugin, const ProgramState& state) {
    // Another tuning text through the same layout: the only part the plug-in may still refuse.
    if (plugin.vendorSpecific(kTuningSelector, static_cast<vst2::VstIntPtr>(state.tuning.size()),
                              const_cast<char*>(state.tuning.data())) != 1)
        return false;
    plugin.setProgram(state.program);
    plugin.setProgramName(state.name);
    // A state of another writer may hold any finite value: the plug-in takes the nearest within
    // the range every front end declares.
    for (std::int32_t index : kProgramApplyOrder)
        plugin.setParameter(index, std::clamp(state.values[index], 0.0f, 1.0f));
    return true;
}

} // namespace talvo::adapter
