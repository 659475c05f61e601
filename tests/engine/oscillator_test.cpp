#include "engine/kernel_path.h"
#include "engine/oscillator.h"
#include "module_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace talvo {
namespace {

using testing::constant;
using testing::run;
using testing::TwoInOneOut;

constexpr double kPi = 3.141592653589793;
constexpr float kSaw = 0.0f;
constexpr float kPulse = 1.0f;
// The two integrators leak by slightly different factors: the pulse's is a float widened to
// double. Using one for both would make the recovered impulses drift from the formulas.
constexpr double kSawLeak = 0.999773268;
constexpr double kPulseLeak = static_cast<double>(0.99977326f);
// The second factor is 1 - kSawLeak, so the gain is tied to the leak; the product is about 0.748.
constexpr double kOutputGain = 3300.0 * 0.000226732;
// One second of frames also serves as settling time: the leak raised to the power 44100 is about
// 4.5e-5, so hardly anything of the start remains.
constexpr std::int32_t kSecond = 44100;

// The oscillator's formulas exactly as written: cos(M a) / cos(a) and every intermediate in
// double precision, the state in single precision. Above the harmonic limit it stays silent
// with the phase held, which is the behaviour chosen for that range.
struct ReferenceOscillator {
    float rate = 44100.0f;
    float pulseWidth = 0.5f;
    float transpose = 0.0f;
    float fineTune = 0.0f;
    int waveform = 1;
    float phase = 0.0f, increment = 0.0f, h = 0.0f, order = 0.0f, scale = 0.0f;
    float sawIntegrator = 0.0f, pulseIntegrator = 0.0f;
    int cached = -1, cachedSteps = 0;

    // The factor in the exponent is 1/1200, so the index counts cents above 8.175 Hz: 6900 gives
    // 8.175 * 2^5.75, about 439.96 Hz.
    float frequency(int index) const {
        return static_cast<float>(8.175 * std::pow(2.0, index * 0.0008333333333333334));
    }

    // `fraction`: the fraction of a cent of a tuned note's pitch, played in 256ths of a cent.
    float step(float pitch, float widthOffset, double fraction = 0.0) {
        const double cents = std::floor(static_cast<double>(transpose) + pitch + fineTune);
        const int x = cents < 0.0 ? 0 : cents > 16383.0 ? 16383 : static_cast<int>(cents);
        const int steps = static_cast<int>(std::floor(fraction * 256.0));
        if (x != cached || steps != cachedSteps) {
            cached = x;
            cachedSteps = steps;
            const double f = frequency(x) * std::pow(2.0, steps / 256.0 * 0.0008333333333333334);
            const float period = static_cast<float>(rate / f);
            const double c = std::floor(rate * 0.48 / f);
            if (c < 1.0) {
                increment = 0.0f;
                h = order = scale = 0.0f;
            } else {
                increment = static_cast<float>(6.283185307179586 / period);
                const double odd = 2.0 * std::floor((c - 1.0) * 0.5) + 1.0;
                h = static_cast<float>(odd);
                scale = static_cast<float>(0.5 / odd);
                order = static_cast<float>(2.0 * odd + 1.0);
            }
        }
        const double m = order;
        float out;
        if (waveform == 0) {
            const double a = phase * 0.5 + 0.15707963705062866;
            const double impulse = h == 0.0f ? 0.0 : (std::cos(m * a) / std::cos(a) + 1.0) * scale;
            sawIntegrator = static_cast<float>(impulse + sawIntegrator * kSawLeak);
            out = static_cast<float>(sawIntegrator * kOutputGain);
        } else {
            double w = (static_cast<double>(pulseWidth) + widthOffset) * 1.5707963267948966;
            if (w < 0.15707963267948966)
                w = 0.15707963267948966;
            if (w > 1.413716694115407)
                w = 1.413716694115407;
            const double t = phase * 0.5;
            const double a1 = t + w, a2 = t - w;
            const double impulse =
                h == 0.0f
                    ? 0.0
                    : (std::cos(m * a1) / std::cos(a1) - std::cos(m * a2) / std::cos(a2)) * scale;
            pulseIntegrator = static_cast<float>(impulse + pulseIntegrator * kPulseLeak);
            out = static_cast<float>(pulseIntegrator * kOutputGain);
        }
        phase += increment;
        if (phase > 6.2831855f)
            phase -= 6.2831855f;
        return out;
    }
};

// The tests of the evaluation run on each build of the kernel in turn: the baseline forced by
// the switch, and AVX2 where this processor has it.
class OscillatorPath : public ::testing::TestWithParam<KernelPath> {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, so the AVX2 path is not forced where it cannot run.
        if (GetParam() == KernelPath::avx2 && !avx2KernelsAvailable())
            GTEST_SKIP() << "no AVX2 kernels in this build or on this processor";
        forceKernelPath(GetParam());
    }
    // The forced path is not tied to one oscillator, so it is set back here; otherwise the
    // baseline would carry over into tests outside this fixture. TearDown also runs after a skip.
    void TearDown() override { forceKernelPath(KernelPath::avx2); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, OscillatorPath,
                         ::testing::Values(KernelPath::baseline, KernelPath::avx2),
                         [](const ::testing::TestParamInfo<KernelPath>& info) {
                             // The names become the last part of the test names, where googletest
                             // accepts no spaces or dashes.
                             return info.param == KernelPath::baseline ? "Baseline" : "Avx2";
                         });

// Leaves transpose and fine tune at their defaults and returns the same oscillator. The pulse
// width is set for a saw too, where it has no effect on the formulas.
Oscillator& configure(Oscillator& osc, float waveform, float pulseWidth = 0.5f) {
    osc.setupSampleRate(44100.0f);
    osc.setValue(Oscillator::Setting::waveform, waveform);
    osc.setValue(Oscillator::Setting::pulseWidth, pulseWidth);
    return osc;
}

// Runs one frame at a time and returns, per frame, the phase the frame was evaluated at and the
// impulse recovered from the integrator: impulse = I[n] - leak * I[n-1].
struct ImpulseTrace {
    std::vector<double> phase, impulse;
};

// Blocks of one frame are needed because the state can be read only between blocks. Pitch and
// width offset are constant, so the ports are filled once.
ImpulseTrace traceImpulses(Oscillator& osc, float pitch, float widthOffset, int frames) {
    TwoInOneOut io(1);
    io.first[0] = pitch;
    io.second[0] = widthOffset;
    ImpulseTrace trace;
    const bool saw = osc.waveform() == 0;
    // Starts from the current integrator instead of zero, so the trace is also right for an
    // oscillator that has already run.
    double previous = saw ? osc.sawIntegrator() : osc.pulseIntegrator();
    for (int n = 0; n < frames; ++n) {
        trace.phase.push_back(osc.phase());
        osc.processBlock(io.inputs, io.outputs, 1);
        const double now = saw ? osc.sawIntegrator() : osc.pulseIntegrator();
        trace.impulse.push_back(now - previous * (saw ? kSawLeak : kPulseLeak));
        previous = now;
    }
    return trace;
}

// The impulse trains as sums of h equal harmonics. The saw's peak sits at pi - 2 x (pi/20 in
// single precision), a hair from 0.9 pi; with thousands of harmonics that hair matters.
double sawHarmonics(int h, double phase) {
    const double peak = kPi - 2.0 * 0.15707963705062866;
    double sum = 0.0;
    for (int j = 1; j <= h; ++j)
        sum += std::cos(j * (phase - peak));
    // The sum is h at the peak, so the result there is -1 for any number of harmonics, which
    // matches the scale of 0.5 / h in the closed form.
    return -sum / h;
}

// A downward train at pi - 2w plus an upward one at pi + 2w. For width 0.5, w is pi / 4, so the
// pulse falls at pi / 2 and rises at 3 pi / 2.
double pulseHarmonics(int h, double phase, double w) {
    double sum = 0.0;
    for (int j = 1; j <= h; ++j)
        sum += std::cos(j * (phase - (kPi - 2 * w))) - std::cos(j * (phase - (kPi + 2 * w)));
    return -sum / h;
}

TEST_P(OscillatorPath, ClosedFormImpulseEqualsSumOfHarmonics) {
    struct Case {
        float pitch; // cents
        int h;       // harmonics below 0.48 of 44.1 kHz
        float waveform;
        float pulseWidth;
        float widthOffset;
    };
    // The widths must stay within 0.1 to 0.9 after the offset is added, because the expected sum
    // below uses w without limits. The counts follow from the pitch: 11440 cents is about 6058 Hz,
    // and 21168 / 6058 = 3.49 gives 3.
    const Case cases[] = {
        {13000.0f, 1, kSaw, 0.5f, 0.0f},     {11440.0f, 3, kSaw, 0.5f, 0.0f},
        {6900.0f, 47, kSaw, 0.5f, 0.0f},     {2400.0f, 647, kSaw, 0.5f, 0.0f},
        {1200.0f, 1293, kSaw, 0.5f, 0.0f},   {13000.0f, 1, kPulse, 0.5f, 0.0f},
        {11440.0f, 3, kPulse, 0.3f, 0.0f},   {6900.0f, 47, kPulse, 0.5f, 0.0f},
        {6900.0f, 47, kPulse, 0.2f, 0.45f},  {2400.0f, 647, kPulse, 0.9f, 0.0f},
        {1200.0f, 1293, kPulse, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " waveform " << c.waveform
                                          << " width " << c.pulseWidth << "+" << c.widthOffset);
        Oscillator osc;
        configure(osc, c.waveform, c.pulseWidth);
        // A little more than one cycle, so that every peak is met.
        const ImpulseTrace trace = traceImpulses(osc, c.pitch, c.widthOffset, 2800);
        // Read after the trace, since the count is set when a frame is processed.
        ASSERT_EQ(osc.harmonicCount(), c.h);
        const double w = (static_cast<double>(c.pulseWidth) + c.widthOffset) * kPi / 2;
        double worst = 0.0;
        for (std::size_t n = 0; n < trace.phase.size(); ++n) {
            const double expected = c.waveform == kSaw ? sawHarmonics(c.h, trace.phase[n])
                                                       : pulseHarmonics(c.h, trace.phase[n], w);
            worst = std::max(worst, static_cast<double>(std::fabs(expected - trace.impulse[n])));
        }
        // The integrator is single precision: recovering the impulse loses about 1e-7.
        EXPECT_LT(worst, 1e-6);
    }
}

// Frames on and next to a pole of the ratio cos(M a) / cos(a), |cos a| below 1e-4, where the
// products that carry the angles from frame to frame keep too few digits. The pulse's angles
// a1 = phase / 2 + w and a2 = phase / 2 - w reach pi / 2 at any distance: the width is chosen
// (as the sum of two floats, as the kernel adds them) for the phase of one frame. The saw's pole
// is fixed, between two float phases: pitch 2781 reaches the nearer one, |cos a| = 1.6e-8, on
// frame 5898. Each frame's impulse against the sum of harmonics.
TEST_P(OscillatorPath, FramesOnAndNextToAPoleFollowTheSumOfHarmonics) {
    enum class Pole { saw, a1, a2 };
    struct Case {
        Pole pole;
        double distance; // pi / 2 less the angle at the chosen frame
    };
    const Case cases[] = {{Pole::saw, 0.0},  {Pole::a1, 0.0},  {Pole::a1, 1e-12},
                          {Pole::a1, -1e-9}, {Pole::a1, 1e-6}, {Pole::a1, 5e-5},
                          {Pole::a1, 2e-4},  {Pole::a2, 0.0},  {Pole::a2, -1e-12},
                          {Pole::a2, 3e-8},  {Pole::a2, -5e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pole " << static_cast<int>(c.pole) << " distance " << c.distance);
        const bool saw = c.pole == Pole::saw;
        const float pitch = saw ? 2781.0f : 4000.0f;
        // The frame: for the pulse the first from 700 on whose phase lets w lie well inside the
        // clamps.
        Oscillator probe;
        configure(probe, saw ? kSaw : kPulse);
        int frame = saw ? 5898 : 700;
        run(probe, frame, constant(pitch), constant(0.0f));
        const double low = c.pole == Pole::a1 ? 0.4 * kPi : 1.4 * kPi;
        while (!saw && !(probe.phase() > low && probe.phase() < low + 0.2 * kPi)) {
            run(probe, 1, constant(pitch), constant(0.0f));
            ++frame;
        }
        const double phase = probe.phase();
        // a1 = phase / 2 + w, a2 = phase / 2 - w, w = width * pi / 2.
        const double width = c.pole == Pole::a1 ? (kPi - phase - 2.0 * c.distance) / kPi
                                                : (phase - kPi + 2.0 * c.distance) / kPi;
        const float pulseWidth = saw ? 0.5f : static_cast<float>(width);
        const float widthOffset = saw ? 0.0f : static_cast<float>(width - pulseWidth);
        const double w = (static_cast<double>(pulseWidth) + widthOffset) * kPi / 2;

        Oscillator osc;
        configure(osc, saw ? kSaw : kPulse, pulseWidth);
        const ImpulseTrace trace = traceImpulses(osc, pitch, widthOffset, frame + 50);
        ASSERT_EQ(trace.phase[static_cast<std::size_t>(frame)], phase);
        const double angle = saw                  ? 0.5 * phase + 0.15707963705062866
                             : c.pole == Pole::a1 ? 0.5 * phase + w
                                                  : 0.5 * phase - w;
        EXPECT_LT(std::fabs(std::cos(angle)), saw ? 2e-8 : std::fabs(c.distance) + 1e-14);
        const int h = static_cast<int>(osc.harmonicCount());
        double worst = 0.0;
        for (std::size_t n = static_cast<std::size_t>(frame) - 50; n < trace.phase.size(); ++n) {
            const double expected =
                saw ? sawHarmonics(h, trace.phase[n]) : pulseHarmonics(h, trace.phase[n], w);
            const double difference = std::fabs(expected - trace.impulse[n]);
            worst = difference <= worst ? worst : difference; // NaN fails too
        }
        EXPECT_LT(worst, 1e-6);
    }
}

// Follows one pitch through the derived values: index 6900, 439.96 Hz, c = 48, 47 harmonics, order
// 95. One frame is enough to have them computed.
TEST(Oscillator, WorkedNumbersAtA440) {
    Oscillator osc;
    configure(osc, kSaw);
    run(osc, 1, constant(6900.0f), constant(0.0f));
    EXPECT_NEAR(osc.tableEntry(6900), 8.175 * std::pow(2.0, 5.75), 1e-3);
    EXPECT_EQ(osc.cachedIndex(), 6900.0f);
    EXPECT_EQ(osc.harmonicCount(), 47.0f); // c = 48
    EXPECT_EQ(osc.kernelOrder(), 95.0f);
    EXPECT_FLOAT_EQ(osc.impulseScale(), 0.5f / 47.0f);
    EXPECT_FLOAT_EQ(osc.period(), 44100.0f / osc.tableEntry(6900));
    EXPECT_FLOAT_EQ(osc.phaseIncrement(), 2.0 * kPi * osc.tableEntry(6900) / 44100.0);
}

TEST(Oscillator, PitchIndexUsesTransposeFineTuneAndClamps) {
    struct Case {
        float transpose, fineTune, pitch, index;
    };
    // Transpose counts semitones and fine tune cents: 2 and -50 on 6900 give 6900 + 200 - 50 =
    // 7050. The sum is rounded down, so 6900.7 becomes 6900, and it is limited afterwards: 16380 +
    // 2400 + 50 ends at 16383.
    const Case cases[] = {
        {0, 0, 6900.7f, 6900}, {-12, 0, 6900, 5700},   {2, -50, 6900, 7050},  {0, 0, -0.5f, 0},
        {-24, -50, 100, 0},    {24, 50, 16380, 16383}, {0, 0, 1.0e9f, 16383},
    };
    for (const Case& c : cases) {
        Oscillator osc;
        configure(osc, kSaw);
        osc.setValue(Oscillator::Setting::transpose, c.transpose);
        osc.setValue(Oscillator::Setting::fineTune, c.fineTune);
        run(osc, 1, constant(c.pitch), constant(0.0f));
        EXPECT_EQ(osc.cachedIndex(), c.index) << c.transpose << " " << c.fineTune << " " << c.pitch;
    }
}

// Fraction of one settled cycle that the pulse spends below zero, and where it is low.
TEST_P(OscillatorPath, PulseIsLowFromPiMinus2wToPiPlus2w) {
    struct Case {
        float pulseWidth, widthOffset, lowFraction;
    };
    // The low fraction equals width plus offset, held between 0.1 and 0.9: 0.2 + 0.3 gives 0.5,
    // while 0.5 + 5 gives 0.9 and -3 gives 0.1.
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.1f}, {1.0f, 0.0f, 0.9f},   {-3.0f, 0.0f, 0.1f},
        {0.2f, 0.3f, 0.5f}, {0.5f, 5.0f, 0.9f}, {0.25f, 0.0f, 0.25f}, {0.7f, 0.05f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.pulseWidth << "+" << c.widthOffset);
        Oscillator osc;
        configure(osc, kPulse, c.pulseWidth);
        const float pitch = 3600.0f; // about 65 Hz, 675 frames per cycle
        // Settles the integrator first, because the sign of the output means something only once
        // the offset from the start has leaked away.
        run(osc, kSecond, constant(pitch), constant(c.widthOffset));
        // With w equal to the low fraction times pi / 2, these are pi - 2w and pi + 2w. For a
        // fraction of 0.25 they are 0.75 pi and 1.25 pi.
        const double edgeLow = kPi * (1.0 - c.lowFraction);
        const double edgeHigh = kPi * (1.0 + c.lowFraction);
        TwoInOneOut io(1);
        io.first[0] = pitch;
        io.second[0] = c.widthOffset;
        int low = 0, frames = 0;
        // One whole cycle: from one wrap of the phase to the next.
        while (osc.phase() > osc.phaseIncrement())
            osc.processBlock(io.inputs, io.outputs, 1);
        // The body must run before the condition is tested: the loop above stops where the phase
        // is at most one increment, which is also the condition that ends this one.
        do {
            const double phase = osc.phase();
            osc.processBlock(io.inputs, io.outputs, 1);
            const float out = io.out[0];
            ++frames;
            low += out < 0.0f;
            // Away from the edges the level is well inside its half.
            if (phase > edgeLow + 0.3 && phase < edgeHigh - 0.3) {
                EXPECT_LT(out, 0.0f) << phase;
            }
            if (phase < edgeLow - 0.3 || phase > edgeHigh + 0.3) {
                EXPECT_GT(out, 0.0f) << phase;
            }
        } while (osc.phase() > osc.phaseIncrement());
        // The tolerance of 0.01 is about 7 of the 675 frames, room for the edges falling between
        // frames and for ripple near them.
        EXPECT_NEAR(static_cast<double>(low) / frames, c.lowFraction, 0.01);
    }
}

TEST_P(OscillatorPath, SettledLevelsAtA440) {
    for (float waveform : {kSaw, kPulse}) {
        SCOPED_TRACE(waveform == kSaw ? "saw" : "pulse");
        Oscillator osc;
        configure(osc, waveform);
        run(osc, kSecond, constant(6900.0f), constant(0.0f));
        // 4410 frames are very nearly 44 cycles of 100.2 frames, so a partial cycle hardly shifts
        // the mean.
        const std::vector<float> out = run(osc, 4410, constant(6900.0f), constant(0.0f));
        double sum = 0.0;
        // Both start beyond the bounds checked below, on the wrong side, so they are replaced by
        // real samples.
        float lowest = 1.0f, highest = -1.0f;
        for (float v : out) {
            sum += v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        EXPECT_NEAR(sum / out.size(), 0.0, 0.02);
        // About +-0.4, with a ripple reaching about +-0.5 around the edges.
        EXPECT_GT(highest, 0.4f);
        EXPECT_LT(highest, 0.6f);
        EXPECT_LT(lowest, -0.4f);
        EXPECT_GT(lowest, -0.6f);
    }
    // Mid-ramp and mid-plateau values.
    Oscillator saw;
    configure(saw, kSaw);
    run(saw, kSecond, constant(6900.0f), constant(0.0f));
    Oscillator pulse;
    configure(pulse, kPulse);
    run(pulse, kSecond, constant(6900.0f), constant(0.0f));
    TwoInOneOut io(1);
    io.first[0] = 6900.0f;
    io.second[0] = 0.0f;
    // About four cycles. The phase moves by 0.063 per frame and the narrowest windows below are
    // 0.1 wide, so each window is met in every cycle.
    for (int n = 0; n < 400; ++n) {
        // Read before the block, because processing the frame moves the phase on.
        const double phase = saw.phase();
        saw.processBlock(io.inputs, io.outputs, 1);
        // The saw rises from about -0.4 just after its fall at 0.9 pi to about +0.4 before it.
        if (std::fabs(phase - 0.9 * kPi - 0.6) < 0.05) {
            EXPECT_NEAR(io.out[0], -0.4f, 0.1f);
        }
        // The same distance on the other side of the fall, where the ramp is near its top.
        if (std::fabs(phase - 0.9 * kPi + 0.6) < 0.05) {
            EXPECT_NEAR(io.out[0], 0.4f, 0.1f);
        }
        const double pulsePhase = pulse.phase();
        pulse.processBlock(io.inputs, io.outputs, 1);
        if (std::fabs(pulsePhase - kPi) < 0.3) {
            EXPECT_NEAR(io.out[0], -0.4f, 0.06f);
        }
        // The high plateau is centred on phase 0, so it lies at both ends of the cycle.
        if (pulsePhase < 0.3 || pulsePhase > 2 * kPi - 0.3) {
            EXPECT_NEAR(io.out[0], 0.4f, 0.06f);
        }
    }
}

// The bound the fast evaluation must keep: within 1e-5 of the formulas evaluated in double.
TEST_P(OscillatorPath, OutputWithin1e5OfDoublePrecisionFormulas) {
    // Pitch and offset are functions of the frame number, so the oscillator, working in blocks,
    // and the reference, working frame by frame, get identical values.
    struct Signal {
        const char* name;
        std::function<float(std::int32_t)> pitch, widthOffset;
    };
    const auto steady = [](float cents) { return [cents](std::int32_t) { return cents; }; };
    const auto none = constant(0.0f);
    // The swing of 0.45 carries the width across the limits: around 0.77 it asks for as much as
    // 1.22, around 0.13 for less than zero.
    const auto pwm = [](std::int32_t n) {
        return 0.45f * static_cast<float>(std::sin(2.0 * kPi * 2.7 * n / 44100.0));
    };
    // As the engine's LFO makes it: linear between evaluations 16 frames apart, in single
    // precision, then scaled by a gain.
    const auto pwmSegments = [](std::int32_t n) {
        const auto at = [](std::int32_t step) {
            return static_cast<float>(0.5 * std::sin(2.0 * kPi * 2.7 * 16.0 * step / 44100.0));
        };
        // Frame 0 of a segment is already a sixteenth of the way along and frame 15 lands on the
        // next evaluation, since (15 + 1) * 0.0625 = 1.
        const std::int32_t step = n / 16;
        const float previous = at(step), slope = at(step + 1) - previous;
        const float value =
            static_cast<float>((n % 16 + 1) * 0.0625 * static_cast<double>(slope) + previous);
        // 0.5 * 0.9 gives the same swing of 0.45 as the smooth modulation above.
        return value * 0.9f;
    };
    const auto vibrato = [](std::int32_t n) {
        return 6000.0f + 35.0f * static_cast<float>(std::sin(2.0 * kPi * 5.3 * n / 44100.0));
    };
    // Starts below index 0, where the pitch is held at the lower limit, and ends near 13800, past
    // the last pitch with a harmonic left. One run thus crosses both the clamp and the change to
    // silence.
    const auto glide = [](std::int32_t n) { return -200.0f + 14000.0f * n / 88200.0f; };
    std::vector<Signal> signals;
    for (float cents : {0.0f, 1.0f, 1200.0f, 2999.0f, 4507.0f, 6000.0f, 6900.0f, 8000.0f, 9650.0f,
                        11000.0f, 12345.0f, 13000.0f, 13600.0f})
        signals.push_back({"steady", steady(cents), none});
    signals.push_back({"steady with pwm", steady(2400.0f), pwm});
    signals.push_back({"steady with pwm", steady(7300.0f), pwm});
    signals.push_back({"steady with lfo pwm", steady(2400.0f), pwmSegments});
    signals.push_back({"steady with lfo pwm", steady(9000.0f), pwmSegments});
    signals.push_back({"vibrato", vibrato, none});
    signals.push_back({"vibrato with pwm", vibrato, pwm});
    signals.push_back({"glide across the range", glide, none});
    signals.push_back({"glide across the range with pwm", glide, pwm});
    signals.push_back({"glide across the range with lfo pwm", glide, pwmSegments});

    double worstOverall = 0.0;
    for (const Signal& signal : signals) {
        for (float waveform : {kSaw, kPulse}) {
            for (float width : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
                // Rotations are rebuilt once per block: the longest block lets rounding run
                // furthest.
                for (int block : {256, 8192}) {
                    // The saw's formula does not use the pulse width, so one width is enough for
                    // it.
                    if (waveform == kSaw && width != 0.5f)
                        continue;
                    SCOPED_TRACE(::testing::Message()
                                 << signal.name << " at " << signal.pitch(0) << " waveform "
                                 << waveform << " width " << width << " block " << block);
                    Oscillator osc;
                    configure(osc, waveform, width);
                    // A new reference for each run, because its phase and integrators must start
                    // together with the oscillator's.
                    ReferenceOscillator reference;
                    reference.waveform = static_cast<int>(waveform);
                    reference.pulseWidth = width;
                    const int frames = 2 * kSecond;
                    const std::vector<float> out =
                        run(osc, frames, signal.pitch, signal.widthOffset, block);
                    double worst = 0.0;
                    for (int n = 0; n < frames; ++n) {
                        const float expected =
                            reference.step(signal.pitch(n), signal.widthOffset(n));
                        const double difference = std::fabs(static_cast<double>(out[n]) - expected);
                        worst = difference <= worst ? worst : difference; // NaN fails too
                    }
                    EXPECT_LT(worst, 1e-5);
                    worstOverall = std::max(worstOverall, worst);
                }
            }
        }
    }
    // Puts the largest difference into the test report as text, so the distance to the bound can
    // be read even when the test passes.
    char worstText[32];
    std::snprintf(worstText, sizeof worstText, "%.3g", worstOverall);
    RecordProperty("worst_difference", worstText);
}

// Three oscillators through one block together, each computing its pitch mixer's sum and its
// gain's width offset, against the formulas fed those signals frame by frame. The kinds differ
// from case to case, so that the kernel takes them together or one by one.
TEST_P(OscillatorPath, ThreeTogetherFollowTheFormulasOfTheirPitchPaths) {
    struct Voice {
        float waveform, pulseWidth, transpose, fineTune, lfoDepth, bendRange, wheelDepth, gain;
    };
    struct Case {
        const char* name;
        Voice voices[3];
    };
    const Case cases[] = {
        {"three pulses, one modulation",
         {{kPulse, 0.54f, -12, 0, 0.15f, 0, 0, 0.5f},
          {kPulse, 0.44f, 3, 0, 0.37f, 100, 0, 0.5f},
          {kPulse, 0.58f, 18, 0, 0.33f, 100, 0, 0.5f}}},
        {"three saws with vibrato",
         {{kSaw, 0.5f, 0, 0, 40, 200, 0, 0},
          {kSaw, 0.5f, 7, 12, 10, 200, 30, 0},
          {kSaw, 0.5f, 24, -30, 0, 200, 0, 0}}},
        {"saw and pulses",
         {{kSaw, 0.5f, -24, 0, 5, 0, 0, 0},
          {kPulse, 0.3f, 0, 25, 5, 0, 0, 0.25f},
          {kPulse, 0.7f, 12, 0, 5, 0, 0, 0.1f}}},
        {"pulses pressed against the clamps",
         {{kPulse, 0.2f, 0, 0, 0, 0, 0, 0.5f},
          {kPulse, 0.85f, 5, 0, 0, 0, 0, 0.5f},
          {kPulse, 0.5f, 19, 0, 0, 0, 0, 0.5f}}},
    };
    // Untuned glides in whole cents, with and without the fractions kept (the same sound either
    // way), and a tuned note's glide, whose fraction is kept.
    struct Glide {
        const char* name;
        float start; // cents
        bool noteFractions;
    };
    const Glide glides[] = {
        {"whole cents", 3400.0f, false},
        {"whole cents, fractions kept", 3400.0f, true},
        {"a tuned note", 3400.372f, true},
    };
    const int frames = 2 * kSecond;
    // A glide in steps of 101 cents every 100 frames, an LFO made of straight segments of 16
    // frames, a bend swoop (which changes every frame) and the wheel rising.
    std::vector<float> glided(frames), lfo(frames), bend(frames), wheel(frames);
    for (int n = 0; n < frames; ++n) {
        const int step = n / 16;
        const auto at = [](int s) {
            return static_cast<float>(0.5 * std::sin(2.0 * kPi * 3.1 * 16.0 * s / 44100.0));
        };
        const float previous = at(step), slope = at(step + 1) - previous;
        lfo[n] = static_cast<float>((n % 16 + 1) * 0.0625 * static_cast<double>(slope) + previous);
        bend[n] =
            n > 20000 && n < 42050 ? static_cast<float>(0.5 * std::sin((n - 20000) * 1e-4)) : 0.0f;
        wheel[n] = static_cast<float>(n) / frames;
    }
    double worstOverall = 0.0;
    std::vector<float> untuned[std::size(cases)][3];
    for (const Glide& g : glides) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g.name) + ", " + c.name);
            for (int n = 0; n < frames; ++n)
                glided[n] =
                    g.start + 101.0f * std::min(n / 100, 24) + (n > 40000 ? -1500.0f : 0.0f);
            Oscillator oscillators[3];
            ReferenceOscillator references[3];
            PitchPath paths[3];
            Oscillator* pointers[3];
            std::vector<float> outputs[3];
            float* outputPointers[3];
            for (int v = 0; v < 3; ++v) {
                const Voice& voice = c.voices[v];
                configure(oscillators[v], voice.waveform, voice.pulseWidth);
                oscillators[v].setValue(Oscillator::Setting::transpose, voice.transpose);
                oscillators[v].setValue(Oscillator::Setting::fineTune, voice.fineTune);
                references[v].waveform = static_cast<int>(voice.waveform);
                references[v].pulseWidth = voice.pulseWidth;
                references[v].transpose = voice.transpose * 100.0f;
                references[v].fineTune = voice.fineTune;
                paths[v].lfoDepth = voice.lfoDepth;
                paths[v].bendRange = voice.bendRange;
                paths[v].wheelDepth = voice.wheelDepth;
                paths[v].widthGain = voice.gain;
                pointers[v] = &oscillators[v];
                outputs[v].resize(frames);
            }
            for (int start = 0; start < frames; start += 256) {
                const int length = std::min(256, frames - start);
                for (int v = 0; v < 3; ++v) {
                    paths[v].glidedPitch = glided.data() + start;
                    paths[v].lfo = lfo.data() + start;
                    paths[v].bend = bend.data() + start;
                    paths[v].wheel = wheel.data() + start;
                    outputPointers[v] = outputs[v].data() + start;
                }
                Oscillator::processPitchPaths(pointers, paths, outputPointers, 3, length,
                                              g.noteFractions);
            }
            for (int v = 0; v < 3; ++v) {
                const Voice& voice = c.voices[v];
                double worst = 0.0;
                for (int n = 0; n < frames; ++n) {
                    const double depth =
                        voice.wheelDepth != 0.0f
                            ? static_cast<double>(voice.wheelDepth) * wheel[n] + voice.lfoDepth
                            : voice.lfoDepth;
                    const double whole = g.noteFractions ? std::floor(glided[n]) : glided[n];
                    const float pitch = static_cast<float>(
                        depth * lfo[n] + static_cast<double>(voice.bendRange) * bend[n] + whole);
                    const float expected =
                        references[v].step(pitch, lfo[n] * voice.gain, glided[n] - whole);
                    const double difference =
                        std::fabs(static_cast<double>(outputs[v][n]) - expected);
                    // NaN fails the bound too.
                    worst = difference <= worst ? worst : difference;
                }
                EXPECT_LT(worst, 1e-5) << "oscillator " << v + 1;
                worstOverall = std::max(worstOverall, worst);
                std::vector<float>& wholeCents = untuned[&c - cases][v];
                if (&g == glides) {
                    wholeCents = outputs[v];
                } else if (g.start == glides[0].start) {
                    EXPECT_EQ(outputs[v], wholeCents) << "oscillator " << v + 1;
                }
            }
        }
    }
    char worstText[32];
    std::snprintf(worstText, sizeof worstText, "%.3g", worstOverall);
    RecordProperty("worst_difference", worstText);
}

TEST_P(OscillatorPath, AboveTheHarmonicLimitFadesToSilenceWithoutAClick) {
    for (float waveform : {kSaw, kPulse}) {
        SCOPED_TRACE(waveform == kSaw ? "saw" : "pulse");
        Oscillator osc;
        configure(osc, waveform);
        run(osc, 1, constant(13600.0f), constant(0.0f));
        EXPECT_EQ(osc.harmonicCount(), 1.0f); // 21.09 kHz: one harmonic still fits
        run(osc, kSecond, constant(6900.0f), constant(0.0f));
        // One frame on its own gives the last level before the jump, which the first step below is
        // measured from.
        const std::vector<float> before = run(osc, 1, constant(6900.0f), constant(0.0f));
        const float phase = osc.phase();
        // 13610 cents is about 21.2 kHz, just above the limit of 21168 Hz, so no harmonic is left
        // although 13600 still had one.
        const std::vector<float> after = run(osc, 2 * kSecond, constant(13610.0f), constant(0.0f));
        EXPECT_EQ(osc.harmonicCount(), 0.0f);
        EXPECT_EQ(osc.phase(), phase);
        float previous = before.back(), largestStep = 0.0f;
        for (float v : after) {
            largestStep = std::max(largestStep, std::fabs(v - previous));
            previous = v;
        }
        // The level only decays by the leak: at most 2.3e-4 of itself per frame.
        EXPECT_LT(largestStep, 2.0e-4f);
        // After two seconds about 2e-9 of the level is left.
        EXPECT_LT(std::fabs(after.back()), 1.0e-6f);
        // Coming back continues from the held phase.
        run(osc, kSecond, constant(6900.0f), constant(0.0f));
        EXPECT_EQ(osc.harmonicCount(), 47.0f);
    }
    // An oscillator that has never received an impulse has nothing to decay from, so its output
    // must be exactly zero from the first frame.
    Oscillator fresh;
    configure(fresh, kPulse);
    for (float v : run(fresh, 4410, constant(16383.0f), constant(0.0f)))
        ASSERT_EQ(v, 0.0f);
}

TEST_P(OscillatorPath, NonFiniteInputsStayInsideTheTableAndTheOutputFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float pitch, widthOffset, transpose, fineTune, pulseWidth, index;
    };
    // The last column is the expected index. NaN in the pitch sum selects 0, also when it arises
    // from infinity minus infinity as in the last case, and infinities go to the nearest end. A
    // non-finite width leaves the index at 6900.
    const Case cases[] = {
        {nan, 0, 0, 0, 0.5f, 0},       {inf, 0, 0, 0, 0.5f, 16383},
        {-inf, 0, 0, 0, 0.5f, 0},      {6900, nan, 0, 0, 0.5f, 6900},
        {6900, inf, 0, 0, 0.5f, 6900}, {6900, -inf, 0, 0, 0.5f, 6900},
        {6900, 0, nan, 0, 0.5f, 0},    {6900, 0, 0, inf, 0.5f, 16383},
        {6900, 0, 0, 0, nan, 6900},    {6900, 0, 0, 0, -inf, 6900},
        {inf, 0, -inf, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        for (float waveform : {kSaw, kPulse}) {
            SCOPED_TRACE(::testing::Message()
                         << c.pitch << " " << c.widthOffset << " " << c.transpose << " "
                         << c.fineTune << " " << c.pulseWidth << " waveform " << waveform);
            Oscillator osc;
            configure(osc, waveform, c.pulseWidth);
            osc.setValue(Oscillator::Setting::transpose, c.transpose);
            osc.setValue(Oscillator::Setting::fineTune, c.fineTune);
            // A bad value that reached an integrator would stay there, so the output is checked
            // over many frames and not just the first.
            for (float v : run(osc, 4410, constant(c.pitch), constant(c.widthOffset))) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LT(std::fabs(v), 1.0f);
            }
            EXPECT_EQ(osc.cachedIndex(), c.index);
            EXPECT_TRUE(std::isfinite(osc.phase()));
        }
    }
}

// The frames of a plain stretch (one phase step throughout) are counted ahead, and a block
// that goes on where the last stopped starts from that count: the output is the same to the bit
// whatever the blocks, also where a stretch spans many of them (low pitches) or a binade's end
// or the wrap falls on a block's edge.
TEST_P(OscillatorPath, OutputIsTheSameInBlocksOfAnySize) {
    const auto glide = [](std::int32_t n) { return 100.0f + 9000.0f * n / 44100.0f; };
    const auto pwm = [](std::int32_t n) {
        return 0.45f * static_cast<float>(std::sin(2.0 * kPi * 2.7 * n / 44100.0));
    };
    const std::function<float(std::int32_t)> pitches[] = {constant(0.0f), constant(2400.0f),
                                                          constant(6900.0f), glide};
    for (const auto& pitch : pitches) {
        for (float waveform : {kSaw, kPulse}) {
            SCOPED_TRACE(::testing::Message() << "pitch " << pitch(0) << " waveform " << waveform);
            Oscillator whole;
            configure(whole, waveform, 0.3f);
            const std::vector<float> expected = run(whole, kSecond, pitch, pwm, 8192);
            for (int block : {1, 5, 16, 300}) {
                Oscillator osc;
                configure(osc, waveform, 0.3f);
                EXPECT_EQ(run(osc, kSecond, pitch, pwm, block), expected) << "block " << block;
            }
        }
    }
}

TEST_P(OscillatorPath, UnselectedIntegratorStaysFrozen) {
    Oscillator osc;
    configure(osc, kSaw);
    run(osc, 1000, constant(6900.0f), constant(0.0f));
    const float saw = osc.sawIntegrator();
    osc.setValue(Oscillator::Setting::waveform, kPulse);
    run(osc, 1000, constant(6900.0f), constant(0.0f));
    // Exact equality: the saw's integrator must not even leak while the pulse is playing.
    EXPECT_EQ(osc.sawIntegrator(), saw);
    const float pulse = osc.pulseIntegrator();
    // Makes sure the pulse really ran, so the final check compares with a state that is not simply
    // the initial zero.
    EXPECT_NE(pulse, 0.0f);
    osc.setValue(Oscillator::Setting::waveform, kSaw);
    // The saw resumes from its held state: its first value follows from it, not from zero.
    const std::vector<float> out = run(osc, 1, constant(6900.0f), constant(0.0f));
    // The tolerance leaves room for the impulse of this one frame, which is small because the
    // phase, about 6.0 after 2000 frames, is far from the saw's fall at 2.83.
    EXPECT_NEAR(out[0], saw * kSawLeak * kOutputGain, 0.02);
    EXPECT_EQ(osc.pulseIntegrator(), pulse);
}

TEST(Oscillator, SampleRateChangeRecomputesAtTheSamePitch) {
    Oscillator osc;
    configure(osc, kSaw);
    run(osc, 10, constant(6900.0f), constant(0.0f));
    EXPECT_EQ(osc.harmonicCount(), 47.0f);
    const float phase = osc.phase();
    // The pitch index stays the same, so the change of rate itself must cause the derived values
    // to be computed again. The phase is kept, and the waveform goes on from where it was.
    osc.setupSampleRate(48000.0f);
    EXPECT_EQ(osc.phase(), phase);
    run(osc, 1, constant(6900.0f), constant(0.0f));
    EXPECT_EQ(osc.harmonicCount(), 51.0f); // floor(0.48 * 48000 / 440) = 52
    EXPECT_FLOAT_EQ(osc.phaseIncrement(), 2.0 * kPi * osc.tableEntry(6900) / 48000.0);
    // A rate that is no positive number is refused.
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // The count stays at 51, the value for 48 kHz, which shows that the last good rate is
        // still in use.
        osc.setupSampleRate(bad);
        run(osc, 1, constant(6900.0f), constant(0.0f));
        EXPECT_EQ(osc.harmonicCount(), 51.0f);
    }
}

TEST(Oscillator, FailedTableAllocationLeavesItNotReadyAndSilent) {
    testing::expectNotReadyAndSilentWithoutItsTable<Oscillator>();
    // Built after the helper has switched the forced failure off again, so its table allocation
    // succeeds.
    Oscillator fine;
    EXPECT_TRUE(fine.ready());
}

TEST(Oscillator, NoFramesDoNothing) {
    Oscillator osc;
    configure(osc, kSaw);
    TwoInOneOut io(4);
    io.out.assign(4, 7.0f);
    osc.processBlock(io.inputs, io.outputs, 0);
    osc.processBlock(io.inputs, io.outputs, -5);
    EXPECT_EQ(io.out[0], 7.0f);
    // The phase is still at its initial zero, so an empty call does not advance the state either.
    EXPECT_EQ(osc.phase(), 0.0f);
}

} // namespace
} // namespace talvo
