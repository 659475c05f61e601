#include "engine/oscillator.h"

#include "engine/kernel_path.h"
#include "engine/oscillator_kernel.h"
#include "engine/runs.h"
#include "engine/shared_table.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds

namespace talvo {

// oscillator_avx2.cpp: the kernel built for AVX2, or null.
extern const OscillatorKernel kAvx2OscillatorKernel;

namespace {

constexpr double kBaseFrequency = 8.175;                  // Hz at 0 cents (MIDI note 0)
constexpr double kOctavesPerCent = 0.0008333333333333334; // 1 / 1200
constexpr std::int32_t kHighestIndex = Oscillator::kTableSize - 1;

// Frames whose cent indices are computed together, ahead of the kernel.
constexpr std::int32_t kChunk = 256;

inline std::int32_t centIndex(double cents) {
    // Clamped in floating point before the conversion; NaN takes the lowest entry.
    if (!(cents >= 0.0))
        return 0;
    if (cents >= kHighestIndex)
        return kHighestIndex;
    return static_cast<std::int32_t>(cents);
}

// Two frames of cents to their indices: the clamps come before the conversion (max turns NaN
// into its second operand, 0); in range the truncation is the floor.
inline __m128i centIndexPair(__m128d cents) {
    const __m128d held =
        _mm_min_pd(_mm_max_pd(cents, _mm_setzero_pd()), _mm_set1_pd(kHighestIndex));
    return _mm_cvttpd_epi32(held);
}

inline __m128d pairOf(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Every float of at least this magnitude is a whole number.
constexpr float kWholeFloats = 8388608.0f; // 2^23

// A glided pitch as the oscillator plays it: its whole cents, which the pitch mixer's sum takes
// in its place, and the bits of a run key for its fraction of a cent. A pitch in whole cents (any
// untuned note), NaN and infinity stand for themselves, with no fraction.
struct NotePitch {
    float whole;      // cents
    std::int32_t key; // the fraction's steps, shifted above the cent index
};

inline NotePitch notePitch(float glided) {
    if (!(std::fabs(glided) < kWholeFloats))
        return {glided, 0};
    // The conversion truncates towards 0, exact back in single precision.
    const float truncated = static_cast<float>(static_cast<std::int32_t>(glided));
    if (truncated == glided)
        return {glided, 0};
    const float whole = truncated > glided ? truncated - 1.0f : truncated;
    // Exact but for pitches within a cent of 0, where it may round up to 1.
    const float fraction = glided - whole;
    const std::int32_t step =
        std::min(static_cast<std::int32_t>(fraction * kFractionSteps), kFractionSteps - 1);
    return {whole, step << kCentIndexBits};
}

// index[k] = centIndex(detune + pitch[k]).
struct PitchIndices {
    const float* pitch;
    double detune;

    void operator()(std::int32_t from, std::int32_t frames, std::int32_t* index) const {
        const __m128d offset = _mm_set1_pd(detune);
        const float* p = pitch + from;
        std::int32_t k = 0;
        for (; k + 2 <= frames; k += 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(index + k),
                             centIndexPair(_mm_add_pd(pairOf(p + k), offset)));
        for (; k < frames; ++k)
            index[k] = centIndex(detune + p[k]);
    }
};

// The glided pitch term of the pitch mixer's sum at frame k of a chunk: the path's signal itself,
// whose keys have no fraction.
struct GlidedSignal {
    const float* glided;

    __m128d pair(std::int32_t k) const { return pairOf(glided + k); }
    float at(std::int32_t k) const { return glided[k]; }
    std::int32_t key() const { return 0; }
};

// Or, over frames where a tuned note's glided pitch stands, its whole cents and its key.
struct StandingNote {
    NotePitch note;

    __m128d pair(std::int32_t) const { return _mm_set1_pd(note.whole); }
    float at(std::int32_t) const { return note.whole; }
    std::int32_t key() const { return note.key; }
};

// The same for the pitch mixer's sum, as the pitch mixer rounds it to single precision, with the
// glided pitch's term taken from `glided`.
template <class Glided> struct PitchPathIndices {
    const PitchPath& path;
    double detune;
    Glided glided;

    void operator()(std::int32_t from, std::int32_t frames, std::int32_t* index) const {
        const double lfoDepth = path.lfoDepth, bendRange = path.bendRange;
        const double wheelDepth = path.wheelDepth;
        const float* lfo = path.lfo + from;
        const float* bend = path.bend + from;
        const float* wheel = path.wheel + from;
        const std::int32_t key = glided.key();
        const __m128i keys = _mm_set1_epi32(key);
        const __m128d offset = _mm_set1_pd(detune);
        const __m128d depth = _mm_set1_pd(lfoDepth), range = _mm_set1_pd(bendRange);
        const __m128d wheelScale = _mm_set1_pd(wheelDepth);
        // Without wheel depth the wheel's term is the depth itself for every wheel value the
        // MIDI distribution writes (0..1); the pitch mixer leaves it out, and so does this.
        const bool withWheel = wheelDepth != 0.0;
        std::int32_t k = 0;
        for (; k + 2 <= frames; k += 2) {
            const __m128d lfoDepths =
                withWheel ? _mm_add_pd(_mm_mul_pd(wheelScale, pairOf(wheel + k)), depth) : depth;
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(lfoDepths, pairOf(lfo + k)),
                                                      _mm_mul_pd(range, pairOf(bend + k))),
                                           glided.pair(from + k));
            const __m128d pitch = _mm_cvtps_pd(_mm_cvtpd_ps(sum));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(index + k),
                             _mm_or_si128(centIndexPair(_mm_add_pd(pitch, offset)), keys));
        }
        for (; k < frames; ++k) {
            const double lfoDepths = withWheel ? wheelDepth * wheel[k] + lfoDepth : lfoDepth;
            const float pitch =
                static_cast<float>(lfoDepths * lfo[k] + bendRange * bend[k] + glided.at(from + k));
            index[k] = centIndex(detune + pitch) | key;
        }
    }
};

// The cent index of one frame of a pitch path, from its LFO value, the glided pitch's term and
// the other inputs of frame k, as the pitch mixer and the oscillator compute it.
inline std::int32_t pathIndex(const PitchPath& path, double detune, std::int32_t k, float lfo,
                              float glided) {
    const double wheelDepth = path.wheelDepth;
    const double lfoDepths =
        wheelDepth != 0.0 ? wheelDepth * path.wheel[k] + path.lfoDepth : path.lfoDepth;
    const float pitch = static_cast<float>(
        lfoDepths * lfo + static_cast<double>(path.bendRange) * path.bend[k] + glided);
    return centIndex(detune + pitch);
}

// The run keys of frames from..from+frames-1 of a pitch path whose glided pitch may carry
// fractions of a cent and change from frame to frame.
void splitPathIndices(const PitchPath& path, double detune, std::int32_t from, std::int32_t frames,
                      std::int32_t* index) {
    for (std::int32_t k = 0; k < frames; ++k) {
        const NotePitch note = notePitch(path.glidedPitch[from + k]);
        index[k] = pathIndex(path, detune, from + k, path.lfo[from + k], note.whole) | note.key;
    }
}

// The extremes of `frames` values from `values` on, four at a time; false if one is NaN.
bool extremes(const float* values, std::int32_t frames, float& lowest, float& highest) {
    __m128 low = _mm_set1_ps(values[0]), high = low;
    __m128 unordered = _mm_cmpunord_ps(low, low);
    std::int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        const __m128 v = _mm_loadu_ps(values + k);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
        low = _mm_min_ps(low, v);
        high = _mm_max_ps(high, v);
    }
    for (; k < frames; ++k) {
        const __m128 v = _mm_set1_ps(values[k]);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
        low = _mm_min_ps(low, v);
        high = _mm_max_ps(high, v);
    }
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    high = _mm_max_ss(high, _mm_shuffle_ps(high, high, 1));
    lowest = _mm_cvtss_f32(low);
    highest = _mm_cvtss_f32(high);
    return _mm_movemask_ps(unordered) == 0;
}

// Stretches of a chunk over which the glided pitch, the bend and (where a wheel depth reads it)
// the wheel stand. Over one, the pitch mixer's sum moves with LFO 1 alone and monotonically (each
// rounding is), so the cent indices of the stretch lie between those of its LFO extremes: equal,
// the stretch is one run. Short stretches are gathered into ones whose indices are computed
// frame by frame.
struct PitchStretches {
    static constexpr std::int32_t kShort = 8; // frames
    std::int32_t count = 0;
    std::int32_t start[kChunk + 1];
    float lfoLow[kChunk], lfoHigh[kChunk];
    bool frameByFrame[kChunk];
    bool lfoSound = true; // no NaN in the chunk's LFO
    float chunkLow = 0.0f, chunkHigh = 0.0f;

    void find(const PitchPath& path, bool withWheel, std::int32_t from, std::int32_t length) {
        const float* glided = path.glidedPitch + from;
        const float* bend = path.bend + from;
        const float* wheel = path.wheel + from;
        const float* lfo = path.lfo + from;
        count = 0;
        lfoSound = extremes(lfo, length, chunkLow, chunkHigh);
        for (std::int32_t k = 0; k < length;) {
            std::int32_t end = runEnd(glided, glided[k], bend, bend[k], k + 1, length);
            if (withWheel)
                end = runEnd(wheel, wheel[k], k + 1, end);
            const bool shortOne = !lfoSound || end - k < kShort;
            if (shortOne && count > 0 && frameByFrame[count - 1]) {
                k = end; // the previous stretch, frame by frame, takes these frames too
                continue;
            }
            start[count] = k;
            frameByFrame[count] = shortOne;
            if (!shortOne) {
                // A stretch over the whole chunk has the chunk's extremes, found above.
                if (k == 0 && end == length) {
                    lfoLow[count] = chunkLow;
                    lfoHigh[count] = chunkHigh;
                } else {
                    extremes(lfo + k, end - k, lfoLow[count], lfoHigh[count]);
                }
            }
            ++count;
            k = end;
        }
        start[count] = length;
    }
};

// The runs of a chunk of frames: first frames and indices.
struct IndexRuns {
    std::int32_t* start;
    std::int32_t* index;
    std::int32_t count = 0;

    void add(std::int32_t frame, std::int32_t value) {
        if (count == 0 || index[count - 1] != value) {
            start[count] = frame;
            index[count++] = value;
        }
    }
};

// The runs of one pitch path over a chunk, from its stretches; `Fractional`: with
// `noteFractions`.
template <bool Fractional>
void pathRuns(const PitchPath& path, double detune, const PitchStretches& stretches,
              std::int32_t from, IndexRuns& runs, std::int32_t* scratch) {
    runs.count = 0;
    for (std::int32_t s = 0; s < stretches.count; ++s) {
        const std::int32_t first = stretches.start[s], end = stretches.start[s + 1];
        const std::int32_t at = from + first, frames = end - first;
        if (!stretches.frameByFrame[s]) {
            const float glided = path.glidedPitch[at];
            const NotePitch note = Fractional ? notePitch(glided) : NotePitch{glided, 0};
            const std::int32_t low =
                pathIndex(path, detune, at, stretches.lfoLow[s], note.whole) | note.key;
            const std::int32_t high =
                pathIndex(path, detune, at, stretches.lfoHigh[s], note.whole) | note.key;
            if (low == high) {
                runs.add(first, low);
                continue;
            }
            if (Fractional)
                PitchPathIndices<StandingNote>{path, detune, {note}}(at, frames, scratch);
        }
        if (!Fractional)
            PitchPathIndices<GlidedSignal>{path, detune, {path.glidedPitch}}(at, frames, scratch);
        else if (stretches.frameByFrame[s])
            splitPathIndices(path, detune, at, frames, scratch);
        for (std::int32_t k = first; k < end; ++k)
            runs.add(k, scratch[k - first]);
    }
}

// The runs of equal indices: their first frames and indices; answers their count.
std::int32_t runsOf(const std::int32_t* index, std::int32_t frames, std::int32_t* runStart,
                    std::int32_t* runIndex) {
    std::int32_t runs = 1;
    runStart[0] = 0;
    runIndex[0] = index[0];
    std::int32_t k = 1;
    for (; k + 4 <= frames; k += 4) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k - 1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(now, before)) == 0xffff)
            continue;
        for (std::int32_t j = k; j < k + 4; ++j)
            if (index[j] != index[j - 1]) {
                runStart[runs] = j;
                runIndex[runs++] = index[j];
            }
    }
    for (; k < frames; ++k)
        if (index[k] != index[k - 1]) {
            runStart[runs] = k;
            runIndex[runs++] = index[k];
        }
    return runs;
}

// The range of sums whose product with pi/2 lies inside the pulse angle's clamps: the lowest
// sum with sum x pi/2 >= pi/20 and the highest with sum x pi/2 <= 9 pi/20, as evaluated.
double freeSumBound(bool lowest) {
    const double limit = lowest ? kernel::kMinPulseAngle : kernel::kMaxPulseAngle;
    double sum = limit / kernel::kHalfPi;
    const auto inside = [&](double s) {
        return lowest ? s * kernel::kHalfPi >= limit : s * kernel::kHalfPi <= limit;
    };
    const double outward = lowest ? -1.0 : 2.0;
    const double inward = lowest ? 2.0 : -1.0;
    while (!inside(sum))
        sum = std::nextafter(sum, inward);
    while (inside(std::nextafter(sum, outward)))
        sum = std::nextafter(sum, outward);
    return sum;
}
const double kFreeSumLowest = freeSumBound(true);
const double kFreeSumHighest = freeSumBound(false);

// Whether pulse width + offset x gain stays inside the clamps for every offset between the two
// (not NaN). The products round monotonically, so the extremes' products bound every product.
bool sumsBetweenStayFree(float lowestOffset, float highestOffset, float gain, double pulseWidth) {
    float lowest = lowestOffset * gain, highest = highestOffset * gain;
    if (gain < 0.0f)
        std::swap(lowest, highest);
    return pulseWidth + lowest >= kFreeSumLowest && pulseWidth + highest <= kFreeSumHighest;
}

// Whether pulse width + offset x gain stays inside the clamps on every frame (NaN does not):
// the offsets' extremes, four at a time.
bool sumsStayFree(const float* offsets, float gain, std::int32_t frames, double pulseWidth) {
    float lowest, highest;
    return extremes(offsets, frames, lowest, highest) &&
           sumsBetweenStayFree(lowest, highest, gain, pulseWidth);
}

OscillatorKernel activeKernel() {
    if (kAvx2OscillatorKernel && kernelPath() == KernelPath::avx2)
        return kAvx2OscillatorKernel;
    return &kernel::renderBlocks<Sse2Lanes>;
}

} // namespace

void CentFrequencies::fill() {
    for (std::int32_t i = 0; i < kSize; ++i)
        hz[i] = static_cast<float>(kBaseFrequency * std::pow(2.0, i * kOctavesPerCent));
    for (std::int32_t step = 0; step < kFractionSteps; ++step)
        fraction[step] = std::pow(2.0, step * kOctavesPerCent / kFractionSteps);
}

Oscillator::Oscillator() noexcept : frequencies_(SharedTable<CentFrequencies>::acquire(0)) {}

Oscillator::~Oscillator() {
    SharedTable<CentFrequencies>::release(frequencies_);
}

void Oscillator::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::waveform:
        waveformValue_ = value;
        waveform_ = value > 0.5f ? 1 : 0;
        break;
    case Setting::transpose:
        transpose_ = value * 100.0f;
        break;
    case Setting::fineTune:
        fineTune_ = value;
        break;
    case Setting::pulseWidth:
        pulseWidth_ = value;
        break;
    default:
        break;
    }
}

void Oscillator::setupSampleRate(float rate) {
    // A rate that is not a positive finite number keeps the previous one.
    if (std::isfinite(rate) && rate > 0.0f) {
        sampleRate_ = rate;
        inverseSampleRate_ = 1.0f / rate;
    }
    // The frequency table does not depend on the rate.
    state_.coefficientsStale = true;
}

// The settings of a block, read once per block.
void Oscillator::describe(OscillatorBlock& block, float widthGain) const {
    block.saw = waveform_ == 0;
    block.pulseWidth = pulseWidth_;
    block.widthGain = widthGain;
    block.frequencies = frequencies_;
    block.sampleRate = sampleRate_;
}

// Frames from..from+length-1 of one oscillator: the cent indices, their runs and whether the
// width stays inside its clamps. The settings are read once per block.
template <class Indices>
void Oscillator::prepare(const Indices& indices, const float* widthOffsets, float widthGain,
                         float* out, std::int32_t from, std::int32_t length, OscillatorBlock& block,
                         std::int32_t* index, std::int32_t* runStart, std::int32_t* runIndex) {
    describe(block, widthGain);
    indices(from, length, index);
    block.runs = runsOf(index, length, runStart, runIndex);
    block.runStart = runStart;
    block.runIndex = runIndex;
    block.frames = length;
    block.widthOffsets = widthOffsets + from;
    block.widthFree =
        !block.saw && sumsStayFree(widthOffsets + from, widthGain, length, block.pulseWidth);
    block.out = out + from;
}

void Oscillator::processBlock(const PortList& inputs, const PortList& outputs,
                              std::int32_t frames) {
    if (frames <= 0 || inputs.length < kPortCount<Input> || outputs.length < kPortCount<Output> ||
        !inputs[Input::pitch] || !inputs[Input::pulseWidthOffset] || !outputs[Output::audio])
        return;
    float* out = outputs[Output::audio];
    if (!ready()) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    const OscillatorKernel kernelNow = activeKernel();
    const PitchIndices indices{inputs[Input::pitch], static_cast<double>(transpose_) + fineTune_};
    std::int32_t index[kChunk], runStart[kChunk], runIndex[kChunk];
    OscillatorBlock block;
    OscillatorState* state = &state_;
    for (std::int32_t from = 0; from < frames; from += kChunk) {
        prepare(indices, inputs[Input::pulseWidthOffset], 1.0f, out, from,
                std::min(kChunk, frames - from), block, index, runStart, runIndex);
        kernelNow(&state, &block, 1);
    }
}

void Oscillator::choosePitchPaths(Oscillator* const* oscillators, const PitchPath* paths,
                                  float* const* outputs, int count, PitchPathSet& set) {
    set = PitchPathSet{};
    for (int n = 0; n < std::clamp(count, 0, 3); ++n) {
        if (!outputs[n])
            continue;
        if (!oscillators[n] || !oscillators[n]->ready()) {
            set.silent[set.silentCount++] = outputs[n];
            continue;
        }
        set.oscillators[set.count] = oscillators[n];
        set.paths[set.count] = &paths[n];
        set.outputs[set.count++] = outputs[n];
        set.withWheel = set.withWheel || paths[n].wheelDepth != 0.0f;
    }
    // The engine's paths read the same four signals: their stretches are found once.
    for (int n = 1; n < set.count; ++n) {
        const PitchPath& a = *set.paths[0];
        const PitchPath& b = *set.paths[n];
        set.shared = set.shared && a.glidedPitch == b.glidedPitch && a.lfo == b.lfo &&
                     a.bend == b.bend && a.wheel == b.wheel;
    }
}

void Oscillator::processPitchPaths(Oscillator* const* oscillators, const PitchPath* paths,
                                   float* const* outputs, int count, std::int32_t frames,
                                   bool noteFractions) {
    if (count <= 0 || count > 3)
        return;
    PitchPathSet set;
    choosePitchPaths(oscillators, paths, outputs, count, set);
    processPitchPaths(set, frames, noteFractions);
}

void Oscillator::processPitchPaths(const PitchPathSet& chosen, std::int32_t frames,
                                   bool noteFractions) {
    if (frames <= 0)
        return;
    // A copy of its own: the kernel's calls cannot change it, so it stays in registers.
    const PitchPathSet set = chosen;
    for (int n = 0; n < set.silentCount; ++n)
        std::fill(set.silent[n], set.silent[n] + frames, 0.0f);
    const int readyCount = set.count;
    if (readyCount == 0)
        return;
    const OscillatorKernel kernelNow = activeKernel();
    Oscillator* const* ready = set.oscillators;
    const PitchPath* const* readyPaths = set.paths;
    float* const* readyOutputs = set.outputs;
    const bool withWheel = set.withWheel;
    const bool shared = set.shared;
    std::int32_t scratch[kChunk], runStart[3][kChunk], runIndex[3][kChunk];
    OscillatorBlock blocks[3];
    OscillatorState* states[3];
    for (int n = 0; n < readyCount; ++n)
        states[n] = &ready[n]->state_;
    PitchStretches stretches;
    for (std::int32_t from = 0; from < frames; from += kChunk) {
        const std::int32_t length = std::min(kChunk, frames - from);
        for (int n = 0; n < readyCount; ++n) {
            Oscillator& osc = *ready[n];
            const PitchPath& path = *readyPaths[n];
            if (n == 0 || !shared)
                stretches.find(path, withWheel, from, length);
            IndexRuns runs{runStart[n], runIndex[n]};
            const double detune = static_cast<double>(osc.transpose_) + osc.fineTune_;
            if (noteFractions)
                pathRuns<true>(path, detune, stretches, from, runs, scratch);
            else
                pathRuns<false>(path, detune, stretches, from, runs, scratch);
            OscillatorBlock& block = blocks[n];
            osc.describe(block, path.widthGain);
            block.runs = runs.count;
            block.runStart = runs.start;
            block.runIndex = runs.index;
            block.frames = length;
            block.widthOffsets = path.lfo + from;
            block.widthFree = !block.saw && stretches.lfoSound &&
                              sumsBetweenStayFree(stretches.chunkLow, stretches.chunkHigh,
                                                  path.widthGain, block.pulseWidth);
            block.out = readyOutputs[n] + from;
        }
        kernelNow(states, blocks, readyCount);
    }
}

} // namespace talvo
