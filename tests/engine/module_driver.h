// Feeds a module its input buffers and collects its output, one block at a time.
#pragma once

#include "engine/allocation.h"
#include "engine/signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace talvo::testing {

struct TwoInOneOut {
    explicit TwoInOneOut(std::int32_t frames) : first(frames), second(frames), out(frames) {
        inputs.ports[0] = first.data();
        inputs.ports[1] = second.data();
        inputs.length = 2;
        outputs.ports[0] = out.data();
        outputs.length = 1;
    }
    std::vector<float> first, second, out;
    PortList inputs, outputs;
};

// Runs `frames` frames through `module` in blocks of `block`; in0 and in1 give the inputs of
// frame n (counted from the call).
template <class Module, class In0, class In1>
std::vector<float> run(Module& module, std::int32_t frames, In0 in0, In1 in1,
                       std::int32_t block = 64) {
    TwoInOneOut io(block);
    std::vector<float> result;
    result.reserve(frames);
    for (std::int32_t start = 0; start < frames; start += block) {
        const std::int32_t n = frames - start < block ? frames - start : block;
        for (std::int32_t k = 0; k < n; ++k) {
            io.first[k] = in0(start + k);
            io.second[k] = in1(start + k);
        }
        module.processBlock(io.inputs, io.outputs, n);
        result.insert(result.end(), io.out.begin(), io.out.begin() + n);
    }
    return result;
}

inline auto constant(float value) {
    return [value](std::int32_t) { return value; };
}

// A `Module` whose table allocation fails says it is not ready and writes silence over what its
// output held, before and after it is given a sample rate.
template <class Module> void expectNotReadyAndSilentWithoutItsTable() {
    failEngineAllocationAfter(1);
    Module module;
    failEngineAllocationAfter(0);
    EXPECT_FALSE(module.ready());
    module.setupSampleRate(44100.0f);
    TwoInOneOut io(16);
    io.out.assign(16, 1.0f);
    module.processBlock(io.inputs, io.outputs, 16);
    for (float v : io.out)
        EXPECT_EQ(v, 0.0f);
}

} // namespace talvo::testing
