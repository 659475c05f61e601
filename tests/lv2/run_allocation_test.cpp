// Nothing allocates in the bundle's run(): this program counts every allocation in the process
// (tests/support), those made inside the dlopened DSP binary included.
#include "tests/lv2/phrase.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

namespace {

TEST(Lv2RunAllocation, NoneWhileThePhrasePlays) {
    if (!test_support::allocationCountingAvailable())
        GTEST_SKIP() << "allocations are counted only without the address sanitizer";
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    const auto presets = bundle->presets();
    auto plugin = lv2host::Instance::create(*bundle, lv2test::kRate, 512, error);
    ASSERT_TRUE(plugin) << error;
    test_support::ProcessAllocations creation;
    plugin->activate();
    EXPECT_GT(creation.stop(), 0) << "the counter does not see the bundle's binary";

    const auto blocks = lv2test::phrase();
    std::vector<float> left(5000), right(5000);
    // A host's generic UI asks for the tuning's file properties now and then: the answers are
    // written to the notify output within the run.
    lv2host::UridMap& urids = bundle->urids();
    const std::vector<std::uint8_t> get = lv2host::patchGetBody(urids, "");
    const LV2_URID object = urids.map("http://lv2plug.in/ns/ext/atom#Object");
    test_support::ProcessAllocations region;
    for (const lv2test::Block& block : blocks) {
        if (block.program >= 0)
            plugin->applyPreset(presets[block.program]);
        for (auto [index, value] : block.parameters)
            plugin->control(index) = value;
        for (const lv2test::Midi& m : block.midi)
            plugin->midi().addMidi(m.frame, m.status, m.data1, m.data2);
        if (block.program >= 0)
            plugin->midi().add(0, object, get.data(), std::uint32_t(get.size()));
        // Runs of every length up to and past the largest block: the long ones in pieces.
        const auto number = std::uint32_t(&block - blocks.data());
        const std::uint32_t frames = 1 + number * 2311u % 4999u;
        plugin->run(frames, left.data(), right.data());
    }
    EXPECT_EQ(region.stop(), 0);
    // The asking is answered: both properties.
    plugin->midi().add(0, object, get.data(), std::uint32_t(get.size()));
    plugin->run(64, left.data(), right.data());
    EXPECT_EQ(plugin->notifications().size(), 2u);
}

} // namespace
