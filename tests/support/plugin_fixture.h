// Loads the built plug-in file once per test program and makes instances of it through host/.
#pragma once

#include "host/host.h"
#include "tests/support/plugin_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace boundary {

using test_support::pluginLibrary;

inline std::unique_ptr<host::Plugin> makePlugin(const host::HostConfig& config = {}) {
    std::string error;
    auto plugin = host::Plugin::create(pluginLibrary(), config, error);
    EXPECT_TRUE(plugin) << error;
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

} // namespace boundary
