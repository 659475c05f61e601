// The sample rates the synth can play at, in Hz. The plug-in object ignores a host's rate outside
// them (it keeps the rate it had), so every front end refuses such a rate where its format lets
// it say no, instead of playing at a rate the host did not ask for.
#pragma once

namespace talvo {

constexpr double kMinSampleRate = 1.0;
constexpr double kMaxSampleRate = 1.0e6;

// False for NaN and the infinities as well.
constexpr bool isPlayableSampleRate(double rate) {
    return rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

} // namespace talvo
