// Through the built plug-in file: a note released in a host block longer than the released
// voice's sleep threshold keeps its last frames and its release; the engine sleeps afterwards.
#include "host/host.h"
#include "params/param_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using talvo::kRelease; // 0 is the shortest, a sleep threshold of ~1060 frames

float peak(const std::vector<float>& signal, std::size_t from, std::size_t to) {
    float result = 0.0f;
    for (std::size_t k = from; k < to; ++k)
        result = std::max(result, std::fabs(signal[k]));
    return result;
}

TEST(Sleep, ReleaseInALongBlockKeepsTheNoteAndItsRelease) {
    for (const int block : {512, 4096, 8192}) {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        std::string error;
        auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
        ASSERT_TRUE(library) << error;
        auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
        ASSERT_TRUE(plugin) << error;
        plugin->start(44100.0f, block);
        plugin->dispatch(vst2::effSetProgram, 0, 0);
        plugin->setParameter(kRelease, 0.0f);

        std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
        float* outputs[2] = {left.data(), right.data()};
        const auto play = [&](int frame, int status, int note) {
            host::MidiEvents events;
            if (status != 0) {
                events.add(frame, static_cast<std::uint8_t>(status),
                           static_cast<std::uint8_t>(note), 100);
                plugin->processEvents(events.get());
            }
            plugin->processReplacing(nullptr, outputs, block);
        };
        // Half a second of a held note, then the release late in a block.
        for (int played = 0; played < 22050; played += block)
            play(0, played == 0 ? 0x90 : 0, 45);
        const int releaseFrame = block - 200;
        play(releaseFrame, 0x80, 45);
        const auto released = static_cast<std::size_t>(releaseFrame);
        EXPECT_GT(peak(left, 0, released), 0.01f) << "the frames before the release";
        EXPECT_GT(peak(left, released, released + 20), 0.0f) << "the release itself";
        // Long after it the voice sleeps: silent blocks.
        for (int played = 0; played < 44100; played += block)
            play(0, 0, 0);
        EXPECT_EQ(peak(left, 0, left.size()), 0.0f);
    }
}

} // namespace
