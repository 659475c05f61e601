/*
 * Runs Glide and PitchMixer on plain vectors and compares their output with exact float values.
 * Notes builds two parallel signals, pitch and gate, and runGlide feeds them to a Glide in slices,
 * so one note stream can be played whole or cut into blocks. A Glide keeps its frame counter
 * between processBlock calls, which is why the tests build a new one for each stream. The mixer
 * tests need no such stream and hold every input constant for one short block.
 */
#include "engine/pitch.h"
#include "tests/engine/ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace talvo::test {
namespace {

// A note stream as the MIDI distribution writes it: pitch in cents and the gate.
struct Notes {
    Signal pitch;
    Signal gate;

    // The first frame takes gate0 and the remaining frames - 1 take gateAfter, so pitch and gate
    // stay equally long. frames must be at least 1, because one gate value is pushed whatever the
    // count.
    void add(float cents, float gate0, int frames = 1, float gateAfter = 1.0f) {
        pitch.insert(pitch.end(), frames, cents);
        gate.push_back(gate0);
        gate.insert(gate.end(), frames - 1, gateAfter);
    }
};

// A blockSize of 0 or less plays the whole stream as one block. The Glide is taken by reference so
// that the caller can read its counter afterwards.
Signal runGlide(Glide& glide, Notes& notes, int blockSize = 0) {
    const int frames = static_cast<int>(notes.pitch.size());
    if (blockSize <= 0)
        blockSize = frames;
    // No test pitch is -99, so a frame that processBlock leaves unwritten shows up in the
    // comparisons.
    Signal out(frames, -99.0f);
    for (int start = 0; start < frames; start += blockSize) {
        // The port lists are built anew for each block and point at frame 0, so adding start gives
        // the absolute position.
        PortList in = portsOf({&notes.pitch, &notes.gate});
        PortList o = portsOf({&out});
        in.ports[0] += start;
        in.ports[1] += start;
        o.ports[0] += start;
        // The last block may be shorter: 7900 frames in blocks of 512 end with one of 220.
        glide.processBlock(in, o, std::min(blockSize, frames - start));
    }
    return out;
}

TEST(Glide, OffFollowsTheNotePitchOnEveryFrame) {
    Glide glide;
    glide.setValue(Glide::Setting::on, 0.0f);
    Notes notes;
    notes.add(6000.0f, 2.0f, 150);
    notes.add(7200.0f, 2.0f, 150); // legato
    // The gate stays at 1 here, so the pitch changes without a new note being signalled.
    notes.add(6100.0f, 1.0f, 150);
    notes.add(6100.0f, 0.0f, 50, 0.0f);
    const Signal out = runGlide(glide, notes);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], notes.pitch[k]) << k;
}

TEST(Glide, ANoteFromSilenceJumpsOnTheFrameTheGateRises) {
    Glide glide;
    Notes notes;
    // The gate is 0 for frames 0 to 9 and rises on frame 10, where the output must already be the
    // new pitch, with no step in between. Glide is left at its default setting, which does glide
    // between held notes, as the tests below show.
    notes.add(5200.0f, 0.0f, 10, 0.0f);
    notes.add(6000.0f, 2.0f, 300);
    const Signal out = runGlide(glide, notes);
    EXPECT_EQ(out[9], 5200.0f);
    for (size_t k = 10; k < out.size(); ++k)
        ASSERT_EQ(out[k], 6000.0f) << k;
}

// Speed 0 is a step of 1 cent per 100 frames: an octave takes 1200 steps.
TEST(Glide, OctaveAtSpeedZeroTakes1200StepsOf100Frames) {
    for (int direction : {+1, -1}) {
        Glide glide;
        glide.setValue(Glide::Setting::speed, 0.0f);
        const float from = 6000.0f;
        const float to = from + direction * 1200.0f;
        Notes notes;
        notes.add(from, 2.0f, 1000);
        // The 1200 steps need 120000 frames; the further 1000 leave room for the wait before the
        // first step and show that the pitch then stands still.
        notes.add(to, 2.0f, 1200 * 100 + 1000); // a new note over the held one
        const Signal out = runGlide(glide, notes);

        int steps = 0;
        // -1 means no step seen yet. The first step has no predecessor to measure from, so the
        // spacing is checked from the second one on.
        int lastStepFrame = -1;
        for (size_t k = 1000; k < out.size(); ++k) {
            if (out[k] == out[k - 1])
                continue;
            // Whole cents of this size are exact in a float, so the difference can be compared
            // without a tolerance.
            ASSERT_EQ(out[k] - out[k - 1], static_cast<float>(direction)) << k;
            if (lastStepFrame >= 0) {
                ASSERT_EQ(static_cast<int>(k) - lastStepFrame, 100) << k;
            }
            lastStepFrame = static_cast<int>(k);
            ++steps;
        }
        EXPECT_EQ(steps, 1200);
        EXPECT_EQ(out.back(), to);
    }
}

// Speed 1 steps by 101 cents: an interval of 150 goes to 6101 first, and the 49 cents left are
// shorter than a step, so the next one must stop at 6150. Speed 0.5 steps by 51, more than the
// interval of 30, so the first step already lands on the target.
TEST(Glide, StepsNeverPassTheTarget) {
    struct Case {
        float speed;
        float interval; // cents from the held note to the new one
        float first;    // output after the first step
    };
    for (Case c : {Case{1.0f, 150.0f, 6101.0f}, Case{1.0f, -150.0f, 5899.0f},
                   Case{0.5f, 30.0f, 6030.0f}, Case{0.5f, -30.0f, 5970.0f}}) {
        Glide glide;
        glide.setValue(Glide::Setting::speed, c.speed);
        Notes notes;
        notes.add(6000.0f, 2.0f, 100);
        notes.add(6000.0f + c.interval, 1.0f, 400);
        const Signal out = runGlide(glide, notes);
        // Construction puts the counter at 0, so steps come on frames 101, 201, ...
        EXPECT_EQ(out[99], 6000.0f);
        // Index 100 is the 101st frame, which is also the first frame of the new pitch.
        EXPECT_EQ(out[100], c.first) << c.speed << " " << c.interval;
        EXPECT_EQ(out.back(), 6000.0f + c.interval) << c.speed << " " << c.interval;
        for (float v : out)
            ASSERT_TRUE(c.interval > 0 ? v <= 6000.0f + c.interval : v >= 6000.0f + c.interval);
    }
}

// Cutting the stream must not change it. With blocks of 37 the second note starts exactly on a
// block edge (777 = 21 * 37), with 64 it starts inside a block.
TEST(Glide, CounterRunsAcrossBlocks) {
    Notes notes;
    notes.add(6000.0f, 2.0f, 777);
    notes.add(6500.0f, 2.0f, 5000);
    notes.add(6500.0f, 0.0f, 123, 0.0f);
    notes.add(5000.0f, 2.0f, 2000);
    Glide whole;
    const Signal expected = runGlide(whole, notes);
    for (int blockSize : {1, 37, 64, 100, 512}) {
        Glide sliced;
        EXPECT_EQ(runGlide(sliced, notes, blockSize), expected) << blockSize;
        // The last note follows silence and so jumps, leaving a constant output; a counter that
        // drifted during it would show only here.
        EXPECT_EQ(sliced.frameCounter(), whole.frameCounter());
    }
}

TEST(Glide, SpeedMapsToWholeCentSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float speed;
        float step;
    };
    for (Case c :
         {Case{0.0f, 1.0f}, Case{0.5f, 51.0f}, Case{1.0f, 101.0f}, Case{0.005f, 1.0f},
          Case{nan, 1.0f}, Case{-2.0f, 1.0f},
          Case{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()}}) {
        Glide glide;
        glide.setValue(Glide::Setting::speed, c.speed);
        EXPECT_EQ(glide.step(), c.step) << c.speed;
    }
    // The largest step still ends exactly on the target.
    Glide glide;
    glide.setValue(Glide::Setting::speed, std::numeric_limits<float>::infinity());
    Notes notes;
    notes.add(6000.0f, 2.0f, 50);
    notes.add(6700.0f, 2.0f, 100);
    EXPECT_EQ(runGlide(glide, notes).back(), 6700.0f);
}

// The expected values follow pitch + lfo * (lfoDepth + wheel * wheelDepth) + bend * bendRange. In
// the last case that is 6000 + 0.5 * (20 + 50) - 1200 = 4835, which also shows that a negative
// bend range turns the wheel's direction round.
TEST(PitchMixer, SumsVibratoWheelAndBend) {
    struct Case {
        float lfoDepth, bendRange, wheelDepth;
        float pitch, lfo, bend, wheel;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 200.0f, 0.0f, 6000.0f, 0.3f, 1.0f, 0.7f, 6200.0f},  // bend +1, range 200
        {0.0f, 200.0f, 0.0f, 6000.0f, 0.3f, -1.0f, 0.7f, 5800.0f}, // bend -1
        {0.0f, 0.0f, 100.0f, 6000.0f, 0.5f, 0.0f, 0.0f, 6000.0f},  // wheel at 0: no vibrato
        {0.0f, 0.0f, 100.0f, 6000.0f, 0.5f, 0.0f, 1.0f, 6050.0f},  // wheel at 1: +-50
        {0.0f, 0.0f, 100.0f, 6000.0f, -0.5f, 0.0f, 1.0f, 5950.0f},
        {20.0f, 0.0f, 0.0f, 6000.0f, -0.5f, 0.0f, 0.0f, 5990.0f}, // LFO depth alone
        {20.0f, -2400.0f, 100.0f, 6000.0f, 0.5f, 0.5f, 0.5f, 4835.0f},
    };
    for (const Case& c : cases) {
        PitchMixer mixer;
        mixer.setValue(PitchMixer::Setting::lfoDepth, c.lfoDepth);
        mixer.setValue(PitchMixer::Setting::bendRange, c.bendRange);
        mixer.setValue(PitchMixer::Setting::wheelDepth, c.wheelDepth);
        mixer.setValue(static_cast<PitchMixer::Setting>(3), 1000.0f); // names no setting: ignored
        Signal pitch(4, c.pitch), lfo(4, c.lfo), bend(4, c.bend), wheel(4, c.wheel);
        Signal out(4, -99.0f);
        // The mixer tells its inputs apart by position alone: pitch, LFO, bend, wheel.
        mixer.processBlock(portsOf({&pitch, &lfo, &bend, &wheel}), portsOf({&out}), 4);
        for (float v : out)
            EXPECT_EQ(v, c.expected) << c.lfoDepth << " " << c.bendRange << " " << c.wheelDepth;
    }
}

// Zero times infinity is NaN, so a depth stored as infinity would spoil the sum even though the
// LFO, bend and wheel inputs are all 0.
TEST(PitchMixer, NonFiniteDepthsCountAsZero) {
    PitchMixer mixer;
    mixer.setValue(PitchMixer::Setting::lfoDepth, std::numeric_limits<float>::quiet_NaN());
    mixer.setValue(PitchMixer::Setting::bendRange, std::numeric_limits<float>::infinity());
    mixer.setValue(PitchMixer::Setting::wheelDepth, -std::numeric_limits<float>::infinity());
    Signal pitch(2, 6000.0f), lfo(2, 0.0f), bend(2, 0.0f), wheel(2, 0.0f);
    Signal out(2);
    mixer.processBlock(portsOf({&pitch, &lfo, &bend, &wheel}), portsOf({&out}), 2);
    EXPECT_EQ(out[0], 6000.0f);
    EXPECT_EQ(out[1], 6000.0f);
}

} // namespace
} // namespace talvo::test
