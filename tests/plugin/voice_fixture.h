// A whole voice played through the built plug-in file, as a host plays it: a patch of all 61
// parameters, MIDI events at their frames, blocks of processReplacing, and what came out.
#pragma once

#include "host/host.h"
#include "tests/plugin/voice_patches.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voice {

struct Event {
    std::int32_t frame;
    std::uint8_t status, data1, data2;
};

using test_support::pluginLibrary;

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
        for (int i = 0; i < kNumParameters; ++i)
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

// The engine's frequency of a pitch in cents: 0 cents is 8.175 Hz.
inline double engineHz(double cents) {
    return 8.175 * std::pow(2.0, cents / 1200.0);
}

// The frequency of a steady note over [from, to), in Hz: the slope of a least-squares line
// through its rising zero crossings, which evens out the scatter of each crossing.
inline double steadyHz(const std::vector<float>& x, std::size_t from, std::size_t to) {
    const std::vector<double> zeros = risingZeros(x, from, to);
    const double n = static_cast<double>(zeros.size());
    if (zeros.size() < 3)
        return 0.0;
    double sumI = 0.0, sumT = 0.0, sumII = 0.0, sumIT = 0.0;
    for (std::size_t i = 0; i < zeros.size(); ++i) {
        const double index = static_cast<double>(i);
        sumI += index;
        sumT += zeros[i];
        sumII += index * index;
        sumIT += index * zeros[i];
    }
    const double framesPerPeriod = (n * sumIT - sumI * sumT) / (n * sumII - sumI * sumI);
    return static_cast<double>(kRate) / framesPerPeriod;
}

} // namespace voice
