// Cost per frame of each modulation, pitch and mixing module type at 44.1 kHz, in blocks of
// 512 frames. "per_frame" is the CPU time per frame; "per_audio_second" the CPU time for one
// second of audio at 44.1 kHz (1 ms there is 0.1 % of one core).
#include "engine/envelope.h"
#include "engine/lfo.h"
#include "engine/mixing.h"
#include "engine/pitch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using talvo::PortList;
using Signal = std::vector<float>;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
// Blocks of one repeating input pattern: 2 s of audio, long enough for envelopes and glides to
// pass through their segments.
constexpr int kBlocks = 2 * 44100 / kBlock;

// The order of the signals is the port order the module sees, and one offset shifts them all. The
// list holds bare pointers, so the signals must outlive it and reach at least one block past the
// offset.
PortList portsOf(std::initializer_list<Signal*> signals, int offset = 0) {
    PortList list;
    for (Signal* signal : signals)
        list.ports[list.length++] = signal->data() + offset;
    return list;
}

// A note of 0.5 s, then 0.25 s of silence, over and over.
Signal noteGate(int frames) {
    Signal gate(frames);
    // The cycle is 33075 frames, of which the first 22050 are the note. The first frame of a note
    // is 2, the held rest 1 and the pause 0. The 88064 frames of a pattern end 21914 frames into
    // the third note, so at the wrap the gate goes from 1 straight to the 2 of a new note.
    const int cycle = static_cast<int>(0.75f * kRate);
    for (int k = 0; k < frames; ++k) {
        const int t = k % cycle;
        gate[k] = t == 0 ? 2.0f : t < cycle * 2 / 3 ? 1.0f : 0.0f;
    }
    return gate;
}

// The period is in frames, so 8000 is about 5.5 Hz at 44.1 kHz. The wave starts at 0 and is not
// fitted to the pattern length, so it may jump where the pattern repeats.
Signal wave(int frames, float amplitude, float period) {
    Signal s(frames);
    for (int k = 0; k < frames; ++k)
        s[k] = amplitude * std::sin(6.283185307f * k / period);
    return s;
}

// Call it after the timing loop, when the iteration count is final. It counts kBlock frames per
// iteration, so a benchmark that processes another number per iteration would report wrong times.
void report(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    // The rate alone would be frames per second; inverting it gives seconds per frame. For
    // example, 1000 iterations are 512000 frames or about 11.6 s of audio, so 11.6 ms of CPU time
    // reads as 1 ms per audio second.
    const auto perUnit = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["per_frame"] = benchmark::Counter(frames, perUnit);
    state.counters["per_audio_second"] = benchmark::Counter(frames / kRate, perUnit);
}

// Runs one module over the recorded inputs block after block.
template <typename Process> void runBlocks(benchmark::State& state, Process process) {
    int block = 0;
    for (auto _ : state) {
        // The callback gets a frame offset, not a block number.
        process(block * kBlock);
        // Makes the compiler treat the output as read, so that it cannot drop the stores being
        // timed.
        benchmark::ClobberMemory();
        // Wraps after 172 blocks. The last offset is 87552 and its block ends at 88064, exactly
        // the length of the signals. The module is not reset here, so its state carries on across
        // the wrap.
        block = (block + 1) % kBlocks;
    }
    report(state);
}

void BM_Envelope(benchmark::State& state) {
    Signal gate = noteGate(kBlocks * kBlock);
    Signal out(kBlocks * kBlock);
    talvo::Envelope envelope;
    // The second argument is the reciprocal of the first, the length of a frame in seconds; change
    // both together.
    envelope.setSampleRate(kRate, 1.0f / kRate);
    envelope.setValue(talvo::Envelope::Setting::attackTime, 0.05f);
    envelope.setValue(talvo::Envelope::Setting::decayTime, 0.2f);
    envelope.setValue(talvo::Envelope::Setting::sustainLevel, 0.4f);
    envelope.setValue(talvo::Envelope::Setting::releaseTime, 0.3f);
    envelope.setValue(talvo::Envelope::Setting::triggerMode, static_cast<float>(state.range(0)));
    runBlocks(state, [&](int at) {
        envelope.processBlock(portsOf({&gate}, at), portsOf({&out}, at), kBlock);
    });
}
BENCHMARK(BM_Envelope)->ArgName("trigger")->Arg(0)->Arg(1);

void BM_Lfo(benchmark::State& state) {
    Signal gate = noteGate(kBlocks * kBlock);
    Signal out(kBlocks * kBlock);
    talvo::Lfo lfo;
    lfo.setupSampleRate(kRate);
    lfo.setValue(talvo::Lfo::Setting::waveform, static_cast<float>(state.range(0)));
    lfo.setValue(talvo::Lfo::Setting::retrigger, 1.0f);
    lfo.setValue(talvo::Lfo::Setting::speed, 5.5f);
    runBlocks(state,
              [&](int at) { lfo.processBlock(portsOf({&gate}, at), portsOf({&out}, at), kBlock); });
}
// DenseRange includes both ends, so this makes five runs, one for each waveform value from 0 to 4.
BENCHMARK(BM_Lfo)->ArgName("waveform")->DenseRange(0, 4);

void BM_Noise(benchmark::State& state) {
    Signal out(kBlocks * kBlock);
    talvo::Noise noise;
    // The empty port list stands for no inputs; only the output moves with the offset.
    runBlocks(state, [&](int at) { noise.processBlock(PortList{}, portsOf({&out}, at), kBlock); });
}
BENCHMARK(BM_Noise);

void BM_Glide(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    Signal gate = noteGate(frames);
    // The pitch alternates every 4410 frames between 6000 and 6700 cents, also during the gate's
    // pauses. The last step of the pattern is at 6700 and the first at 6000, so the alternation
    // carries on over the wrap; only that last step is shorter, 4274 frames.
    Signal pitch(frames);
    // Legato notes a fifth apart every 0.1 s, so the glide is always under way.
    for (int k = 0; k < frames; ++k)
        pitch[k] = (k / 4410) % 2 ? 6700.0f : 6000.0f;
    Signal out(frames);
    talvo::Glide glide;
    glide.setValue(talvo::Glide::Setting::speed, 0.05f);
    runBlocks(state, [&](int at) {
        glide.processBlock(portsOf({&pitch, &gate}, at), portsOf({&out}, at), kBlock);
    });
}
BENCHMARK(BM_Glide);

void BM_PitchMixer(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    // The three modulation periods differ, so their combination changes from block to block
    // instead of repeating one short pattern.
    Signal pitch(frames, 6000.0f), lfo = wave(frames, 0.5f, 8000.0f),
                                   bend = wave(frames, 1.0f, 30000.0f),
                                   wheel = wave(frames, 0.5f, 50000.0f);
    Signal out(frames);
    talvo::PitchMixer mixer;
    mixer.setValue(talvo::PitchMixer::Setting::lfoDepth, 20.0f);
    mixer.setValue(talvo::PitchMixer::Setting::bendRange, 200.0f);
    mixer.setValue(talvo::PitchMixer::Setting::wheelDepth, 100.0f);
    runBlocks(state, [&](int at) {
        mixer.processBlock(portsOf({&pitch, &lfo, &bend, &wheel}, at), portsOf({&out}, at), kBlock);
    });
}
BENCHMARK(BM_PitchMixer);

void BM_Gain(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    Signal lfo = wave(frames, 0.5f, 8000.0f), out(frames);
    talvo::Gain gain;
    gain.setValue(talvo::Gain::Setting::gain, 0.3f);
    runBlocks(state,
              [&](int at) { gain.processBlock(portsOf({&lfo}, at), portsOf({&out}, at), kBlock); });
}
BENCHMARK(BM_Gain);

void BM_CutoffMixer(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    Signal envelope = wave(frames, 0.45f, 20000.0f), lfo = wave(frames, 0.5f, 8000.0f),
           velocity(frames, 0.8f), wheel = wave(frames, 0.5f, 50000.0f),
           bend = wave(frames, 1.0f, 30000.0f), out(frames);
    talvo::CutoffMixer mixer;
    using Weight = talvo::CutoffMixer::Setting;
    // This order is not the port order used below: here the wheel comes before velocity, there
    // velocity comes before the wheel. The loop gives envelope 0.1, LFO 0.2, wheel 0.3, velocity
    // 0.4 and bend 0.5.
    const Weight weights[] = {Weight::envelopeWeight, Weight::lfoWeight, Weight::wheelWeight,
                              Weight::velocityWeight, Weight::bendWeight};
    for (int i = 0; i < 5; ++i)
        mixer.setValue(weights[i], 0.1f * (i + 1));
    runBlocks(state, [&](int at) {
        mixer.processBlock(portsOf({&envelope, &lfo, &velocity, &wheel, &bend}, at),
                           portsOf({&out}, at), kBlock);
    });
}
BENCHMARK(BM_CutoffMixer);

void BM_Mixer(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    // Periods of 100, 101 and 99 frames give three slightly detuned tones of about 441, 437 and
    // 445 Hz. The noise input is a fast sine, so its generation costs nothing in the timed loop.
    Signal osc1 = wave(frames, 1.0f, 100.0f), osc2 = wave(frames, 1.0f, 101.0f),
           osc3 = wave(frames, 1.0f, 99.0f), noise = wave(frames, 0.25f, 3.1f), out(frames);
    talvo::Mixer mixer;
    using Source = talvo::Mixer::Setting;
    const Source levels[] = {Source::osc1Level, Source::osc2Level, Source::osc3Level,
                             Source::noiseLevel};
    // Keep the same source order as in levels, since one index sets both the level and the switch
    // of a source.
    const Source switches[] = {Source::osc1On, Source::osc2On, Source::osc3On, Source::noiseOn};
    for (int i = 0; i < 4; ++i) {
        mixer.setValue(levels[i], 0.5f);
        // The argument is the number of sources switched on, from the first: 1 leaves only
        // oscillator 1 on, 4 turns on all. Levels and connected inputs are the same in both runs,
        // so the switches make the difference.
        mixer.setValue(switches[i], i < state.range(0) ? 1.0f : 0.0f);
    }
    runBlocks(state, [&](int at) {
        mixer.processBlock(portsOf({&osc1, &osc2, &osc3, &noise}, at), portsOf({&out}, at), kBlock);
    });
}
BENCHMARK(BM_Mixer)->ArgName("sources")->Arg(1)->Arg(4);

void BM_OutputStage(benchmark::State& state) {
    const int frames = kBlocks * kBlock;
    // The two outputs are one block long and reused in each iteration, unlike the full-length
    // outputs above. They must therefore be passed without the offset, which would run past their
    // end.
    Signal filtered = wave(frames, 1.0f, 100.0f), envelope = wave(frames, 0.45f, 20000.0f),
           velocityGain(frames, 0.7f), left(kBlock), right(kBlock);
    talvo::OutputStage stage;
    stage.setValue(talvo::OutputStage::Setting::volume, 0.8f);
    const bool adding = state.range(0) != 0;
    runBlocks(state, [&](int at) {
        // Tested once per block of 512 frames, so the choice adds next to nothing to the time per
        // frame.
        if (adding)
            stage.processBlockAdding(portsOf({&filtered, &envelope, &velocityGain}, at),
                                     portsOf({&left, &right}), kBlock);
        else
            stage.processBlock(portsOf({&filtered, &envelope, &velocityGain}, at),
                               portsOf({&left, &right}), kBlock);
    });
}
BENCHMARK(BM_OutputStage)->ArgName("adding")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
