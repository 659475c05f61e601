// Nothing allocates while processEvents and the process calls run. This executable defines malloc
// and its relatives itself (tests/support), so every allocation in the process is counted, those
// made inside the dlopened plug-in file included.
#include "tests/support/plugin_fixture.h"

#include "tests/support/allocation_counter.h"
#include "tuning/tuning_payload.h"

#include <string>

namespace {

using Counted = test_support::ProcessAllocations;

class AudioThreadAllocation : public testing::Test {
protected:
    void SetUp() override {
        if (!test_support::allocationCountingAvailable())
            GTEST_SKIP() << "allocations are counted only without the address sanitizer";
    }
};

TEST_F(AudioThreadAllocation, CountingSeesThePluginFile) {
    Counted region;
    auto plugin = test_support::makePlugin();
    ASSERT_TRUE(plugin);
    EXPECT_GT(region.stop(), 24) << "the plug-in's own allocations are not counted";
}

TEST_F(AudioThreadAllocation, NoneInProcessEventsOrProcessCalls) {
    auto plugin = test_support::makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    test_support::OutputArrays out(2000);
    host::MidiEvents noteOn, chord, noteOff, empty;
    noteOn.add(10, 0x90, 60, 100);
    chord.add(0, 0x90, 64, 90);
    chord.add(5, 0xB0, 1, 64);
    chord.add(6, 0xE0, 0, 80);
    chord.add(900, 0x90, 67, 127); // lands in the second slice of a long block
    noteOff.add(3, 0x80, 67, 0);
    noteOff.add(4, 0x80, 64, 0);
    noteOff.add(5, 0x80, 60, 0);
    noteOff.add(6, 0xB0, 123, 0);
    vst2::VstEvents* lists[] = {noteOn.get(), chord.get(), noteOff.get(), empty.get()};
    plugin->clearCalls();

    Counted region;
    plugin->processReplacing(nullptr, out.get(), 512); // asleep
    plugin->process(nullptr, out.get(), 512);
    plugin->processEvents(lists[0]);
    plugin->processReplacing(nullptr, out.get(), 512);
    plugin->processEvents(lists[1]);
    plugin->processReplacing(nullptr, out.get(), 2000); // larger than the block size
    plugin->process(nullptr, out.get(), 2000);
    plugin->processEvents(lists[2]);
    plugin->processReplacing(nullptr, out.get(), 512);
    plugin->processEvents(lists[3]);
    for (int block = 0; block < 50; ++block)
        plugin->processReplacing(nullptr, out.get(), 512);
    EXPECT_EQ(region.stop(), 0);
}

} // namespace

TEST_F(AudioThreadAllocation, NoneWhenTheAudioThreadTakesANewTuning) {
    auto plugin = test_support::makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    test_support::OutputArrays out(512);
    // A just scale through the vendor call: built here, off the audio thread.
    std::string payload =
        "just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2\n";
    ASSERT_EQ(plugin->dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                               static_cast<vst2::VstIntPtr>(payload.size()), payload.data()),
              1);
    host::MidiEvents notes;
    notes.add(0, 0x90, 61, 100);
    notes.add(300, 0x90, 66, 100);
    vst2::VstEvents* list = notes.get();
    plugin->clearCalls();

    Counted region;
    plugin->processEvents(list);
    for (int block = 0; block < 8; ++block)
        plugin->processReplacing(nullptr, out.get(), 512);
    EXPECT_EQ(region.stop(), 0);
}
