// The filter's fast path (two sections side by side in packed arithmetic, indices in chunks,
// coefficients kept per index) against its plain form: per frame the index, the coefficients
// computed afresh whenever the index or a setting changes, section 1 and then section 2. Under
// a cutoff that moves on nearly every frame, with settings changed between blocks.
#include "engine/filter.h"
#include "module_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace talvo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The plain form. It reads the cutoff table and the q of the filter it follows (their own tests
// hold them); everything else it computes itself.
struct PlainFilter {
    const Filter& fast;
    bool highPass = false;
    bool normalise = false;
    float cutoff = 0.0f;
    bool recompute = true;
    std::int32_t index = -1;
    double a1 = 0.0, a2 = 0.0, g = 0.0;
    double offset = 1.0e-10f;
    float x[2][2] = {}; // per section: x[n-1], x[n-2]
    float y[2][2] = {}; // per section: y[n-1], y[n-2]

    void coefficients() {
        const double f = fast.tableEntry(index);
        const double r = std::exp(-kPi * f * static_cast<double>(fast.inverseQ()));
        const double cosine = std::cos(kTwoPi * f);
        a1 = static_cast<float>(2.0 * r * cosine);
        a2 = static_cast<float>(-r * r);
        const double peak = (1.0 - r) * std::sqrt(1.0 + r * r - 2.0 * r * std::cos(4.0 * kPi * f));
        if (!highPass)
            g = static_cast<float>(normalise ? peak : 1.0 - a2 - a1);
        else
            g = static_cast<float>(normalise ? 0.5 * peak / (cosine - 1.0)
                                             : (a1 + 1.0 - a2) * 0.25);
    }

    float frame(float in, float modulation) {
        offset = -offset;
        double scaled = (static_cast<double>(modulation) + cutoff) * 8191.0;
        const std::int32_t j = scaled < 0.0      ? 0
                               : scaled > 8191.0 ? 8191
                                                 : static_cast<std::int32_t>(std::floor(scaled));
        if (j != index || recompute) {
            index = j;
            recompute = false;
            coefficients();
        }
        double value = in;
        for (int s = 0; s < 2; ++s) {
            const double input = highPass ? value - 2.0 * x[s][0] + x[s][1] : value;
            const float out = static_cast<float>(g * input + a1 * y[s][0] + a2 * y[s][1] + offset);
            if (highPass) {
                x[s][1] = x[s][0];
                x[s][0] = static_cast<float>(value);
            }
            y[s][1] = y[s][0];
            y[s][0] = out;
            value = out;
        }
        return static_cast<float>(value);
    }
};

// Input and modulation of frame n: a buzzy tone with some noise, and a cutoff that sweeps the
// table slowly, wobbles by a few entries every frame, holds still now and then, and passes both
// ends (the clamps).
float input(std::int32_t n) {
    std::uint32_t hash = static_cast<std::uint32_t>(n) * 2654435761u;
    hash ^= hash >> 15;
    const float noise = static_cast<float>(hash & 0xffff) / 65536.0f - 0.5f;
    return 0.6f * std::sin(0.07f * n) + 0.3f * (std::fmod(0.013f * n, 1.0f) - 0.5f) + 0.1f * noise;
}

float modulation(std::int32_t n) {
    if ((n / 97) % 5 == 0)
        return 0.1f; // held: no new index for a while
    return 0.75f * std::sin(0.0009f * n) + 0.002f * std::sin(1.3f * n);
}

bool withinOneUlp(float a, float b) {
    return a == b || b == std::nextafter(a, HUGE_VALF) || b == std::nextafter(a, -HUGE_VALF);
}

TEST(FilterReference, FastPathMatchesThePlainFormUnderAMovingCutoff) {
    using S = Filter::Setting;
    struct Change {
        std::int32_t frame; // applied at the first block boundary at or after it
        S setting;
        float value;
    };
    // Q, normalisation and the cutoff change between blocks; each asks for new coefficients.
    const Change changes[] = {{1500, S::resonance, 0.9f},     {2600, S::normalisation, 1.0f},
                              {3300, S::cutoff, 0.6f},        {4100, S::resonance, 0.0f},
                              {4700, S::normalisation, 0.0f}, {5200, S::cutoff, 0.25f}};
    constexpr std::int32_t kFrames = 6000;
    for (const bool highPass : {false, true})
        for (const std::int32_t block : {1, 7, 64, 513}) {
            SCOPED_TRACE(::testing::Message()
                         << (highPass ? "high-pass" : "low-pass") << ", blocks of " << block);
            Filter fast;
            fast.setupSampleRate(44100.0f);
            PlainFilter plain{fast};
            const auto set = [&](S setting, float value) {
                fast.setValue(setting, value);
                plain.recompute = plain.recompute || setting != S::cutoff;
                if (setting == S::cutoff)
                    plain.cutoff = value;
                if (setting == S::normalisation)
                    plain.normalise = value > 0.5f;
            };
            set(S::type, highPass ? 1.0f : 0.0f);
            plain.highPass = highPass;
            set(S::cutoff, 0.2f);
            set(S::resonance, 0.5f);
            set(S::normalisation, 0.0f);

            testing::TwoInOneOut io(block);
            std::size_t nextChange = 0;
            int inexact = 0, beyondUlp = 0;
            for (std::int32_t start = 0; start < kFrames; start += block) {
                while (nextChange < std::size(changes) && changes[nextChange].frame <= start) {
                    set(changes[nextChange].setting, changes[nextChange].value);
                    ++nextChange;
                }
                const std::int32_t n = std::min(block, kFrames - start);
                for (std::int32_t k = 0; k < n; ++k) {
                    io.first[k] = input(start + k);
                    io.second[k] = modulation(start + k);
                }
                fast.processBlock(io.inputs, io.outputs, n);
                for (std::int32_t k = 0; k < n; ++k) {
                    const float expected = plain.frame(io.first[k], io.second[k]);
                    if (io.out[k] != expected)
                        ++inexact;
                    if (!withinOneUlp(io.out[k], expected) && ++beyondUlp <= 3)
                        ADD_FAILURE() << "frame " << start + k << ": " << io.out[k]
                                      << ", plain form " << expected;
                }
            }
            EXPECT_EQ(nextChange, std::size(changes));
            EXPECT_EQ(beyondUlp, 0);
            // The lanes compute what the sections in sequence compute, operation for operation.
            EXPECT_EQ(inexact, 0);
        }
}

} // namespace
} // namespace talvo
