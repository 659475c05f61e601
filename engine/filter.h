// Four-pole resonant low-pass / high-pass: two identical two-pole sections in cascade.
#pragma once

#include "engine/relaxed.h"
#include "engine/signal.h"

#include <atomic>

#include <cstdint>

namespace talvo {

// The cutoff plus its modulation picks one of 8192 exponentially spaced frequencies
// (20 Hz to about 16.2 kHz); the coefficients are recomputed only when that index changes or
// after a change of type, Q or normalisation. What an index gave is kept per index until the
// type, Q, normalisation or rate changes, so an index met again takes its coefficients from
// there, the same numbers the computation gives.
class Filter {
public:
    static constexpr std::int32_t kTableSize = 8192;

    enum class Setting : std::int32_t {
        type,          // above 0.5 high-pass
        cutoff,        // 0..1
        resonance,     // 0..1: q 0.5..20
        normalisation, // above 0.5 on
    };
    enum class Input : std::int32_t {
        audio,
        cutoffModulation, // normalised cutoff units
        count,
    };
    enum class Output : std::int32_t {
        audio, // filtered
        count,
    };

    Filter() noexcept;
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void setupSampleRate(float rate);
    bool ready() const { return cutoffTable_ != nullptr; }
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    // Read-only views for tests and tools.
    float tableEntry(std::int32_t index) const { return cutoffTable_[index]; }
    float a1() const { return a1_; }
    float a2() const { return a2_; }
    float g() const { return g_; }
    float cachedIndex() const { return cachedIndex_; }
    float offset() const { return offset_; }
    float q() const { return q_; }
    float inverseQ() const { return inverseQ_; }
    bool highPass() const { return highPass_ != 0; }
    bool normalised() const { return normalise_ == 1.0f; }
    // y[n], y[n-1], y[n-2] of section 1 (0) or 2 (1).
    const float* sectionOutput(int section) const {
        return section == 0 ? section1Output_ : section2Output_;
    }

private:
    void buildTable();
    void recomputeCoefficients(std::int32_t index);
    template <bool HighPass>
    void render(const float* in, const float* modulation, float* out, std::int32_t frames);

    // The coefficients one index gave, valid while `stamp` is the current generation.
    struct CachedCoefficients {
        float a1, a2, g;
        std::uint32_t stamp;
    };

    float* cutoffTable_ = nullptr; // cutoff frequency as a fraction of the sample rate
    CachedCoefficients* coefficientCache_ = nullptr; // kTableSize entries, same block as the table
    float a1_ = 0.0f;                                // feedback of y[n-1]
    float a2_ = 0.0f;                                // feedback of y[n-2]
    float g_ = 0.0f;                                 // input gain
    float cachedIndex_ = 0.0f;                       // table index a1, a2 and g belong to
    float sampleRate_ = 44100.0f;                    // Hz
    float inverseSampleRate_ = 1.0f / 44100.0f;
    float offset_ = 1.0e-10f;     // anti-denormal offset, sign flipped every frame
    float section1Input_[2] = {}; // x[n-1], x[n-2]; high-pass only
    float section2Input_[2] = {};
    float section1Output_[3] = {}; // y[n], y[n-1], y[n-2]
    float section2Output_[3] = {};
    // Settings: stored by setValue on any thread, read by the render pass. A change of type, Q
    // or normalisation stores its fields, then sets `recompute_` with release order; the render
    // pass takes the flag with acquire order, so the coefficients it then computes see them.
    Relaxed<float> cutoff_ = 0.0f; // 0..1
    Relaxed<float> q_ = 1.0f;      // 0.5..20
    Relaxed<float> inverseQ_ = 1.0f;
    Relaxed<float> normalise_ = 0.0f;    // 1.0: gain 1 at the resonant frequency
    Relaxed<std::int32_t> highPass_ = 0; // 1 high-pass, 0 low-pass
    std::atomic<bool> recompute_{false};
    float tableInverseRate_ = 0.0f; // the inverse rate the cutoff table was built for
    // What the cached entries were computed with; another value starts a new generation.
    std::uint32_t generation_ = 1;
    float cacheInverseQ_ = 0.0f;
    float cacheNormalise_ = 0.0f;
    std::int32_t cacheHighPass_ = 0;
    float cacheInverseRate_ = 0.0f;
};

} // namespace talvo
