#include "engine/envelope.h"

#include "engine/runs.h"

#include <cmath>

namespace talvo {

namespace {

// ln 10: the multiplier e^(-ln 10 / (T x rate)) shrinks a distance tenfold in T seconds.
constexpr double kLn10 = 2.30258509;
// Per frame, whatever the sample rate: a tenfold fall in about 8 ms at 44100 Hz.
constexpr double kRetriggerFade = 0.9934946502680146;
// Below this level the retrigger fade hands over to the attack.
constexpr float kRetriggerFloor = 0.1f;
constexpr float kAttackPeak = 0.9f;

} // namespace

// A time of 0, a negative time or NaN (or a rate that makes the exponent NaN or positive)
// gives 0: the segment ends at its first frame. An infinite time gives 1: the segment holds.
// Either way the multiplier stays within 0..1 and the level can never become NaN.
float Envelope::multiplierFor(float seconds) const {
    if (!(seconds > 0.0f))
        return 0.0f;
    const double multiplier = std::exp(-kLn10 * inverseSampleRate_ / seconds);
    return multiplier >= 0.0 && multiplier <= 1.0 ? static_cast<float>(multiplier) : 0.0f;
}

void Envelope::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::attackTime:
        attackMultiplier_ = multiplierFor(value);
        break;
    case Setting::decayTime:
        decayMultiplier_ = multiplierFor(value);
        break;
    case Setting::sustainLevel:
        // Held as given, also above 0.9; an infinite or NaN level would be copied into the level
        // and poison every later segment, so it counts as 0.
        sustainLevel_ = std::isfinite(value) ? value : 0.0f;
        break;
    case Setting::releaseTime:
        releaseMultiplier_ = multiplierFor(value);
        break;
    case Setting::triggerMode:
        triggerMode_ = value;
        break;
    default:
        break;
    }
}

void Envelope::setSampleRate(float rate, float inverseRate) {
    sampleRate_ = rate;
    inverseSampleRate_ = inverseRate;
}

void Envelope::reset() {
    attackGap_ = 1.0f;
    level_ = 0.0f;
    state_ = release;
}

// The multipliers and the trigger mode are read once per block; the gate, the state and the
// level run per frame. The block goes in runs of one gate value: only a run's first frame can
// see the gate rise or fall, the others advance the state alone, in a loop per state.
namespace {

// Frames from k up to end through `step`, two to a loop turn; stops after the frame on which
// `step` answers true. Returns the frame after the last one stepped.
template <class Step>
inline std::int32_t twoAtATime(std::int32_t k, std::int32_t end, const Step& step) {
    for (; k + 2 <= end; k += 2) {
        if (step(k))
            return k + 1;
        if (step(k + 1))
            return k + 2;
    }
    if (k == end)
        return k;
    step(k);
    return k + 1;
}

} // namespace

void Envelope::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* gate = inputs[Input::gate];
    float* out = outputs[Output::level];

    const double attackMultiplier = attackMultiplier_;
    const double decayMultiplier = decayMultiplier_;
    const float sustainLevel = sustainLevel_;
    const double releaseMultiplier = releaseMultiplier_;
    const bool triggerMode = triggerMode_ > 0.5f;

    float previousGate = previousGate_;
    std::int32_t state = state_;
    float attackGap = attackGap_;
    float level = level_;
    float offset = offset_;

    std::int32_t k = 0;
    while (k < frames) {
        const float g = gate[k];
        const double rise = static_cast<double>(g) - previousGate;
        previousGate = g;
        if (rise > 1.5) {
            // A note from silence (gate 0 to 2): attack from wherever the level is.
            state = attack;
            attackGap = 1.0f - level;
        } else if (rise > 0.5 && triggerMode) {
            // A new note over a held one (gate 1 to 2).
            state = retriggerFade;
        }
        if (g < 0.5f)
            state = release;

        // Frames k .. end-1 hold the gate g: no rise, the state moves on its own.
        const std::int32_t end = runEnd(gate, g, k + 1, frames);
        while (k < end) {
            switch (state) {
            case attack: {
                // One frame; true when it reaches the peak (the decay starts on the next).
                const auto step = [&](std::int32_t at) {
                    attackGap = static_cast<float>(attackMultiplier * attackGap);
                    level = 1.0f - attackGap;
                    if (level >= kAttackPeak) {
                        level = kAttackPeak;
                        state = decay;
                        out[at] = level;
                        return true;
                    }
                    out[at] = level;
                    return false;
                };
                k = twoAtATime(k, end, step);
                break;
            }
            case decay: {
                const auto step = [&](std::int32_t at) {
                    level = static_cast<float>(decayMultiplier * level);
                    if (level <= sustainLevel) {
                        level = sustainLevel;
                        state = sustain;
                        out[at] = level;
                        return true;
                    }
                    out[at] = level;
                    return false;
                };
                k = twoAtATime(k, end, step);
                break;
            }
            case sustain:
                for (; k < end; ++k)
                    out[k] = level;
                break;
            case release:
                // Two frames a step: the offset's sign alternates, so the pair takes -offset
                // and then offset, and leaves it as it was.
                for (; k + 2 <= end; k += 2) {
                    level = static_cast<float>(releaseMultiplier * level - offset);
                    out[k] = level;
                    level = static_cast<float>(releaseMultiplier * level + offset);
                    out[k + 1] = level;
                }
                for (; k < end; ++k) {
                    offset = -offset;
                    level = static_cast<float>(releaseMultiplier * level + offset);
                    out[k] = level;
                }
                break;
            default:
                for (; k < end; ++k) {
                    level = static_cast<float>(level * kRetriggerFade);
                    if (level < kRetriggerFloor) {
                        attackGap = 1.0f - level;
                        state = attack; // the attack starts on the next frame
                        out[k++] = level;
                        break;
                    }
                    out[k] = level;
                }
                break;
            }
        }
    }

    previousGate_ = previousGate;
    state_ = state;
    attackGap_ = attackGap;
    level_ = level;
    offset_ = offset;
}

} // namespace talvo
