// Render cost of a full voice per second of audio at 44100 Hz, through the built plug-in file:
// three pulse oscillators with pulse-width modulation and vibrato, noise, a resonant filter
// moved by its envelope and LFO 2, both envelopes and both LFOs running, portamento on. A new
// note every half second keeps the envelopes, the glide and the filter moving. The reported
// time is per second of audio; "realtime" is how many voices one core could run.
#include "host/host.h"
#include "tests/plugin/voice_patches.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSecond = static_cast<int>(voice::kRate);

void fullVoice(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    std::string error;
    auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
    auto plugin = library ? host::Plugin::create(*library, host::HostConfig{}, error) : nullptr;
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->start(voice::kRate, blockSize);
    const voice::Patch patch = voice::fullPatch();
    for (int i = 0; i < talvo::kNumParameters; ++i)
        plugin->setParameter(i, patch[static_cast<std::size_t>(i)]);
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
    float* outputs[2] = {left.data(), right.data()};
    const int notes[] = {48, 55, 51, 58};
    host::MidiEvents events;

    int note = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kSecond; frame += blockSize) {
            if (frame % (kSecond / 2) < blockSize) {
                events.clear();
                events.add(0, 0x80, static_cast<std::uint8_t>(notes[note % 4]), 0);
                ++note;
                events.add(1, 0x90, static_cast<std::uint8_t>(notes[note % 4]), 100);
                events.add(2, 0xE0, 0, static_cast<std::uint8_t>(48 + 16 * (note % 3)));
                plugin->processEvents(events.get());
            }
            plugin->processReplacing(nullptr, outputs, blockSize);
        }
        benchmark::DoNotOptimize(left.data());
        plugin->clearCalls();
    }
    float peak = 0.0f;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    if (!(peak > 0.0f))
        state.SkipWithError("the voice was silent: nothing measured");
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(fullVoice)->ArgName("block")->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
