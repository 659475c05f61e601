// Parameter changes reach the open editor without allocating: host automation, a program change
// and a resume run by the render pass itself on the audio thread. This executable defines malloc
// and its relatives (tests/support), so the dlopened plug-in file's allocations are counted too.
#include "host/host.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

long countedAllocations(const std::function<void()>& work) {
    test_support::ProcessAllocations counted;
    work();
    return counted.stop();
}

TEST(EditorAllocation, ParameterChangesReachTheOpenPanelWithoutAllocating) {
    std::string error;
    auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
    ASSERT_TRUE(library) << error;
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    ASSERT_TRUE(plugin) << error;
    plugin->start(44100.0f, 512);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    plugin->dispatch(vst2::effEditIdle);
    EXPECT_GT(countedAllocations([&] {
                  plugin->dispatch(vst2::effEditClose);
                  plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr);
              }),
              47)
        << "the plug-in file's allocations are not counted";

    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    plugin->clearCalls();
    const long counted = countedAllocations([&] {
        for (int index = 0; index < 61; ++index)
            plugin->setParameter(index, 0.37f);
        plugin->dispatch(vst2::effSetProgram, 0, 7);
        plugin->processReplacing(nullptr, outputs, 512);
        plugin->config().sampleRate = 48000.0f; // the render pass's own check resumes
        plugin->processReplacing(nullptr, outputs, 512);
    });
    EXPECT_EQ(counted, 0);
    EXPECT_GT(plugin->countCalls(vst2::audioMasterGetSampleRate), 0);
    plugin->dispatch(vst2::effEditIdle);
    plugin->dispatch(vst2::effEditClose);
}

} // namespace
