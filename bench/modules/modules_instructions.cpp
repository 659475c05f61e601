// Runs one module case for a fixed number of frames, for counting instructions per frame:
//   valgrind --tool=callgrind --toggle-collect="talvo::Oscillator::processBlock*"
//       build/release/bench/modules/modules_instructions pulse 441000
// (talvo::Filter::processBlock* for the filter cases), then divide the reported instruction
// count ("Collected") by the frame count.
// Cases: saw, pulse, pulse_pwm (the width from a 3 Hz sine LFO as in the engine: linear
// between its evaluations), pulse_pwm_smooth (a width offset smooth on every frame),
// saw_vibrato (oscillator at 6900 cents), lowpass_static,
// lowpass_moving, highpass_static, highpass_moving (filter). 44.1 kHz, blocks of 256 frames.
#include "engine/filter.h"
#include "engine/lfo.h"
#include "engine/oscillator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr double kPi = 3.141592653589793;

template <class Module, class Fill> float runCase(Module& module, long frames, Fill fill) {
    std::vector<float> first(kBlock), second(kBlock), out(kBlock);
    talvo::PortList inputs, outputs;
    inputs.ports[0] = first.data();
    inputs.ports[1] = second.data();
    inputs.length = 2;
    outputs.ports[0] = out.data();
    outputs.length = 1;
    float sum = 0.0f;
    for (long start = 0; start < frames; start += kBlock) {
        for (int k = 0; k < kBlock; ++k)
            fill(start + k, first[k], second[k]);
        module.processBlock(inputs, outputs, kBlock);
        sum += out[kBlock - 1];
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CASE FRAMES\n", argv[0]);
        return 2;
    }
    const char* name = argv[1];
    const long frames = std::atol(argv[2]);
    if (frames <= 0) {
        std::fprintf(stderr, "FRAMES must be a positive number\n");
        return 2;
    }
    const auto lfo = [](long n) { return std::sin(2.0 * kPi * 3.0 * n / 44100.0); };
    float result;
    if (std::strncmp(name, "saw", 3) == 0 || std::strncmp(name, "pulse", 5) == 0) {
        talvo::Oscillator osc;
        osc.setupSampleRate(44100.0f);
        osc.setValue(talvo::Oscillator::Setting::waveform, name[0] == 'p' ? 1.0f : 0.0f);
        const bool pwm = std::strcmp(name, "pulse_pwm") == 0;
        const bool smooth = std::strcmp(name, "pulse_pwm_smooth") == 0;
        const bool vibrato = std::strcmp(name, "saw_vibrato") == 0;
        if (!pwm && !smooth && !vibrato && std::strcmp(name, "saw") != 0 &&
            std::strcmp(name, "pulse") != 0) {
            std::fprintf(stderr, "unknown case %s\n", name);
            return 2;
        }
        // The engine's pulse-width path: a sine LFO scaled by a gain, both in single precision.
        talvo::Lfo widthLfo;
        widthLfo.setupSampleRate(44100.0f);
        widthLfo.setValue(talvo::Lfo::Setting::speed, 3.0f);
        std::vector<float> gate(kBlock, 1.0f), lfoOut(kBlock);
        talvo::PortList lfoIn, lfoOutList;
        lfoIn.ports[0] = gate.data();
        lfoIn.length = 1;
        lfoOutList.ports[0] = lfoOut.data();
        lfoOutList.length = 1;
        result = runCase(osc, frames, [&](long n, float& pitch, float& width) {
            if (pwm && n % kBlock == 0)
                widthLfo.processBlock(lfoIn, lfoOutList, kBlock);
            pitch = static_cast<float>(6900.0 + (vibrato ? 30.0 * lfo(n) : 0.0));
            width =
                pwm ? lfoOut[n % kBlock] * 0.8f : static_cast<float>(smooth ? 0.4 * lfo(n) : 0.0);
        });
    } else {
        const bool highPass = std::strncmp(name, "highpass", 8) == 0;
        const bool moving = std::strstr(name, "_moving") != nullptr;
        if (!highPass && std::strncmp(name, "lowpass", 7) != 0) {
            std::fprintf(stderr, "unknown case %s\n", name);
            return 2;
        }
        talvo::Filter filter;
        filter.setupSampleRate(44100.0f);
        filter.setValue(talvo::Filter::Setting::type, highPass ? 1.0f : 0.0f);
        filter.setValue(talvo::Filter::Setting::cutoff, 0.5f);
        filter.setValue(talvo::Filter::Setting::resonance, 0.6f);
        result = runCase(filter, frames, [&](long n, float& audio, float& modulation) {
            audio = static_cast<float>(std::sin(0.05 * n) + 0.3 * std::sin(0.31 * n));
            const double position = std::fmod(8.0 * n / 176400.0, 2.0);
            modulation =
                moving ? static_cast<float>((position < 1.0 ? position : 2.0 - position) - 0.5)
                       : 0.0f;
        });
    }
    std::printf("%s: %ld frames, last values sum %g\n", name, frames, result);
    return 0;
}
