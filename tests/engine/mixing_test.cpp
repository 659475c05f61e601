#include "engine/mixing.h"
#include "tests/engine/ports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvo::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kFrames = 8;

Signal ramp(float start, float step) {
    Signal s(kFrames);
    for (int k = 0; k < kFrames; ++k)
        s[k] = start + step * k;
    return s;
}

TEST(Gain, ScalesWhateverTheIndex) {
    Signal in = ramp(-0.5f, 0.125f);
    for (int index : {0, 1, 7, -3}) {
        Gain gain;
        gain.setValue(index, 0.25f);
        Signal out(kFrames, -99.0f);
        gain.processBlock(portsOf({&in}), portsOf({&out}), kFrames);
        for (int k = 0; k < kFrames; ++k)
            EXPECT_EQ(out[k], in[k] * 0.25f) << index;
    }
    Gain none;
    Signal out(kFrames, -99.0f);
    none.processBlock(portsOf({&in}), portsOf({&out}), kFrames);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

// Each input carries its own constant, so a weight on the wrong port shows.
TEST(CutoffMixer, EachWeightScalesItsOwnPort) {
    Signal envelope(kFrames, 0.5f), lfo(kFrames, 0.25f), velocity(kFrames, 0.125f),
        wheel(kFrames, 2.0f), bend(kFrames, 4.0f);
    struct Case {
        int index;
        float expected; // with weight 1 on that index and 0 elsewhere
    };
    for (Case c : {Case{0, 0.5f}, Case{1, 0.25f}, Case{2, 2.0f}, Case{3, 0.125f}, Case{4, 4.0f}}) {
        CutoffMixer mixer;
        for (int i = 0; i < 5; ++i)
            mixer.setValue(i, i == c.index ? 1.0f : 0.0f);
        mixer.setValue(5, 100.0f); // ignored
        Signal out(kFrames, -99.0f);
        mixer.processBlock(portsOf({&envelope, &lfo, &velocity, &wheel, &bend}), portsOf({&out}),
                           kFrames);
        for (float v : out)
            EXPECT_EQ(v, c.expected) << c.index;
    }
}

TEST(CutoffMixer, DefaultWheelWeightAndNegativeEnvelopeDepth) {
    Signal envelope = ramp(0.0f, 0.1f), lfo(kFrames, 0.3f), velocity(kFrames, 0.8f),
           wheel(kFrames, 1.0f), bend(kFrames, 1.0f);
    CutoffMixer mixer;
    Signal out(kFrames);
    PortList in = portsOf({&envelope, &lfo, &velocity, &wheel, &bend});
    mixer.processBlock(in, portsOf({&out}), kFrames);
    for (float v : out)
        EXPECT_EQ(v, 0.5f);

    mixer.setValue(2, 0.0f);
    mixer.setValue(0, -1.0f);
    mixer.processBlock(in, portsOf({&out}), kFrames);
    for (int k = 0; k < kFrames; ++k)
        EXPECT_EQ(out[k], -envelope[k]);
}

class MixerTest : public ::testing::Test {
protected:
    Signal osc1 = ramp(0.1f, 0.01f);
    Signal osc2 = ramp(-0.7f, 0.2f);
    Signal osc3 = ramp(0.33f, -0.05f);
    Signal noise = ramp(0.02f, -0.003f);
    Mixer mixer;

    Signal run() {
        Signal out(kFrames, -99.0f);
        mixer.processBlock(portsOf({&osc1, &osc2, &osc3, &noise}), portsOf({&out}), kFrames);
        return out;
    }
};

TEST_F(MixerTest, AllSourcesOffGiveZerosAndReadNothing) {
    for (Signal* source : {&osc1, &osc2, &osc3, &noise})
        source->assign(kFrames, kNaN);
    for (int i = 0; i < 4; ++i)
        mixer.setValue(i, 1.0f);
    for (float v : run())
        EXPECT_EQ(v, 0.0f);
}

TEST_F(MixerTest, OneSourceAtLevelOneIsPassedThrough) {
    osc1.assign(kFrames, kNaN);
    osc3.assign(kFrames, kNaN);
    noise.assign(kFrames, kNaN);
    mixer.setValue(1, 1.0f);
    mixer.setValue(5, 1.0f);
    EXPECT_EQ(run(), osc2);
}

TEST_F(MixerTest, SwitchesAreOnAboveHalf) {
    mixer.setValue(0, 1.0f);
    for (float value : {0.0f, 0.5f, kNaN, -1.0f}) {
        mixer.setValue(4, value);
        EXPECT_EQ(run()[0], 0.0f) << value;
    }
    for (float value : {0.51f, 1.0f, 7.0f}) {
        mixer.setValue(4, value);
        EXPECT_EQ(run()[0], osc1[0]) << value;
    }
}

// The sum is rounded to float after each source, in the order 1, 2, 3, noise.
TEST_F(MixerTest, AddsSwitchedOnSourcesInOrder) {
    const float levels[4] = {0.7f, 1.3f, 0.031622776f, 2.0f};
    for (int i = 0; i < 4; ++i)
        mixer.setValue(i, levels[i]);
    for (int mask = 0; mask < 16; ++mask) {
        for (int i = 0; i < 4; ++i)
            mixer.setValue(4 + i, (mask >> i) & 1 ? 1.0f : 0.0f);
        const Signal out = run();
        const Signal* sources[4] = {&osc1, &osc2, &osc3, &noise};
        for (int k = 0; k < kFrames; ++k) {
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i)
                if ((mask >> i) & 1)
                    sum =
                        static_cast<float>(sum + static_cast<double>((*sources[i])[k]) * levels[i]);
            ASSERT_EQ(out[k], sum) << "mask " << mask << " frame " << k;
        }
    }
}

class OutputStageTest : public ::testing::Test {
protected:
    Signal filtered = ramp(-0.4f, 0.1f);
    Signal envelope = ramp(0.9f, -0.1f);
    Signal velocityGain = ramp(0.5f, 0.05f);
    OutputStage stage;

    PortList inputs() { return portsOf({&filtered, &envelope, &velocityGain}); }
    float voice(int k) const {
        return static_cast<float>(static_cast<double>(envelope[k]) * filtered[k] * 1.5 *
                                  velocityGain[k]);
    }
};

TEST_F(OutputStageTest, ReplacingWritesTheVoiceToBothOutputs) {
    stage.setValue(0, 1.5f);
    stage.setValue(1, 0.0f); // ignored
    Signal left(kFrames, 3.0f), right(kFrames, -3.0f);
    stage.processBlock(inputs(), portsOf({&left, &right}), kFrames);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_EQ(left[k], voice(k)) << k;
        EXPECT_EQ(right[k], left[k]) << k;
    }
}

TEST_F(OutputStageTest, AddingKeepsWhatTheHostBuffersHold) {
    stage.setValue(0, 1.5f);
    const Signal hostLeft = ramp(0.25f, -0.03f);
    const Signal hostRight = ramp(-0.6f, 0.07f);
    Signal left = hostLeft, right = hostRight;
    stage.processBlockAdding(inputs(), portsOf({&left, &right}), kFrames);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_NEAR(left[k], hostLeft[k] + voice(k), 1e-7) << k;
        EXPECT_NEAR(right[k], hostRight[k] + voice(k), 1e-7) << k;
    }
    // Into silence the two forms agree exactly.
    Signal addedLeft(kFrames, 0.0f), addedRight(kFrames, 0.0f);
    Signal replaced(kFrames), replacedRight(kFrames);
    stage.processBlockAdding(inputs(), portsOf({&addedLeft, &addedRight}), kFrames);
    stage.processBlock(inputs(), portsOf({&replaced, &replacedRight}), kFrames);
    EXPECT_EQ(addedLeft, replaced);
    EXPECT_EQ(addedRight, replaced);
}

TEST_F(OutputStageTest, NoVolumeOrANonFiniteOneIsSilence) {
    for (float volume : {0.0f, kNaN, std::numeric_limits<float>::infinity()}) {
        OutputStage s;
        s.setValue(0, volume);
        Signal left(kFrames, 3.0f), right(kFrames, 3.0f);
        s.processBlock(inputs(), portsOf({&left, &right}), kFrames);
        for (int k = 0; k < kFrames; ++k) {
            EXPECT_EQ(std::fabs(left[k]), 0.0f) << volume;
            EXPECT_EQ(std::fabs(right[k]), 0.0f) << volume;
        }
    }
}

TEST(MixingModules, NoFramesTouchNothing) {
    Signal a(1, 0.5f), b(1, 0.5f), c(1, 0.5f), d(1, 0.5f), e(1, 0.5f);
    Signal out(1, 7.0f), out2(1, 7.0f);
    Gain gain;
    CutoffMixer cutoff;
    Mixer mixer;
    mixer.setValue(4, 1.0f);
    OutputStage stage;
    stage.setValue(0, 1.0f);
    for (int frames : {0, -1}) {
        gain.processBlock(portsOf({&a}), portsOf({&out}), frames);
        cutoff.processBlock(portsOf({&a, &b, &c, &d, &e}), portsOf({&out}), frames);
        mixer.processBlock(portsOf({&a, &b, &c, &d}), portsOf({&out}), frames);
        stage.processBlock(portsOf({&a, &b, &c}), portsOf({&out, &out2}), frames);
        stage.processBlockAdding(portsOf({&a, &b, &c}), portsOf({&out, &out2}), frames);
    }
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out2[0], 7.0f);
}

} // namespace
} // namespace talvo::test
