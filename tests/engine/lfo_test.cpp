#include "engine/lfo.h"
#include "tests/engine/ports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvo::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The generator in 64-bit arithmetic: the product modulo 2^32, read as two's complement.
std::int32_t referenceNextSeed(std::int32_t seed) {
    std::int64_t product = (static_cast<std::int64_t>(seed) * 16807) & 0xffffffffLL;
    if (product >= 0x80000000LL)
        product -= 0x100000000LL;
    return static_cast<std::int32_t>(product);
}

static_assert(nextSeed(4711) == 4711 * 16807, "the first product still fits in 31 bits");

Signal runLfo(Lfo& lfo, Signal gate) {
    Signal out(gate.size(), -99.0f);
    lfo.processBlock(portsOf({&gate}), portsOf({&out}), static_cast<int>(gate.size()));
    return out;
}

Lfo makeLfo(float rate, float speed, float waveform) {
    Lfo lfo;
    lfo.setupSampleRate(rate);
    lfo.setValue(Lfo::Setting::speed, speed);
    lfo.setValue(Lfo::Setting::waveform, waveform);
    return lfo;
}

TEST(RandomGenerator, WrapsLikeTwosComplementWithoutOverflow) {
    std::int32_t seed = kRandomSeed;
    std::int32_t reference = kRandomSeed;
    int negatives = 0;
    for (int i = 0; i < 200000; ++i) {
        seed = nextSeed(seed);
        reference = referenceNextSeed(reference);
        ASSERT_EQ(seed, reference) << i;
        negatives += seed < 0;
    }
    EXPECT_GT(negatives, 50000);
    EXPECT_EQ(nextSeed(INT32_MIN), referenceNextSeed(INT32_MIN));
    EXPECT_EQ(nextSeed(-1), -16807);
}

TEST(Noise, FirstValueAndSequenceFollowTheGenerator) {
    Noise noise;
    Signal out(1000);
    noise.processBlock(portsOf({}), portsOf({&out}), 1);
    // 4711 x 16807 = 79177777, a little under 0.01 once scaled and halved.
    EXPECT_EQ(out[0], static_cast<float>(79177777 * 2.328306437e-10 * 0.5));
    EXPECT_NEAR(out[0], 0.0092175, 1e-6);

    noise.processBlock(portsOf({}), portsOf({&out}), 1000);
    std::int32_t seed = 79177777;
    for (float value : out) {
        seed = referenceNextSeed(seed);
        ASSERT_EQ(value, static_cast<float>(seed * 2.328306437e-10 * 0.5));
        ASSERT_LE(std::fabs(value), 0.25f);
    }
    EXPECT_EQ(noise.seed(), seed);
}

// The ramp is a float: its rounding makes the cycle a few frames shorter than the rate.
TEST(Lfo, OneHertzSawRisesTwoOverTheRatePerFrameAndJumpsAfterARateOfFrames) {
    Lfo lfo = makeLfo(44100.0f, 1.0f, 1.0f);
    EXPECT_NEAR(lfo.rampIncrement(), 2.0 / 44100.0, 1e-11);
    const Signal out = runLfo(lfo, Signal(2 * 44100, 0.0f));
    float expected = -1.0f;
    int wrap = 0;
    for (; expected + lfo.rampIncrement() < 1.0f; ++wrap) {
        expected += lfo.rampIncrement();
        ASSERT_EQ(out[wrap], expected) << wrap;
    }
    EXPECT_EQ(out[wrap], -1.0f);
    EXPECT_NEAR(wrap + 1, 44100, 5);
    EXPECT_EQ(out[wrap + 1], -1.0f + lfo.rampIncrement());
    // Every cycle has the same length.
    EXPECT_EQ(out[2 * wrap + 1], -1.0f);
}

// At 32 Hz and 8 Hz the ramp moves by exactly 0.5: -1, then -0.5, 0, 0.5, back to -1 at 1.0.
TEST(Lfo, RampWavesFromAnExactRamp) {
    struct Case {
        float waveform;
        float expected[8];
    };
    const Case cases[] = {
        {1.0f, {-0.5f, 0.0f, 0.5f, -1.0f, -0.5f, 0.0f, 0.5f, -1.0f}},
        {2.0f, {0.0f, -0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.5f}},
        // The square is -1 at a ramp of exactly 0.
        {3.0f, {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f, 1.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        Lfo lfo = makeLfo(32.0f, 8.0f, c.waveform);
        ASSERT_EQ(lfo.rampIncrement(), 0.5f);
        const Signal out = runLfo(lfo, Signal(8, 0.0f));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(out[k], c.expected[k]) << "waveform " << c.waveform << " frame " << k;
    }
}

TEST(Lfo, RandomWaveHoldsEachDrawForOneRampCycle) {
    Lfo lfo = makeLfo(32.0f, 8.0f, 4.0f);
    const Signal out = runLfo(lfo, Signal(12, 0.0f));
    std::int32_t seed = kRandomSeed;
    float held = 0.0f;
    for (int k = 0; k < 12; ++k) {
        // The ramp reaches 1.0 on every fourth frame.
        if (k % 4 == 3) {
            seed = referenceNextSeed(seed);
            held = static_cast<float>(seed * 2.328306437e-10);
        }
        EXPECT_EQ(out[k], held) << k;
    }
}

TEST(Lfo, TwentyHertzSineRunsA138StepCycleInterpolatedOver16Frames) {
    Lfo lfo = makeLfo(44100.0f, 20.0f, 0.0f);
    EXPECT_EQ(lfo.period(), 2756.25f / 20.0f);
    const int frames = 3 * 138 * 16;
    const Signal out = runLfo(lfo, Signal(frames, 0.0f));

    const double radians = lfo.radiansPerStep();
    EXPECT_NEAR(radians, 2.0 * M_PI * 20.0 / 2756.25, 1e-7);
    auto targetAt = [&](int evaluation) {
        return static_cast<float>(std::sin(radians * (evaluation % 138)) * 0.5);
    };
    for (int k = 0; k < frames; ++k) {
        const int evaluation = k / 16;
        const double previous = evaluation == 0 ? 0.0 : targetAt(evaluation - 1);
        const double target = targetAt(evaluation);
        const double expected = previous + (k % 16 + 1) / 16.0 * (target - previous);
        ASSERT_NEAR(out[k], expected, 1e-6) << k;
    }
    // Three whole cycles: the count is back at 0.
    EXPECT_EQ(lfo.stepCount(), 0.0f);
    runLfo(lfo, Signal(137 * 16, 0.0f));
    EXPECT_EQ(lfo.stepCount(), 137.0f);
}

// A 32 Hz rate and a 4 Hz saw step the ramp by 0.25: after three frames it is at -0.25, so the
// fourth reads 0 if the wave ran on and -0.75 if it restarted there.
TEST(Lfo, RestartRules) {
    struct Case {
        float retrigger;
        float triggerMode;
        float gateBefore;
        float gateAfter;
        bool restarts;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 2.0f, true},   // a note from silence
        {1.0f, 0.0f, 1.0f, 2.0f, false},  // a note over a held one
        {1.0f, 1.0f, 1.0f, 2.0f, true},   // ... in trigger mode
        {1.0f, 1.0f, 0.0f, 1.0f, true},   // a rise of 1 is a retrigger in trigger mode
        {1.0f, 0.0f, 0.0f, 1.0f, false},  // ... and nothing without it
        {0.0f, 1.0f, 0.0f, 2.0f, false},  // retrigger off
        {0.99f, 0.0f, 0.0f, 2.0f, false}, // retrigger must be exactly 1.0
        {1.0f, 1.0f, 2.0f, 1.0f, false},  // a falling gate
    };
    for (const Case& c : cases) {
        Lfo lfo = makeLfo(32.0f, 4.0f, 1.0f);
        lfo.setValue(Lfo::Setting::retrigger, c.retrigger);
        lfo.setValue(Lfo::Setting::triggerMode, c.triggerMode);
        const Signal out =
            runLfo(lfo, {c.gateBefore, c.gateBefore, c.gateBefore, c.gateAfter, c.gateAfter});
        EXPECT_EQ(out[2], -0.25f);
        EXPECT_EQ(out[3], c.restarts ? -0.75f : 0.0f)
            << c.retrigger << " " << c.triggerMode << " " << c.gateBefore << "->" << c.gateAfter;
    }
}

TEST(Lfo, RandomWaveIsNeverRestartedAndKeepsNoGate) {
    Lfo lfo = makeLfo(32.0f, 4.0f, 4.0f);
    lfo.setValue(Lfo::Setting::retrigger, 1.0f);
    lfo.setValue(Lfo::Setting::triggerMode, 1.0f);
    runLfo(lfo, {0.0f, 0.0f, 2.0f, 1.0f, 2.0f});
    // Five steps of 0.25 from -1: the rises restarted nothing.
    EXPECT_EQ(lfo.ramp(), 0.25f);
    // On the saw the gate has stayed 0 for the LFO, so a held gate of 1 is a rise of 1 now.
    lfo.setValue(Lfo::Setting::waveform, 1.0f);
    const Signal out = runLfo(lfo, {1.0f});
    EXPECT_EQ(out[0], -0.75f);
}

TEST(Lfo, SineRestartZeroesTheStepCountButNotTheCountdown) {
    Lfo lfo = makeLfo(44100.0f, 20.0f, 0.0f);
    lfo.setValue(Lfo::Setting::retrigger, 1.0f);
    runLfo(lfo, Signal(16 * 10 + 5, 0.0f));
    EXPECT_EQ(lfo.stepCount(), 11.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 10);
    const Signal out = runLfo(lfo, gate);
    EXPECT_EQ(lfo.stepCount(), 0.0f);
    // The interpolation towards the old target finishes first, then the sine starts at 0.
    const float oldTarget = static_cast<float>(std::sin(lfo.radiansPerStep() * 10.0) * 0.5);
    EXPECT_NEAR(out[10], oldTarget, 1e-6);
    runLfo(lfo, {1.0f});
    EXPECT_EQ(lfo.stepCount(), 1.0f);
}

TEST(Lfo, SampleRateSetupRestartsPhasesButNotTheGenerator) {
    Lfo lfo = makeLfo(32.0f, 8.0f, 4.0f);
    runLfo(lfo, Signal(9, 0.0f)); // two draws, the ramp at -0.5
    const std::int32_t seed = lfo.seed();
    const float held = lfo.randomValue();
    ASSERT_NE(seed, kRandomSeed);
    lfo.setupSampleRate(64.0f);
    EXPECT_EQ(lfo.ramp(), -1.0f);
    EXPECT_EQ(lfo.stepCount(), 0.0f);
    EXPECT_EQ(lfo.seed(), seed);
    EXPECT_EQ(lfo.randomValue(), held);
    // The speed is kept and the increment follows the new rate.
    EXPECT_EQ(lfo.rampIncrement(), 0.25f);
    const Signal out = runLfo(lfo, Signal(8, 0.0f));
    EXPECT_EQ(out[6], held);
    EXPECT_EQ(out[7], static_cast<float>(referenceNextSeed(seed) * 2.328306437e-10));
}

TEST(Lfo, WaveformIsTruncatedAndClampedToTheFiveWaves) {
    struct Case {
        float value;
        std::int32_t waveform;
    };
    for (Case c : {Case{0.0f, 0}, Case{2.7f, 2}, Case{4.0f, 4}, Case{3.999f, 3}, Case{5.0f, 4},
                   Case{1e30f, 4}, Case{kInf, 4}, Case{-0.5f, 0}, Case{-1e30f, 0}, Case{-kInf, 0},
                   Case{kNaN, 0}}) {
        Lfo lfo;
        lfo.setValue(Lfo::Setting::waveform, c.value);
        EXPECT_EQ(lfo.waveform(), c.waveform) << c.value;
    }
}

TEST(Lfo, UnusableSpeedsAndRatesKeepEveryWaveFinite) {
    struct Case {
        float rate;
        float speed;
    };
    for (Case c :
         {Case{44100.0f, kNaN}, Case{44100.0f, -3.0f}, Case{44100.0f, kInf}, Case{44100.0f, 1e38f},
          Case{44100.0f, 1e-45f}, Case{44100.0f, 0.0f}, Case{0.0f, 5.0f}, Case{kNaN, 5.0f},
          Case{-44100.0f, 5.0f}, Case{kInf, 5.0f}, Case{1e-40f, 20.0f}}) {
        for (float waveform : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
            Lfo lfo = makeLfo(c.rate, c.speed, waveform);
            Signal gate{2.0f};
            appendGate(gate, 1.0f, 100);
            for (float v : runLfo(lfo, gate))
                ASSERT_TRUE(std::isfinite(v))
                    << c.rate << " Hz, speed " << c.speed << ", waveform " << waveform;
            // A proper speed afterwards gives a proper wave.
            lfo.setupSampleRate(44100.0f);
            lfo.setValue(Lfo::Setting::speed, 5.0f);
            for (float v : runLfo(lfo, gate))
                ASSERT_LE(std::fabs(v), 1.0f);
        }
    }
    // Speed 0 stands the ramp still.
    Lfo still = makeLfo(44100.0f, 0.0f, 1.0f);
    EXPECT_EQ(runLfo(still, Signal(10, 0.0f)).back(), -1.0f);
}

TEST(Lfo, NoFramesDoNothing) {
    Lfo lfo = makeLfo(32.0f, 8.0f, 1.0f);
    Signal gate{2.0f};
    Signal out{7.0f};
    lfo.processBlock(portsOf({&gate}), portsOf({&out}), 0);
    lfo.processBlock(portsOf({&gate}), portsOf({&out}), -1);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(lfo.ramp(), -1.0f);
}

} // namespace
} // namespace talvo::test
