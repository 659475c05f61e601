// Measures how far the oscillator's output lies from its formulas evaluated in double precision,
// next to a variant that evaluates cos(M a) / cos(a) in single precision. Prints one line per
// pitch: the largest output difference of each over ten seconds of a saw and a pulse.
// Run: build/release/bench/modules/oscillator_precision
#include "engine/oscillator.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The state in single precision, the arithmetic in double or in single precision.
template <class Real> struct Model {
    int waveform;
    // The state is float in both variants, so they differ only in the precision of the arithmetic
    // within a step.
    float phase = 0.0f, increment = 0.0f, order = 0.0f, scale = 0.0f, integrator = 0.0f;

    Model(int wave, float cents) : waveform(wave) {
        const float f = static_cast<float>(8.175 * std::pow(2.0, cents * 0.0008333333333333334));
        const float period = static_cast<float>(44100.0f / static_cast<double>(f));
        increment = static_cast<float>(6.283185307179586 / period);
        const double c = std::floor(44100.0f * 0.48 / f);
        // Takes the largest odd harmonic number not above c. At 6900 cents f is about 440 Hz, c is
        // 48, h is 47 and the order is 95. The pitch must stay below 0.48 of the sample rate
        // (21168 Hz), because c = 0 would make h negative.
        const double h = 2.0 * std::floor((c - 1.0) * 0.5) + 1.0;
        scale = static_cast<float>(0.5 / h);
        order = static_cast<float>(2.0 * h + 1.0);
    }

    // Since m is odd, both cosines approach 0 together near a = pi/2 and the quotient approaches a
    // magnitude of m. Rounding of m * a matters most there, which is where the single-precision
    // variant loses accuracy.
    static Real ratio(Real m, Real a) { return std::cos(m * a) / std::cos(a); }

    float step() {
        const Real m = order;
        Real impulse;
        if (waveform == 0) {
            const Real a = static_cast<Real>(phase) * Real(0.5) + Real(0.15707963705062866);
            // For odd h the ratio has a constant part of -1. Adding 1 removes it, so the
            // integrator does not build up an offset.
            impulse = (ratio(m, a) + Real(1)) * static_cast<Real>(scale);
        } else {
            const Real t = static_cast<Real>(phase) * Real(0.5);
            const Real w = Real(0.7853981633974483);
            // The two pulse trains lie half a cycle apart, and subtracting them cancels their
            // constant parts. Integrated, they give a pulse of equal halves, matching the zero
            // width input in main.
            impulse = (ratio(m, t + w) - ratio(m, t - w)) * static_cast<Real>(scale);
        }
        const double leak = waveform == 0 ? 0.999773268 : static_cast<double>(0.99977326f);
        integrator = static_cast<float>(impulse + integrator * leak);
        const float out = static_cast<float>(integrator * (3300.0 * 0.000226732));
        phase += increment;
        // One subtraction is enough because the increment stays below half a turn for pitches in
        // the allowed range.
        if (phase > 6.2831855f)
            phase -= 6.2831855f;
        return out;
    }
};

} // namespace

int main() {
    const int frames = 441000;
    std::printf("%8s %6s %14s %14s\n", "cents", "wave", "module", "single");
    double worstModule = 0.0, worstSingle = 0.0;
    for (float cents : {0.0f, 1200.0f, 2400.0f, 3600.0f, 4800.0f, 6000.0f, 6900.0f, 8400.0f,
                        9600.0f, 10800.0f, 12000.0f, 13200.0f}) {
        for (int wave : {0, 1}) {
            // The two models and the module start fresh for each pitch and waveform and advance in
            // step, so their outputs can be compared frame by frame.
            Model<double> reference(wave, cents);
            Model<float> single(wave, cents);
            talvo::Oscillator osc;
            osc.setupSampleRate(44100.0f);
            osc.setValue(talvo::Oscillator::Setting::waveform, static_cast<float>(wave));
            std::vector<float> pitch(256, cents), width(256, 0.0f), out(256);
            talvo::PortList in, outs;
            in.ports[0] = pitch.data();
            in.ports[1] = width.data();
            in.length = 2;
            outs.ports[0] = out.data();
            outs.length = 1;
            double module = 0.0, singleError = 0.0;
            // Whole blocks only: 1723 of them, 441088 frames, slightly more than the ten seconds
            // asked for.
            for (int start = 0; start < frames; start += 256) {
                osc.processBlock(in, outs, 256);
                for (int k = 0; k < 256; ++k) {
                    // Step each model exactly once per frame; a second call would shift it against
                    // the module's output.
                    const double expected = reference.step();
                    module = std::fmax(module, std::fabs(out[k] - expected));
                    singleError = std::fmax(singleError, std::fabs(single.step() - expected));
                }
            }
            worstModule = std::fmax(worstModule, module);
            worstSingle = std::fmax(worstSingle, singleError);
            std::printf("%8.0f %6s %14.3g %14.3g\n", cents, wave == 0 ? "saw" : "pulse", module,
                        singleError);
        }
    }
    // The bound is only printed for the reader; the exit code is 0 whatever the differences are.
    std::printf("worst: module %.3g, single precision %.3g (bound 1e-5)\n", worstModule,
                worstSingle);
    return 0;
}
