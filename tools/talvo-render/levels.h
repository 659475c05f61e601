// The level of what talvo-render writes: a gain on the whole render, peak normalisation (the
// render is held as 32-bit floats in a temporary file until its peak is known), and the count of
// samples that an integer WAV clips.
#pragma once

#include "wav_output.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace render {

constexpr double kDefaultNormalizeDbfs = -1.0;

double decibelsToGain(double decibels);
// -infinity for 0.
double gainToDecibels(double gain);

// The gain that brings `peak` to `targetDbfs`, never a hair above it once applied in 32-bit
// floats; 1 for a silent render.
float normalizingGain(float peak, double targetDbfs);

// Writes frames to a WAV with a gain applied; counts what lies beyond full scale.
class ScaledWriter {
public:
    ScaledWriter(WavOutput& wav, int channels, float gain);
    bool write(const float* interleaved, std::int64_t frames, std::string& error);
    float peak() const { return peak_; }                     // largest magnitude after the gain
    std::int64_t beyondFullScale() const { return beyond_; } // samples with a magnitude above 1

private:
    WavOutput& wav_;
    int channels_;
    float gain_;
    float peak_ = 0.0f;
    std::int64_t beyond_ = 0;
    std::vector<float> scaled_;
};

// Raw 32-bit floats in an unnamed temporary file: it is gone when closed, and also when the
// process dies, so an interrupted render leaves nothing behind.
class FloatSpool {
public:
    FloatSpool() = default;
    ~FloatSpool();
    FloatSpool(const FloatSpool&) = delete;
    FloatSpool& operator=(const FloatSpool&) = delete;

    // In `folder` (the output's folder: known to be writable, and as large as the output needs).
    bool open(const std::string& folder, std::string& error);
    bool append(const float* samples, std::size_t count, std::string& error);
    // Hands the samples back in order, in pieces of whole frames of `channels` samples.
    bool replay(int channels,
                const std::function<bool(const float*, std::int64_t frames, std::string&)>& to,
                std::string& error);

private:
    std::FILE* file_ = nullptr;
    std::int64_t samples_ = 0;
};

} // namespace render
