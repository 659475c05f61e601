/*
 * Checks the gain, the cutoff mixer, the source mixer and the output stage by setting them up,
 * running short blocks through them and comparing the output with values worked out here in plain
 * scalar arithmetic. Buffers go in as port lists whose order decides what each one means. Apart
 * from one test that adds into host buffers, values are compared exactly, so the order of
 * operations and the points of rounding are part of what is held fixed. A forced kernel path
 * outlasts the call that sets it, so the tests that force one go back to AVX2 afterwards.
 */
#include "engine/kernel_path.h"
#include "engine/mixing.h"
#include "tests/engine/ports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace talvo::test {
namespace {

// Marks a buffer that must not be used: NaN times anything, even a weight of zero, is NaN, so a
// finite result shows the source was skipped and not merely scaled away.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kFrames = 8;

using CutoffWeight = CutoffMixer::Setting;
using MixerSetting = Mixer::Setting;
// Not the port order: here the wheel comes before velocity, while the mixer's ports take velocity
// third and the wheel fourth.
constexpr CutoffWeight kCutoffWeights[] = {CutoffWeight::envelopeWeight, CutoffWeight::lfoWeight,
                                           CutoffWeight::wheelWeight, CutoffWeight::velocityWeight,
                                           CutoffWeight::bendWeight};
// In the order of the mixer's inputs.
constexpr MixerSetting kLevels[] = {MixerSetting::osc1Level, MixerSetting::osc2Level,
                                    MixerSetting::osc3Level, MixerSetting::noiseLevel};
// Entry i switches the source whose level is entry i of kLevels; the mask loops below rely on that
// pairing.
constexpr MixerSetting kSwitches[] = {MixerSetting::osc1On, MixerSetting::osc2On,
                                      MixerSetting::osc3On, MixerSetting::noiseOn};

// Works each value out from its index instead of adding up steps, so rounding does not build up
// along the block.
Signal ramp(float start, float step, int frames = kFrames) {
    Signal s(frames);
    for (int k = 0; k < frames; ++k)
        s[k] = start + step * k;
    return s;
}

// A gain has one value and takes it under whatever setting index it is given, unlike the cutoff
// mixer and the output stage, which ignore an unknown index. The inputs run from -0.5 to 0.375 in
// eighths, so the products with 0.25 are exact.
TEST(Gain, ScalesWhateverTheIndex) {
    Signal in = ramp(-0.5f, 0.125f);
    for (int index : {0, 1, 7, -3}) {
        Gain gain;
        gain.setValue(static_cast<Gain::Setting>(index), 0.25f);
        // The filler is a value the gain cannot produce from these inputs, so a frame left
        // unwritten fails the comparison.
        Signal out(kFrames, -99.0f);
        gain.processBlock(portsOf({&in}), portsOf({&out}), kFrames);
        for (int k = 0; k < kFrames; ++k)
            EXPECT_EQ(out[k], in[k] * 0.25f) << index;
    }
    // A gain that was never set starts at zero and must write zeros, not leave the buffer alone.
    Gain none;
    Signal out(kFrames, -99.0f);
    none.processBlock(portsOf({&in}), portsOf({&out}), kFrames);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

// Each input carries its own constant, so a weight on the wrong port shows.
TEST(CutoffMixer, EachWeightScalesItsOwnPort) {
    // The constants are distinct powers of two, so the weighted sums are exact and a swapped or
    // extra port changes the result: velocity in place of the wheel would give 0.125 instead of 2.
    Signal envelope(kFrames, 0.5f), lfo(kFrames, 0.25f), velocity(kFrames, 0.125f),
        wheel(kFrames, 2.0f), bend(kFrames, 4.0f);
    struct Case {
        CutoffWeight weight;
        float expected; // with that weight 1 and the others 0
    };
    for (Case c :
         {Case{CutoffWeight::envelopeWeight, 0.5f}, Case{CutoffWeight::lfoWeight, 0.25f},
          Case{CutoffWeight::wheelWeight, 2.0f}, Case{CutoffWeight::velocityWeight, 0.125f},
          Case{CutoffWeight::bendWeight, 4.0f}}) {
        CutoffMixer mixer;
        for (CutoffWeight weight : kCutoffWeights)
            mixer.setValue(weight, weight == c.weight ? 1.0f : 0.0f);
        // Index 5 is one past the last weight; if it reached any port, the large value would swamp
        // the expected constant.
        mixer.setValue(static_cast<CutoffWeight>(5), 100.0f); // names no setting: ignored
        Signal out(kFrames, -99.0f);
        mixer.processBlock(portsOf({&envelope, &lfo, &velocity, &wheel, &bend}), portsOf({&out}),
                           kFrames);
        for (float v : out)
            EXPECT_EQ(v, c.expected) << static_cast<int>(c.weight);
    }
}

TEST(CutoffMixer, DefaultWheelWeightAndNegativeEnvelopeDepth) {
    Signal envelope = ramp(0.0f, 0.1f), lfo(kFrames, 0.3f), velocity(kFrames, 0.8f),
           wheel(kFrames, 1.0f), bend(kFrames, 1.0f);
    // Nothing is set before the first block, so it shows the defaults: the wheel at 1 gives 0.5,
    // and the other four inputs, all non-zero somewhere in the block, add nothing.
    CutoffMixer mixer;
    Signal out(kFrames);
    PortList in = portsOf({&envelope, &lfo, &velocity, &wheel, &bend});
    mixer.processBlock(in, portsOf({&out}), kFrames);
    for (float v : out)
        EXPECT_EQ(v, 0.5f);

    mixer.setValue(CutoffWeight::wheelWeight, 0.0f);
    // A negative depth inverts the envelope. At frame 0 the expected value is negative zero, which
    // compares equal to zero.
    mixer.setValue(CutoffWeight::envelopeWeight, -1.0f);
    mixer.processBlock(in, portsOf({&out}), kFrames);
    for (int k = 0; k < kFrames; ++k)
        EXPECT_EQ(out[k], -envelope[k]);
}

// The four ramps differ in start and slope, so a source taken from the wrong port or frame gives
// other numbers. The mixer keeps its settings between calls to run().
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

// The switches are left at their default, off, while the levels are up, so silence here comes from
// the switches alone.
TEST_F(MixerTest, AllSourcesOffGiveZerosAndReadNothing) {
    for (Signal* source : {&osc1, &osc2, &osc3, &noise})
        source->assign(kFrames, kNaN);
    for (MixerSetting level : kLevels)
        mixer.setValue(level, 1.0f);
    for (float v : run())
        EXPECT_EQ(v, 0.0f);
}

// A level of 1 added to a sum of zero involves no rounding, so the output must equal the source
// exactly, and the NaN in the other three shows that they are not read.
TEST_F(MixerTest, OneSourceAtLevelOneIsPassedThrough) {
    osc1.assign(kFrames, kNaN);
    osc3.assign(kFrames, kNaN);
    noise.assign(kFrames, kNaN);
    mixer.setValue(MixerSetting::osc2Level, 1.0f);
    mixer.setValue(MixerSetting::osc2On, 1.0f);
    EXPECT_EQ(run(), osc2);
}

TEST_F(MixerTest, SwitchesAreOnAboveHalf) {
    mixer.setValue(MixerSetting::osc1Level, 1.0f);
    // The threshold itself, 0.5, is off, and so is NaN, which fails any greater-than comparison.
    // One frame is enough, as the other sources stay off.
    for (float value : {0.0f, 0.5f, kNaN, -1.0f}) {
        mixer.setValue(MixerSetting::osc1On, value);
        EXPECT_EQ(run()[0], 0.0f) << value;
    }
    for (float value : {0.51f, 1.0f, 7.0f}) {
        mixer.setValue(MixerSetting::osc1On, value);
        EXPECT_EQ(run()[0], osc1[0]) << value;
    }
}

// The sum is rounded to float after each source, in the order 1, 2, 3, noise.
TEST_F(MixerTest, AddsSwitchedOnSourcesInOrder) {
    const float levels[4] = {0.7f, 1.3f, 0.031622776f, 2.0f};
    for (int i = 0; i < 4; ++i)
        mixer.setValue(kLevels[i], levels[i]);
    // Bit i of the mask switches source i: mask 5, binary 0101, leaves osc1 and osc3 on. The loop
    // runs from none to all four.
    for (int mask = 0; mask < 16; ++mask) {
        for (int i = 0; i < 4; ++i)
            mixer.setValue(kSwitches[i], (mask >> i) & 1 ? 1.0f : 0.0f);
        const Signal out = run();
        const Signal* sources[4] = {&osc1, &osc2, &osc3, &noise};
        // The product of two floats is exact in double, so the one rounding per source is the cast
        // of the new sum back to float. Summing wholly in double, or in another order, can change
        // the last bit.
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
    // The voice before its rounding to float, with 1.5 standing for the volume that the tests
    // using it set. The multiplication order matters to the last bit, so keep it in step with the
    // output stage.
    double unrounded(int k) const {
        return static_cast<double>(envelope[k]) * filtered[k] * 1.5 * velocityGain[k];
    }
    float voice(int k) const { return static_cast<float>(unrounded(k)); }
};

TEST_F(OutputStageTest, ReplacingWritesTheVoiceToBothOutputs) {
    stage.setValue(OutputStage::Setting::volume, 1.5f);
    // Zero would silence the voice if this index were taken for the volume.
    stage.setValue(static_cast<OutputStage::Setting>(1), 0.0f); // names no setting: ignored
    Signal left(kFrames, 3.0f), right(kFrames, -3.0f);
    stage.processBlock(inputs(), portsOf({&left, &right}), kFrames);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_EQ(left[k], voice(k)) << k;
        EXPECT_EQ(right[k], left[k]) << k;
    }
}

TEST_F(OutputStageTest, AddingKeepsWhatTheHostBuffersHold) {
    stage.setValue(OutputStage::Setting::volume, 1.5f);
    const Signal hostLeft = ramp(0.25f, -0.03f);
    const Signal hostRight = ramp(-0.6f, 0.07f);
    Signal left = hostLeft, right = hostRight;
    stage.processBlockAdding(inputs(), portsOf({&left, &right}), kFrames);
    for (int k = 0; k < kFrames; ++k) {
        // The sum here rounds the voice to float before adding it, whereas the stage rounds once,
        // after adding; the tolerance covers that last-bit difference.
        EXPECT_NEAR(left[k], hostLeft[k] + voice(k), 1e-7) << k;
        EXPECT_NEAR(right[k], hostRight[k] + voice(k), 1e-7) << k;
    }
    // Into silence the two forms agree exactly.
    Signal addedLeft(kFrames, 0.0f), addedRight(kFrames, 0.0f);
    // Added to zero, the voice is rounded just once, as in the replacing form, so no tolerance is
    // needed.
    Signal replaced(kFrames), replacedRight(kFrames);
    stage.processBlockAdding(inputs(), portsOf({&addedLeft, &addedRight}), kFrames);
    stage.processBlock(inputs(), portsOf({&replaced, &replacedRight}), kFrames);
    EXPECT_EQ(addedLeft, replaced);
    EXPECT_EQ(addedRight, replaced);
}

// A host may hand one buffer for both outputs, or two that overlap: each frame is written to the
// first output and then to the second, as one after the other, on either path.
TEST_F(OutputStageTest, OutputsThatShareFramesAreWrittenInTurn) {
    stage.setValue(OutputStage::Setting::volume, 1.5f);
    for (const KernelPath path : {KernelPath::baseline, KernelPath::avx2}) {
        // Forcing AVX2 where it is not available would not test that build, so the case is left
        // out.
        if (path == KernelPath::avx2 && !avx2KernelsAvailable())
            continue;
        forceKernelPath(path);
        for (const bool adding : {false, true})
            for (const int apart : {0, 1, 3}) {
                // The buffer is longer by the offset, so the second output's last frame, at
                // kFrames - 1 + apart, still fits.
                const Signal host = ramp(0.25f, -0.03f, kFrames + apart);
                Signal played = host, expected = host;
                // Both ports point into one buffer. At 0 they coincide, so adding puts the voice
                // in twice; at 1 and 3 the overlap falls within a group of four frames, where
                // loading a group before storing the other output would lose writes.
                const PortList outputs{{played.data(), played.data() + apart}, 2};
                if (adding)
                    stage.processBlockAdding(inputs(), outputs, kFrames);
                else
                    stage.processBlock(inputs(), outputs, kFrames);
                // Follows the writes one at a time. With an offset of 1 and replacing, element 1
                // first takes voice(0) from the second output and then voice(1) from the first,
                // while the last element keeps voice(7).
                for (int k = 0; k < kFrames; ++k)
                    for (float* out : {&expected[k], &expected[k + apart]})
                        *out = adding ? static_cast<float>(*out + unrounded(k)) : voice(k);
                EXPECT_EQ(played, expected) << (adding ? "adding" : "replacing") << ", " << apart;
            }
    }
    forceKernelPath(KernelPath::avx2);
}

TEST_F(OutputStageTest, NoVolumeOrANonFiniteOneIsSilence) {
    for (float volume : {0.0f, kNaN, std::numeric_limits<float>::infinity()}) {
        // A new stage for each volume, so that no earlier setting can account for the result.
        OutputStage s;
        s.setValue(OutputStage::Setting::volume, volume);
        Signal left(kFrames, 3.0f), right(kFrames, 3.0f);
        s.processBlock(inputs(), portsOf({&left, &right}), kFrames);
        for (int k = 0; k < kFrames; ++k) {
            // A zero volume times a negative voice may give negative zero, which counts as silence
            // too.
            EXPECT_EQ(std::fabs(left[k]), 0.0f) << volume;
            EXPECT_EQ(std::fabs(right[k]), 0.0f) << volume;
        }
    }
}

// Runaway levels (a resonant filter at a high Q without "Dcf Norm") stop at +36 dBFS, in both
// forms and either sign; a voice below the ceiling, and the host's own signal, pass unchanged.
TEST(OutputStageCeiling, PeaksBeyond64AreCutAndTheRestPasses) {
    // At a volume of 2, 31.9 gives 63.8 and passes, while 32.5 gives 65 and is cut to 64. Doubling
    // 3.4e38 goes beyond the range of a float and must still end at 64, and NaN is not turned into
    // a number.
    Signal filtered = {0.5f, 31.9f, 32.5f, -40.0f, 500.0f, -1800.0f, 3.4e38f, kNaN};
    const Signal expected = {1.0f, 63.8f, 64.0f, -64.0f, 64.0f, -64.0f, 64.0f, kNaN};
    const int n = static_cast<int>(filtered.size());
    Signal ones(filtered.size(), 1.0f);
    OutputStage stage;
    stage.setValue(OutputStage::Setting::volume, 2.0f);
    const PortList inputs = portsOf({&filtered, &ones, &ones});
    Signal left(filtered.size(), 9.0f), right(filtered.size(), 9.0f);
    stage.processBlock(inputs, portsOf({&left, &right}), n);
    // The cut applies to the voice before it is added: a host value of 100 with a voice at the
    // ceiling gives 164, not 64.
    Signal hostLeft(filtered.size(), 100.0f), hostRight(filtered.size(), -0.5f);
    stage.processBlockAdding(inputs, portsOf({&hostLeft, &hostRight}), n);
    for (int k = 0; k < n; ++k) {
        // NaN never compares equal, even to itself, so it needs its own check.
        if (std::isnan(expected[k])) {
            EXPECT_TRUE(std::isnan(left[k]) && std::isnan(hostLeft[k])) << k;
            continue;
        }
        EXPECT_EQ(left[k], expected[k]) << k;
        EXPECT_EQ(right[k], expected[k]) << k;
        EXPECT_EQ(hostLeft[k], 100.0f + expected[k]) << k;
        EXPECT_EQ(hostRight[k], -0.5f + expected[k]) << k;
    }
}

// The mixing loops' two builds, the baseline and the one for AVX2, give the same bits: the
// cutoff mixer, every switch combination of the mixer and both forms of the output stage, at
// lengths that leave each remainder of the four-wide loops and start at every offset of a
// buffer, on values from silence to beyond the output's ceiling, infinity and NaN among them.
TEST(MixingModules, BothBuildsOfTheLoopsGiveTheSameBits) {
    if (!avx2KernelsAvailable())
        GTEST_SKIP() << "no AVX2 build in this library or on this processor";
    // Must be at least the largest start plus the largest length used below, 3 + 37 = 40.
    constexpr int kLength = 41;
    std::vector<Signal> inputs(5, Signal(kLength));
    std::uint32_t seed = 2027;
    for (Signal& signal : inputs)
        for (float& value : signal) {
            // A fixed seed and unsigned wrap-around give the same values on every run. Read as
            // signed, they lie within 2^31, and 2^31 times 2^-28 is 8.
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-28f; // within 8
        }
    // The special values sit in different frames, four apart, so each meets ordinary neighbours.
    // Counted in fours from the start of a block, frame 5 falls in lane 1, 0, 3 or 2 as the start
    // goes from 0 to 3.
    inputs[0][5] = 900.0f; // past the ceiling
    inputs[1][9] = std::numeric_limits<float>::infinity();
    inputs[2][13] = kNaN;
    inputs[3][17] = 1e-40f;
    inputs[4][21] = -3.4e38f;

    // Runs new modules on copies of the chosen frames and joins their outputs into one list, so
    // two calls that differ only in path can be compared whole. No module state or changed input
    // carries over from one call to the next.
    const auto render = [&](KernelPath path, int from, int frames, int mask) {
        forceKernelPath(path);
        std::vector<float> all;
        Signal in[5];
        for (int i = 0; i < 5; ++i)
            in[i].assign(inputs[i].begin() + from, inputs[i].begin() + from + frames);
        CutoffMixer cutoff;
        // Gives weights from -0.7 to 0.5, so both signs occur.
        for (int i = 0; i < 5; ++i)
            cutoff.setValue(kCutoffWeights[i], 0.3f * static_cast<float>(i) - 0.7f);
        Signal out(frames);
        cutoff.processBlock(portsOf({&in[0], &in[1], &in[2], &in[3], &in[4]}), portsOf({&out}),
                            frames);
        all.insert(all.end(), out.begin(), out.end());
        Mixer mixer;
        for (int i = 0; i < 4; ++i) {
            mixer.setValue(kLevels[i], 0.45f * static_cast<float>(i + 1));
            mixer.setValue(kSwitches[i], (mask >> i) & 1 ? 1.0f : 0.0f);
        }
        mixer.processBlock(portsOf({&in[0], &in[1], &in[2], &in[3]}), portsOf({&out}), frames);
        all.insert(all.end(), out.begin(), out.end());
        OutputStage stage;
        stage.setValue(OutputStage::Setting::volume, 1.7f);
        Signal right(frames);
        stage.processBlock(portsOf({&in[0], &in[1], &in[2]}), portsOf({&out, &right}), frames);
        all.insert(all.end(), out.begin(), out.end());
        // The adding form needs buffers that already hold something; these bring in the subnormal
        // value and the very large negative one as host signal.
        Signal left = in[3];
        right = in[4];
        stage.processBlockAdding(portsOf({&in[0], &in[1], &in[2]}), portsOf({&left, &right}),
                                 frames);
        all.insert(all.end(), left.begin(), left.end());
        all.insert(all.end(), right.begin(), right.end());
        // Done before returning, so that a failed assertion in the caller, which ends the test at
        // once, does not leave the baseline forced.
        forceKernelPath(KernelPath::avx2);
        return all;
    };
    for (int mask = 0; mask < 16; ++mask)
        for (int from : {0, 1, 2, 3})
            for (int frames : {1, 2, 3, 4, 5, 7, 8, 13, 37}) {
                const std::vector<float> baseline =
                    render(KernelPath::baseline, from, frames, mask);
                const std::vector<float> avx2 = render(KernelPath::avx2, from, frames, mask);
                // Compares bytes because == would reject equal NaNs and accept zeros of opposite
                // sign.
                ASSERT_EQ(
                    std::memcmp(baseline.data(), avx2.data(), baseline.size() * sizeof(float)), 0)
                    << "mask " << mask << ", from " << from << ", " << frames << " frames";
            }
}

// Zero and negative counts must return before any write. One processed frame would show: the unset
// gain would write 0, and the replacing output stage 0.5 * 0.5 * 0.5 = 0.125.
TEST(MixingModules, NoFramesTouchNothing) {
    Signal a(1, 0.5f), b(1, 0.5f), c(1, 0.5f), d(1, 0.5f), e(1, 0.5f);
    Signal out(1, 7.0f), out2(1, 7.0f);
    Gain gain;
    CutoffMixer cutoff;
    Mixer mixer;
    mixer.setValue(MixerSetting::osc1On, 1.0f);
    OutputStage stage;
    stage.setValue(OutputStage::Setting::volume, 1.0f);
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
