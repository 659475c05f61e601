// Every factory program, played through the built plug-in file: what a musician would notice.
#include "tests/support/given_programs.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace talvo {
namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// A note that peaks below -26 dBFS drowns in a mix next to the rest of the bank (which peaks
// between about -15 and +4 dBFS); one above +6 dBFS, the most a single oscillator at full level
// can give, is a level no factory sound should hit a host with.
constexpr float kAudiblePeak = 0.05f;
constexpr float kRunawayPeak = 2.0f;
// The last eighth of the tail, from 4.2 release times on: the release has fallen by more than
// 80 dB there, so what the sleep cuts off is inaudible.
constexpr float kTailBeforeSleep = 1.0e-3f;

constexpr int kNotes[] = {36, 48, 60, 72};
constexpr float kHoldSeconds = 0.8f;

struct Renderer {
    explicit Renderer(host::Plugin& plugin)
        : plugin(plugin), left(kBlock), right(kBlock), outputs{left.data(), right.data()} {}

    // One block with the given MIDI events; appends the left channel to `into`.
    void block(std::vector<float>& into, host::MidiEvents* events = nullptr) {
        if (events)
            plugin.processEvents(events->get());
        plugin.processReplacing(nullptr, outputs, kBlock);
        into.insert(into.end(), left.begin(), left.end());
        for (int k = 0; k < kBlock; ++k)
            sameChannels = sameChannels && left[k] == right[k];
    }

    void note(std::uint8_t status, int note, int velocity, std::vector<float>& into) {
        host::MidiEvents events;
        events.add(0, status, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity));
        block(into, &events);
    }

    host::Plugin& plugin;
    std::vector<float> left, right;
    float* outputs[2];
    bool sameChannels = true;
};

float peak(const std::vector<float>& samples, std::size_t from = 0,
           std::size_t to = std::string::npos) {
    float p = 0.0f;
    to = std::min(to, samples.size());
    for (std::size_t k = from; k < to; ++k)
        p = std::max(p, std::fabs(samples[k]));
    return p;
}

bool allFinite(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); });
}

// Frames the voice keeps sounding after the note-off: 4.8 release times.
int tailFrames(float releaseValue) {
    return static_cast<int>(0.005 * std::pow(599.0, releaseValue) * kRate * 4.8);
}

class FactoryProgramRender : public ::testing::TestWithParam<int> {};

TEST_P(FactoryProgramRender, AudibleFiniteBoundedAndSilentAfterRelease) {
    const int program = GetParam();
    auto plugin = test_support::startedPlugin(kRate, kBlock);
    plugin->dispatch(vst2::effSetProgram, 0, program);
    const int tail = tailFrames(plugin->getParameter(kRelease));
    Renderer renderer(*plugin);

    for (int note : kNotes) {
        SCOPED_TRACE("program " + std::to_string(program) + " (" + test::kFactoryNames[program] +
                     ") note " + std::to_string(note));
        std::vector<float> held, released;
        renderer.note(0x90, note, 100, held);
        while (held.size() < kHoldSeconds * kRate)
            renderer.block(held);
        renderer.note(0x80, note, 0, released);
        while (released.size() <= static_cast<std::size_t>(tail))
            renderer.block(released);
        std::vector<float> after;
        for (int b = 0; b < 4; ++b)
            renderer.block(after);

        ASSERT_TRUE(allFinite(held));
        ASSERT_TRUE(allFinite(released));
        const float notePeak = std::max(peak(held), peak(released));
        EXPECT_GE(notePeak, kAudiblePeak);
        EXPECT_LE(notePeak, kRunawayPeak);
        const std::size_t window = static_cast<std::size_t>(tail / 8);
        const std::size_t end = static_cast<std::size_t>(tail);
        EXPECT_LE(peak(released, end > window ? end - window : 0, end), kTailBeforeSleep);
        EXPECT_EQ(peak(after), 0.0f) << "still sounding after the release";
    }
    EXPECT_TRUE(renderer.sameChannels);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FactoryProgramRender, ::testing::Range(0, 64),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = std::to_string(info.param) + "_";
                             for (const char* c = test::kFactoryNames[info.param]; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Frequency from the rising zero crossings of a steady stretch.
double frequency(const std::vector<float>& samples) {
    std::vector<double> crossings;
    for (std::size_t k = 1; k < samples.size(); ++k)
        if (samples[k - 1] < 0.0f && samples[k] >= 0.0f)
            crossings.push_back(k - 1 + samples[k - 1] / (samples[k - 1] - samples[k]));
    if (crossings.size() < 2)
        return 0.0;
    return (crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
}

// 0.645833 lies a hair below +7 semitones: the oscillator plays the fifth, the text says 6.
TEST(TransposeRender, JustBelowASemitonePlaysIt) {
    double measured[2] = {};
    const float values[2] = {0.5f, 0.645833f};
    for (int i = 0; i < 2; ++i) {
        auto plugin = test_support::startedPlugin(kRate, kBlock);
        plugin->dispatch(vst2::effSetProgram, 0, 44); // one pulse oscillator, no modulation
        plugin->setParameter(kCutoffFrequency, 1.0f); // filter wide open
        plugin->setParameter(kOsc1Transpose, values[i]);
        Renderer renderer(*plugin);
        std::vector<float> out;
        renderer.note(0x90, 57, 100, out);
        while (out.size() < kRate)
            renderer.block(out);
        measured[i] = frequency(std::vector<float>(out.begin() + 11025, out.end()));
    }
    EXPECT_NEAR(measured[0], 220.0, 1.0); // note 57 is about 220 Hz
    EXPECT_NEAR(measured[1] / measured[0], std::pow(2.0, 7.0 / 12.0), 0.002);
}

} // namespace
} // namespace talvo
