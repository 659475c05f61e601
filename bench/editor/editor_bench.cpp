// Milliseconds to open the editor of the built plug-in (effEditOpen and the first effEditIdle,
// which draws the whole panel) and close it again, at each scale: after a first opening at that
// scale (the scaled images are kept while an instance lives), and as the first opening of a new
// instance when no other lives (the 2x set decoded and resampled). Headless: bitmaps and
// drawing, without a window system.
#include "host/host.h"
#include "platform/vst2/editor_scale_message.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void openAndClose(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    std::string error;
    auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
    auto plugin = library ? host::Plugin::create(*library, host::HostConfig{}, error) : nullptr;
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->start(44100.0f, 512);
    if (plugin->dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector,
                         vst2::kEditorScaleValue, nullptr, float(percent)) != 1) {
        state.SkipWithError("the editor did not take the scale");
        return;
    }
    plugin->dispatch(vst2::effEditOpen);
    plugin->dispatch(vst2::effEditIdle);
    plugin->dispatch(vst2::effEditClose);
    for (auto _ : state) {
        plugin->dispatch(vst2::effEditOpen);
        plugin->dispatch(vst2::effEditIdle);
        plugin->dispatch(vst2::effEditClose);
        plugin->clearCalls();
    }
}

void firstOpening(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    std::string error;
    auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
    if (!library) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
        if (!plugin) {
            state.SkipWithError(error.c_str());
            return;
        }
        plugin->dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector,
                         vst2::kEditorScaleValue, nullptr, float(percent));
        plugin->dispatch(vst2::effEditOpen);
        plugin->dispatch(vst2::effEditIdle);
        plugin->dispatch(vst2::effEditClose);
    }
}

void atEveryScale(benchmark::internal::Benchmark* b) {
    for (int percent = 100; percent <= 200; percent += 25)
        b->Arg(percent);
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(firstOpening)->Apply(atEveryScale);
BENCHMARK(openAndClose)->Apply(atEveryScale);

} // namespace

BENCHMARK_MAIN();
