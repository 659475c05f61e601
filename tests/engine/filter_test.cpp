/*
 * Checks the filter's index, coefficients and output against closed formulas and fixed limits. A
 * typical test sets a filter up with configure, feeds it through run with an input and a
 * modulation given per frame, then looks at the output or the accessors. Index and coefficients
 * are read only after at least one frame has run, since processing brings them up to date. A
 * filter keeps its state from one run to the next, and the tests on reused coefficients, silence
 * and garbage input depend on that; the tests share no filter among themselves.
 */
#include "engine/filter.h"
#include "module_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace talvo {
namespace {

using testing::constant;
using testing::run;

constexpr double kPi = 3.141592653589793;
constexpr std::int32_t kSecond = 44100;

// The tests fill this by position, so the field order matters: swapping the two flags would still
// compile and quietly test another filter.
struct Settings {
    bool highPass = false;
    bool normalise = false;
    // A position in the cutoff table, not hertz. Modulation is added to it before the index is
    // formed.
    float cutoff = 0.5f;
    float q = 0.0f; // the 0..1 setting
};

// Sets the rate and every field of s, so a reused filter keeps none of these from an earlier case.
// A test that wants another rate must call setupSampleRate afterwards.
Filter& configure(Filter& filter, const Settings& s) {
    filter.setupSampleRate(44100.0f);
    filter.setValue(Filter::Setting::type, s.highPass ? 1.0f : 0.0f);
    filter.setValue(Filter::Setting::cutoff, s.cutoff);
    filter.setValue(Filter::Setting::resonance, s.q);
    filter.setValue(Filter::Setting::normalisation, s.normalise ? 1.0f : 0.0f);
    return filter;
}

TEST(Filter, CutoffHalfIsIndex4095NearFiveHundredSeventyHertz) {
    Filter filter;
    configure(filter, {});
    run(filter, 1, constant(0.0f), constant(0.0f));
    EXPECT_EQ(filter.cachedIndex(), 4095.0f);
    // Entries are fractions of the sample rate, so multiplying by the rate gives hertz. Index 4095
    // is floor(0.5 * 8191), and 4095 * 29 / 24576 = 4.83 octaves above 20 Hz is about 570 Hz.
    const double hz = filter.tableEntry(4095) * 44100.0;
    EXPECT_NEAR(hz, 20.0 * std::pow(2.0, 4095.0 * 29.0 / 24576.0), 1e-3);
    EXPECT_NEAR(hz, 570.0, 1.0);
    EXPECT_NEAR(filter.tableEntry(0) * 44100.0, 20.0, 1e-4);
    EXPECT_NEAR(filter.tableEntry(8191) * 44100.0, 16200.0, 50.0);
}

TEST(Filter, IndexFromCutoffPlusModulationClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float cutoff, modulation, index;
    };
    // A sum of 0.75 gives floor(6143.25) = 6143; sums below 0 or above 1 end at entry 0 or 8191. A
    // NaN sum, including the one from inf + -inf, must give 0, while a single infinity clamps by
    // its sign.
    const Case cases[] = {
        {0.5f, 0.25f, 6143}, {0.0f, 0.0f, 0}, {0.2f, -0.7f, 0},   {1.0f, 0.0f, 8191},
        {0.9f, 3.0f, 8191},  {nan, 0.0f, 0},  {0.5f, nan, 0},     {0.5f, inf, 8191},
        {0.5f, -inf, 0},     {inf, -inf, 0},  {1.0e30f, 0, 8191},
    };
    for (const Case& c : cases) {
        Filter filter;
        configure(filter, {false, false, c.cutoff, 0.5f});
        // The input is ordinary, so a non-finite output could only come from the cutoff or the
        // modulation.
        for (float v : run(filter, 2000, constant(0.3f), constant(c.modulation)))
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(filter.cachedIndex(), c.index) << c.cutoff << " + " << c.modulation;
    }
}

TEST(Filter, QSettingMapsToHalfUpToTwenty) {
    struct Case {
        float value, q;
    };
    // The curve is 0.5 * 40^value, which gives 3.16 in the middle. Values outside 0..1 clamp, and
    // NaN counts as 0.
    const Case cases[] = {{0.0f, 0.5f},
                          {1.0f, 20.0f},
                          {0.5f, 0.5f * std::sqrt(40.0f)},
                          {std::numeric_limits<float>::quiet_NaN(), 0.5f},
                          {std::numeric_limits<float>::infinity(), 20.0f},
                          {-3.0f, 0.5f}};
    for (const Case& c : cases) {
        Filter filter;
        filter.setValue(Filter::Setting::resonance, c.value);
        EXPECT_FLOAT_EQ(filter.q(), c.q) << c.value;
        EXPECT_FLOAT_EQ(filter.inverseQ(), 1.0f / c.q) << c.value;
    }
}

// Low-pass passes a constant, high-pass passes +1, -1, +1, ... (no normalisation).
TEST(Filter, PassbandGainIsOne) {
    struct Case {
        bool highPass;
        float cutoff, q;
    };
    const Case cases[] = {{false, 0.5f, 0.0f}, {false, 0.2f, 1.0f}, {false, 0.9f, 0.6f},
                          {true, 0.5f, 0.0f},  {true, 0.8f, 1.0f},  {true, 0.1f, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.highPass ? "high" : "low") << "-pass cutoff "
                                          << c.cutoff << " q " << c.q);
        Filter filter;
        configure(filter, {c.highPass, false, c.cutoff, c.q});
        // Alternating signs are the Nyquist frequency. Comparing with the signed input also
        // catches an inverted output, which a comparison of magnitudes would miss.
        const auto input = [&](std::int32_t n) {
            return c.highPass ? (n % 2 == 0 ? 1.0f : -1.0f) : 1.0f;
        };
        const std::vector<float> out = run(filter, 2 * kSecond, input, constant(0.0f));
        // Only the last 100 of 88200 frames are compared, once the start-up transient has died
        // away.
        for (std::int32_t n = 2 * kSecond - 100; n < 2 * kSecond; ++n)
            ASSERT_NEAR(out[n], input(n), 1e-4) << n;
    }
}

// One section's gain at angular frequency omega (radians per frame), from its poles at radius
// r = exp(-pi f / q) and angles +-2 pi f and the gain rule of its type.
double analyticSectionGain(const Settings& s, double f, double q, double omega) {
    const double r = std::exp(-kPi * f / q);
    const double theta = 2.0 * kPi * f;
    const std::complex<double> z = std::polar(1.0, -omega); // z^-1
    const std::complex<double> denominator =
        (1.0 - std::polar(r, theta) * z) * (1.0 - std::polar(r, -theta) * z);
    const std::complex<double> zero = s.highPass ? (1.0 - z) * (1.0 - z) : 1.0;
    // Unnormalised: 1 at DC (low-pass) or Nyquist (high-pass). Normalised: 1 at omega = theta.
    const double reference = s.normalise ? theta : (s.highPass ? kPi : 0.0);
    const std::complex<double> zr = std::polar(1.0, -reference);
    const std::complex<double> atReference =
        (s.highPass ? (1.0 - zr) * (1.0 - zr) : 1.0) /
        ((1.0 - std::polar(r, theta) * zr) * (1.0 - std::polar(r, -theta) * zr));
    // Dividing by the response at the reference sets the gain to 1 there without reading the
    // filter's own g, so a wrong g shows up as a mismatch.
    return std::abs(zero / denominator) / std::abs(atReference);
}

TEST(Filter, SectionMagnitudeMatchesItsTransferFunction) {
    const Settings settings[] = {
        {false, false, 0.5f, 0.0f}, {false, false, 0.6f, 0.8f}, {false, true, 0.5f, 1.0f},
        {false, true, 0.7f, 0.3f},  {true, false, 0.5f, 0.0f},  {true, false, 0.6f, 0.8f},
        {true, true, 0.5f, 1.0f},   {true, true, 0.7f, 0.3f},
    };
    for (const Settings& s : settings) {
        Filter filter;
        configure(filter, s);
        run(filter, 1, constant(0.0f), constant(0.0f));
        const double f = filter.tableEntry(static_cast<std::int32_t>(filter.cachedIndex()));
        const double q = filter.q();
        // The pole angle itself, one point below and one above it, then three frequencies that do
        // not follow the cutoff.
        for (double omega :
             {2.0 * kPi * f, 0.3 * 2.0 * kPi * f, 3.0 * 2.0 * kPi * f, 0.05, 1.1, 2.9}) {
            SCOPED_TRACE(::testing::Message() << (s.highPass ? "high" : "low") << "-pass"
                                              << (s.normalise ? " normalised" : "") << " cutoff "
                                              << s.cutoff << " q " << q << " omega " << omega);
            // The first filter only supplies the table frequency and Q actually in use; the probe
            // starts with no frames behind it.
            Filter probe;
            configure(probe, s);
            const int settle = 4 * kSecond, window = kSecond;
            const std::vector<float> out = run(
                probe, settle + window,
                [omega](std::int32_t n) { return static_cast<float>(std::cos(omega * n)); },
                constant(0.0f), 512);
            // Amplitude of the cascade's steady-state response by projection on cos and sin.
            double c = 0.0, sn = 0.0, cc = 0.0, ss = 0.0;
            // Over a whole second the cos-sin cross terms are small beside cc and ss, so c / cc
            // and sn / ss are the two parts of the amplitude, whatever the phase.
            for (int n = settle; n < settle + window; ++n) {
                c += out[n] * std::cos(omega * n);
                sn += out[n] * std::sin(omega * n);
                cc += std::cos(omega * n) * std::cos(omega * n);
                ss += std::sin(omega * n) * std::sin(omega * n);
            }
            const double cascade = std::hypot(c / cc, sn / ss);
            const double expected = analyticSectionGain(s, f, q, omega);
            // Two equal sections in series square the gain: a cascade at 0.25 means 0.5 per
            // section.
            EXPECT_NEAR(std::sqrt(cascade), expected, 2e-3 * expected + 1e-6);
        }
    }
}

TEST(Filter, NormalisationAloneTakesEffectOnTheNextFrame) {
    Filter filter;
    configure(filter, {false, false, 0.5f, 1.0f});
    run(filter, 10, constant(0.0f), constant(0.0f));
    const float unnormalised = filter.g();
    // Cutoff and modulation stay put, so the index does too, and only the changed setting can
    // cause new coefficients.
    filter.setValue(Filter::Setting::normalisation, 1.0f);
    run(filter, 1, constant(0.0f), constant(0.0f));
    EXPECT_NE(filter.g(), unnormalised);
    filter.setValue(Filter::Setting::type, 1.0f);
    run(filter, 1, constant(0.0f), constant(0.0f));
    EXPECT_LT(filter.g(), 0.0f); // normalised high-pass inverts each section
}

// Indices met again take kept coefficients; after any change of type, Q, normalisation or rate
// they must still be exactly what a fresh filter computes for the same settings.
TEST(Filter, CoefficientsOfAnIndexMetAgainMatchAFreshFilter) {
    // The last two cases repeat the first and the fourth, so coefficients kept from before the
    // settings in between would be caught.
    const Settings cases[] = {
        {false, false, 0.3f, 0.2f}, {false, true, 0.3f, 0.9f},  {true, false, 0.3f, 0.2f},
        {true, true, 0.3f, 0.6f},   {false, false, 0.3f, 0.2f}, {true, true, 0.3f, 0.6f},
    };
    // With the cutoff at 0.3 the sum runs from -0.1 to 0.7 and back, so indices are revisited
    // within one run.
    const auto sweep = [](std::int32_t n) { return 0.4f * std::sin(0.001f * n); };
    Filter travelled;
    for (const float rate : {44100.0f, 96000.0f, 44100.0f})
        for (const Settings& s : cases) {
            // configure puts the rate back to 44100 first, so each case in the 96000 round changes
            // it twice.
            configure(travelled, s);
            travelled.setupSampleRate(rate);
            run(travelled, 6000, constant(0.0f), sweep);
            for (const float modulation : {-0.2f, 0.0f, 0.15f, 0.35f}) {
                Filter fresh;
                configure(fresh, s);
                fresh.setupSampleRate(rate);
                run(fresh, 1, constant(0.0f), constant(modulation));
                run(travelled, 1, constant(0.0f), constant(modulation));
                ASSERT_EQ(travelled.cachedIndex(), fresh.cachedIndex());
                // Equality is exact because both filters should do the same arithmetic; a
                // tolerance could hide a stale coefficient.
                EXPECT_EQ(travelled.a1(), fresh.a1()) << rate << " " << modulation;
                EXPECT_EQ(travelled.a2(), fresh.a2()) << rate << " " << modulation;
                EXPECT_EQ(travelled.g(), fresh.g()) << rate << " " << modulation;
            }
        }
}

TEST(Filter, SilenceSettlesAtTheOffsetNeverDenormal) {
    const Settings settings[] = {{false, false, 0.0f, 1.0f},
                                 {false, true, 1.0f, 1.0f},
                                 {true, false, 0.0f, 0.0f},
                                 {true, true, 0.9f, 1.0f},
                                 {false, false, 0.5f, 0.0f}};
    for (const Settings& s : settings) {
        SCOPED_TRACE(::testing::Message() << (s.highPass ? "high" : "low") << "-pass"
                                          << (s.normalise ? " normalised" : "") << " cutoff "
                                          << s.cutoff << " q " << s.q);
        Filter filter;
        configure(filter, s);
        run(
            filter, kSecond, [](std::int32_t n) { return n % 7 < 3 ? 0.8f : -0.6f; },
            constant(0.0f));
        // The slowest case, 20 Hz at Q 20, decays by exp(-pi) per second. After 19 seconds about
        // 1e-26 of the tone is left, far below the offset of 1e-10 that flips sign every frame.
        const std::vector<float> out = run(filter, 20 * kSecond, constant(0.0f), constant(0.0f));
        for (std::int32_t n = 19 * kSecond; n < 20 * kSecond; ++n) {
            // FP_NORMAL rules out zero as well as denormals, so the output must keep carrying the
            // offset.
            ASSERT_EQ(std::fpclassify(out[n]), FP_NORMAL) << n;
            ASSERT_LT(std::fabs(out[n]), 1e-8f) << n;
            ASSERT_GT(std::fabs(out[n]), 1e-13f) << n;
            if (n > 19 * kSecond) {
                ASSERT_LT(out[n] * out[n - 1], 0.0f) << "sign alternates";
            }
        }
        // The output shows only the end of the cascade, so the values stored in both sections are
        // checked as well.
        for (int section = 0; section < 2; ++section)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(std::fpclassify(filter.sectionOutput(section)[i]), FP_NORMAL);
    }
}

TEST(Filter, HistoriesLeftByGarbageInputStartFromSilenceAtTheNextBlock) {
    const float garbage[] = {std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -3.0e37f};
    for (const bool highPass : {false, true})
        for (const float bad : garbage) {
            SCOPED_TRACE(::testing::Message()
                         << (highPass ? "high" : "low") << "-pass after " << bad);
            Filter filter;
            configure(filter, {highPass, false, 0.7f, 1.0f});
            run(filter, 64, constant(bad), constant(0.0f));
            // The same filter goes on with a proper input, so anything kept from the garbage would
            // show here.
            const std::vector<float> out = run(filter, 64, constant(0.5f), constant(0.0f));
            for (std::int32_t n = 0; n < 64; ++n) {
                ASSERT_TRUE(std::isfinite(out[n])) << n;
                // Being finite is not enough: a history near 1e30 would pass that check and still
                // give a huge output.
                ASSERT_LT(std::fabs(out[n]), 100.0f) << n;
            }
        }
}

TEST(Filter, FailedTableAllocationLeavesItNotReadyAndSilent) {
    testing::expectNotReadyAndSilentWithoutItsTable<Filter>();
}

} // namespace
} // namespace talvo
