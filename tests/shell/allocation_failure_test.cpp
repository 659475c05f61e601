// An allocation that fails while the plug-in is built, at every position in turn: the object
// survives, never renders and never takes MIDI, also after resumes.
#include "engine/allocation.h"
#include "shell/synth_plugin.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

vst2::VstIntPtr VST_CALLBACK quietHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32,
                                       vst2::VstIntPtr, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

struct FailureAt {
    explicit FailureAt(int n) { talvo::failEngineAllocationAfter(n); }
    ~FailureAt() { talvo::failEngineAllocationAfter(0); }
};

bool fullyBuilt(const talvo::SynthPlugin& plugin) {
    return plugin.hasProgramBank() && plugin.engine().operational();
}

// A note, then blocks of both kinds; true when anything was rendered or the note was taken.
bool rendersOrTakesMidi(talvo::SynthPlugin& plugin) {
    vst2::VstMidiEvent note{};
    note.type = vst2::kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    vst2::VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<vst2::VstEvent*>(&note);
    plugin.processEvents(&list);
    const bool tookMidi =
        plugin.sleepCountdown().counter != std::numeric_limits<std::int32_t>::max();

    const int frames = 700;
    std::vector<float> left(frames, 0.5f), right(frames, 0.5f);
    float* outputs[2] = {left.data(), right.data()};
    plugin.process(nullptr, outputs, frames);
    bool rendered = left != std::vector<float>(frames, 0.5f);
    plugin.processReplacing(nullptr, outputs, frames);
    rendered = rendered || left != std::vector<float>(frames, 0.0f) ||
               right != std::vector<float>(frames, 0.0f);
    return tookMidi || rendered;
}

TEST(AllocationFailure, EveryPositionDuringConstruction) {
    int failuresSeen = 0;
    for (int n = 1; n < 10000; ++n) {
        std::unique_ptr<talvo::SynthPlugin> plugin;
        {
            FailureAt failure(n);
            plugin = std::make_unique<talvo::SynthPlugin>(&quietHost);
        }
        if (fullyBuilt(*plugin))
            break; // construction makes fewer than n allocations
        ++failuresSeen;
        SCOPED_TRACE(testing::Message() << "allocation " << n << " failed");

        if (!plugin->hasProgramBank()) {
            // No program or parameter call could work: the host gets no plug-in.
            FailureAt failure(n);
            EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
            continue;
        }
        EXPECT_EQ(plugin->engine().engineError(), -1);
        EXPECT_FALSE(rendersOrTakesMidi(*plugin));

        // Resume without a change keeps the state; with a new block size it retries the
        // buffers, which only mends an engine whose construction was otherwise complete.
        plugin->resume();
        EXPECT_FALSE(rendersOrTakesMidi(*plugin));
        plugin->setBlockSize(256);
        plugin->resume();
        EXPECT_EQ(plugin->engine().operational(), !plugin->engine().constructionIncomplete());
        if (plugin->engine().constructionIncomplete()) {
            EXPECT_FALSE(rendersOrTakesMidi(*plugin));
        }
    }
    // Buffers (the oscillators compute their pitches and widths in place), port lists and
    // modules at least.
    EXPECT_GT(failuresSeen, 18 + 37 + 19);
}

TEST(AllocationFailure, FailedReallocationSilencesUntilTheNextOne) {
    talvo::SynthPlugin plugin(&quietHost);
    ASSERT_TRUE(fullyBuilt(plugin));
    plugin.setBlockSize(512);
    {
        FailureAt failure(7);
        plugin.resume();
    }
    EXPECT_EQ(plugin.engine().engineError(), -1);
    EXPECT_FALSE(plugin.engine().constructionIncomplete());
    EXPECT_FALSE(rendersOrTakesMidi(plugin));

    plugin.setBlockSize(128);
    plugin.resume();
    EXPECT_TRUE(plugin.engine().operational());
}

} // namespace
