// Frames per second of run() through the built LV2 bundle, loaded by lilv as an LV2 host loads
// it: asleep and with a held note under factory program 0, at the host block sizes given. The
// same cases as bench/plugin for talvo.so; the difference is the LV2 front end's cost (control
// ports compared, the MIDI sequence read, the run handed to the plug-in object).
#include "tests/lv2/lilv_host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Session {
    std::unique_ptr<lv2host::Bundle> bundle;
    std::unique_ptr<lv2host::Instance> plugin;
    std::vector<float> left, right;

    Session(int blockSize, bool note) {
        std::string error;
        bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
        if (!bundle)
            return;
        plugin = lv2host::Instance::create(*bundle, 44100.0, blockSize, error);
        if (!plugin)
            return;
        plugin->activate();
        left.assign(static_cast<std::size_t>(blockSize), 0.0f);
        right.assign(static_cast<std::size_t>(blockSize), 0.0f);
        if (note)
            plugin->midi().addMidi(0, 0x90, 57, 100);
        plugin->run(std::uint32_t(blockSize), left.data(), right.data());
    }
};

void run(benchmark::State& state, bool note) {
    const int blockSize = static_cast<int>(state.range(0));
    Session session(blockSize, note);
    if (!session.plugin) {
        state.SkipWithError("bundle not loaded");
        return;
    }
    for (auto _ : state) {
        session.plugin->run(std::uint32_t(blockSize), session.left.data(), session.right.data());
        benchmark::DoNotOptimize(session.left.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize, benchmark::Counter::kIsRate);
}

void asleep(benchmark::State& state) {
    run(state, false);
}
void heldNote(benchmark::State& state) {
    run(state, true);
}

BENCHMARK(asleep)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(heldNote)->Arg(64)->Arg(512)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
