// talvo.vst3 plays what the plug-in file plays, sample for sample: notes at their offsets, bend,
// wheel and all-notes-off through the MIDI mapping, program changes and parameter queues at
// their offsets; and what no host should send gets a defined answer without a trace in the
// sound. A program chosen in process is told back to the host.
#include "tests/vst3/vst3_fixture.h"

#include "tests/support/poll_until.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace vst3_test;
using clap_test::renderVst2;
using clap_test::sameRender;

Phrase phraseWithPrograms() {
    Phrase phrase = clap_test::fixedPhrase();
    phrase.events.push_back(clap_test::programChange(13000, 52));
    phrase.events.push_back(clap_test::programChange(20700, 7));
    std::stable_sort(phrase.events.begin(), phrase.events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.frame < b.frame; });
    return phrase;
}

TEST(Vst3Render, TheFixedPhraseSoundsAsThroughThePluginFile) {
    const Phrase phrase = phraseWithPrograms();
    auto instance = runningInstance();
    const Render vst3 = renderVst3(*instance, phrase);
    const Render vst2 = clap_test::renderVst2(phrase);
    EXPECT_GT(clap_test::peak(vst2), 0.05f);
    EXPECT_TRUE(sameRender(vst3, vst2));
    // The controller shows the values where the phrase left them.
    vst3::IEditController* controller = instance->controller();
    auto vst2Plugin = test_support::makePlugin();
    vst2Plugin->start(float(kRate), std::int32_t(kMaxBlock));
    renderVst2(*vst2Plugin, phrase);
    for (vst3::ParamID id = 0; id < 61; ++id)
        EXPECT_EQ(float(controller->getParamNormalized(id)), vst2Plugin->getParameter(int(id)))
            << id;
    const MappedControllers ids = mappedControllers(*instance);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(ids.program), 7.0 / 63.0);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(ids.wheel), 100.0 / 127.0);
}

// A host that runs longer blocks than it announced is served in pieces of the announced size,
// as a VST 2 host of that block size would play them.
TEST(Vst3Render, BlocksLongerThanTheLargestAnnouncedArePlayedInPieces) {
    const Phrase phrase = clap_test::fixedPhrase();
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(kRate, 256));
    EXPECT_TRUE(sameRender(renderVst3(*instance, phrase), renderVst2(phrase, 256)));
}

// Queue points at offsets before the run or past its end count as its first and last frame;
// values that are not numbers, notes out of range and unknown parameters change nothing.
TEST(Vst3Render, OutOfRangeOffsetsAndValuesHaveDefinedEffects) {
    auto instance = runningInstance();
    auto vst2 = test_support::makePlugin();
    vst2->start(float(kRate), std::int32_t(kMaxBlock));
    host::ParamChanges changes;
    host::EventList events;
    changes.add(talvo::kCutoffFrequency, -40, 0.3);
    changes.add(talvo::kQ, 5000, 0.9);
    changes.add(talvo::kVolume, 10, std::numeric_limits<double>::quiet_NaN());
    changes.add(talvo::kAttack, 10, std::numeric_limits<double>::infinity());
    changes.add(7777, 10, 0.5);
    events.noteOn(0, 60, 0.8f);
    events.noteOn(3, 200, 0.8f);    // no such key
    events.noteOn(4, 62, 0.8f, 40); // no such channel
    std::vector<float> left(512), right(512);
    ASSERT_EQ(instance->process(left.data(), right.data(), 512, &changes, &events),
              vst3::kResultOk);

    // The same through the plug-in file: cutoff before the run, Q at its last frame.
    vst2->setParameter(talvo::kCutoffFrequency, 0.3f);
    host::MidiEvents midi;
    midi.add(0, 0x90, 60, std::uint8_t(std::lround(0.8f * 127.0f)));
    vst2->processEvents(midi.get());
    std::vector<float> refLeft(512), refRight(512);
    float* outputs[2] = {refLeft.data(), refRight.data()};
    vst2->processReplacing(nullptr, outputs, 511);
    vst2->setParameter(talvo::kQ, 0.9f);
    float* last[2] = {refLeft.data() + 511, refRight.data() + 511};
    vst2->processReplacing(nullptr, last, 1);
    EXPECT_EQ(left, refLeft);
    EXPECT_EQ(right, refRight);
    EXPECT_EQ(float(instance->controller()->getParamNormalized(talvo::kVolume)),
              vst2->getParameter(talvo::kVolume));
}

// Normalised values beyond 0..1, from the queues and from the controller, sound and read back as
// the end they passed, as the same values clamped by the host would.
TEST(Vst3Render, ValuesBeyondTheNormalisedRangeCountAsItsEnds) {
    struct Move {
        vst3::ParamID id;
        double beyond;
        double end;
    };
    const Move queued[] = {{talvo::kVolume, 5.0, 1.0},
                           {talvo::kCutoffFrequency, 3.0, 1.0},
                           {talvo::kQ, -1e300, 0.0},
                           {talvo::kRelease, 1e300, 1.0}};
    const Move told[] = {{talvo::kAttack, -1e300, 0.0}, {talvo::kOsc1Transpose, 7.0, 1.0}};
    auto play = [&](bool beyond) {
        auto instance = runningInstance();
        for (const Move& m : told)
            instance->controller()->setParamNormalized(m.id, beyond ? m.beyond : m.end);
        host::ParamChanges changes;
        host::EventList events;
        for (const Move& m : queued)
            changes.add(m.id, 0, beyond ? m.beyond : m.end);
        events.noteOn(0, 57, 0.9f);
        std::vector<float> left(512), right(512);
        EXPECT_EQ(instance->process(left.data(), right.data(), 512, &changes, &events),
                  vst3::kResultOk);
        for (const Move& m : queued)
            EXPECT_EQ(instance->controller()->getParamNormalized(m.id), m.end) << m.id;
        for (const Move& m : told)
            EXPECT_EQ(instance->controller()->getParamNormalized(m.id), m.end) << m.id;
        return left;
    };
    const std::vector<float> clamped = play(false);
    EXPECT_GT(*std::max_element(clamped.begin(), clamped.end()), 0.05f);
    EXPECT_EQ(play(true), clamped);
}

TEST(Vst3Render, OddRunsGetDefinedAnswers) {
    auto instance = makeInstance();
    std::vector<float> left(256, 9.0f), right(256, 9.0f);
    host::ParamChanges changes;
    changes.add(talvo::kCutoffFrequency, 0, 0.25);
    // Before setActive: nothing is played and nothing is touched.
    EXPECT_NE(instance->process(left.data(), right.data(), 256, &changes, nullptr),
              vst3::kResultOk);
    EXPECT_EQ(left[0], 9.0f);
    ASSERT_TRUE(instance->start(kRate, 256));

    // No lists at all: silence.
    EXPECT_EQ(instance->process(left.data(), right.data(), 256, nullptr, nullptr), vst3::kResultOk);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0.0f; }));

    // No frames: the values are taken at once.
    EXPECT_EQ(instance->process(nullptr, nullptr, 0, &changes, nullptr), vst3::kResultOk);
    EXPECT_FLOAT_EQ(float(instance->controller()->getParamNormalized(talvo::kCutoffFrequency)),
                    0.25f);

    // Null channel buffers with frames asked for: refused, and the values still taken.
    changes.clear();
    changes.add(talvo::kQ, 0, 0.75);
    EXPECT_EQ(instance->process(nullptr, right.data(), 256, &changes, nullptr),
              vst3::kInvalidArgument);
    EXPECT_FLOAT_EQ(float(instance->controller()->getParamNormalized(talvo::kQ)), 0.75f);

    // 64-bit samples are refused.
    EXPECT_EQ(instance->processor()->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
    vst3::ProcessData data{};
    data.symbolicSampleSize = vst3::kSample64;
    data.numSamples = 16;
    EXPECT_EQ(instance->processor()->process(data), vst3::kInvalidArgument);
    // A run with no output buses hands over values only.
    data.symbolicSampleSize = vst3::kSample32;
    EXPECT_EQ(instance->processor()->process(data), vst3::kResultOk);
}

// The host's UI-thread loop, as it runs the controller's timer: the handler's run loop on Linux,
// the thread's message loop on Windows.
void runUiLoop(host::RunLoop& loop) {
#ifdef _WIN32
    (void)loop;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
#else
    loop.runTimers();
#endif
}

// A program the processor chooses (as hosts hand over a MIDI program change) goes back to the
// host at its frame in the run's output changes, and the controller's new values are announced
// on the UI thread, without the editor open, never on the processing thread.
TEST(Vst3Render, AProgramChosenInProcessReachesTheHostWithoutTheEditor) {
    host::RunLoop loop;
    auto instance = makeInstance();
    vst3::IEditController* controller = instance->controller();
    host::ComponentHandler& handler = instance->handler();
    controller->setComponentHandler(nullptr);
    handler.runLoop = &loop;
    ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
#ifndef _WIN32
    ASSERT_EQ(loop.timers.size(), 1u);
#endif
    ASSERT_TRUE(instance->start(kRate, vst3::int32(kMaxBlock)));
    const MappedControllers ids = mappedControllers(*instance);
    auto vst2Plugin = test_support::makePlugin();

    struct Case {
        vst3::int32 frames, offset, program, reported;
    };
    // Runs of frames (an offset beyond the run counts at its nearest end), and one that only
    // hands over values (its change counts at frame 0).
    for (const Case c : {Case{512, 300, 5, 300}, Case{512, 9999, 17, 511}, Case{64, -8, 30, 0},
                         Case{0, 40, 52, 0}}) {
        SCOPED_TRACE(c.program);
        handler.restarts.clear();
        handler.restartThreads.clear();
        host::ParamChanges changes, outputs;
        changes.add(ids.program, c.offset, c.program / 63.0);
        std::thread audio([&] {
            std::vector<float> left(kMaxBlock), right(kMaxBlock);
            EXPECT_EQ(instance->process(c.frames ? left.data() : nullptr,
                                        c.frames ? right.data() : nullptr, c.frames, &changes,
                                        nullptr, &outputs),
                      vst3::kResultOk);
        });
        audio.join();
        ASSERT_EQ(outputs.getParameterCount(), 1);
        vst3::IParamValueQueue* queue = outputs.getParameterData(0);
        EXPECT_EQ(queue->getParameterId(), ids.program);
        ASSERT_EQ(queue->getPointCount(), 1);
        vst3::int32 offset = -1;
        vst3::ParamValue value = -1.0;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(offset, c.reported);
        EXPECT_DOUBLE_EQ(value, c.program / 63.0);
        EXPECT_TRUE(handler.restarts.empty());

        ASSERT_TRUE(test_support::pollUntil([&] { runUiLoop(loop); },
                                            [&] { return !handler.restarts.empty(); }));
        EXPECT_EQ(handler.restarts, std::vector<vst3::int32>{vst3::kParamValuesChanged});
        EXPECT_EQ(handler.restartThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(ids.program), c.program / 63.0);
        vst2Plugin->dispatch(vst2::effSetProgram, 0, c.program);
        for (vst3::ParamID id = 0; id < 61; ++id)
            EXPECT_EQ(float(controller->getParamNormalized(id)), vst2Plugin->getParameter(int(id)))
                << id;
    }

    // A run without a program change tells the host nothing, then or later.
    handler.restarts.clear();
    host::ParamChanges none, outputs;
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    instance->process(left.data(), right.data(), 512, &none, nullptr, &outputs);
    EXPECT_EQ(outputs.getParameterCount(), 0);
    runUiLoop(loop);
    EXPECT_TRUE(handler.restarts.empty());

    // Without a handler the timer stops.
    controller->setComponentHandler(nullptr);
#ifndef _WIN32
    EXPECT_TRUE(loop.timers.empty());
#endif
}

#ifndef _WIN32
// Without a run loop in the handler, the one of the context the host gave the factory serves; the
// module lets go of the context when told.
TEST(Vst3Render, TheControllerTimerRunsOnTheFactoryContextsRunLoop) {
    host::RunLoop loop;
    host::HostContext context;
    context.runLoop = &loop;
    ASSERT_EQ(vst3Library().factory3()->setHostContext(&context), vst3::kResultOk);
    {
        auto instance = makeInstance();
        EXPECT_EQ(loop.timers.size(), 1u);
    }
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_EQ(vst3Library().factory3()->setHostContext(nullptr), vst3::kResultOk);
    EXPECT_EQ(context.references(), 1u);
    EXPECT_EQ(loop.references(), 1u);
}
#endif

} // namespace
