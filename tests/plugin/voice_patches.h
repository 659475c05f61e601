// Patches for whole-voice tests and benches: all 61 parameters as a host would send them,
// and the catalogue's mappings that the tests need to predict what they hear.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace voice {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

using Patch = std::array<float, 61>;

// Parameter indices used by the tests.
enum Param : int {
    osc1Waveform = 0,
    osc1Transpose = 2,
    osc1FineTune = 3,
    osc1Level = 4,
    osc1On = 5,
    osc2On = 11,
    osc3On = 17,
    lfo1Waveform = 19,
    lfo1Speed = 20,
    osc1LfoMod = 24,
    noiseOn = 28,
    cutoff = 30,
    resonance = 31,
    envDepth = 32,
    attack = 37,
    decay = 38,
    sustain = 39,
    release = 40,
    volume = 45,
    portamentoOn = 46,
    portamentoSpeed = 47,
    triggerMode = 48,
    osc1BendRange = 50,
    osc1ModWheel = 54,
    velocityCurve = 58,
};

// One sawtooth oscillator at unit gain through the wide-open low-pass filter, no modulation,
// fixed velocity gain; the amplitude envelope as given.
inline Patch plainPatch() {
    Patch p{};
    p.fill(0.0f);
    const float unitGain = static_cast<float>(1.5 / 1.8); // 10^(1.8 v) * 0.031622776 = 1
    p[osc1Waveform] = 0.0f;
    p[1] = 0.5f;
    p[osc1Transpose] = 0.5f;
    p[osc1FineTune] = 0.5f;
    p[osc1Level] = unitGain;
    p[osc1On] = 1.0f;
    for (int i : {6, 12})
        p[i] = 0.0f;
    for (int i : {7, 8, 9, 13, 14, 15})
        p[i] = 0.5f;
    p[osc2On] = 0.0f;
    p[osc3On] = 0.0f;
    p[lfo1Speed] = 0.5f;
    p[noiseOn] = 0.0f;
    p[29] = 0.0f; // low-pass
    p[cutoff] = 1.0f;
    p[resonance] = 0.0f;
    p[envDepth] = 0.5f; // no filter envelope
    for (int i : {33, 34, 35, 36})
        p[i] = 0.5f;
    p[attack] = 0.0f;
    p[decay] = 0.5f;
    p[sustain] = 1.0f;
    p[release] = 0.3f;
    p[43] = 0.5f;
    p[volume] = unitGain;
    p[osc1BendRange] = 0.5f;
    p[51] = 0.5f;
    p[52] = 0.5f;
    for (int i : {53, 57, 59}) // no bend, wheel or velocity on the cutoff
        p[i] = 0.5f;
    p[velocityCurve] = 0.0f; // fixed gain 0.8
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
    for (int osc = 0; osc < 3; ++osc) {
        p[static_cast<std::size_t>(6 * osc)] = 1.0f;     // pulse
        p[static_cast<std::size_t>(6 * osc + 1)] = 0.3f; // width
        p[static_cast<std::size_t>(6 * osc + 4)] = 0.6f; // level
        p[static_cast<std::size_t>(6 * osc + 5)] = 1.0f; // on
        p[static_cast<std::size_t>(21 + osc)] = 0.6f;    // LFO 1 on the width
        p[static_cast<std::size_t>(24 + osc)] = 0.1f;    // vibrato
        p[static_cast<std::size_t>(54 + osc)] = 0.3f;    // wheel vibrato
        p[static_cast<std::size_t>(osc1BendRange + osc)] = semitones(2);
    }
    p[8] = semitones(7);
    p[15] = 0.6f;
    p[19] = 0.25f; // LFO 1 saw
    p[lfo1Speed] = lfoRate(5.0);
    p[27] = 0.4f; // noise level
    p[noiseOn] = 1.0f;
    p[cutoff] = 0.4f;
    p[resonance] = 0.6f;
    p[envDepth] = 0.8f;
    p[33] = 0.2f;
    p[34] = 0.4f;
    p[35] = 0.3f;
    p[36] = 0.3f;
    p[attack] = 0.2f;
    p[decay] = 0.3f;
    p[sustain] = 0.6f;
    p[release] = 0.2f;
    p[41] = 1.0f; // LFO 2 restarts on notes
    p[42] = 0.5f; // triangle
    p[43] = lfoRate(3.0);
    p[44] = 0.3f; // LFO 2 on the cutoff
    p[portamentoOn] = 1.0f;
    p[portamentoSpeed] = 0.5f;
    p[53] = 0.7f;
    p[57] = 0.7f;
    p[velocityCurve] = 1.0f;
    p[59] = 0.7f;
    return p;
}

} // namespace voice
