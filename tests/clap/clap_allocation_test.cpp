// Nothing allocates in talvo.clap's audio-thread calls: process with every kind of event, a
// flush while active, reset. This executable counts every allocation in the process
// (tests/support/allocation_counter.h), those inside the loaded .clap file included.
#include "tests/clap/clap_fixture.h"

#include "tests/support/allocation_counter.h"

namespace {

using namespace clap_test;

TEST(ClapAllocation, NoneInTheAudioThreadsCalls) {
    if (!test_support::allocationCountingAvailable())
        GTEST_SKIP() << "allocations are counted only without the address sanitizer";
    auto instance = runningInstance();
    host::ClapEvents first, second, bad, none;
    host::ClapOutputEvents out;
    first.add(host::noteEvent(clap::kEventNoteOn, 3, 60, 0.8));
    first.add(host::paramEvent(100, talvo::kCutoffFrequency, 0.6));
    first.add(host::paramEvent(100, talvo::kLfo1Waveform, 3.0));
    first.add(host::midiEvent(200, 0xE0, 0, 0x50));
    first.add(host::midiEvent(300, 0xB0, 1, 90));
    second.add(host::midiEvent(0, 0x90, 64, 90));
    second.add(host::noteEvent(clap::kEventNoteOff, 900, 60, 0.0));
    second.add(host::noteEvent(clap::kEventNoteOff, 1000, -1, 0.0));
    bad.add(host::paramEvent(0, 500, 0.5));
    bad.add(host::noteEvent(clap::kEventNoteOn, 5000, 300, 1.0));
    std::vector<float> left(kMaxBlock), right(kMaxBlock);

    test_support::ProcessAllocations region;
    instance->process(left.data(), right.data(), 512, none, out); // asleep
    instance->process(left.data(), right.data(), 512, first, out);
    instance->process(left.data(), right.data(), kMaxBlock, second, out);
    instance->process(left.data(), right.data(), 64, bad, out);
    instance->flush(first, out);
    instance->plugin()->reset(instance->plugin());
    for (int block = 0; block < 50; ++block)
        instance->process(left.data(), right.data(), 512, none, out);
    EXPECT_EQ(region.stop(), 0);
}

} // namespace
