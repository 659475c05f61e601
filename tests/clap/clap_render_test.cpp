// talvo.clap plays what the plug-in file plays, sample for sample: notes in both dialects,
// parameter changes at their frames, in process and through flush; and what no host should send
// is ignored without a trace in the sound.
#include "tests/clap/clap_fixture.h"
#include "tests/support/sample_rates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace clap_test;

// Plays phrases through a CLAP instance and through the VST 2 plug-in and compares the two
// outputs, with the VST 2 render as the reference. A phrase holds block lengths and events at
// absolute frames, and a parameter event carries a plain value for CLAP beside a normalised one
// for VST 2. An instance must be activated and then started before it can process, and it carries
// its state from one render into the next, which the flush and reset tests depend on. Where the
// CLAP events must differ from the phrase, a test fills the event list and calls process block by
// block itself. Other checks look only at return codes and at the values the instance reports.
TEST(ClapRender, TheFixedPhraseSoundsAsThroughThePluginFile) {
    const Phrase phrase = fixedPhrase();
    auto instance = runningInstance();
    const Render clap = renderClap(*instance, phrase);
    const Render vst2 = renderVst2(phrase);
    // Two silent renders would also compare equal, so the reference must first be shown to sound.
    EXPECT_GT(peak(vst2), 0.05f);
    EXPECT_TRUE(sameRender(clap, vst2));
    // The host sees the parameters where the phrase left them.
    EXPECT_FLOAT_EQ(float(instance->value(talvo::kCutoffFrequency)), 0.7f);
    EXPECT_EQ(instance->value(talvo::kOsc2OnOff), 1.0);
    // Stepped parameters are reported as the plain index of the choice, not as a normalised
    // fraction.
    EXPECT_EQ(instance->value(talvo::kLfo1Waveform), 2.0);
}

// A host that runs longer blocks than it announced is served in pieces of the announced size,
// as a VST 2 host of that block size would play them.
TEST(ClapRender, BlocksLongerThanTheLargestAnnouncedArePlayedInPieces) {
    Phrase phrase = fixedPhrase();
    auto instance = makeInstance();
    // The 256 here has to match the 256 given to renderVst2 below, so that both sides cut the
    // phrase at the same frames.
    ASSERT_TRUE(instance->activate(kRate, 1, 256));
    ASSERT_TRUE(instance->startProcessing());
    EXPECT_TRUE(sameRender(renderClap(*instance, phrase), renderVst2(phrase, 256)));
}

TEST(ClapRender, ChangesThroughFlushTakeEffectBeforeTheNextRun) {
    // The third argument is the plain value sent to CLAP and the fourth the normalised value set
    // in the VST 2 plug-in: the same LFO 2 waveform is 4.0 in one and 1.0 in the other.
    const PhraseEvent inactive[] = {parameter(0, talvo::kCutoffFrequency, 0.25, 0.25f),
                                    parameter(0, talvo::kLfo2Waveform, 4.0, 1.0f),
                                    parameter(0, talvo::kOsc1OnOff, 0.0, 0.0f),
                                    parameter(0, talvo::kOsc3OnOff, 1.0, 1.0f)};
    const PhraseEvent active[] = {parameter(0, talvo::kQ, 0.9, 0.9f)};
    auto instance = makeInstance();
    auto vst2 = test_support::makePlugin();
    vst2->start(float(kRate), std::int32_t(kMaxBlock));
    host::ClapEvents changes;
    host::ClapOutputEvents out;
    for (const PhraseEvent& change : inactive) {
        addClapEvent(changes, change, 0);
        vst2->setParameter(std::int32_t(change.id), change.normalised);
    }
    instance->flush(changes, out); // inactive: on the main thread
    EXPECT_EQ(instance->value(talvo::kLfo2Waveform), 4.0);
    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock));
    ASSERT_TRUE(instance->startProcessing());
    // Without this the four changes already flushed would be sent again with the second flush, and
    // the test could not tell which flush applied them.
    changes.clear();
    for (const PhraseEvent& change : active) {
        addClapEvent(changes, change, 0);
        vst2->setParameter(std::int32_t(change.id), change.normalised);
    }
    instance->flush(changes, out); // active: on the audio thread, between runs
    // Both flushes wrote to this list, so it also shows that changes coming from the host are not
    // echoed back to it.
    EXPECT_TRUE(out.events().empty());
    const Phrase phrase = fixedPhrase();
    // This overload plays the plug-in passed in, which holds the parameters set above; the one
    // taking only a phrase has no access to them.
    EXPECT_TRUE(sameRender(renderClap(*instance, phrase), renderVst2(*vst2, phrase)));
}

// A MIDI program change picks the program at its frame; the host is asked to read the values
// again on its main thread.
TEST(ClapRender, AProgramChangePicksTheProgramAtItsFrame) {
    Phrase phrase = fixedPhrase();
    phrase.events.push_back(programChange(13000, 52));
    phrase.events.push_back(programChange(20700, 7));
    phrase.events.push_back(midi(21000, 0xC0, 100, 0)); // no such program: ignored
    // The program changes were appended behind later events, so the list must be put back in frame
    // order. The sort is stable because events sharing a frame have to keep their order.
    std::stable_sort(phrase.events.begin(), phrase.events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.frame < b.frame; });
    auto instance = runningInstance();
    const Render clap = renderClap(*instance, phrase);
    auto vst2 = test_support::makePlugin();
    vst2->start(float(kRate), std::int32_t(kMaxBlock));
    EXPECT_TRUE(sameRender(clap, renderVst2(*vst2, phrase)));

    // Two valid program changes were played, at frames 13000 and 20700, yet they share a single
    // request.
    EXPECT_EQ(instance->record().callbackRequests.load(), 1); // one until the host calls back
    // The render alone must not cause a rescan; that waits for on_main_thread below.
    EXPECT_TRUE(instance->record().rescans.empty());
    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(instance->record().rescans, std::vector<std::uint32_t>{clap::kParamRescanValues});
    EXPECT_EQ(instance->record().dirtyMarks, 1);
    // Parameter ids run from 0 to 60 and are the same numbers as the VST 2 parameter indices.
    for (clap::Id id = 0; id < 61; ++id) {
        clap::ParamInfo info{};
        ASSERT_TRUE(instance->parameterInfo(id, info));
        const double expected = double(vst2->getParameter(std::int32_t(id)));
        // VST 2 answers normalised values, so a stepped one is scaled to its plain index first:
        // 0.5 with a max_value of 4 gives 2. A continuous value is compared as it is.
        EXPECT_EQ(instance->value(id), info.flags & clap::kParamIsStepped
                                           ? std::round(expected * info.max_value)
                                           : expected)
            << id;
    }
    instance->plugin()->on_main_thread(instance->plugin()); // nothing new: nothing asked
    EXPECT_EQ(instance->record().rescans.size(), 1u);
}

// The instance plays 10 of the 40 blocks, is reset, and plays the other 30 without events. The
// reference plays all 40 in one go with an all notes off message where the reset falls, so reset
// must let the note release just as that message does.
TEST(ClapRender, ResetLetsTheHeldNoteGo) {
    Phrase phrase;
    phrase.blocks = std::vector<std::uint32_t>(40, 512);
    phrase.events = {noteOn(10, 60, 100)};
    auto instance = runningInstance();
    Phrase first = phrase;
    first.blocks.resize(10);
    // The output is dropped; the call is there to leave note 60 sounding when reset arrives.
    renderClap(*instance, first);
    instance->plugin()->reset(instance->plugin());
    Phrase rest;
    rest.blocks = std::vector<std::uint32_t>(30, 512);
    const Render clap = renderClap(*instance, rest);

    Phrase reference = phrase;
    // Controller 123 is all notes off. Frame 10 * 512 = 5120 is the first frame after the reset.
    reference.events.push_back(midi(10 * 512, 0xB0, 123, 0));
    const Render vst2 = renderVst2(reference);
    Render vst2Rest;
    // Skipping 5120 frames leaves 30 * 512 = 15360, the length of the CLAP render made after the
    // reset.
    vst2Rest.left.assign(vst2.left.begin() + 10 * 512, vst2.left.end());
    vst2Rest.right.assign(vst2.right.begin() + 10 * 512, vst2.right.end());
    EXPECT_TRUE(sameRender(clap, vst2Rest));
}

// Events a host should not send, between the good ones: ignored, the sound unchanged.
TEST(ClapBadInput, MalformedEventsAreIgnored) {
    const Phrase phrase = fixedPhrase();
    auto instance = runningInstance();
    host::ClapEvents events;
    host::ClapOutputEvents out;
    std::int64_t start = 0;
    Render render;
    for (std::uint32_t frames : phrase.blocks) {
        events.clear();
        // Takes events that go in as whole structures; those with a shortened size go through
        // addBytes, so that no more bytes are handed over than the header declares.
        const auto add = [&](auto event) { events.add(event); };
        const auto bad = [&](std::uint32_t time) {
            // A valid, loud note that the variants below copy and spoil in one respect, so a
            // variant wrongly accepted would change the sound.
            clap::EventNote note = host::noteEvent(clap::kEventNoteOn, time, 72, 1.0);
            clap::EventNote shortNote = note;
            // 24 bytes end before the key and the velocity.
            shortNote.header.size = 24; // too short for a note
            events.addBytes(&shortNote, 24);
            clap::EventNote tiny = note;
            // 8 bytes hold only the size and the time, so not even the event space and type can be
            // read.
            tiny.header.size = 8; // shorter than a header
            events.addBytes(&tiny, 8);
            clap::EventNote foreign = note;
            foreign.header.space_id = 7; // another event space
            add(foreign);
            clap::EventNote unknown = note;
            unknown.header.type = 99;
            add(unknown);
            // 128 is the first key past the range. Cut to seven bits, these would turn into the
            // valid keys 0, 127 and 84, so the range has to be checked on the full number.
            for (std::int16_t key : {std::int16_t(128), std::int16_t(-1), std::int16_t(-300)})
                add(host::noteEvent(clap::kEventNoteOn, time, key, 1.0));
            // Channels run from 0 to 15, so 16 is the first one past the end. The -1 on the next
            // line is CLAP's wildcard, which names no channel to play a new note on.
            add(host::noteEvent(clap::kEventNoteOn, time, 72, 1.0, 16));
            add(host::noteEvent(clap::kEventNoteOn, time, 72, 1.0, -1));
            // NaN compares false with everything, so a check that only asks whether the velocity
            // is below 0 or above 1 would let it through.
            add(host::noteEvent(clap::kEventNoteOn, time, 72,
                                std::numeric_limits<double>::quiet_NaN()));
            clap::EventNote otherPort = note;
            otherPort.port_index = 1;
            add(otherPort);
            clap::EventNote anyPort = note;
            // -1 is the wildcard for any port; a note-on carrying it is expected to be ignored
            // too.
            anyPort.port_index = -1;
            add(anyPort);
            add(host::noteEvent(clap::kEventNoteOff, time, 200, 0.0));
            // 61 is the first id past the last parameter, 60.
            for (clap::Id id : {clap::Id(61), clap::Id(1000), clap::kInvalidId})
                add(host::paramEvent(time, id, 0.5));
            // Non-finite values are dropped altogether, whereas finite ones out of range, however
            // large, are clamped.
            for (double v :
                 {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()})
                add(host::paramEvent(time, talvo::kCutoffFrequency, v));
            clap::EventParamValue shortParam = host::paramEvent(time, talvo::kCutoffFrequency, 0.0);
            // 32 bytes end before the value field.
            shortParam.header.size = 32;
            events.addBytes(&shortParam, 32);
            clap::EventParamValue modulation = host::paramEvent(time, talvo::kCutoffFrequency, 0.0);
            // Shares the layout of a value event, so only the type tells them apart; read as a
            // value it would set the cutoff to 0.
            modulation.header.type = clap::kEventParamMod;
            add(modulation);
            clap::EventParamGesture gesture{{sizeof(clap::EventParamGesture), time,
                                             clap::kCoreEventSpace, clap::kEventParamGestureBegin,
                                             0},
                                            30};
            add(gesture);
            clap::EventMidi otherMidiPort = host::midiEvent(time, 0x90, 72, 100);
            otherMidiPort.port_index = 1;
            add(otherMidiPort);
            // A status byte has its top bit set; 0x48 does not.
            add(host::midiEvent(time, 0x48, 72, 100));    // no status byte
            add(host::midiEvent(time, 0xF0, 0x7E, 0x7F)); // system exclusive
            clap::EventMidi midi2 = host::midiEvent(time, 0x90, 72, 100);
            midi2.header.type = clap::kEventMidi2;
            add(midi2);
            clap::EventHeader transport{sizeof(clap::EventHeader), time, clap::kCoreEventSpace,
                                        clap::kEventTransport, 0};
            add(transport); // shorter than a transport event
        };
        // Puts the bad events at the start of each block, including blocks in which the phrase has
        // no event.
        bad(0);
        for (const PhraseEvent& e : phrase.events)
            if (e.frame >= start && e.frame < start + frames) {
                // Phrase frames are absolute while event times count from the start of the block:
                // in a block starting at 512, frame 600 becomes time 88.
                addClapEvent(events, e, std::uint32_t(e.frame - start));
                // The same time again, directly behind the good event, so that a bad event cannot
                // disturb a neighbour on its frame.
                bad(std::uint32_t(e.frame - start));
            }
        std::vector<float> left(frames), right(frames);
        // A bad event must not make the run fail, since the good events in the same list still
        // have to be played.
        ASSERT_NE(instance->process(left.data(), right.data(), frames, events, out),
                  clap::kProcessError);
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
        start += frames;
    }
    EXPECT_TRUE(sameRender(render, renderVst2(phrase)));
    EXPECT_TRUE(out.events().empty());
}

// Events out of time order are played in time order; events at or past the end of the run on
// its last frame.
TEST(ClapBadInput, EventsOutOfOrderOrPastTheRunAreTimedAsTheyShouldBe) {
    Phrase phrase;
    phrase.blocks = std::vector<std::uint32_t>(20, 512);
    // This is the order the CLAP side must arrive at. The Q change stands at 511, the last frame
    // of a 512-frame block, where the event announced at 5000 is expected to land.
    phrase.events = {noteOn(100, 60, 100), parameter(300, talvo::kCutoffFrequency, 0.2, 0.2f),
                     midi(400, 0xE0, 0, 0x70), parameter(511, talvo::kQ, 0.8, 0.8f),
                     noteOff(3 * 512 + 7, 60)};
    auto instance = runningInstance();
    host::ClapEvents events;
    host::ClapOutputEvents out;
    Render render;
    for (std::size_t b = 0; b < phrase.blocks.size(); ++b) {
        events.clear();
        if (b == 0) { // reversed, and the last change announced past the end
            events.add(host::paramEvent(5000, talvo::kQ, 0.8));
            events.add(host::midiEvent(400, 0xE0, 0, 0x70));
            events.add(host::paramEvent(300, talvo::kCutoffFrequency, 0.2));
            // CLAP velocities run from 0 to 1, so the MIDI velocity 100 is divided by 127.
            events.add(host::noteEvent(clap::kEventNoteOn, 100, 60, 100 / 127.0));
        }
        // The phrase's note-off at 3 * 512 + 7 is frame 7 of block 3.
        if (b == 3)
            events.add(host::noteEvent(clap::kEventNoteOff, 7, 60, 0.0));
        std::vector<float> left(512), right(512);
        instance->process(left.data(), right.data(), 512, events, out);
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
    }
    EXPECT_TRUE(sameRender(render, renderVst2(phrase)));
}

TEST(ClapBadInput, OddHostCallsGetDefinedAnswers) {
    auto instance = makeInstance();
    const clap::Plugin* plugin = instance->plugin();
    host::ClapEvents none;
    host::ClapOutputEvents out;
    std::vector<float> left(64), right(64);
    // Not active: no processing, no start.
    EXPECT_EQ(instance->process(left.data(), right.data(), 64, none, out), clap::kProcessError);
    EXPECT_FALSE(plugin->start_processing(plugin));
    // A largest block of 0 frames is refused. The valid activate further down must still succeed
    // after these refusals.
    EXPECT_FALSE(plugin->activate(plugin, 44100.0, 1, 0));
    EXPECT_TRUE(plugin->init(plugin)); // a second init changes nothing
    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock));
    EXPECT_FALSE(plugin->activate(plugin, kRate, 1, kMaxBlock)); // already active
    ASSERT_TRUE(instance->startProcessing());

    EXPECT_EQ(plugin->process(plugin, nullptr), clap::kProcessError);
    // Zeroed, so the output and event list pointers are null; the cases below fill in only the
    // outputs.
    clap::Process process{};
    process.frames_count = 64;
    EXPECT_EQ(plugin->process(plugin, &process), clap::kProcessError); // no outputs
    float* one[1] = {left.data()};
    clap::AudioBuffer mono{one, nullptr, 1, 0, 0};
    process.audio_outputs = &mono;
    process.audio_outputs_count = 1;
    EXPECT_EQ(plugin->process(plugin, &process), clap::kProcessError); // one channel
    // Two channels are declared but the second has no buffer, so the channel count alone is not
    // enough to accept an output.
    float* missing[2] = {left.data(), nullptr};
    clap::AudioBuffer half{missing, nullptr, 2, 0, 0};
    process.audio_outputs = &half;
    EXPECT_EQ(plugin->process(plugin, &process), clap::kProcessError);
    // No event lists at all, and a run of no frames: fine.
    float* both[2] = {left.data(), right.data()};
    clap::AudioBuffer stereo{both, nullptr, 2, 0, 0};
    process.audio_outputs = &stereo;
    EXPECT_NE(plugin->process(plugin, &process), clap::kProcessError);
    host::ClapEvents change;
    change.add(host::paramEvent(0, talvo::kCutoffFrequency, 0.3));
    // A run of 0 frames renders nothing but still has to apply its events, as the value read next
    // shows.
    EXPECT_NE(instance->process(left.data(), right.data(), 0, change, out), clap::kProcessError);
    EXPECT_FLOAT_EQ(float(instance->value(talvo::kCutoffFrequency)), 0.3f);
    EXPECT_EQ(plugin->get_extension(plugin, nullptr), nullptr);
}

// activate answers false at a rate the synth cannot play, rather than playing at another.
TEST(ClapBadInput, ActivateRefusesRatesTheSynthCannotPlay) {
    auto instance = makeInstance();
    const clap::Plugin* plugin = instance->plugin();
    for (const test_support::SampleRateCase& rate : test_support::kSampleRateCases) {
        SCOPED_TRACE(rate.rate);
        EXPECT_EQ(plugin->activate(plugin, rate.rate, 1, 512), rate.playable);
        // Called after refusals as well. Without it, one accepted rate would make the next
        // activate fail for being already active, whatever its rate.
        plugin->deactivate(plugin);
    }
}

// Values beyond the declared range, through process, flush and a saved state: the plug-in takes
// and answers the nearest value within it, and sounds as with that value.
TEST(ClapBadInput, ValuesOutsideTheDeclaredRangeAreClampedToIt) {
    const double huge = std::numeric_limits<double>::max();
    // Besides gross overshoots, 1.0 + 1e-9 and -1e-300 lie so close to 1 and 0 that they vanish in
    // a conversion to float, yet the reported value must still be exactly the limit.
    const double values[] = {5.0, -3.0, 1e300, -1e300, huge, -huge, 1.0 + 1e-9, 4.5, -1e-300};
    const clap::Id ids[] = {talvo::kVolume, talvo::kCutoffFrequency, talvo::kLfo1Waveform};
    enum Path { inProcess, inFlush, inState };
    for (Path path : {inProcess, inFlush, inState})
        for (clap::Id id : ids)
            for (double value : values) {
                SCOPED_TRACE(::testing::Message()
                             << "path " << path << ", parameter " << id << ", value " << value);
                // A fresh instance for each combination, so a value left by an earlier case cannot
                // satisfy the check.
                auto instance = makeInstance();
                clap::ParamInfo info{};
                ASSERT_TRUE(instance->parameterInfo(id, info));
                if (path == inState && (info.flags & clap::kParamIsStepped))
                    continue; // a state holds normalised values: a choice's is continuous too
                double expected = std::clamp(value, info.min_value, info.max_value);
                // A stepped value loses its fraction after clamping and is not rounded: 1.0 + 1e-9
                // is expected as 1.
                if (info.flags & clap::kParamIsStepped)
                    expected = std::trunc(expected);
                host::ClapEvents change;
                host::ClapOutputEvents out;
                change.add(host::paramEvent(0, id, value));
                std::vector<float> left(64), right(64);
                if (path == inFlush) {
                    instance->flush(change, out);
                } else if (path == inProcess) {
                    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock));
                    ASSERT_TRUE(instance->startProcessing());
                    instance->process(left.data(), right.data(), 64, change, out);
                } else {
                    std::vector<std::uint8_t> state;
                    ASSERT_TRUE(instance->saveState(state));
                    // The state stores floats, and the largest doubles do not fit in one. Limiting
                    // them to 1e30 keeps the stored number finite but far out of range, so it
                    // tests clamping and not the refusal of infinities.
                    const float stored = static_cast<float>(std::clamp(value, -1e30, 1e30));
                    // The values follow a 30-byte head (4 of tag, 1 of version, 1 of program
                    // number, 24 of name) as 4-byte floats in id order, so id 2 would start at
                    // byte 38.
                    std::memcpy(&state[30 + 4 * id], &stored, 4);
                    ASSERT_TRUE(instance->loadState(state));
                }
                EXPECT_EQ(instance->value(id), expected);
            }

    // The sound of a volume of 5 is that of full volume.
    Phrase loud;
    loud.blocks = std::vector<std::uint32_t>(8, 512);
    // The volume event gives CLAP 5.0 and VST 2 its normalised maximum 1.0, so equal renders prove
    // the clamped value reaches the sound and not just the reported value.
    loud.events = {parameter(0, talvo::kVolume, 5.0, 1.0f), noteOn(10, 60, 127)};
    auto instance = runningInstance();
    EXPECT_TRUE(sameRender(renderClap(*instance, loud), renderVst2(loud)));
}

} // namespace
