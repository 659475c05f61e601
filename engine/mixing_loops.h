// The mixing modules' frame loops, written once and built twice: mixing.cpp for the baseline,
// mixing_avx2.cpp for AVX2, where GCC vectorises them four doubles wide. Neither build fuses a
// product with a sum or reorders a sum, so both give the same bits; the AVX2 one is taken on the
// AVX2 path (engine/kernel_path.h). Everything here is `static`, so that neither build can lend the
// other a function compiled for another instruction set.
#pragma once

#include <cstdint>

namespace talvo {

// One build of the loops.
struct MixingLoops {
    // out = the weighted sum of the five inputs, in double, rounded once.
    void (*cutoff)(const float* const* inputs, const double* weights, float* out,
                   std::int32_t frames);
    // out = the switched-on sources added in turn, each sum rounded to float.
    void (*mix)(const float* const* sources, const bool* on, const double* levels, float* out,
                std::int32_t frames);
    // Both outputs = the voice (envelope x filtered x volume x velocity gain), cut at the
    // ceiling; replacing, or added into what they hold.
    void (*output)(const float* const* inputs, float* first, float* second, std::int32_t frames,
                   double volume);
    void (*outputAdding)(const float* const* inputs, float* first, float* second,
                         std::int32_t frames, double volume);
};

// The AVX2 build, or null (mixing_avx2.cpp).
extern const MixingLoops* const kAvx2MixingLoops;

namespace mixing {

// The cutoff inputs in the order velocity, wheel, bend, envelope, LFO. `out` shares no frame
// with an input (the engine's buffers are apart), which spares the vectorised loops their test
// for overlap on every block.
static inline void cutoffLoop(const float* const* inputs, const double* weights,
                              float* __restrict out, std::int32_t frames) {
    const float* velocity = inputs[0];
    const float* wheel = inputs[1];
    const float* bend = inputs[2];
    const float* envelope = inputs[3];
    const float* lfo = inputs[4];
    const double velocityWeight = weights[0];
    const double wheelWeight = weights[1];
    const double bendWeight = weights[2];
    const double envelopeWeight = weights[3];
    const double lfoWeight = weights[4];
    for (std::int32_t k = 0; k < frames; ++k)
        out[k] = static_cast<float>(velocity[k] * velocityWeight + wheelWeight * wheel[k] +
                                    bend[k] * bendWeight + envelopeWeight * envelope[k] +
                                    lfo[k] * lfoWeight);
}

// Each source is added in its turn to a sum that is rounded to float after every addition, as
// if the output buffer were zeroed and then accumulated source by source. `out` shares no frame
// with a source.
static inline void mixLoop(const float* const* sources, const bool* on, const double* levels,
                           float* __restrict out, std::int32_t frames) {
    const float* osc1 = sources[0];
    const float* osc2 = sources[1];
    const float* osc3 = sources[2];
    const float* noise = sources[3];
    const bool osc1On = on[0], osc2On = on[1], osc3On = on[2], noiseOn = on[3];
    const double osc1Level = levels[0], osc2Level = levels[1];
    const double osc3Level = levels[2], noiseLevel = levels[3];
    for (std::int32_t k = 0; k < frames; ++k) {
        float sum = 0.0f;
        if (osc1On)
            sum = static_cast<float>(sum + osc1[k] * osc1Level);
        if (osc2On)
            sum = static_cast<float>(sum + osc2[k] * osc2Level);
        if (osc3On)
            sum = static_cast<float>(sum + osc3[k] * osc3Level);
        if (noiseOn)
            sum = static_cast<float>(sum + noise[k] * noiseLevel);
        out[k] = sum;
    }
}

// std::max and std::min, with their order of comparison, but of internal linkage: a build of this
// file for another instruction set must not define functions that other files define too (a
// build without inlining would emit the standard ones as shared, weak definitions).
template <class T> static inline T largerOf(T a, T b) {
    return a < b ? b : a;
}
template <class T> static inline T smallerOf(T a, T b) {
    return b < a ? b : a;
}

// The voice reaches about 16 without filter resonance (four sources at their top level of 2.0,
// times the top volume of 2.0); resonance at a high Q without "Dcf Norm" lifts that by up to
// several hundred times. Peaks beyond this ceiling (+36 dBFS) are cut, so that no host or effect
// after the synth is sent such runaway levels; every factory program stays below 3.6 and every
// voice below the ceiling is unchanged. A NaN passes as it is: largerOf and smallerOf hand back
// their first argument when a comparison with it fails.
constexpr double kOutputCeiling = 64.0;

// One loop for both forms, the inputs in the order filtered, envelope, velocity gain: the voice
// in double, rounded once into (or added into) each output. The replacing form cuts the rounded
// voice (the same result, and GCC vectorises only that).
template <bool Adding, class Out>
static inline void outputFrames(const float* __restrict filtered, const float* __restrict envelope,
                                const float* __restrict velocityGain, Out first, Out second,
                                std::int32_t frames, double volume) {
    constexpr float ceiling = static_cast<float>(kOutputCeiling);
    for (std::int32_t k = 0; k < frames; ++k) {
        const double voice =
            static_cast<double>(envelope[k]) * filtered[k] * volume * velocityGain[k];
        if (Adding) {
            const double cut = smallerOf(largerOf(voice, -kOutputCeiling), kOutputCeiling);
            first[k] = static_cast<float>(first[k] + cut);
            second[k] = static_cast<float>(second[k] + cut);
        } else {
            const float cut = smallerOf(largerOf(static_cast<float>(voice), -ceiling), ceiling);
            first[k] = cut;
            second[k] = cut;
        }
    }
}

// The host's two outputs, apart (the usual case) or not, and none of them the engine's inputs.
template <bool Adding>
static inline void outputLoop(const float* const* inputs, float* first, float* second,
                              std::int32_t frames, double volume) {
    const auto firstAt = reinterpret_cast<std::uintptr_t>(first);
    const auto secondAt = reinterpret_cast<std::uintptr_t>(second);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    if (firstAt + bytes <= secondAt || secondAt + bytes <= firstAt) {
        using Apart = float* __restrict;
        outputFrames<Adding, Apart>(inputs[0], inputs[1], inputs[2], first, second, frames, volume);
    } else {
        outputFrames<Adding, float*>(inputs[0], inputs[1], inputs[2], first, second, frames,
                                     volume);
    }
}

// The loops of the translation unit that includes this.
static constexpr MixingLoops loopsOfThisBuild() {
    return {&cutoffLoop, &mixLoop, &outputLoop<false>, &outputLoop<true>};
}

} // namespace mixing
} // namespace talvo
