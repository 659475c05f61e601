// A fixed phrase for comparing talvo.lv2 with talvo.so: notes, bend and wheel, parameter moves
// and program changes, all at the starts of 512-frame blocks where a VST 2 host and an LV2 host
// would both apply them.
#pragma once

#include "host/host.h"
#include "params/param_id.h"
#include "tests/lv2/lilv_host.h"
#include "tests/support/block_phrase.h"

#include <vector>

namespace lv2test {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

using Midi = test_support::BlockMidi;
using Block = test_support::PhraseBlock;

inline std::vector<Block> phrase() {
    using namespace talvo;
    std::vector<Block> blocks(48);
    blocks[0].midi = {{10, 0x90, 45, 100}};
    blocks[3].midi = {{200, 0x90, 52, 90}, {201, 0x80, 45, 0}};
    blocks[5].parameters = {{kCutoffFrequency, 0.3f}, {kOsc2Level, 0.8f}, {kOsc2Waveform, 0.7f}};
    blocks[6].midi = {{0, 0xE0, 0x00, 0x50}, {300, 0xB0, 1, 100}};
    blocks[8].parameters = {{kLfo1Waveform, 0.6f}, {kOsc1LfoMod, 0.9f}};
    blocks[10].program = 7;
    blocks[11].midi = {{5, 0x90, 57, 127}};
    blocks[15].midi = {{100, 0x80, 52, 0}, {511, 0x80, 57, 0}};
    blocks[20].program = 52;
    blocks[20].midi = {{0, 0x90, 40, 80}, {400, 0x90, 64, 100}};
    blocks[25].parameters = {{kOsc1FineTune, 0.1f}, {kNoiseOnOff, 1.0f}, {kVelocityCurve, 0.5f}};
    blocks[30].midi = {{30, 0xB0, 123, 0}};
    blocks[33].program = 21;
    blocks[34].midi = {{64, 0x90, 60, 110}};
    blocks[40].parameters = {{kVolume, 0.55f}, {kRelease, 0.05f}};
    blocks[41].midi = {{1, 0x80, 60, 0}};
    return blocks;
}

// Both outputs, interleaved, through talvo.so as a VST 2 host drives it.
inline std::vector<float> renderThroughVst(host::Plugin& plugin, const std::vector<Block>& blocks,
                                           double rate = kRate) {
    plugin.start(float(rate), kBlock);
    return test_support::renderBlocksThroughPlugin(plugin, blocks, kBlock);
}

// The same through talvo.lv2: a program is its preset, a parameter its control port.
inline std::vector<float> renderThroughLv2(lv2host::Instance& plugin,
                                           const std::vector<lv2host::Preset>& presets,
                                           const std::vector<Block>& blocks) {
    plugin.activate();
    std::vector<float> out, left(kBlock), right(kBlock);
    for (const Block& block : blocks) {
        if (block.program >= 0)
            plugin.applyPreset(presets.at(block.program));
        for (auto [index, value] : block.parameters)
            plugin.control(index) = value;
        for (const Midi& m : block.midi)
            plugin.midi().addMidi(m.frame, m.status, m.data1, m.data2);
        plugin.run(kBlock, left.data(), right.data());
        for (int i = 0; i < kBlock; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
    }
    return out;
}

} // namespace lv2test
