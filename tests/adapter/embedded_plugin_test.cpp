// The shared in-process host of the format front ends against the plug-in file as a VST 2 host
// loads it: the same calls must give the same samples, bit for bit.
#include "formats/adapter/embedded_plugin.h"
#include "params/param_id.h"
#include "shell/synth_plugin.h"
#include "tests/support/block_phrase.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using talvo::kOsc1FineTune;
using talvo::kOsc2Level;
using talvo::kOsc3FineTune;
using talvo::adapter::EmbeddedPlugin;

// Frames per phrase block. The reference is rendered in blocks of this size, and it is also the
// default largest block of the embedded plug-in, so a run of 4 * kBlock exceeds what that instance
// was created for.
constexpr int kBlock = 512;
constexpr float kRate = 44100.0f;

using Midi = test_support::BlockMidi;
using Block = test_support::PhraseBlock;

// Event frames count from the start of their own block, so they must stay within 0 to 511. Block
// 15 deliberately lists frame 511 before frame 100, and block 3 starts a note one frame before the
// previous one is released. A block without a program keeps a negative value, which renderEmbedded
// takes as no change.
std::vector<Block> phrase() {
    std::vector<Block> blocks(40);
    blocks[0].midi = {{10, 0x90, 45, 100}};
    blocks[3].midi = {{200, 0x90, 52, 90}, {201, 0x80, 45, 0}};
    blocks[5].parameters = {{kOsc3FineTune, 0.3f}, {kOsc2Level, 0.8f}};
    blocks[6].midi = {{0, 0xE0, 0x00, 0x50}, {300, 0xB0, 1, 100}};
    blocks[10].program = 7;
    blocks[11].midi = {{5, 0x90, 57, 127}};
    blocks[15].midi = {{511, 0x80, 57, 0}, {100, 0x80, 52, 0}};
    blocks[20].program = 52;
    blocks[20].midi = {{0, 0x90, 40, 80}, {400, 0x90, 64, 100}};
    blocks[25].parameters = {{kOsc1FineTune, 0.1f}};
    blocks[30].midi = {{30, 0xB0, 123, 0}};
    return blocks;
}

// The reference always goes block by block, whatever run length the embedded side uses, so a
// difference points to how a run was split or its events placed.
std::vector<float> renderThroughFile(const std::vector<Block>& blocks) {
    auto plugin = test_support::startedPlugin(kRate, kBlock);
    return test_support::renderBlocksThroughPlugin(*plugin, blocks, kBlock);
}

// Takes the entry function linked into this test rather than loading the plug-in file. The
// instance comes back active, so a test that changes the sample rate has to deactivate it first.
std::unique_ptr<EmbeddedPlugin> makeEmbedded(int maxBlock = kBlock) {
    auto plugin =
        EmbeddedPlugin::create(&talvo::createEffect, kRate, maxBlock, "Talvo adapter test");
    EXPECT_TRUE(plugin);
    plugin->activate();
    return plugin;
}

// Program changes go in between runs through setProgram, or as events of the run.
enum class Programs { betweenRuns, asEvents };

// Returns left and right interleaved. runFrames must be a multiple of kBlock and at least kBlock,
// since a smaller value makes blocksPerRun zero and the loop would not advance. The phrase length
// must also divide into whole runs: 40 blocks at 4 per run give 10 runs and 40960 floats, while 41
// blocks would yield more samples than the reference.
std::vector<float> renderEmbedded(EmbeddedPlugin& plugin, const std::vector<Block>& blocks,
                                  int runFrames = kBlock,
                                  Programs programs = Programs::betweenRuns) {
    std::vector<float> out;
    std::vector<float> left(runFrames), right(runFrames);
    const int blocksPerRun = runFrames / kBlock;
    for (std::size_t b = 0; b < blocks.size(); b += blocksPerRun) {
        for (int k = 0; k < blocksPerRun && b + k < blocks.size(); ++k) {
            const Block& block = blocks[b + k];
            if (block.program >= 0 && programs == Programs::asEvents) {
                // Block 10 is the third of the run covering blocks 8 to 11, so k is 2 and program
                // 7 is queued at frame 1024. Block 20 opens its run, so program 52 lands at frame
                // 0.
                EXPECT_TRUE(plugin.addProgramChange(k * kBlock, block.program));
            } else if (block.program >= 0) {
                // setProgram carries no frame and is called before the run is rendered, so a
                // change belonging to a later block of the run would sound too early.
                EXPECT_EQ(k, 0) << "program changes fall on run starts";
                plugin.setProgram(block.program);
            }
            for (auto [index, value] : block.parameters)
                plugin.addParameterChange(k * kBlock, index, value);
            for (const Midi& m : block.midi) {
                const std::uint8_t bytes[3] = {m.status, m.data1, m.data2};
                // Moves the frame from block to run: the note-off at frame 100 of a run's fourth
                // block becomes 3 * 512 + 100 = 1636.
                plugin.addMidi(k * kBlock + m.frame, bytes, 3);
            }
        }
        plugin.render(left.data(), right.data(), runFrames);
        for (int i = 0; i < runFrames; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
    }
    return out;
}

void expectSameSamples(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Exact equality is intended, with no tolerance; a NaN on either side fails too, as it
        // equals nothing. Index 5 is reported as sample 2, channel 1.
        ASSERT_EQ(expected[i], actual[i]) << "sample " << i / 2 << " channel " << i % 2;
        energy += double(expected[i]) * expected[i];
    }
    // Two silent renders would also match, so the comparison counts only if something was heard.
    EXPECT_GT(energy, 1.0) << "the phrase sounds";
}

TEST(EmbeddedPlugin, PlaysLikeThePluginFile) {
    const auto blocks = phrase();
    auto plugin = makeEmbedded();
    expectSameSamples(renderThroughFile(blocks), renderEmbedded(*plugin, blocks));
}

TEST(EmbeddedPlugin, LongRunsArePlayedInPiecesOfTheLargestBlock) {
    // Four host blocks in one run: the events of each land at their frames of the run.
    auto blocks = phrase();
    // Without this, block 10 would ask for setProgram at k = 2, which renderEmbedded reports as a
    // failure.
    for (Block& block : blocks)
        block.program = -1;
    auto plugin = makeEmbedded();
    expectSameSamples(renderThroughFile(blocks), renderEmbedded(*plugin, blocks, 4 * kBlock));
}

TEST(EmbeddedPlugin, AProgramChangeInsideARunTakesEffectAtItsFrame) {
    // Programs 7 and 52 change in the middle of four-block runs, before that block's MIDI.
    const auto blocks = phrase();
    auto plugin = makeEmbedded();
    expectSameSamples(renderThroughFile(blocks),
                      renderEmbedded(*plugin, blocks, 4 * kBlock, Programs::asEvents));
    EXPECT_EQ(plugin->program(), 52);
    // Valid programs run from 0 to programCount() - 1; these are the nearest values outside.
    EXPECT_FALSE(plugin->addProgramChange(0, -1));
    EXPECT_FALSE(plugin->addProgramChange(0, plugin->programCount()));
}

TEST(EmbeddedPlugin, AParameterChangeInsideARunTakesEffectAtItsFrame) {
    auto file = test_support::startedPlugin(kRate, kBlock);
    auto embedded = makeEmbedded();

    // Planar here, unlike the phrase tests: the left channel fills the first kBlock floats, the
    // right one the rest.
    std::vector<float> fileOut(2 * kBlock), embeddedOut(2 * kBlock);
    host::MidiEvents events;
    events.add(0, 0x90, 48, 100);
    file->processEvents(events.get());
    float* first[2] = {fileOut.data(), fileOut.data() + kBlock};
    file->processReplacing(nullptr, first, 100);
    file->setParameter(kOsc3FineTune, 0.2f);
    // The second call continues at frame 100 of both channels, so the parameter changes exactly
    // between frames 99 and 100.
    float* rest[2] = {fileOut.data() + 100, fileOut.data() + kBlock + 100};
    file->processReplacing(nullptr, rest, kBlock - 100);

    const std::uint8_t on[3] = {0x90, 48, 100};
    // Queued before the note although it falls later, so the result must not depend on the order
    // of adding.
    embedded->addParameterChange(100, kOsc3FineTune, 0.2f);
    embedded->addMidi(0, on, 3);
    embedded->render(embeddedOut.data(), embeddedOut.data() + kBlock, kBlock);
    for (int i = 0; i < 2 * kBlock; ++i)
        ASSERT_EQ(fileOut[i], embeddedOut[i]) << i;
    EXPECT_FLOAT_EQ(embedded->getParameter(kOsc3FineTune), 0.2f);
}

TEST(EmbeddedPlugin, BadEventsAreDroppedOrClampedAndTheOutputStaysFinite) {
    // With a largest block of 64, the 300 frames rendered below do not fit one block.
    auto plugin = makeEmbedded(64);
    const std::uint8_t noStatus[3] = {0x40, 0x40, 0x40};
    const std::uint8_t sysex[3] = {0xF0, 0x01, 0xF7};
    const std::uint8_t on[3] = {0x90, 60, 100};
    EXPECT_FALSE(plugin->addMidi(0, noStatus, 3));
    EXPECT_FALSE(plugin->addMidi(0, sysex, 3));
    EXPECT_FALSE(plugin->addMidi(0, on, 0));
    EXPECT_FALSE(plugin->addMidi(0, on, 4));
    EXPECT_FALSE(plugin->addMidi(0, nullptr, 3));
    EXPECT_FALSE(plugin->addParameterChange(0, kOsc3FineTune, std::nanf("")));
    EXPECT_FALSE(plugin->addParameterChange(0, kOsc3FineTune, INFINITY));
    EXPECT_FALSE(plugin->addParameterChange(0, -1, 0.5f));
    EXPECT_FALSE(plugin->addParameterChange(0, plugin->parameterCount(), 0.5f));
    // Out of order, before the run and past its end.
    EXPECT_TRUE(plugin->addMidi(5000, on, 3));
    EXPECT_TRUE(plugin->addMidi(-20, on, 3));
    EXPECT_TRUE(plugin->addParameterChange(-3, kOsc3FineTune, 0.9f));
    EXPECT_TRUE(plugin->addParameterChange(100000, kOsc2Level, 0.5f));
    int accepted = 0;
    for (int i = 0; i < EmbeddedPlugin::kEventCapacity + 10; ++i)
        accepted += plugin->addMidi(i % 300, on, 3) ? 1 : 0;
    // The four accepted events above already hold places, MIDI and parameter changes sharing one
    // capacity, and the refused ones took none. Of the capacity + 10 attempts, 14 are therefore
    // refused.
    EXPECT_EQ(accepted, EmbeddedPlugin::kEventCapacity - 4);

    std::vector<float> left(300), right(300);
    plugin->render(left.data(), right.data(), 300);
    double energy = 0.0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
        energy += double(left[i]) * left[i];
    }
    EXPECT_GT(energy, 0.0);
    // An empty run and a missing channel buffer have only to return; nothing is checked
    // afterwards.
    plugin->render(left.data(), right.data(), 0);
    plugin->render(nullptr, right.data(), 10);
}

// A rate far beyond what the synth plays (the front ends refuse it before it comes here) reaches
// the plug-in through defined conversions, and the plug-in keeps playing at the rate it had.
TEST(EmbeddedPlugin, ARateBeyondEveryRangeIsCarriedWithoutUndefinedConversions) {
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, while the
    // plug-in's setSampleRate takes a float. Creation and a later rate change are tried
    // separately.
    auto huge = EmbeddedPlugin::create(&talvo::createEffect, 1e300, kBlock, "rate test");
    ASSERT_TRUE(huge);
    auto plugin = makeEmbedded();
    plugin->deactivate();
    plugin->setSampleRate(1e300);
    plugin->activate();
    const std::uint8_t on[3] = {0x90, 60, 100};
    ASSERT_TRUE(plugin->addMidi(0, on, 3));
    std::vector<float> left(kBlock), right(kBlock);
    plugin->render(left.data(), right.data(), kBlock);
    double energy = 0.0;
    for (float sample : left) {
        ASSERT_TRUE(std::isfinite(sample));
        energy += double(sample) * sample;
    }
    EXPECT_GT(energy, 0.0);
}

TEST(EmbeddedPlugin, AnswersItsIdentityAndTexts) {
    auto plugin = makeEmbedded();
    EXPECT_EQ(plugin->parameterCount(), 61);
    EXPECT_EQ(plugin->programCount(), 64);
    EXPECT_FALSE(plugin->effectName().empty());
    EXPECT_FALSE(plugin->parameterName(0).empty());
    EXPECT_FALSE(plugin->outputLabel(0).empty());
    plugin->setProgram(3);
    EXPECT_EQ(plugin->program(), 3);
    EXPECT_EQ(plugin->programName(), plugin->programNameIndexed(3));
    plugin->setProgramName("A name longer than the field holds");
    // The first 23 characters remain, up to and including the space after "the".
    EXPECT_EQ(plugin->programNameIndexed(3),
              std::string("A name longer than the field holds").substr(0, 23));
    std::int32_t width = 0, height = 0;
    EXPECT_TRUE(plugin->editorSize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 580);
}

} // namespace
