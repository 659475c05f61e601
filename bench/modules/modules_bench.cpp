// Cost per frame of one oscillator and of the filter at 44.1 kHz, in blocks of 256 frames.
// Run: build/release/bench/modules/modules_bench
// The "frame" counter is the time per frame.
#include "engine/filter.h"
#include "engine/oscillator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr int kSignalLength = 44100 * 4; // four seconds of modulation, then it repeats
constexpr double kPi = 3.141592653589793;

struct Signals {
    std::vector<float> first, second, out;
    talvo::PortList inputs, outputs;
    // The inputs are one block longer than the repeat length because 176400 is not a multiple of
    // 256: the last block starts at frame 176384 and reads up to 176640. The port lists point into
    // this object's vectors, so a copy would still use the original's buffers.
    Signals() : first(kSignalLength + kBlock), second(kSignalLength + kBlock), out(kBlock) {
        inputs.length = 2;
        outputs.length = 1;
        outputs.ports[0] = out.data();
    }
    // Points the inputs at the block starting at `frame`.
    void at(int frame) {
        inputs.ports[0] = first.data() + frame;
        inputs.ports[1] = second.data() + frame;
    }
};

// Works for a module with two inputs and one output. The inputs are computed beforehand, so the
// loop times only the block call and the moving of two pointers.
template <class Module> void runBlocks(benchmark::State& state, Module& module, Signals& s) {
    int frame = 0;
    for (auto _ : state) {
        s.at(frame);
        module.processBlock(s.inputs, s.outputs, kBlock);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
        frame += kBlock;
        if (frame >= kSignalLength)
            frame = 0;
    }
    // This flag multiplies the value by the iteration count itself, so kBlock is given for one
    // iteration only. Inverted, the result is time per frame.
    state.counters["frame"] = benchmark::Counter(
        kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Modulation { none, pulseWidth, vibrato };

void oscillator(benchmark::State& state, float waveform, Modulation modulation) {
    const float cents = static_cast<float>(state.range(0));
    talvo::Oscillator osc;
    osc.setupSampleRate(44100.0f);
    osc.setValue(talvo::Oscillator::Setting::waveform, waveform);
    Signals s;
    for (int n = 0; n < kSignalLength + kBlock; ++n) {
        const double lfo = std::sin(2.0 * kPi * 3.0 * n / 44100.0);
        // The first input is the pitch in cents, swinging 30 either way with vibrato; the second
        // is the width offset, up to 0.4 either way. Both follow a 3 Hz sine.
        s.first[n] = cents + (modulation == Modulation::vibrato ? 30.0f * lfo : 0.0f);
        s.second[n] = modulation == Modulation::pulseWidth ? static_cast<float>(0.4 * lfo) : 0.0f;
    }
    runBlocks(state, osc, s);
}

void filter(benchmark::State& state, bool highPass, bool moving) {
    talvo::Filter filter;
    filter.setupSampleRate(44100.0f);
    filter.setValue(talvo::Filter::Setting::type, highPass ? 1.0f : 0.0f);
    filter.setValue(talvo::Filter::Setting::cutoff, 0.5f);
    filter.setValue(talvo::Filter::Setting::resonance, 0.6f);
    Signals s;
    for (int n = 0; n < kSignalLength + kBlock; ++n) {
        s.first[n] = static_cast<float>(std::sin(0.05 * n) + 0.3 * std::sin(0.31 * n));
        // A triangle over the whole cutoff range, four round trips: several indices per frame.
        const double position = std::fmod(8.0 * n / kSignalLength, 2.0);
        // Runs from -0.5 at n = 0 up to 0.5 at n = 22050 and back at n = 44100, one round trip per
        // second, around the cutoff setting of 0.5.
        s.second[n] =
            moving ? static_cast<float>((position < 1.0 ? position : 2.0 - position) - 0.5) : 0.0f;
    }
    runBlocks(state, filter, s);
}

} // namespace

// The arguments are pitches in cents: 6900 is about 440 Hz, 3600 about 65 Hz and 10000 about 2637
// Hz.
BENCHMARK_CAPTURE(oscillator, saw, 0.0f, Modulation::none)->Arg(6900)->Arg(3600)->Arg(10000);
BENCHMARK_CAPTURE(oscillator, pulse, 1.0f, Modulation::none)->Arg(6900)->Arg(3600)->Arg(10000);
BENCHMARK_CAPTURE(oscillator, pulse_pwm, 1.0f, Modulation::pulseWidth)->Arg(6900)->Arg(3600);
BENCHMARK_CAPTURE(oscillator, saw_vibrato, 0.0f, Modulation::vibrato)->Arg(6900);
BENCHMARK_CAPTURE(filter, lowpass_static, false, false);
BENCHMARK_CAPTURE(filter, lowpass_moving, false, true);
BENCHMARK_CAPTURE(filter, highpass_static, true, false);
BENCHMARK_CAPTURE(filter, highpass_moving, true, true);

BENCHMARK_MAIN();
