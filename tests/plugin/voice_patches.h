// Patches for whole-voice tests and benches: all 61 parameters as a host would send them,
// and the catalogue's mappings that the tests need to predict what they hear.
#pragma once

#include "params/param_id.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace voice {

using namespace talvo; // the parameter names

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

using Patch = std::array<float, kNumParameters>;

// One sawtooth oscillator at unit gain through the wide-open low-pass filter, no modulation,
// fixed velocity gain; the amplitude envelope as given.
inline Patch plainPatch() {
    Patch p{};
    p.fill(0.0f);
    const float unitGain = static_cast<float>(1.5 / 1.8); // 10^(1.8 v) * 0.031622776 = 1
    p[kOsc1Waveform] = 0.0f;
    p[kOsc1Pulsewidth] = 0.5f;
    p[kOsc1Transpose] = 0.5f;
    p[kOsc1FineTune] = 0.5f;
    p[kOsc1Level] = unitGain;
    p[kOsc1OnOff] = 1.0f;
    for (ParamId i : {kOsc2Waveform, kOsc3Waveform})
        p[i] = 0.0f;
    for (ParamId i : {kOsc2Pulsewidth, kOsc2Transpose, kOsc2FineTune, kOsc3Pulsewidth,
                      kOsc3Transpose, kOsc3FineTune})
        p[i] = 0.5f;
    p[kOsc2OnOff] = 0.0f;
    p[kOsc3OnOff] = 0.0f;
    p[kLfo1Speed] = 0.5f;
    p[kNoiseOnOff] = 0.0f;
    p[kDcfType] = 0.0f; // low-pass
    p[kCutoffFrequency] = 1.0f;
    p[kQ] = 0.0f;
    p[kDcfEnvDepth] = 0.5f; // no filter envelope
    for (ParamId i : {kDcfAttack, kDcfDecay, kDcfSustain, kDcfRelease})
        p[i] = 0.5f;
    p[kAttack] = 0.0f;
    p[kDecay] = 0.5f;
    p[kSustain] = 1.0f;
    p[kRelease] = 0.3f;
    p[kLfo2Speed] = 0.5f;
    p[kVolume] = unitGain;
    p[kOsc1PitchBendRange] = 0.5f;
    p[kOsc2PitchBendRange] = 0.5f;
    p[kOsc3PitchBendRange] = 0.5f;
    // No bend, wheel or velocity on the cutoff.
    for (ParamId i : {kPitchBendCutoff, kModWheelCutoff, kVelocityCutoff})
        p[i] = 0.5f;
    p[kVelocityCurve] = 0.0f; // fixed gain 0.8
    return p;
}

// Engine values the catalogue maps the patch to, computed here as a musician's reference.
inline double attackSeconds(float v) {
    return 0.001 * std::pow(4999.0, static_cast<double>(v));
}
inline double decaySeconds(float v) {
    return 0.005 * std::pow(799.0, static_cast<double>(v));
}
inline double releaseSeconds(float v) {
    return 0.005 * std::pow(599.0, static_cast<double>(v));
}
inline double sustainLevel(float v) {
    return 0.898 * static_cast<double>(v) + 0.002;
}
// The normalised value that plays a whole number of semitones (transpose or bend range).
inline float semitones(int steps) {
    return static_cast<float>(0.5 + steps / 48.0);
}
// The normalised LFO rate for a speed in Hz.
inline float lfoRate(double hz) {
    return static_cast<float>(std::log(hz / 0.01) / std::log(2000.0));
}

// Every module at work: three pulse oscillators with pulse-width modulation and vibrato, noise,
// a resonant filter moved by its envelope, LFO 2, velocity, wheel and bend, portamento.
inline Patch fullPatch() {
    Patch p = plainPatch();
    // The oscillators' groups are alike, one group apart; their depths sit side by side.
    const int group = kOsc2Waveform - kOsc1Waveform;
    for (int osc = 0; osc < 3; ++osc) {
        p[kOsc1Waveform + group * osc] = 1.0f; // pulse
        p[kOsc1Pulsewidth + group * osc] = 0.3f;
        p[kOsc1Level + group * osc] = 0.6f;
        p[kOsc1OnOff + group * osc] = 1.0f;
        p[kOsc1LfoPwm + osc] = 0.6f;   // LFO 1 on the width
        p[kOsc1LfoMod + osc] = 0.1f;   // vibrato
        p[kOsc1ModWheel + osc] = 0.3f; // wheel vibrato
        p[kOsc1PitchBendRange + osc] = semitones(2);
    }
    p[kOsc2Transpose] = semitones(7);
    p[kOsc3FineTune] = 0.6f;
    p[kLfo1Waveform] = 0.25f; // LFO 1 saw
    p[kLfo1Speed] = lfoRate(5.0);
    p[kNoiseLevel] = 0.4f;
    p[kNoiseOnOff] = 1.0f;
    p[kCutoffFrequency] = 0.4f;
    p[kQ] = 0.6f;
    p[kDcfEnvDepth] = 0.8f;
    p[kDcfAttack] = 0.2f;
    p[kDcfDecay] = 0.4f;
    p[kDcfSustain] = 0.3f;
    p[kDcfRelease] = 0.3f;
    p[kAttack] = 0.2f;
    p[kDecay] = 0.3f;
    p[kSustain] = 0.6f;
    p[kRelease] = 0.2f;
    p[kLfo2Mode] = 1.0f;     // LFO 2 restarts on notes
    p[kLfo2Waveform] = 0.5f; // triangle
    p[kLfo2Speed] = lfoRate(3.0);
    p[kDcfLfoDepth] = 0.3f; // LFO 2 on the cutoff
    p[kPortamentoOnOff] = 1.0f;
    p[kPortamentoSpeed] = 0.5f;
    p[kPitchBendCutoff] = 0.7f;
    p[kModWheelCutoff] = 0.7f;
    p[kVelocityCurve] = 1.0f;
    p[kVelocityCutoff] = 0.7f;
    return p;
}

} // namespace voice
