// A whole voice played through the built plug-in file, as a host plays it: a patch of all 61
// parameters, MIDI events at their frames, blocks of processReplacing, and what came out.
#pragma once

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

struct Event {
    std::int32_t frame;
    std::uint8_t status, data1, data2;
};

inline host::Library& pluginLibrary() {
    static std::unique_ptr<host::Library> library = [] {
        std::string error;
        auto loaded = host::Library::open(TALVO_PLUGIN_PATH, error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded;
    }();
    if (!library)
        throw std::runtime_error("plug-in file not loaded");
    return *library;
}

class Voice {
public:
    explicit Voice(const Patch& patch) : left_(kBlock), right_(kBlock) {
        std::string error;
        plugin_ = host::Plugin::create(pluginLibrary(), host::HostConfig{}, error);
        if (!plugin_) {
            ADD_FAILURE() << error;
            return;
        }
        plugin_->start(kRate, kBlock);
        for (int i = 0; i < 61; ++i)
            plugin_->setParameter(i, patch[static_cast<std::size_t>(i)]);
    }
    bool loaded() const { return plugin_ != nullptr; }
    host::Plugin& plugin() { return *plugin_; }

    // One block with the given events; its left channel is appended to out().
    void block(const std::vector<Event>& events = {}) {
        if (!plugin_)
            return;
        if (!events.empty()) {
            host::MidiEvents list;
            for (const Event& e : events)
                list.add(e.frame, e.status, e.data1, e.data2);
            plugin_->processEvents(list.get());
        }
        std::fill(left_.begin(), left_.end(), 99.0f);
        std::fill(right_.begin(), right_.end(), -99.0f);
        float* outputs[2] = {left_.data(), right_.data()};
        plugin_->processReplacing(nullptr, outputs, kBlock);
        out_.insert(out_.end(), left_.begin(), left_.end());
        sameChannels_ = sameChannels_ && left_ == right_;
    }
    void blocks(int count) {
        for (int b = 0; b < count; ++b)
            block();
    }
    // Blocks until out() holds at least `frames` frames.
    void renderTo(std::size_t frames) {
        while (plugin_ && out_.size() < frames)
            block();
    }

    const std::vector<float>& out() const { return out_; }
    bool sameChannels() const { return sameChannels_; }

private:
    std::unique_ptr<host::Plugin> plugin_;
    std::vector<float> left_, right_;
    std::vector<float> out_;
    bool sameChannels_ = true;
};

inline Event noteOn(std::int32_t frame, int note, int velocity = 100) {
    return {frame, 0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
}
inline Event noteOff(std::int32_t frame, int note) {
    return {frame, 0x80, static_cast<std::uint8_t>(note), 0};
}
inline Event controller(std::int32_t frame, int number, int value) {
    return {frame, 0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)};
}
inline Event bend(std::int32_t frame, int lsb, int msb) {
    return {frame, 0xE0, static_cast<std::uint8_t>(lsb), static_cast<std::uint8_t>(msb)};
}

// Times (in frames, fractional) at which the signal rises through zero in [from, to). A
// crossing counts only after the signal has been well below zero since the last one, so that
// the ripple beside a sawtooth's edge is not taken for a period.
inline std::vector<double> risingZeros(const std::vector<float>& x, std::size_t from,
                                       std::size_t to) {
    to = std::min(to, x.size());
    float peak = 0.0f;
    for (std::size_t k = from; k < to; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    const float armBelow = -0.25f * peak;
    std::vector<double> times;
    bool armed = false;
    for (std::size_t k = from + 1; k < to; ++k) {
        armed = armed || x[k - 1] < armBelow;
        if (armed && x[k - 1] < 0.0f && x[k] >= 0.0f) {
            times.push_back(static_cast<double>(k - 1) +
                            static_cast<double>(x[k - 1]) / (x[k - 1] - x[k]));
            armed = false;
        }
    }
    return times;
}

// Mean frequency over [from, to), in Hz.
inline double frequency(const std::vector<float>& x, std::size_t from, std::size_t to) {
    const std::vector<double> zeros = risingZeros(x, from, to);
    if (zeros.size() < 2)
        return 0.0;
    return (zeros.size() - 1) * static_cast<double>(kRate) / (zeros.back() - zeros.front());
}

// Frequency over each run of `span` periods in [from, to), with the time (frames) at which the
// run ends. One period alone reads a few cents off: the band-limited wave's shape near its
// crossing moves with its phase against the frames.
struct Period {
    double start, end;
    double hz;
};
inline std::vector<Period> periods(const std::vector<float>& x, std::size_t from, std::size_t to,
                                   std::size_t span = 4) {
    const std::vector<double> zeros = risingZeros(x, from, to);
    std::vector<Period> result;
    for (std::size_t i = span; i < zeros.size(); ++i)
        result.push_back({zeros[i - span], zeros[i],
                          static_cast<double>(kRate) * span / (zeros[i] - zeros[i - span])});
    return result;
}

inline double cents(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

} // namespace voice
