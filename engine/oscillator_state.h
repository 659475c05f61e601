// The state of an oscillator's evaluation, in the one layout its kernel works on
// (engine/oscillator_kernel.h).
#pragma once

#include <cstdint>

namespace talvo {

// A run's key: the whole cents of the frequency table's index in its low bits, and above them
// the fraction of a cent a tuned note adds, in steps of 1 / kFractionSteps cent. Untuned, every
// key is the table index itself. Keys stay below 2^22, exact in the float that caches one.
inline constexpr int kCentIndexBits = 14; // 16384 entries
inline constexpr std::int32_t kCentIndexMask = (1 << kCentIndexBits) - 1;
inline constexpr std::int32_t kFractionSteps = 256;

// Hz of every whole cent above 8.175 Hz (MIDI note 0), from 0 to 16383 cents, and the ratios of
// the fraction steps of a cent that tuned notes add (engine/oscillator.cpp fills them). It
// depends on nothing, not even the sample rate: one table serves every oscillator of the process.
struct CentFrequencies {
    static constexpr std::int32_t kSize = 1 << kCentIndexBits;
    using Key = int; // a single table
    Key key = 0;
    float hz[kSize];
    double fraction[kFractionSteps]; // 2^(step / kFractionSteps / 1200); 1 for step 0
    void fill();
};

// Marks a value not evaluated yet. A constant rather than numeric_limits, whose function an
// unoptimised build of the AVX2 kernel would emit, for the other builds to share.
inline constexpr double kNotEvaluated = __builtin_nan("");

// cos and sin of an angle x and of M x, M being an oscillator's kernel order.
struct KernelRotation {
    double c = 1.0, s = 0.0;
    double mc = 1.0, ms = 0.0;
};

// The turn of the four angles from one frame to the next: cos and sin of each lane's angle.
// Aligned for the packed products that read it (engine/allocation.h keeps the alignment).
struct alignas(16) LaneTurn {
    double cosines[4] = {1.0, 1.0, 1.0, 1.0};
    double sines[4] = {};
};

// An oscillator's state, as the formulas name it, and the state of its evaluation.
//
// The formulas, per frame, with t = phase / 2 and M the kernel order (reference forms below):
//   saw:   impulse = (cos(M a) / cos(a) + 1) x scale, a = t + pi/20
//   pulse: impulse = (cos(M a1) / cos(a1) - cos(M a2) / cos(a2)) x scale, a1 = t + w, a2 = t - w
// The kernel keeps cos and sin of four angles in four lanes: a1, a2, M a1 and M a2 (the saw's a
// in lanes 0 and 1, M a in 2 and 3). From frame to frame each angle turns by half the phase step
// plus (a1) or minus (a2) the change of w: one product of rotations per frame, and the ratios
// are lanes 2 and 3 over lanes 0 and 1. Rounding in the products is kept from piling up by
// evaluating the angles directly every 512 frames at most.
struct alignas(16) OscillatorState {
    // The angles of the last frame evaluated.
    alignas(16) double cosines[4] = {1.0, 1.0, 1.0, 1.0};
    alignas(16) double sines[4] = {};
    // The turns from one frame to the next for the phase step last taken: [0] with the width
    // standing, [1] and [2] with the two width changes met last (`changes`).
    LaneTurn turns[3];

    // Fields of the formulas, in single precision.
    float phase = 0.0f;         // radians, kept in 0..2pi
    float period = 0.0f;        // frames per cycle at the cached index
    float increment = 0.0f;     // radians per frame
    float harmonicCount = 0.0f; // h, odd; 0 above the harmonic limit (silence)
    float order = 0.0f;         // M = 2h + 1
    float scale = 0.0f;         // 0.5 / h
    float sawOutput = 0.0f;     // the waveforms' last outputs and leaky integrators
    float sawIntegrator = 0.0f;
    float pulseOutput = 0.0f;
    float pulseIntegrator = 0.0f;
    float cachedIndex = 0.0f; // the run key the coefficients belong to
    bool coefficientsStale = true;

    // Evaluation state.
    bool fresh = true;                // the next frame evaluates its angles directly
    std::int32_t angleWaveform = -1;  // the waveform the angles belong to
    std::int32_t sinceFresh = 0;      // frames since the angles were evaluated directly
    double stepPhase = kNotEvaluated; // the last phase step; NaN: none
    KernelRotation incrementTurn;     // x = half the phase increment
    KernelRotation stepTurn;          // x = half the last phase step
    // The pulse width: the sum pulse width + offset of the last frame and its angle w.
    double widthSum = 0.0;
    double widthAngle = kNotEvaluated;
    // The two width changes behind turns[1] and [2] (NaN: none) and their own turns (x = the
    // change of w). A change is the change of the sum while every sum of a block is inside the
    // clamps (`changesOfSum`), and the change of w itself otherwise.
    double changes[2] = {kNotEvaluated, kNotEvaluated};
    KernelRotation changeTurns[2];
    bool changesOfSum = false;
    std::int32_t latestChange = 0; // the slot filled last
    // The phase steps left in the binade (and before the wrap) from `aheadPhase` at `aheadStep`
    // by `aheadIncrement`, counted in the last block: the next starts from them where these
    // three are still its own. 0: none counted.
    std::int32_t ahead = 0;
    float aheadPhase = 0.0f, aheadIncrement = 0.0f;
    double aheadStep = kNotEvaluated;
};

// What one block of one oscillator needs besides its state.
struct OscillatorBlock {
    // Runs of frames that share one run key: run r covers frames runStart[r] up to
    // runStart[r + 1] (the last up to `frames`) at key runIndex[r].
    const std::int32_t* runStart;
    const std::int32_t* runIndex;
    std::int32_t runs;
    std::int32_t frames;
    bool saw;
    double pulseWidth;
    // The width offset of frame k is widthOffsets[k] x widthGain, in single precision.
    const float* widthOffsets;
    float widthGain;
    // Every sum pulse width + offset of the block lies inside the clamps of w.
    bool widthFree;
    const CentFrequencies* frequencies; // the process's shared table
    float sampleRate;
    float* out;
};

// The states in, the states out: `count` oscillators (1 to 3) through one block each, all of the
// same length, by the kernel of the lanes in use.
using OscillatorKernel = void (*)(OscillatorState* const* states, const OscillatorBlock* blocks,
                                  int count);

} // namespace talvo
