// talvo.lv2 given what a careless host might give it: broken atom sizes, atoms that are not MIDI,
// events out of order or outside the run, control values that are not numbers or far out of
// range, runs of no frames. Each has a defined answer, and the output stays finite.
#include "params/param_id.h"
#include "tests/lv2/lilv_host.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t kRun = 256;

class Lv2BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
        ASSERT_TRUE(bundle) << error;
        plugin = makeInstance();
        ASSERT_TRUE(plugin);
    }
    std::unique_ptr<lv2host::Instance> makeInstance() {
        std::string error;
        auto instance = lv2host::Instance::create(*bundle, 44100.0, 512, error);
        EXPECT_TRUE(instance) << error;
        if (instance)
            instance->activate();
        return instance;
    }
    // Runs, and answers the output's energy; every sample must be finite.
    static double run(lv2host::Instance& instance, std::uint32_t frames = kRun) {
        std::vector<float> left(frames + 1, 0.0f), right(frames + 1, 0.0f);
        instance.run(frames, left.data(), right.data());
        double energy = 0.0;
        for (std::uint32_t i = 0; i < frames; ++i) {
            EXPECT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "frame " << i;
            energy += double(left[i]) * left[i];
        }
        return energy;
    }
    // The samples of a run, for comparing two instances.
    static std::vector<float> samples(lv2host::Instance& instance, std::uint32_t frames = kRun) {
        std::vector<float> left(frames), right(frames);
        instance.run(frames, left.data(), right.data());
        return left;
    }

    std::unique_ptr<lv2host::Bundle> bundle;
    std::unique_ptr<lv2host::Instance> plugin;
};

TEST_F(Lv2BadInput, BrokenSizesEndTheSequenceWhereTheyStart) {
    // A note, then a note-off whose size reaches far past the sequence: the note plays, and
    // nothing from the broken event on is read.
    auto reference = makeInstance();
    reference->midi().addMidi(0, 0x90, 60, 100);
    auto& midi = plugin->midi();
    midi.addMidi(0, 0x90, 60, 100);
    midi.addMidi(10, 0x80, 60, 0);
    midi.addMidi(20, 0x90, 72, 100);
    auto* second = reinterpret_cast<LV2_Atom_Event*>(midi.data() + sizeof(LV2_Atom_Sequence) +
                                                     sizeof(LV2_Atom_Event) + 8);
    ASSERT_EQ(second->time.frames, 10);
    second->body.size = 0xFFFFFFF0u;
    EXPECT_EQ(samples(*plugin), samples(*reference));

    // Sequences shorter than their own header, or ending inside an event's header.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(midi.data());
    for (std::uint32_t size : {0u, 4u, 8u, 20u}) {
        midi.addMidi(0, 0x80, 60, 0);
        sequence->atom.size = size;
        EXPECT_EQ(samples(*plugin), samples(*reference)) << size;
    }
    EXPECT_GT(run(*plugin), 0.0) << "the note still sounds";
}

TEST_F(Lv2BadInput, AtomsThatAreNotPlayableMidiAreSkipped) {
    auto reference = makeInstance();
    reference->midi().addMidi(100, 0x90, 48, 90);

    auto& midi = plugin->midi();
    auto& urids = bundle->urids();
    const std::int32_t number = 0x90;
    midi.add(0, urids.map(LV2_ATOM__Int), &number, sizeof number);
    const float real = 144.0f;
    midi.add(5, urids.map(LV2_ATOM__Float), &real, sizeof real);
    // Three bytes that would sound as MIDI, typed as something else.
    const std::uint8_t playable[3] = {0x90, 64, 100};
    midi.add(6, urids.map(LV2_ATOM__Chunk), playable, 3);
    midi.add(6, urids.map(LV2_ATOM__String), playable, 3);
    midi.add(6, urids.map("urn:talvo-test:NotMidi"), playable, 3);
    midi.add(7, midi.midiEvent(), nullptr, 0); // empty
    const std::uint8_t sysex[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    midi.add(8, midi.midiEvent(), sysex, sizeof sysex);
    const std::uint8_t noStatus[3] = {60, 100, 0};
    midi.add(9, midi.midiEvent(), noStatus, 3);
    midi.addMidi(100, 0x90, 48, 90);
    EXPECT_EQ(samples(*plugin), samples(*reference));
    EXPECT_EQ(samples(*plugin), samples(*reference));
}

TEST_F(Lv2BadInput, EventsOutOfOrderOrOutsideTheRunArePlacedInIt) {
    // Out of order: played in frame order. Before the run: at its first frame. Past it: at its
    // last frame.
    auto reference = makeInstance();
    reference->midi().addMidi(0, 0x90, 40, 100);
    reference->midi().addMidi(50, 0x90, 45, 100);
    reference->midi().addMidi(200, 0x90, 52, 100);
    reference->midi().addMidi(kRun - 1, 0x90, 57, 100);

    auto& midi = plugin->midi();
    midi.addMidi(200, 0x90, 52, 100);
    midi.addMidi(50, 0x90, 45, 100);
    midi.addMidi(-5, 0x90, 40, 100);
    midi.addMidi(std::numeric_limits<std::int64_t>::max(), 0x90, 57, 100);
    EXPECT_EQ(samples(*plugin), samples(*reference));
    EXPECT_EQ(samples(*plugin), samples(*reference));

    plugin->midi().addMidi(std::numeric_limits<std::int64_t>::min(), 0x80, 57, 0);
    reference->midi().addMidi(0, 0x80, 57, 0);
    EXPECT_EQ(samples(*plugin), samples(*reference));
}

// The sequence's time unit: frames whatever it holds (Ardour 7 leaves it as the buffer held it),
// except beats, which cannot be placed without the tempo and play at the start of the run.
TEST_F(Lv2BadInput, TimeStampsAreFramesUnlessTheSequenceSaysBeats) {
    auto inFrames = makeInstance(), atStart = makeInstance(), inBeats = makeInstance();
    inFrames->midi().addMidi(100, 0x90, 50, 100);
    atStart->midi().addMidi(0, 0x90, 50, 100);
    plugin->midi().addMidi(100, 0x90, 50, 100);
    reinterpret_cast<LV2_Atom_Sequence*>(plugin->midi().data())->body.unit = 0xDEADBEEFu;
    inBeats->midi().addMidi(100, 0x90, 50, 100);
    reinterpret_cast<LV2_Atom_Sequence*>(inBeats->midi().data())->body.unit =
        bundle->urids().map(LV2_ATOM__beatTime);
    const auto framed = samples(*inFrames), started = samples(*atStart);
    EXPECT_NE(framed, started);
    EXPECT_EQ(samples(*plugin), framed);
    EXPECT_EQ(samples(*inBeats), started);
}

TEST_F(Lv2BadInput, ControlValuesThatAreNotNumbersOrFarOutOfRange) {
    plugin->midi().addMidi(0, 0x90, 60, 100);
    run(*plugin);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1.0e30f,
                         -1.0e30f,
                         std::numeric_limits<float>::max(),
                         12345.0f};
    for (float value : odd) {
        SCOPED_TRACE(value);
        for (int port = 0; port < talvo::kNumParameters; ++port)
            plugin->control(port) = value;
        run(*plugin);
        run(*plugin);
        plugin->midi().addMidi(0, 0x90, 62, 100);
        run(*plugin);
    }
}

TEST_F(Lv2BadInput, AControlValueThatIsNotANumberLeavesTheParameterAsItWas) {
    auto reference = makeInstance();
    for (auto* instance : {plugin.get(), reference.get()}) {
        for (int port = 0; port < talvo::kNumParameters; ++port)
            instance->control(port) = 0.5f;
        instance->midi().addMidi(0, 0x90, 60, 100);
        samples(*instance);
    }
    for (int port = 0; port < talvo::kNumParameters; ++port)
        plugin->control(port) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(samples(*plugin), samples(*reference));
    EXPECT_EQ(samples(*plugin), samples(*reference));
}

// However the runs come before the note, the values the ports hold reach the plug-in: the
// note sounds as in an instance whose first run renders it.
TEST_F(Lv2BadInput, PortValuesReachThePluginWhateverRunsComeFirst) {
    auto setPorts = [](lv2host::Instance& instance, float value) {
        for (int port = 0; port < talvo::kNumParameters; ++port)
            instance.control(port) = value;
    };
    auto reference = makeInstance();
    setPorts(*reference, 0.5f);
    reference->midi().addMidi(0, 0x90, 60, 100);
    const auto expected = samples(*reference, 4096);

    std::vector<float> left(kRun), right(kRun);
    const struct {
        const char* name;
        std::function<void(lv2host::Instance&)> before;
    } cases[] = {
        {"a run of no frames", [&](auto& i) { i.run(0, left.data(), right.data()); }},
        {"a run with the right output unconnected",
         [&](auto& i) { i.run(kRun, left.data(), nullptr); }},
        {"a run with no outputs", [&](auto& i) { i.run(kRun, nullptr, nullptr); }},
        {"other values in a run of no frames",
         [&](auto& i) {
             setPorts(i, 0.25f);
             i.run(0, left.data(), right.data());
             setPorts(i, 0.5f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = makeInstance();
        setPorts(*instance, 0.5f);
        c.before(*instance);
        instance->midi().addMidi(0, 0x90, 60, 100);
        EXPECT_EQ(samples(*instance, 4096), expected);
    }
}

// Values beyond the ports' range (0..1) sound as the range's ends set directly, whichever port.
TEST_F(Lv2BadInput, ValuesBeyondThePortRangeSoundAsItsEnds) {
    const struct {
        float value, end;
    } cases[] = {
        {1.5f, 1.0f},
        {-0.25f, 0.0f},
        {5.0f, 1.0f},
        {-3.0f, 0.0f},
        {1.0e30f, 1.0f},
        {-std::numeric_limits<float>::max(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    // Half the ports beyond the range, the others at values that sound, then the other half.
    for (const auto& c : cases)
        for (int half : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.value << ", half " << half);
            auto outside = makeInstance(), atEnd = makeInstance();
            for (int port = 0; port < talvo::kNumParameters; ++port) {
                const bool beyond = port % 2 == half;
                outside->control(port) = beyond ? c.value : 0.6f;
                atEnd->control(port) = beyond ? c.end : 0.6f;
            }
            for (auto* instance : {outside.get(), atEnd.get()})
                instance->midi().addMidi(0, 0x90, 57, 100);
            for (int block = 0; block < 2; ++block) {
                const auto expected = samples(*atEnd, 2048);
                EXPECT_EQ(samples(*outside, 2048), expected);
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                        [](float x) { return x != 0.0f; }));
            }
        }
}

TEST_F(Lv2BadInput, RunsOfNoFramesRenderNothingAndDropTheirEvents) {
    auto reference = makeInstance();
    plugin->midi().addMidi(0, 0x90, 60, 100);
    std::vector<float> untouched(4, 7.0f), alsoUntouched(4, 7.0f);
    plugin->run(0, untouched.data(), alsoUntouched.data());
    EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
    EXPECT_EQ(samples(*plugin), samples(*reference)) << "the note of the empty run is gone";
    plugin->midi().addMidi(3, 0x90, 60, 100);
    reference->midi().addMidi(3, 0x90, 60, 100);
    EXPECT_EQ(samples(*plugin), samples(*reference));
    EXPECT_GT(run(*plugin), 0.0);
}

} // namespace
