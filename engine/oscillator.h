// Band-limited saw and pulse from a closed-form impulse train and a leaky integrator.
#pragma once

#include "engine/oscillator_state.h"
#include "engine/relaxed.h"
#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// An oscillator's pitch and width offset as the engine's modules make them, frame by frame:
// the pitch mixer's sum (wheel depth x wheel + LFO depth) x LFO 1 + bend range x bend + glided
// pitch, rounded to single precision, and LFO 1 x the gain. The oscillator computes them itself
// instead of reading them from buffers.
struct PitchPath {
    const float* glidedPitch = nullptr;
    const float* lfo = nullptr;
    const float* bend = nullptr;
    const float* wheel = nullptr;
    float lfoDepth = 0.0f;   // cents per unit of LFO 1
    float bendRange = 0.0f;  // cents per unit of pitch bend
    float wheelDepth = 0.0f; // extra cents per unit of LFO 1 per unit of modulation wheel
    float widthGain = 0.0f;  // the gain from LFO 1 to the width offset
};

class Oscillator;

// Oscillators of processPitchPaths sorted once for as many blocks as their paths stand: those
// that run, those without their tables (their outputs get zeros), and what their paths share.
struct PitchPathSet {
    Oscillator* oscillators[3] = {};
    const PitchPath* paths[3] = {}; // into the array the set was chosen from
    float* outputs[3] = {};
    int count = 0;
    float* silent[3] = {};
    int silentCount = 0;
    bool withWheel = false; // some path has a wheel depth
    bool shared = true;     // every path reads the same four signals
};

// Per frame the oscillator evaluates h equal cosine harmonics of the phase in closed form,
// cos(M a) / cos(a) with M = 2h + 1, and integrates that impulse train (one train for the saw,
// two of opposite sign for the pulse). The frequency, increment and harmonic count come from a
// 16384-entry cents table and are recomputed only when the run key changes: the whole-cent index
// of the pitch (floored), and on a pitch path that asks for it the fraction of a cent of its
// glided pitch (a tuned note's own, kept to 1/256 cent; vibrato, bend and the oscillator's
// offsets act on top in whole cents, as they do on untuned notes). The per-frame evaluation is the
// kernel's (engine/oscillator_kernel.h).
class Oscillator {
public:
    static constexpr std::int32_t kTableSize = CentFrequencies::kSize;

    enum class Setting : std::int32_t {
        waveform,   // 0.0 saw, 1.0 pulse
        transpose,  // semitones
        fineTune,   // cents
        pulseWidth, // 0..1
    };
    enum class Input : std::int32_t {
        pitch,            // cents, played in whole cents (floored)
        pulseWidthOffset, // added to the pulse width
        count,
    };
    enum class Output : std::int32_t {
        audio,
        count,
    };

    // Takes the process's frequency table (built by the first oscillator): not for the audio
    // thread.
    Oscillator() noexcept;
    ~Oscillator();
    Oscillator(const Oscillator&) = delete;
    Oscillator& operator=(const Oscillator&) = delete;

    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void setupSampleRate(float rate);
    bool ready() const { return frequencies_ != nullptr; }
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    // Up to three oscillators through one block together, each with its pitch and width offset
    // computed from its pitch path, each into its own output. `noteFractions`: a glided pitch may
    // lie between whole cents (a tuned note's), and its fraction is kept; the keys of whole-cent
    // pitches come out the same either way, without it in fewer instructions.
    static void processPitchPaths(Oscillator* const* oscillators, const PitchPath* paths,
                                  float* const* outputs, int count, std::int32_t frames,
                                  bool noteFractions = false);
    // The same in two steps: the set chosen once from the arguments above (it keeps pointers
    // into `paths`), and each block rendered from it.
    static void choosePitchPaths(Oscillator* const* oscillators, const PitchPath* paths,
                                 float* const* outputs, int count, PitchPathSet& set);
    static void processPitchPaths(const PitchPathSet& set, std::int32_t frames,
                                  bool noteFractions = false);

    // Read-only views for tests and tools.
    float tableEntry(std::int32_t index) const { return frequencies_->hz[index]; }
    float phase() const { return state_.phase; }
    float period() const { return state_.period; }
    float phaseIncrement() const { return state_.increment; }
    // 0 while the pitch lies above 0.48 times the sample rate (no harmonic fits: silence).
    float harmonicCount() const { return state_.harmonicCount; }
    float kernelOrder() const { return state_.order; }
    float impulseScale() const { return state_.scale; }
    float sawIntegrator() const { return state_.sawIntegrator; }
    float pulseIntegrator() const { return state_.pulseIntegrator; }
    std::int32_t waveform() const { return waveform_; }
    // The run key of the coefficients (untuned: the whole-cent index).
    float cachedIndex() const { return state_.cachedIndex; }

private:
    void describe(OscillatorBlock& block, float widthGain) const;
    // Fills a block of the kernel for frames from..from+length-1.
    template <class Indices>
    void prepare(const Indices& indices, const float* widthOffsets, float widthGain, float* out,
                 std::int32_t from, std::int32_t length, OscillatorBlock& block,
                 std::int32_t* index, std::int32_t* runStart, std::int32_t* runIndex);

    float sampleRate_ = 44100.0f; // Hz
    float inverseSampleRate_ = 1.0f / 44100.0f;
    // Settings: stored by setValue on any thread, read once per block by the render pass.
    Relaxed<float> pulseWidth_ = 0.5f; // 0..1 of the cycle, before modulation
    Relaxed<float> transpose_ = 0.0f;  // cents
    Relaxed<float> fineTune_ = 0.0f;   // cents
    Relaxed<float> waveformValue_ = 0.0f;
    Relaxed<std::int32_t> waveform_ = 1;           // 0 saw, 1 pulse
    const CentFrequencies* frequencies_ = nullptr; // shared, read-only
    OscillatorState state_;
};

} // namespace talvo
