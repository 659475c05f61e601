// What the fuzz targets share: the plug-in object linked into the target (so that its code is
// instrumented for coverage) behind the same host calls a DAW makes, output arrays with a guard
// behind the frames the plug-in may write, and a reader of the fuzzer's bytes.
#pragma once

#include "host/host.h"
#include "shell/synth_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// A fault the sanitizers cannot see (a broken promise of the plug-in): stop here, so that the
// fuzzer keeps the input.
inline void require(bool ok) {
    if (!ok)
        std::abort();
}

// Louder than any sound the parameters' ranges allow (the front ends clamp every value into
// them), so only a level that runs away passes it: the oscillators and the noise together stay
// within a few units, and each of the filter's two sections gains at most about 58 on any input
// (the sum of its impulse response at the highest resonance, q = 20), the cascade under 3400.
// The loudest the LV2 target found in 24 minutes peaked near 25, the CLAP target's near 50.
constexpr float kPeakBound = 1.0e5f;

// The parameter "Release" (0 .. 1) and the frames after which the engine has to be asleep once
// every key is up: 4.8 release times (0.005 * 599^release seconds), one frame of rounding and
// one host block.
constexpr int kRelease = 40;
inline long sleepDeadline(float release, float rate, int block) {
    const double seconds = 0.005 * std::pow(599.0, double(release));
    return long(seconds * double(rate) * 4.8) + 1 + block;
}

inline vst2::AEffect* VST_CALLBACK linkedEntry(vst2::HostCallback audioMaster) {
    return talvo::createEffect(audioMaster);
}

inline const host::Library& linkedPlugin() {
    static const std::unique_ptr<host::Library> library =
        host::Library::inProcess(&linkedEntry, "talvo (linked in)");
    return *library;
}

// A new instance, started as a host starts it (effOpen, rate, block size, switched on).
inline std::unique_ptr<host::Plugin> startedPlugin(float rate = 44100.0f,
                                                   vst2::VstInt32 blockSize = 512) {
    std::string error;
    auto plugin = host::Plugin::create(linkedPlugin(), host::HostConfig{}, error);
    require(plugin != nullptr);
    plugin->start(rate, blockSize);
    return plugin;
}

class Outputs {
public:
    static constexpr int kGuard = 32;
    static constexpr float kGuardValue = -7.25e11f;

    // Both channels `frames` long, holding `fill` (what an adding process call adds to).
    void prepare(int frames, float fill) {
        frames_ = frames;
        for (auto& channel : channels_) {
            channel.assign(std::size_t(frames) + kGuard, kGuardValue);
            std::fill(channel.begin(), channel.begin() + frames, fill);
        }
        pointers_[0] = channels_[0].data();
        pointers_[1] = channels_[1].data();
    }
    float** get() { return pointers_; }
    bool guardIntact() const {
        for (const auto& channel : channels_)
            for (int k = frames_; k < frames_ + kGuard; ++k)
                if (channel[std::size_t(k)] != kGuardValue)
                    return false;
        return true;
    }
    bool finite() const {
        for (const auto& channel : channels_)
            for (int k = 0; k < frames_; ++k)
                if (!std::isfinite(channel[std::size_t(k)]))
                    return false;
        return true;
    }
    float peak() const {
        float level = 0.0f;
        for (const auto& channel : channels_)
            for (int k = 0; k < frames_; ++k)
                level = std::max(level, std::abs(channel[std::size_t(k)]));
        return level;
    }
    bool silent() const {
        for (const auto& channel : channels_)
            for (int k = 0; k < frames_; ++k)
                if (channel[std::size_t(k)] != 0.0f)
                    return false;
        return true;
    }

private:
    std::vector<float> channels_[2];
    float* pointers_[2] = {};
    int frames_ = 0;
};

// Reads the fuzzer's bytes front to back; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t u16() {
        const unsigned low = byte();
        return std::uint16_t(low | unsigned(byte()) << 8);
    }
    std::int32_t i32() {
        const std::uint32_t low = u16();
        return std::int32_t(low | std::uint32_t(u16()) << 16);
    }
    float rawFloat() { // any bit pattern: NaN, infinities, denormals, huge values
        const std::uint32_t bits = std::uint32_t(i32());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double rawDouble() { // likewise
        const std::uint64_t low = std::uint32_t(i32());
        const std::uint64_t bits = low | std::uint64_t(std::uint32_t(i32())) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace fuzz
