// Four-pole resonant low-pass / high-pass: two identical two-pole sections in cascade.
#pragma once

#include "engine/relaxed.h"
#include "engine/signal.h"

#include <atomic>
#include <cstdint>

namespace talvo {

// What the filter needs of each of its 8192 cutoff indices at one sample rate (the key: the
// rate's inverse), shared by every filter of the process at that rate.
struct CutoffTable {
    static constexpr std::int32_t kSize = 8192;
    using Key = float;
    Key key = 0.0f;
    float fraction[kSize];      // cutoff frequency f as a fraction of the sample rate
    double negativePiF[kSize];  // -pi f: the pole radius is exp(-pi f / q)
    double cosine[kSize];       // cos(2 pi f)
    double doubleCosine[kSize]; // cos(4 pi f), for the normalised gain
    void fill();
};

// The cutoff plus its modulation picks one of 8192 exponentially spaced frequencies
// (20 Hz to about 16.2 kHz); the coefficients are recomputed only when that index changes or
// after a change of type, Q or normalisation. The index's frequency and cosines come from the
// process's table for the rate; the pole radius is computed.
class Filter {
public:
    static constexpr std::int32_t kTableSize = CutoffTable::kSize;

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

    // Takes the process's table for 44100 Hz: not for the audio thread.
    Filter() noexcept;
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    // Takes the process's table for the rate (built if no filter holds one): not for the audio
    // thread.
    void setupSampleRate(float rate);
    // The same on the audio thread: for a rate whose table is not held, the coefficients are
    // computed from the formulas alone (the same numbers, more slowly) until setupSampleRate.
    void setupSampleRateInRenderPass(float rate);
    bool ready() const { return ready_; }
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    // Read-only views for tests and tools.
    float tableEntry(std::int32_t index) const;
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
    bool setRate(float rate);
    void recomputeCoefficients(std::int32_t index);
    template <bool HighPass>
    void render(const float* in, const float* modulation, float* out, std::int32_t frames);

    bool ready_ = false; // the table was there at construction
    const CutoffTable* table_ =
        nullptr;                  // shared, read-only; used while its key is the inverse rate
    float a1_ = 0.0f;             // feedback of y[n-1]
    float a2_ = 0.0f;             // feedback of y[n-2]
    float g_ = 0.0f;              // input gain
    float cachedIndex_ = 0.0f;    // table index a1, a2 and g belong to
    float sampleRate_ = 44100.0f; // Hz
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
};

} // namespace talvo
