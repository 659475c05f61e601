// Nothing allocates in talvo.vst3's audio-thread calls: process with notes, parameter queues,
// mapped controllers and program changes told back in the output changes, runs without frames,
// odd events. This executable counts
// every allocation in the process (tests/support/allocation_counter.h), those inside the loaded
// module included.
#include "tests/vst3/vst3_fixture.h"

#include "tests/support/allocation_counter.h"

namespace {

using namespace vst3_test;

TEST(Vst3Allocation, NoneInTheAudioThreadsCalls) {
    if (!test_support::allocationCountingAvailable())
        GTEST_SKIP() << "allocations are counted only without the address sanitizer";
    auto instance = runningInstance();
    const MappedControllers ids = mappedControllers(*instance);
    host::ParamChanges first, second, none;
    host::EventList notes, later, empty;
    first.add(talvo::kCutoffFrequency, 100, 0.6);
    first.add(talvo::kLfo1Waveform, 100, 0.75);
    first.add(ids.bend, 200, 0.7);
    first.add(ids.wheel, 300, 0.4);
    first.add(ids.program, 400, 12.0 / 63.0);
    second.add(ids.allNotesOff, 1000, 1.0);
    second.add(9999, 3, 0.5);
    notes.noteOn(3, 60, 0.8f);
    later.noteOff(900, 60);
    later.noteOn(5000, 300, 1.0f);
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    host::ParamChanges outputs; // with its queue made, as a host prepares it
    outputs.add(ids.program, 0, 0.0);
    outputs.clear();

    test_support::ProcessAllocations region;
    instance->process(left.data(), right.data(), 512, &none, &empty); // asleep
    instance->process(left.data(), right.data(), 512, &first, &notes, &outputs);
    instance->process(left.data(), right.data(), vst3::int32(kMaxBlock), &second, &later);
    outputs.clear();
    instance->process(nullptr, nullptr, 0, &first, nullptr, &outputs);
    instance->processor()->setProcessing(0);
    instance->processor()->setProcessing(1);
    for (int block = 0; block < 50; ++block)
        instance->process(left.data(), right.data(), 512, nullptr, nullptr);
    EXPECT_EQ(region.stop(), 0);
    EXPECT_EQ(outputs.getParameterCount(), 1);
}

} // namespace
