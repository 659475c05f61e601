#include "engine/lfo.h"

#include <cfloat>
#include <cmath>

#include <emmintrin.h> // SSE2: the x86-64 baseline, and required of the 32-bit builds

namespace talvo {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A coefficient as a float that is always a number: NaN becomes 0, magnitudes beyond the float
// range saturate at the largest float, so no later product or sum can turn into NaN.
float finiteFloat(double value) {
    if (!(value == value))
        return 0.0f;
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Speeds and rates are non-negative; NaN and negative values stand the wave still.
float nonNegative(float value) {
    return value >= 0.0f ? finiteFloat(value) : 0.0f;
}

} // namespace

void Lfo::updateRates() {
    cyclesPerStep_ = finiteFloat(static_cast<double>(speed_) * inverseControlRate_);
    radiansPerStep_ = finiteFloat(kTwoPi * cyclesPerStep_);
    rampIncrement_ =
        finiteFloat(static_cast<double>(cyclesPerStep_) * inverseControlInterval_ * 2.0);
}

void Lfo::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::waveform:
        waveformValue_ = value;
        // Truncated to the wave's number. NaN and values outside 0..4 are clamped first:
        // converting such a float to an integer is undefined.
        if (!(value >= 0.0f))
            waveform_ = sine;
        else if (value >= static_cast<float>(random))
            waveform_ = random;
        else
            waveform_ = static_cast<std::int32_t>(value);
        break;
    case Setting::retrigger:
        retrigger_ = value;
        break;
    case Setting::speed:
        speed_ = nonNegative(value);
        // A speed of 0 gives an endless period: the sine's step count never wraps.
        period_ = speed_ > 0.0f ? finiteFloat(static_cast<double>(controlRate_) / speed_) : FLT_MAX;
        updateRates();
        break;
    case Setting::triggerMode:
        triggerMode_ = value;
        break;
    default:
        break;
    }
}

void Lfo::setupSampleRate(float rate) {
    controlInterval_ = 16.0f;
    inverseControlInterval_ = 0.0625f;
    controlRate_ = finiteFloat(static_cast<double>(nonNegative(rate)) * 0.0625);
    // A rate of 0 (or NaN) leaves the wave standing still rather than dividing by zero.
    inverseControlRate_ = controlRate_ > 0.0f ? finiteFloat(1.0 / controlRate_) : 0.0f;
    stepCount_ = 0.0f;
    ramp_ = -1.0f;
    countdown_ = 0.0f;
    target_ = 0.0f;
    previousValue_ = 0.0f;
    updateRates();
}

void Lfo::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    switch (waveform_) {
    case saw:
        processWave<saw>(inputs[Input::gate], outputs[Output::value], frames);
        break;
    case triangle:
        processWave<triangle>(inputs[Input::gate], outputs[Output::value], frames);
        break;
    case square:
        processWave<square>(inputs[Input::gate], outputs[Output::value], frames);
        break;
    case random:
        processWave<random>(inputs[Input::gate], outputs[Output::value], frames);
        break;
    default:
        processWave<sine>(inputs[Input::gate], outputs[Output::value], frames);
        break;
    }
}

// Settings are read once per block; the phases, the interpolation and the generator run per
// frame. One loop per waveform, so that the frame loop holds no choice of wave.
template <Lfo::Waveform Wave>
void Lfo::processWave(const float* gate, float* out, std::int32_t frames) {
    const bool restarts = retrigger_ == 1.0f;
    const bool triggerMode = triggerMode_ > 0.5f;
    const float rampIncrement = rampIncrement_;
    const double radiansPerStep = radiansPerStep_;
    const float period = period_;
    const float controlInterval = controlInterval_;
    const double inverseControlInterval = inverseControlInterval_;

    float previousGate = previousGate_;
    float ramp = ramp_;
    float stepCount = stepCount_;
    float countdown = countdown_;
    float slope = slope_;
    float target = target_;
    float previousValue = previousValue_;
    std::int32_t seed = seed_;
    float randomValue = randomValue_;

    // The sine's next control step: a new target and the segment towards it.
    [[maybe_unused]] const auto nextSineSegment = [&] {
        countdown = controlInterval;
        previousValue = target;
        target = static_cast<float>(std::sin(radiansPerStep * stepCount) * 0.5);
        slope = target - previousValue;
        stepCount = stepCount + 1.0f;
        if (stepCount > period)
            stepCount = 0.0f;
    };

    // Without restarts the gate only leaves its last value behind; the sine then runs in
    // stretches of one interpolation segment, each a loop without a choice in it.
    if constexpr (Wave == sine) {
        if (!restarts && controlInterval == 16.0f) {
            std::int32_t k = 0;
            while (k < frames) {
                if (countdown == 0.0f)
                    nextSineSegment();
                if (!(countdown >= 1.0f && countdown <= controlInterval))
                    break; // not a whole count of frames: the frame loop below takes over
                const auto left = static_cast<std::int32_t>(countdown);
                const std::int32_t run = left < frames - k ? left : frames - k;
                // Frame j of the stretch: countdown - 1 - j frames left, so the factor is
                // (interval - countdown + 1 + j) / interval; every step exact as in the frame
                // loop.
                const float first = controlInterval - countdown + 1.0f;
                const double previous = previousValue;
                const double slopeScale = inverseControlInterval * static_cast<double>(slope);
                // Four frames at a time in two pairs of double lanes: first + j is a small
                // whole number, exact in float and in double alike.
                std::int32_t j = 0;
                {
                    const __m128d scale = _mm_set1_pd(slopeScale);
                    const __m128d base = _mm_set1_pd(previous);
                    const __m128d two = _mm_set1_pd(2.0), four = _mm_set1_pd(4.0);
                    __m128d factor = _mm_set_pd(static_cast<double>(first) + 1.0, first);
                    for (; j + 4 <= run; j += 4) {
                        const __m128 low =
                            _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(factor, scale), base));
                        const __m128 high = _mm_cvtpd_ps(
                            _mm_add_pd(_mm_mul_pd(_mm_add_pd(factor, two), scale), base));
                        _mm_storeu_ps(out + k + j, _mm_movelh_ps(low, high));
                        factor = _mm_add_pd(factor, four);
                    }
                }
                for (; j < run; ++j)
                    out[k + j] = static_cast<float>(
                        static_cast<double>(first + static_cast<float>(j)) * slopeScale + previous);
                countdown -= static_cast<float>(run);
                k += run;
            }
            if (k == frames) {
                previousGate_ = gate[frames - 1];
                stepCount_ = stepCount;
                countdown_ = countdown;
                slope_ = slope;
                target_ = target;
                previousValue_ = previousValue;
                return;
            }
            gate += k;
            out += k;
            frames -= k;
        }
    }

    for (std::int32_t k = 0; k < frames; ++k) {
        // The random wave ignores the gate and leaves the previous gate where it was.
        if constexpr (Wave != random) {
            const float g = gate[k];
            if (restarts) {
                const double rise = static_cast<double>(g) - previousGate;
                if (rise > 1.5 || (rise > 0.5 && triggerMode)) {
                    stepCount = 0.0f;
                    ramp = -1.0f;
                }
            }
            previousGate = g;
        }

        float value;
        if constexpr (Wave == sine) {
            if (countdown == 0.0f)
                nextSineSegment();
            countdown = countdown - 1.0f;
            value = static_cast<float>(
                (controlInterval - countdown) * inverseControlInterval * slope + previousValue);
        } else {
            ramp = ramp + rampIncrement;
            const bool wrapped = ramp >= 1.0f;
            // Back to exactly -1, not reduced by 2: a cycle is a whole number of frames.
            if (wrapped)
                ramp = -1.0f;
            if constexpr (Wave == saw) {
                value = ramp;
            } else if constexpr (Wave == triangle) {
                value = std::fabs(ramp) - 0.5f;
            } else if constexpr (Wave == square) {
                value = ramp > 0.0f ? 1.0f : -1.0f;
            } else {
                if (wrapped)
                    randomValue = static_cast<float>(drawRandom(seed));
                value = randomValue;
            }
        }
        out[k] = value;
    }

    previousGate_ = previousGate;
    ramp_ = ramp;
    stepCount_ = stepCount;
    countdown_ = countdown;
    slope_ = slope;
    target_ = target;
    previousValue_ = previousValue;
    seed_ = seed;
    randomValue_ = randomValue;
}

// Four frames at a time: two pairs of lanes hold the states of frames k .. k+3, and all advance
// by four draws (the multiplier to the fourth, modulo 2^32). Halving the scale first is exact,
// so each value is the same as drawRandom(seed) * 0.5 frame by frame.
void Noise::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    float* out = outputs[Output::noise];
    std::int32_t seed = seed_;
    std::int32_t k = 0;
    if (frames >= 4) {
        const std::int32_t first = nextSeed(seed);
        const std::int32_t second = nextSeed(first);
        const std::int32_t third = nextSeed(second);
        const std::int32_t fourth = nextSeed(third);
        // States in the low halves of the 64-bit lanes: {k, k+1} and {k+2, k+3}.
        __m128i low = _mm_set_epi32(0, second, 0, first);
        __m128i high = _mm_set_epi32(0, fourth, 0, third);
        constexpr std::uint32_t kFourDraws =
            kRandomMultiplier * kRandomMultiplier * kRandomMultiplier * kRandomMultiplier;
        const __m128i fourDraws = _mm_set_epi32(0, static_cast<std::int32_t>(kFourDraws), 0,
                                                static_cast<std::int32_t>(kFourDraws));
        const __m128d halfScale = _mm_set1_pd(kRandomScale * 0.5);
        __m128i drawn = high;
        for (; k + 4 <= frames; k += 4) {
            const __m128i lowPair = _mm_shuffle_epi32(low, _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i highPair = _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 1, 2, 0));
            const __m128 lowValues = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(lowPair), halfScale));
            const __m128 highValues =
                _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(highPair), halfScale));
            _mm_storeu_ps(out + k, _mm_movelh_ps(lowValues, highValues));
            drawn = high;
            low = _mm_mul_epu32(low, fourDraws);
            high = _mm_mul_epu32(high, fourDraws);
        }
        // The state of the last frame written: the second lane of the last high pair.
        seed = _mm_cvtsi128_si32(_mm_shuffle_epi32(drawn, _MM_SHUFFLE(3, 2, 1, 2)));
    }
    for (; k < frames; ++k)
        out[k] = static_cast<float>(drawRandom(seed) * 0.5);
    seed_ = seed;
}

} // namespace talvo
