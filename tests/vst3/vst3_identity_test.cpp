// talvo.vst3 as a host's scanner and its parameter list see it: the factory's class, the buses
// and the one arrangement taken, the 61 parameters against the plug-in file, the program list
// and the MIDI mapping.
#include "tests/support/sample_rates.h"
#include "tests/vst3/vst3_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace vst3_test;

// Asks the library's factory objects directly, so no plug-in instance is made. The class at index
// 0 is read through the second and third factory interfaces, which have to agree on its name,
// vendor and id.
TEST(Vst3Identity, TheFactoryMakesOneInstrumentClass) {
    vst3::IPluginFactory* factory = vst3Library().factory();
    vst3::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), vst3::kResultOk);
    EXPECT_STREQ(info.vendor, "Quillfen");
    ASSERT_EQ(factory->countClasses(), 1);
    // With one class, index 1 is the first one out of range. The null destination means the
    // refusal has to come from the index, before a result is written.
    EXPECT_NE(factory->getClassInfo(1, nullptr), vst3::kResultOk);

    vst3::PClassInfo2 second{};
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(vst3Library().factory2(), nullptr);
    ASSERT_EQ(vst3Library().factory2()->getClassInfo2(0, &second), vst3::kResultOk);
    EXPECT_STREQ(second.category, "Audio Module Class");
    EXPECT_STREQ(second.name, "Talvo");
    EXPECT_STREQ(second.subCategories, "Instrument|Synth");
    EXPECT_STREQ(second.vendor, "Quillfen");
    EXPECT_STREQ(second.version, "0.15");
    EXPECT_EQ(second.cardinality, vst3::kManyInstances);

    vst3::PClassInfoW wide{};
    ASSERT_NE(vst3Library().factory3(), nullptr);
    ASSERT_EQ(vst3Library().factory3()->getClassInfoUnicode(0, &wide), vst3::kResultOk);
    EXPECT_EQ(host::narrow(wide.name), "Talvo");
    EXPECT_EQ(host::narrow(wide.vendor), "Quillfen");
    // The id is 16 raw bytes that may contain zeros, so it is compared with memcmp and not as a
    // string. A host may take it from either interface to create the class.
    EXPECT_EQ(std::memcmp(wide.cid.bytes, second.cid.bytes, 16), 0);

    void* object = nullptr;
    // The thirteen bytes not listed are zero, so the array is a full-length id.
    const char unknownClass[16] = {1, 2, 3};
    EXPECT_NE(factory->createInstance(unknownClass, vst3::kIComponentIid.bytes, &object),
              vst3::kResultOk);
    // A failed creation must leave the caller's pointer null, so that there is nothing to release.
    EXPECT_EQ(object, nullptr);
}

// Begins with an instance that is not started, since bus arrangements are negotiated before
// activation. It is started further down for the tail, which depends on the sample rate.
TEST(Vst3Identity, OneEventInputAndOneStereoOutput) {
    auto instance = makeInstance();
    vst3::IComponent* component = instance->component();
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kInput), 0);
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kInput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kOutput), 0);
    vst3::BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(vst3::kAudio, vst3::kOutput, 0, bus), vst3::kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, vst3::kMain);
    EXPECT_NE(component->getBusInfo(vst3::kAudio, vst3::kOutput, 1, bus), vst3::kResultOk);
    // There are no audio inputs, so even index 0 is out of range here.
    EXPECT_NE(component->getBusInfo(vst3::kAudio, vst3::kInput, 0, bus), vst3::kResultOk);

    vst3::IAudioProcessor* processor = instance->processor();
    vst3::SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor->getBusArrangement(vst3::kOutput, 0, arrangement), vst3::kResultOk);
    EXPECT_EQ(arrangement, vst3::kStereo);
    struct Case {
        vst3::SpeakerArrangement input;
        vst3::int32 numIns;
        vst3::SpeakerArrangement output;
        vst3::int32 numOuts;
        bool taken;
    };
    // An arrangement is a bit mask with one bit per speaker, so adding bit 2 to stereo makes three
    // channels. One row is taken; the others each depart from it in the speakers or in the number
    // of buses.
    const Case cases[] = {
        {0, 0, vst3::kStereo, 1, true},
        {0, 0, vst3::kSpeakerL, 1, false},           // mono
        {0, 0, vst3::kStereo | (1u << 2), 1, false}, // three channels
        {vst3::kStereo, 1, vst3::kStereo, 1, false}, // an input
        {0, 0, vst3::kStereo, 2, false},             // two outputs
        {0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The output is repeated so that the row with two outputs reads two filled entries. With a
        // count of 0 the matching array is still passed, but holds nothing to consider.
        vst3::SpeakerArrangement in[1] = {c.input}, out[2] = {c.output, c.output};
        // Comparing with kResultOk first lets a refusal carry whichever other code the plug-in
        // returns.
        EXPECT_EQ(processor->setBusArrangements(in, c.numIns, out, c.numOuts) == vst3::kResultOk,
                  c.taken)
            << c.output << " " << c.numIns << " " << c.numOuts;
    }
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    // The tail is the release's: 4.8 release times, from 5 ms (Release at 0) to 2.995 s (at 1).
    ASSERT_TRUE(instance->start(44100.0, 512));
    // The value is set on the controller and the tail read from the processor with no block
    // processed in between, so the tail has to follow the change at once.
    instance->controller()->setParamNormalized(talvo::kRelease, 0.0);
    EXPECT_EQ(processor->getTailSamples(), 1058u); // 0.005 s * 4.8 * 44100 Hz, toward zero
    instance->controller()->setParamNormalized(talvo::kRelease, 1.0);
    // 2.995 s * 4.8 * 44100 Hz is 633981.6, cut to 633981.
    EXPECT_EQ(processor->getTailSamples(), 633981u);
    // VST 3 allows setupProcessing only while the component is inactive, so this comes before the
    // setups below.
    instance->component()->setActive(0);
    EXPECT_EQ(processor->canProcessSampleSize(vst3::kSample32), vst3::kResultOk);
    // Rates the plug-in cannot play, and 64-bit samples, are refused in the setup.
    vst3::ProcessSetup setup{};
    for (const test_support::SampleRateCase& rate : test_support::kSampleRateCases) {
        setup = {vst3::kRealtime, vst3::kSample32, 512, rate.rate};
        EXPECT_EQ(processor->setupProcessing(setup) == vst3::kResultOk, rate.playable) << rate.rate;
    }
    // The rate is a common one, which leaves the sample size as the reason for the refusal.
    setup = {vst3::kRealtime, vst3::kSample64, 512, 48000.0};
    EXPECT_NE(processor->setupProcessing(setup), vst3::kResultOk);
    // The same setup with 32-bit samples must still be taken after the refusals.
    setup = {vst3::kRealtime, vst3::kSample32, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
}

TEST(Vst3Identity, ParametersAreThePluginFilesWithTheirTexts) {
    auto instance = makeInstance();
    auto vst2 = test_support::makePlugin();
    vst3::IEditController* controller = instance->controller();
    // A lower bound, because the list may go on after the 61 parameters shared with the plug-in
    // file.
    ASSERT_GE(controller->getParameterCount(), 61);
    int automatable = 0;
    for (vst3::int32 i = 0; i < 61; ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), vst3::kResultOk);
        // Index, id and the plug-in file's parameter number are the same here, which lets i
        // address both plug-ins and lets ids serve as indices further down.
        EXPECT_EQ(info.id, vst3::ParamID(i));
        EXPECT_EQ(host::narrow(info.title), vst2->parameterName(i)) << i;
        EXPECT_EQ(host::narrow(info.units), vst2->parameterLabel(i)) << i;
        // The VST 2 value is a float, so the double is narrowed before the exact comparison. The
        // plug-in file was just made, so its current values are its defaults.
        EXPECT_EQ(float(info.defaultNormalizedValue), vst2->getParameter(i)) << i;
        if (info.flags & vst3::ParameterInfo::kCanAutomate)
            ++automatable;
        // The plug-in file's own display text at its current value, with its unit.
        const std::string label = vst2->parameterLabel(i);
        const std::string display = vst2->parameterDisplay(i);
        const std::string text = instance->valueText(info.id, info.defaultNormalizedValue);
        if (!display.empty()) {
            // A display of "50" with the label "%" would have to read "50 %"; without a label
            // there is no trailing space.
            EXPECT_EQ(text, label.empty() ? display : display + " " + label) << i;
        }
        // And back: the text names the value (steps to their position).
        vst3::ParamValue back = -1.0;
        // Starts outside the 0 to 1 range, so a value left unwritten cannot pass for a parsed one.
        std::u16string wide = host::widen(text);
        if (!text.empty() && i != talvo::kVersionPlaceholder) {
            ASSERT_EQ(controller->getParamValueByString(info.id, wide.data(), back),
                      vst3::kResultOk)
                << i << " " << text;
            // Texts are compared instead of values, because a rounded text may give back a value
            // slightly off the default.
            EXPECT_EQ(instance->valueText(info.id, back), text) << i;
        }
    }
    EXPECT_EQ(automatable, 60);

    struct Stepped {
        vst3::ParamID id;
        vst3::int32 steps;
    };
    // stepCount is one less than the number of positions: 1 is a switch, 4 gives five waveforms,
    // and 0 means continuous.
    for (const Stepped& s : {Stepped{talvo::kOsc2OnOff, 1}, Stepped{talvo::kLfo1Waveform, 4},
                             Stepped{talvo::kCutoffFrequency, 0}}) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(vst3::int32(s.id), info), vst3::kResultOk);
        EXPECT_EQ(info.stepCount, s.steps) << s.id;
    }
    vst3::ParameterInfo placeholder{};
    ASSERT_EQ(controller->getParameterInfo(talvo::kVersionPlaceholder, placeholder),
              vst3::kResultOk);
    EXPECT_TRUE(placeholder.flags & vst3::ParameterInfo::kIsHidden);
    EXPECT_FALSE(placeholder.flags & vst3::ParameterInfo::kCanAutomate);

    vst3::String128 text{};
    EXPECT_NE(controller->getParamStringByValue(5000, 0.5, text), vst3::kResultOk);
    vst3::ParamValue value = 0.0;
    std::u16string nonsense = host::widen("no such value");
    EXPECT_NE(controller->getParamValueByString(talvo::kCutoffFrequency, nonsense.data(), value),
              vst3::kResultOk);
    vst3::ParameterInfo none{};
    EXPECT_NE(controller->getParameterInfo(controller->getParameterCount(), none), vst3::kResultOk);
}

TEST(Vst3Identity, TheProgramListNamesTheFactoryProgramsAndMidiControllersAreMapped) {
    auto instance = makeInstance();
    auto vst2 = test_support::makePlugin();
    vst3::IUnitInfo* units = instance->units();
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getUnitCount(), 1);
    vst3::UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), vst3::kResultOk);
    EXPECT_EQ(unit.id, vst3::kRootUnitId);
    ASSERT_EQ(units->getProgramListCount(), 1);
    vst3::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), vst3::kResultOk);
    // The unit refers to its program list by id, and a host follows that link to find the names.
    EXPECT_EQ(list.id, unit.programListId);
    ASSERT_EQ(list.programCount, 64);
    for (vst3::int32 p = 0; p < 64; ++p) {
        vst3::String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, p, name), vst3::kResultOk);
        EXPECT_EQ(host::narrow(name), vst2->text(vst2::effGetProgramNameIndexed, p)) << p;
    }
    vst3::String128 name{};
    // Programs run from 0 to 63, so 64 is the first index refused.
    EXPECT_NE(units->getProgramName(list.id, 64, name), vst3::kResultOk);

    const MappedControllers ids = mappedControllers(*instance);
    vst3::IEditController* controller = instance->controller();
    int programParameters = 0;
    for (vst3::int32 i = 0; i < controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), vst3::kResultOk);
        if (info.flags & vst3::ParameterInfo::kIsProgramChange) {
            ++programParameters;
            // 63 steps make 64 positions, one per program, with program p at p / 63.
            EXPECT_EQ(info.stepCount, 63);
            EXPECT_EQ(info.unitId, unit.id);
        }
        if (info.id == ids.bend || info.id == ids.wheel || info.id == ids.allNotesOff) {
            EXPECT_TRUE(info.flags & vst3::ParameterInfo::kIsHidden) << info.id;
        }
    }
    // mappedControllers keeps the last parameter flagged as a program change, so a second one
    // would make ids.program ambiguous.
    EXPECT_EQ(programParameters, 1);
    // 7 / 63 on a 63-step parameter is position 7, so the text must be the name of program index
    // 7.
    EXPECT_EQ(instance->valueText(ids.program, 7.0 / 63.0),
              vst2->text(vst2::effGetProgramNameIndexed, 7));
    // Bend rests in the middle of its range, leaving equal room to go down and up.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(ids.bend), 0.5);
    vst3::ParamID id = 0;
    EXPECT_NE(instance->midiMapping()->getMidiControllerAssignment(0, 0, 74, id), vst3::kResultOk);
    // Pitch bend is mapped on bus 0, so the refusal here is due to bus 1, which does not exist
    // with a single event input.
    EXPECT_NE(instance->midiMapping()->getMidiControllerAssignment(1, 0, vst3::kPitchBend, id),
              vst3::kResultOk);
}

} // namespace
