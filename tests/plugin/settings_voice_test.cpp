// Garbage from the host in any parameter while a full voice sounds: the outputs stay finite,
// and once the parameter holds a sane value again the voice sounds as before and still falls
// silent after its release.
#include "voice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace voice {
namespace {

float peakOf(const std::vector<float>& x, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t k = from; k < x.size(); ++k)
        peak = std::max(peak, std::fabs(x[k]));
    return peak;
}

bool finiteFrom(const std::vector<float>& x, std::size_t from) {
    return std::all_of(x.begin() + static_cast<std::ptrdiff_t>(from), x.end(),
                       [](float v) { return std::isfinite(v); });
}

TEST(OddSettings, EveryParameterWithEveryOddValueWhileANoteSounds) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f};
    const Patch patch = fullPatch();
    for (int index = 0; index < kNumParameters; ++index) {
        for (float value : odd) {
            SCOPED_TRACE("parameter " + std::to_string(index) + " = " + std::to_string(value));
            Voice voice(patch);
            ASSERT_TRUE(voice.loaded());
            voice.block({controller(0, 1, 80), bend(0, 0, 80), noteOn(0, 48, 90)});
            voice.block({noteOn(100, 55, 70)}); // legato over the first
            voice.blocks(6);
            voice.plugin().setParameter(index, value);
            voice.blocks(12);
            ASSERT_TRUE(finiteFrom(voice.out(), 0)) << "with the odd value";

            voice.plugin().setParameter(index, patch[static_cast<std::size_t>(index)]);
            // A program change or a new note would follow in practice; the note is re-struck
            // here so that envelopes left at an end by the odd value start again.
            voice.block({noteOff(0, 55), noteOff(0, 48)});
            voice.blocks(30);
            const std::size_t restruck = voice.out().size();
            voice.block({noteOn(0, 52, 100)});
            voice.blocks(20);
            ASSERT_TRUE(finiteFrom(voice.out(), 0)) << "after the sane value came back";
            EXPECT_GT(peakOf(voice.out(), restruck), 0.01f) << "no sound after the sane value";

            voice.block({noteOff(0, 52)});
            voice.blocks(60); // 4.8 release times of 18 ms are 8 blocks
            const std::size_t tail = voice.out().size() - 4 * kBlock;
            EXPECT_EQ(peakOf(voice.out(), tail), 0.0f) << "still sounding after the release";
            EXPECT_TRUE(voice.sameChannels());
        }
    }
}

} // namespace
} // namespace voice
