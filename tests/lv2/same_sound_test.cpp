// talvo.lv2 in an LV2 host against talvo.so in a VST 2 host: the same phrase, with program
// changes and parameter moves at the same block starts, gives the same samples, bit for bit.
#include "tests/lv2/phrase.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace lv2test;

void expectSameSamples(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], actual[i]) << "frame " << i / 2 << " channel " << i % 2;
        energy += double(expected[i]) * expected[i];
    }
    EXPECT_GT(energy, 1.0) << "the phrase sounds";
}

std::vector<float> reference(const std::vector<Block>& blocks) {
    auto vst = test_support::makePlugin();
    return renderThroughVst(*vst, blocks);
}

class SameSound : public ::testing::TestWithParam<std::int32_t> {};

// With the host's largest block given as an option, and without (the plug-in then assumes its
// own default and renders the 512-frame runs in one piece all the same).
TEST_P(SameSound, PhraseThroughTheBundleEqualsThePluginFile) {
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    const auto presets = bundle->presets();
    ASSERT_EQ(presets.size(), 64u);
    auto lv2 = lv2host::Instance::create(*bundle, kRate, GetParam(), error);
    ASSERT_TRUE(lv2) << error;
    const auto blocks = phrase();
    expectSameSamples(reference(blocks), renderThroughLv2(*lv2, presets, blocks));
}

INSTANTIATE_TEST_SUITE_P(MaxBlock, SameSound, ::testing::Values(512, 0));

// Switching off and on again, as hosts do around a transport relocation or a changed buffer
// size: the plug-in resumes with the values the ports hold, as the VST 2 file resumes with its
// current program.
TEST(SameSound, ReactivationKeepsThePortValues) {
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    auto lv2 = lv2host::Instance::create(*bundle, kRate, kBlock, error);
    ASSERT_TRUE(lv2) << error;
    auto vst = test_support::makePlugin();
    std::vector<Block> blocks(4);
    blocks[0].parameters = {
        {talvo::kCutoffFrequency, 0.25f}, {talvo::kOsc1Waveform, 0.0f}, {talvo::kVolume, 0.6f}};
    blocks[0].midi = {{0, 0x90, 50, 100}};
    renderThroughVst(*vst, blocks);
    renderThroughLv2(*lv2, bundle->presets(), blocks);
    vst->dispatch(vst2::effMainsChanged, 0, 0);
    lv2->deactivate();
    std::vector<Block> after(8);
    after[0].midi = {{0, 0x90, 55, 100}};
    expectSameSamples(renderThroughVst(*vst, after), renderThroughLv2(*lv2, {}, after));
}

} // namespace
