// The intake inside the plug-in object: events in, process calls (cut into slices when the host
// block is longer than the engine's), and the sleep countdown that decides what is rendered.
#include "shell/synth_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace talvo {
namespace {

// The host callback gets no session pointer, so the rate and block size it answers live in these
// two globals, which each new Session overwrites.
float hostSampleRate = 44100.0f;
vst2::VstInt32 hostBlockSize = 512;

vst2::VstIntPtr VST_CALLBACK testHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32,
                                      vst2::VstIntPtr, void*, float) {
    switch (opcode) {
    case vst2::audioMasterVersion:
        return 2400;
    // The rate travels back as an integer, so a fraction would be lost; the rates used here are
    // whole numbers.
    case vst2::audioMasterGetSampleRate:
        return static_cast<vst2::VstIntPtr>(hostSampleRate);
    case vst2::audioMasterGetBlockSize:
        return hostBlockSize;
    default:
        return 0;
    }
}

struct Note {
    vst2::VstInt32 frame;
    int status;
    int data1;
    int data2;
};

class Session {
public:
    // The globals are set before the core is made, so that whatever it asks the host from its
    // constructor on is answered with this session's values.
    explicit Session(float rate = 44100.0f, vst2::VstInt32 blockSize = 512) {
        hostSampleRate = rate;
        hostBlockSize = blockSize;
        core_ = std::make_unique<SynthCore>(&testHost);
        core_->resume();
    }

    // Hands the core one event list, as a host does ahead of a block, and returns its answer. The
    // list and its events die on return, so they are valid only during processEvents.
    vst2::VstInt32 send(const std::vector<Note>& notes) {
        std::vector<vst2::VstMidiEvent> midi(notes.size());
        std::vector<unsigned char> storage(sizeof(vst2::VstEvents) +
                                           notes.size() * sizeof(vst2::VstEvent*));
        auto* list = reinterpret_cast<vst2::VstEvents*>(storage.data());
        list->numEvents = static_cast<vst2::VstInt32>(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            std::memset(&midi[i], 0, sizeof midi[i]);
            midi[i].type = vst2::kVstMidiType;
            midi[i].byteSize = sizeof(vst2::VstMidiEvent);
            midi[i].deltaFrames = notes[i].frame;
            // Only the bit pattern matters: 0x90 reads as -112 where char is signed.
            midi[i].midiData[0] = static_cast<char>(notes[i].status);
            midi[i].midiData[1] = static_cast<char>(notes[i].data1);
            midi[i].midiData[2] = static_cast<char>(notes[i].data2);
            list->events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        }
        return core_->processEvents(list);
    }

    // Plays one host block, which may be longer than the announced block size. The audio is thrown
    // away, since the tests look only at the countdown.
    void render(vst2::VstInt32 frames) {
        std::vector<float> left(static_cast<std::size_t>(frames));
        std::vector<float> right(static_cast<std::size_t>(frames));
        float* outputs[2] = {left.data(), right.data()};
        core_->processReplacing(nullptr, outputs, frames);
    }

    void setParameter(vst2::VstInt32 index, float value) { core_->setParameter(index, value); }
    const SleepCountdown& sleep() const { return core_->sleepCountdown(); }
    // Strictly above: a counter equal to the threshold is still awake.
    bool asleep() const { return sleep().counter > sleep().threshold; }

private:
    std::unique_ptr<SynthCore> core_;
};

class StartsAsleep : public ::testing::TestWithParam<float> {};

// Sleep must not hang on the threshold of the moment: a counter parked just above that of a
// shorter release would fail the second check once the threshold rises.
TEST_P(StartsAsleep, UntilTheFirstNote) {
    Session session(GetParam());
    EXPECT_TRUE(session.asleep());
    session.setParameter(kRelease, 1.0f); // the longest release: the highest threshold
    EXPECT_TRUE(session.asleep());
    session.send({{0, 0xB0, 1, 100}, {3, 0xE0, 0, 90}}); // no note: stays asleep
    session.render(512);
    session.render(4096);
    EXPECT_TRUE(session.asleep());
    EXPECT_FALSE(session.sleep().counting);
}

INSTANTIATE_TEST_SUITE_P(Rates, StartsAsleep,
                         ::testing::Values(22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f));

// The note sits on the last frame of a 512-frame block, yet the core must be awake as soon as the
// events are in, or the block would be skipped. While the note is held the counter stays at 0.
TEST(SynthSleep, NoteOnWakesItsWholeBlock) {
    Session session;
    EXPECT_EQ(session.send({{511, 0x90, 60, 100}}), 1);
    EXPECT_FALSE(session.asleep()); // before the block's first frame
    session.render(512);
    EXPECT_FALSE(session.asleep());
    EXPECT_EQ(session.sleep().counter, 0);
}

TEST(SynthSleep, LastReleaseStartsTheCountdown) {
    Session session;
    session.send({{0, 0x90, 60, 100}, {10, 0x90, 64, 100}});
    session.render(512);
    session.send({{20, 0x80, 64, 0}});
    EXPECT_FALSE(session.sleep().counting); // 60 still held
    session.render(512);
    session.send({{30, 0x80, 60, 0}});
    EXPECT_TRUE(session.sleep().counting);
    EXPECT_EQ(session.sleep().counter, 0);
    // A host block longer than the engine's is rendered in slices; every frame counts once.
    session.render(1500);
    // 512 + 512 + 476 frames. The release at frame 30 does not shorten the count, which covers the
    // whole block.
    EXPECT_EQ(session.sleep().counter, 1500);
}

// Controller 123 is MIDI's all notes off: one event must end both held notes, where single
// releases would take two.
TEST(SynthSleep, AllNotesOffStartsTheCountdown) {
    Session session;
    session.send({{0, 0x90, 60, 100}, {5, 0x90, 64, 100}});
    session.render(256);
    session.send({{7, 0xB0, 123, 0}});
    EXPECT_TRUE(session.sleep().counting);
    session.render(256);
    EXPECT_EQ(session.sleep().counter, 256);
}

TEST(SynthSleep, EventsAfterTheFirstSliceAreTaken) {
    // Frame 1200 lies in the third slice of a 1500-frame block: the release there must end
    // the note, and nothing may be left for the next block.
    Session session;
    // The slices begin at 0, 512 and 1024. Frame 1600 lies past the block's end, and a note-on
    // with velocity 0 is a release, here of a note that is not held, so it must not disturb the
    // countdown.
    session.send({{100, 0x90, 60, 100}, {1200, 0x80, 60, 0}, {1600, 0x90, 62, 0}});
    session.render(1500);
    EXPECT_TRUE(session.sleep().counting);
    const std::int32_t counted = session.sleep().counter;
    EXPECT_EQ(counted, 1500);
    session.render(64);
    // 1500 + 64 = 1564: an event carried over that woke the core or restarted the count would show
    // here.
    EXPECT_EQ(session.sleep().counter, counted + 64);
}

} // namespace
} // namespace talvo
