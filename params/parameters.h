// The parameter catalogue: names, labels, display texts, and how a normalised value reaches the
// engine. One table row per parameter (parameters.cpp); the functions here are the loops over it.
#pragma once

#include "engine/module_id.h"
#include "engine/relaxed.h"
#include "params/param_id.h"

#include <cstddef>
#include <cstdint>

namespace talvo {

// Text capacities, terminator included. The host's buffers are at least this large.
constexpr std::size_t kParameterNameCapacity = 32;
constexpr std::size_t kParameterTextCapacity = 8; // labels and display texts

// kVersionPlaceholder holds no setting; it stores and answers this constant (the version number).
constexpr float kVersionPlaceholderValue = 0.15f;

// Normalised values are taken as given within this distance of zero on either side: hosts keep
// them in 0..1, and anything out to ten knob spans goes through the mappings unchanged. Larger
// magnitudes and infinities are held here, so that every mapped result (10^18 at most, for a
// level gain) and the engine's products of such results stay finite 32-bit floats. NaN counts
// as 0.
constexpr double kValueLimit = 10.0;

// The current values (what getParameter answers), indexed by parameter, and the settings that
// parameters write outside the modules. setParameter stores them on any thread; the render pass
// and the editor read them on theirs.
struct ParameterState {
    Relaxed<float> current[kNumParameters] = {};
    Relaxed<std::int32_t> sleepThreshold = 0; // frames; set by "Release"
};

// The value the mappings work from: v itself, except NaN (0) and magnitudes beyond kValueLimit.
float effectiveParameterValue(float v);

// Derives the current value of `index` from v and sends the mapped values to the modules, in the
// catalogue's order. Out-of-range indices and kVersionPlaceholder do nothing. The program record
// is the caller's to write first (v itself, or kVersionPlaceholderValue for kVersionPlaceholder).
void applyParameter(std::int32_t index, float v, ParameterState& state, ModuleSettings& engine,
                    float engineSampleRate);

// Only the current value of `index` (no module, no sleepThreshold): for filling the state from a
// program record before the first program is applied.
void deriveCurrentValue(std::int32_t index, float v, ParameterState& state);

// getParameter: the current value; 0.15 for kVersionPlaceholder; 0.0 outside 0..60.
float currentParameterValue(const ParameterState& state, std::int32_t index);

// Each writes a zero-terminated text of at most `capacity` bytes (nothing when capacity is 0);
// empty for unknown indices. A text longer than the capacity is cut to fit.
void parameterName(std::int32_t index, char* text, std::size_t capacity);
void parameterLabel(std::int32_t index, char* text, std::size_t capacity);
void parameterDisplay(const ParameterState& state, std::int32_t index, char* text,
                      std::size_t capacity);

// The number of positions of a switch (2) or a choice (5 LFO waveforms, 3 velocity curves); 0 for
// a continuous parameter, index 60 and unknown indices. Position p of n is the normalised value
// p / (n - 1).
std::int32_t parameterStepCount(std::int32_t index);

// The normalised value whose display text reads `text` (a number in the display's units with or
// without the unit label, or one of the display's words, ignoring case), held in 0..1. False for
// parameters without a display text, unknown indices and texts that say no such value.
bool parameterValueFromText(std::int32_t index, const char* text, float& value);

// The frames a note takes to fall silent after its release at `sampleRate`, for the value v of
// kRelease: the same length after which the engine stops rendering a released voice.
std::int32_t releaseTailFrames(float v, float sampleRate);

} // namespace talvo
