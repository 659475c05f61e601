// A phrase in blocks of one size, each with a program change, parameter changes and MIDI events
// of its own, and its render through the plug-in file as a VST 2 host plays it: the reference of
// the same-sound checks of front ends that take such changes at the start of a block (the
// shared adapter, talvo.lv2).
#pragma once

#include "host/host.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace test_support {

struct BlockMidi {
    int frame; // within its block
    std::uint8_t status, data1, data2;
};

struct PhraseBlock {
    int program = -1;                              // chosen before the block
    std::vector<std::pair<int, float>> parameters; // index, normalised value: set before the block
    std::vector<BlockMidi> midi;                   // in any order
};

// Both outputs, interleaved, through a started plug-in in process calls of `blockFrames`: each
// block's program, then its parameters, then its MIDI in frame order (events of one frame as
// listed).
inline std::vector<float> renderBlocksThroughPlugin(host::Plugin& plugin,
                                                    const std::vector<PhraseBlock>& blocks,
                                                    int blockFrames) {
    const auto frames = static_cast<std::size_t>(blockFrames);
    std::vector<float> out, left(frames), right(frames);
    host::MidiEvents events;
    for (const PhraseBlock& block : blocks) {
        if (block.program >= 0)
            plugin.dispatch(vst2::effSetProgram, 0, block.program);
        for (auto [index, value] : block.parameters)
            plugin.setParameter(index, value);
        events.clear();
        std::vector<BlockMidi> sorted = block.midi;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const BlockMidi& a, const BlockMidi& b) { return a.frame < b.frame; });
        for (const BlockMidi& m : sorted)
            events.add(m.frame, m.status, m.data1, m.data2);
        if (events.size() > 0)
            plugin.processEvents(events.get());
        float* outputs[2] = {left.data(), right.data()};
        plugin.processReplacing(nullptr, outputs, blockFrames);
        for (std::size_t i = 0; i < frames; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
    }
    return out;
}

} // namespace test_support
