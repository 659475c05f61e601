// The parameter catalogue: names, labels, display texts, and how a normalised value reaches the
// engine. Placeholder interface; the table itself is still to be written.
#pragma once

#include "engine/module_id.h"

#include <cstddef>
#include <cstdint>

namespace talvo {

constexpr std::int32_t kNumParameters = 61;

// Text capacities, terminator included. The host's buffers are at least this large.
constexpr std::size_t kParameterNameCapacity = 32;
constexpr std::size_t kParameterTextCapacity = 8; // labels and display texts

// The current values (what getParameter answers), indexed by parameter, and the settings that
// parameters write outside the modules.
struct ParameterState {
    float current[kNumParameters] = {};
    std::int32_t sleepThreshold = 0; // frames; set by "Release"
};

// Derives the current value of `index` from v and sends the mapped values to the modules.
// Out-of-range indices do nothing. The program record is the caller's to write first.
void applyParameter(std::int32_t index, float v, ParameterState& state, ModuleSettings& engine,
                    float engineSampleRate);

// getParameter: the current value; 0.15 for index 60; 0.0 outside 0..60.
float currentParameterValue(const ParameterState& state, std::int32_t index);

// Each writes a zero-terminated text of at most `capacity` bytes; empty for unknown indices.
void parameterName(std::int32_t index, char* text, std::size_t capacity);
void parameterLabel(std::int32_t index, char* text, std::size_t capacity);
void parameterDisplay(const ParameterState& state, std::int32_t index, char* text,
                      std::size_t capacity);

} // namespace talvo
