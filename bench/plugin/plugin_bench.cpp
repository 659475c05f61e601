// Frames per second of processReplacing through the built plug-in: asleep (no note since start),
// and awake with a held note under factory program 0, at the host block sizes given.
#include "host/host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The plug-in is declared after the library it comes from, so it is destroyed first. The outputs
// array points into left and right, so a Session must not be copied.
struct Session {
    std::unique_ptr<host::Library> library;
    std::unique_ptr<host::Plugin> plugin;
    std::vector<float> left, right;
    float* outputs[2] = {};

    // If loading or creation fails, plugin stays null, and run() must test it before use.
    Session(int blockSize, bool note) {
        std::string error;
        library = host::Library::open(TALVO_PLUGIN_PATH, error);
        if (!library)
            return;
        plugin = host::Plugin::create(*library, host::HostConfig{}, error);
        if (!plugin)
            return;
        plugin->start(44100.0f, blockSize);
        plugin->dispatch(vst2::effSetProgram, 0, 0);
        left.assign(static_cast<std::size_t>(blockSize), 0.0f);
        right.assign(static_cast<std::size_t>(blockSize), 0.0f);
        outputs[0] = left.data();
        outputs[1] = right.data();
        // The note comes after the start and the program choice. No note-off follows, so the note
        // stays held throughout the measurement; the first timed block is the first one processed
        // after it.
        if (note) {
            host::MidiEvents events;
            events.add(0, 0x90, 57, 100);
            plugin->processEvents(events.get());
        }
    }
};

void run(benchmark::State& state, bool note) {
    const int blockSize = static_cast<int>(state.range(0));
    Session session(blockSize, note);
    if (!session.plugin) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    for (auto _ : state) {
        session.plugin->processReplacing(nullptr, session.outputs, blockSize);
        // Clears the host's call record in each iteration; the clearing is part of the measured
        // time.
        session.plugin->clearCalls();
        benchmark::DoNotOptimize(session.left.data());
    }
    // Items are frames, so the library's items per second and the counter below give the same
    // figure.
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
