// plainSteps counts, from the bits of two floats, how many frames the oscillator's phase steps
// by exactly the step it last took. Here it is held against float additions made one frame at a
// time: it must never count a frame whose step differs or that wraps, and within the phase's
// binade it must count every such frame, except where it declines (0) because the phase is odd
// at a half-unit tie of the increment (the rounding then alternates once) or would stand.
#include "engine/phase_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvo {
namespace {

struct Count {
    std::int32_t steps;    // frames stepping by `step` without a wrap
    std::int32_t inBinade; // of those, the ones that also leave the phase in its binade
};

// One float addition per frame, as the oscillator makes them.
Count bruteForce(float phase, float increment, double step, std::int32_t most) {
    int exponent = 0;
    std::frexp(phase, &exponent);
    const float top = std::ldexp(1.0f, exponent); // the phase's binade is [top / 2, top)
    Count count{0, -1};
    while (count.steps < most) {
        const float next = phase + increment;
        if (next > kPhaseWrap || static_cast<double>(next) - phase != step)
            break;
        if (next >= top && count.inBinade < 0)
            count.inBinade = count.steps;
        phase = next;
        ++count.steps;
    }
    if (count.inBinade < 0)
        count.inBinade = count.steps;
    return count;
}

// Where plainSteps declines: the increment lies halfway between two multiples of the phase's
// unit and the phase is an odd number of units (from an even one every sum rounds to the even
// neighbour, a step that stands), or the increment is below half a unit (the phase would stand).
bool declines(float phase, float increment) {
    int exponent = 0;
    std::frexp(phase, &exponent);
    const double unit = std::ldexp(1.0, exponent - 24);
    const bool oddUnits = std::fmod(static_cast<double>(phase) / unit, 2.0) == 1.0;
    return (std::fmod(static_cast<double>(increment), unit) == 0.5 * unit && oddUnits) ||
           static_cast<double>(increment) <= 0.5 * unit;
}

double firstStep(float phase, float increment) {
    float next = phase + increment;
    if (next > kPhaseWrap)
        next -= kPhaseWrap;
    return static_cast<double>(next) - phase;
}

void expectAgrees(float phase, float increment, double step, std::int32_t most) {
    SCOPED_TRACE(::testing::Message() << std::hexfloat << "phase " << phase << ", increment "
                                      << increment << ", step " << step << ", most " << most);
    const std::int32_t counted = plainSteps(phase, increment, step, most);
    const Count brute = bruteForce(phase, increment, step, most);
    EXPECT_LE(counted, brute.steps);
    if (declines(phase, increment))
        EXPECT_EQ(counted, 0);
    else
        EXPECT_EQ(counted, brute.inBinade);
}

float below(float value, int ulps = 1) {
    for (int k = 0; k < ulps; ++k)
        value = std::nextafter(value, 0.0f);
    return value;
}

TEST(PhaseSteps, BinadeEdges) {
    const float increments[] = {0.0123f, 0.001f, 1.0e-4f, 0x1p-10f, 0x1.8p-12f, 0.3f};
    const float edges[] = {0.5f, 1.0f, 2.0f, 4.0f};
    for (const float edge : edges)
        for (const float increment : increments)
            for (const float phase : {edge, below(edge), below(edge, 3), edge - increment,
                                      below(edge - 5 * increment), std::nextafter(edge, 8.0f)})
                for (const std::int32_t most : {1, 7, 4096})
                    if (phase > 0.0f)
                        expectAgrees(phase, increment, firstStep(phase, increment), most);
}

TEST(PhaseSteps, HalfUnitTies) {
    // In [4, 8) a unit is 2^-21; in [1, 2) it is 2^-23.
    const struct {
        float phase;
        float increment;
    } cases[] = {
        {4.5f, 1001.5f * 0x1p-21f},  {4.5f + 0x1p-21f, 1001.5f * 0x1p-21f},
        {5.0f, 0.5f * 0x1p-21f},     {1.25f, 3.5f * 0x1p-23f},
        {1.25f, 0x1p-24f},           {1.25f, 3.0f * 0x1p-26f}, // a quarter below half a unit
        {1.75f, 7.0f * 0x1p-24f},    {6.0f, 0.25f * 0x1p-21f},
        {4.5f, 1001.25f * 0x1p-21f}, {4.5f, 1001.75f * 0x1p-21f}, // close to a tie, not on it
    };
    for (const auto& c : cases)
        for (const std::int32_t most : {1, 2, 3, 1000})
            expectAgrees(c.phase, c.increment, firstStep(c.phase, c.increment), most);
}

TEST(PhaseSteps, TheWrap) {
    const float increments[] = {0.0123f, 0.0015f, 0x1p-9f, 0.25f};
    for (const float increment : increments) {
        const float phases[] = {kPhaseWrap,
                                below(kPhaseWrap),
                                kPhaseWrap - increment,
                                below(kPhaseWrap - increment),
                                kPhaseWrap - 10 * increment,
                                std::nextafter(kPhaseWrap, 8.0f),
                                7.9f};
        for (const float phase : phases)
            for (const std::int32_t most : {1, 5, 4096})
                expectAgrees(phase, increment, firstStep(phase, increment), most);
    }
}

TEST(PhaseSteps, AStepOtherThanTheIncrementGivesNothing) {
    for (const float phase : {0.75f, 3.0f, 5.5f}) {
        const float increment = 0.0123f;
        const double step = firstStep(phase, increment);
        for (const double other : {step * 0.5, step * 2.0, step + 0x1p-30, 0.0, -step})
            expectAgrees(phase, increment, other, 100);
    }
}

TEST(PhaseSteps, OutOfRangeArgumentsGiveNothing) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float phase, increment;
        std::int32_t most;
    } cases[] = {{0.0f, 0.01f, 100},  {-1.0f, 0.01f, 100}, {nan, 0.01f, 100}, {1.0f, 0.0f, 100},
                 {1.0f, -0.01f, 100}, {1.0f, nan, 100},    {1.0f, 0.01f, 0},  {1.0f, 0.01f, -5},
                 {tiny, tiny, 100},   {1.0f, 3.0f, 100},   {9.0f, 0.01f, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(plainSteps(c.phase, c.increment, firstStep(c.phase, c.increment), c.most), 0)
            << c.phase << " " << c.increment << " " << c.most;
}

// Phases anywhere in the cycle and the increments of pitches across the keyboard and beyond,
// with the step each actually takes.
TEST(PhaseSteps, PhasesAndPitchesAcrossTheRange) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int n = 0; n < 3000; ++n) {
        const float phase = static_cast<float>(next() * kPhaseWrap);
        const double hertz = 8.0 * std::pow(2.0, next() * 11.5); // 8 Hz .. about 23 kHz
        const float increment = static_cast<float>(6.283185307179586 * hertz / 44100.0);
        if (!(phase > 0.0f))
            continue;
        expectAgrees(phase, increment, firstStep(phase, increment), 2048);
    }
}

} // namespace
} // namespace talvo
