// The asleep engine through the built plug-in file. While it sleeps nothing is rendered and the
// control signals are not filled, but the MIDI distribution still takes every queued event at
// its frame and counts the frames. So controllers moved while asleep must reach the next note
// exactly as if they had come together with it, however the host cuts its blocks and wherever
// in a block the note wakes the voice; and the asleep blocks stay silent.
#include "host/host.h"
#include "params/param_id.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kProgramFullVoice = 52;
constexpr float kShortRelease = 0.02f; // a sleep threshold of a few hundred frames

using talvo::kRelease;
using test_support::pluginLibrary;

struct Event {
    std::int32_t frame;
    std::uint8_t status, data1, data2;
};

struct Case {
    const char* name;
    int blockSize;  // what the host reports
    int callFrames; // what each process call asks for; above the block size the engine slices
    int wakeFrame;  // frame of the note-on in its call
    bool adding;    // process instead of processReplacing
};

// A host run: a note, its release, a long sleep, then a note that wakes the voice. `whileAsleep`
// is sent in calls that begin asleep (at several frames, some past the call's end); `withNote`
// goes with the waking note-on.
class HostRun {
public:
    explicit HostRun(const Case& c) : case_(c) {
        std::string error;
        plugin_ = host::Plugin::create(pluginLibrary(), host::HostConfig{}, error);
        if (!plugin_) {
            ADD_FAILURE() << error;
            return;
        }
        plugin_->config().blockSize = c.blockSize;
        plugin_->start(kRate, c.blockSize);
        plugin_->dispatch(vst2::effSetProgram, 0, kProgramFullVoice);
        EXPECT_EQ(plugin_->parameterName(kRelease), "Release");
        plugin_->setParameter(kRelease, kShortRelease);
    }

    // Returns what the calls from the waking one on give, both channels one after the other.
    std::vector<float> play(const std::vector<Event>& whileAsleep,
                            const std::vector<Event>& withNote) {
        std::vector<float> woken;
        if (!plugin_)
            return woken;
        call({{0, 0x90, 45, 100}, {case_.callFrames / 3, 0x80, 45, 0}});
        // A second and more of frames: past the threshold of the short release.
        const int sleepCalls = 1 + static_cast<int>(kRate) / case_.callFrames;
        for (int i = 0; i < sleepCalls; ++i)
            call({});
        for (int i = 0; i < 4; ++i) {
            std::vector<Event> events;
            for (const Event& e : whileAsleep)
                events.push_back({e.frame + i * (case_.callFrames / 4 + 1), e.status, e.data1,
                                  static_cast<std::uint8_t>((e.data2 + 31 * i) & 0x7F)});
            asleepOutput(call(events));
        }
        std::vector<Event> events = withNote;
        events.push_back({case_.wakeFrame, 0x90, 52, 90});
        for (int i = 0; i < 6; ++i) {
            const std::vector<float> out = call(i == 0 ? events : std::vector<Event>{});
            woken.insert(woken.end(), out.begin(), out.end());
        }
        return woken;
    }

private:
    static constexpr float kLeftFill = 0.25f;
    static constexpr float kRightFill = -0.5f;

    std::vector<float> call(const std::vector<Event>& events) {
        if (!events.empty()) {
            host::MidiEvents list;
            for (const Event& e : events)
                list.add(e.frame, e.status, e.data1, e.data2);
            plugin_->processEvents(list.get());
        }
        std::vector<float> left(static_cast<std::size_t>(case_.callFrames), kLeftFill);
        std::vector<float> right(left.size(), kRightFill);
        float* outputs[2] = {left.data(), right.data()};
        if (case_.adding)
            plugin_->process(nullptr, outputs, case_.callFrames);
        else
            plugin_->processReplacing(nullptr, outputs, case_.callFrames);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    // Asleep: processReplacing writes silence, process adds nothing.
    void asleepOutput(const std::vector<float>& out) const {
        const std::size_t half = out.size() / 2;
        for (std::size_t k = 0; k < out.size(); ++k) {
            const float want = case_.adding ? (k < half ? kLeftFill : kRightFill) : 0.0f;
            ASSERT_EQ(out[k], want) << "asleep, sample " << k;
        }
    }

    Case case_;
    std::unique_ptr<host::Plugin> plugin_;
};

class AsleepRender : public ::testing::TestWithParam<Case> {};

TEST_P(AsleepRender, ControllersTakenWhileAsleepReachTheNextNote) {
    const Case& c = GetParam();
    const int last = c.callFrames - 1;
    // Wheel and bend at the first frame, in the middle, at the last and past the end; the last
    // of each kind sets the value the waking note finds.
    const std::vector<Event> asleep = {{0, 0xB0, 1, 20},        {0, 0xE0, 0, 30},
                                       {last / 2, 0xB0, 1, 90}, {last, 0xE0, 5, 100},
                                       {last + 40, 0xB0, 1, 3}, {-5, 0xE0, 9, 70}};
    // The distribution takes a call's entries in the order they came, so the fourth asleep
    // call leaves the wheel and the bend of its last events of each kind.
    const auto fourth = [](int v) { return static_cast<std::uint8_t>((v + 31 * 3) & 0x7F); };
    const std::vector<Event> together = {{0, 0xB0, 1, fourth(3)}, {0, 0xE0, 9, fourth(70)}};

    HostRun moved(c);
    HostRun direct(c);
    const std::vector<float> a = moved.play(asleep, {});
    const std::vector<float> b = direct.play({}, together);
    ASSERT_EQ(a.size(), b.size());
    bool sounding = false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(a[k], b[k]) << "sample " << k;
        sounding = sounding || a[k] != a[0];
    }
    EXPECT_TRUE(sounding);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, AsleepRender,
    ::testing::Values(Case{"Block512WakeAtFirstFrame", 512, 512, 0, false},
                      Case{"Block512WakeAtLastFrame", 512, 512, 511, false},
                      Case{"Block64WakeMidBlockAdding", 64, 64, 33, true},
                      Case{"SlicedCallsWakeInSecondSlice", 256, 700, 300, false},
                      Case{"SlicedBeyondLargestBuffer", 8192, 8300, 8250, true},
                      Case{"OneFrameBlocks", 1, 1, 0, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
