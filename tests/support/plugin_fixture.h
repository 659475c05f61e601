// The built plug-in file (TALVO_PLUGIN_PATH of the test program), loaded once per test program,
// and instances of it made through host/, as a host makes them.
#pragma once

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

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

// A created instance, not started. A file that makes none fails the test here (by throwing), so
// the caller never holds a null instance.
inline std::unique_ptr<host::Plugin> makePlugin(const host::HostConfig& config = {}) {
    std::string error;
    auto plugin = host::Plugin::create(pluginLibrary(), config, error);
    if (!plugin)
        throw std::runtime_error("no instance: " + error);
    return plugin;
}

// A created instance, started: opened, rate and block size set, switched on.
inline std::unique_ptr<host::Plugin> startedPlugin(float rate = 44100.0f, int blockSize = 512) {
    auto plugin = makePlugin();
    plugin->start(rate, blockSize);
    return plugin;
}

// Two host output arrays of `frames` floats, each followed by guard frames that no call may touch.
struct OutputArrays {
    static constexpr int kGuard = 16;
    static constexpr float kGuardValue = -123.0f;
    explicit OutputArrays(int frames, float fill = 0.0f)
        : frames(frames), left(frames + kGuard, kGuardValue), right(frames + kGuard, kGuardValue) {
        std::fill(left.begin(), left.begin() + frames, fill);
        std::fill(right.begin(), right.begin() + frames, fill);
        pointers[0] = left.data();
        pointers[1] = right.data();
    }
    float** get() { return pointers; }
    bool all(float value) const {
        for (int k = 0; k < frames; ++k)
            if (left[k] != value || right[k] != value)
                return false;
        return true;
    }
    bool guardsIntact() const {
        for (int k = frames; k < frames + kGuard; ++k)
            if (left[k] != kGuardValue || right[k] != kGuardValue)
                return false;
        return true;
    }
    int frames;
    std::vector<float> left, right;
    float* pointers[2];
};

} // namespace test_support
