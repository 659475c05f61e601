// talvo.lv2 in an LV2 host against talvo.so in a VST 2 host: the same phrase, with program
// changes and parameter moves at the same block starts, gives the same samples, bit for bit.
#include "tests/lv2/phrase.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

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

std::vector<float> reference(const std::vector<Block>& blocks, double rate) {
    auto vst = test_support::makePlugin();
    return renderThroughVst(*vst, blocks, rate);
}

struct Setting {
    std::int32_t maxBlock; // 0: no options feature
    double rate;
};

class SameSound : public ::testing::TestWithParam<Setting> {};

// With the host's largest block given as an option, and without (the plug-in then assumes its
// own default and renders the 512-frame runs in one piece all the same); at the rate given at
// instantiation.
TEST_P(SameSound, PhraseThroughTheBundleEqualsThePluginFile) {
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    const auto presets = bundle->presets();
    ASSERT_EQ(presets.size(), 64u);
    auto lv2 = lv2host::Instance::create(*bundle, GetParam().rate, GetParam().maxBlock, error);
    ASSERT_TRUE(lv2) << error;
    const auto blocks = phrase();
    expectSameSamples(reference(blocks, GetParam().rate), renderThroughLv2(*lv2, presets, blocks));
}

INSTANTIATE_TEST_SUITE_P(Hosts, SameSound,
                         ::testing::Values(Setting{512, kRate}, Setting{0, kRate},
                                           Setting{512, 96000.0}));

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

// Both outputs of the phrase through talvo.so as a host with `block`-frame blocks plays it, the
// phrase's changes still at the starts of its 512-frame blocks.
std::vector<float> referenceInBlocksOf(const std::vector<Block>& blocks, int block) {
    auto vst = test_support::makePlugin();
    vst->start(float(kRate), block);
    std::vector<float> out, left(block), right(block);
    host::MidiEvents events;
    for (const Block& b : blocks) {
        if (b.program >= 0)
            vst->dispatch(vst2::effSetProgram, 0, b.program);
        for (auto [index, value] : b.parameters)
            vst->setParameter(index, value);
        for (int start = 0; start < kBlock; start += block) {
            events.clear();
            for (const Midi& m : b.midi)
                if (m.frame >= start && m.frame < start + block)
                    events.add(m.frame - start, m.status, m.data1, m.data2);
            if (events.size() > 0)
                vst->processEvents(events.get());
            float* outputs[2] = {left.data(), right.data()};
            vst->processReplacing(nullptr, outputs, block);
            for (int i = 0; i < block; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
    }
    return out;
}

// A host whose largest block is shorter than its runs: the plug-in is told so and renders each
// run in pieces of that size, as a VST 2 host running that block size would play the phrase.
TEST(SameSound, RunsLongerThanTheHostsLargestBlockArePlayedInPieces) {
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    auto blocks = phrase();
    for (Block& block : blocks)
        block.program = -1;
    const auto expected = referenceInBlocksOf(blocks, 64);

    // Given at instantiation.
    auto given = lv2host::Instance::create(*bundle, kRate, 64, error);
    ASSERT_TRUE(given) << error;
    expectSameSamples(expected, renderThroughLv2(*given, {}, blocks));

    // Set later through the options interface, before activation.
    auto later = lv2host::Instance::create(*bundle, kRate, 0, error);
    ASSERT_TRUE(later) << error;
    const auto* options = static_cast<const LV2_Options_Interface*>(
        later->descriptor()->extension_data(LV2_OPTIONS__interface));
    ASSERT_NE(options, nullptr);
    auto& urids = bundle->urids();
    const std::int32_t length = 64, nothing = 0;
    const LV2_Options_Option set[] = {{LV2_OPTIONS_INSTANCE, 0,
                                       urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof length,
                                       urids.map(LV2_ATOM__Int), &length},
                                      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(options->set(later->lilv()->lv2_handle, set), 0u);
    expectSameSamples(expected, renderThroughLv2(*later, {}, blocks));

    // Options it has no use for, or values it cannot take, are refused and change nothing.
    const LV2_Options_Option odd[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map("urn:talvo-test:colour"), sizeof length,
         urids.map(LV2_ATOM__Int), &length},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof nothing,
         urids.map(LV2_ATOM__Int), &nothing},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof length,
         urids.map(LV2_ATOM__Float), &length},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(options->set(later->lilv()->lv2_handle, odd),
              std::uint32_t(LV2_OPTIONS_ERR_BAD_KEY | LV2_OPTIONS_ERR_BAD_VALUE));
}

} // namespace
