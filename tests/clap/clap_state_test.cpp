// The state a host saves with its project, and the factory programs loaded as presets.
#include "tests/clap/clap_fixture.h"
#include "tests/support/tuning_files.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace clap_test;

// An instance with a program chosen and some values changed, not yet active.
std::unique_ptr<host::ClapInstance> editedInstance() {
    auto instance = makeInstance();
    const auto* presets = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. The test on presets keeps a null extension from being called.
    EXPECT_TRUE(presets && presets->from_location(instance->plugin(), clap::kPresetLocationPlugin,
                                                  nullptr, "41"));
    // The edits follow the preset load, which would otherwise replace them with the program's own
    // values.
    host::ClapEvents changes;
    host::ClapOutputEvents out;
    changes.add(host::paramEvent(0, talvo::kCutoffFrequency, 0.3));
    changes.add(host::paramEvent(0, talvo::kLfo1Waveform, 3.0));
    changes.add(host::paramEvent(0, talvo::kNoiseOnOff, 1.0));
    changes.add(host::paramEvent(0, talvo::kVelocityCurve, 1.0));
    instance->flush(changes, out);
    return instance;
}

// Reads all 61 parameters in id order, so that two instances, or one instance at two moments, can
// be compared whole.
std::vector<double> values(const host::ClapInstance& instance) {
    std::vector<double> all;
    for (clap::Id id = 0; id < 61; ++id)
        all.push_back(instance.value(id));
    return all;
}

// Takes a state from an edited instance to a fresh one, then compares the parameters, the bytes
// saved again and finally the sound.
TEST(ClapState, ASecondInstanceLoadsTheSavedStateAndSoundsTheSame) {
    auto saved = editedInstance();
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(saved->saveState(state));
    auto loaded = makeInstance();
    // Streams that move a few bytes at a time, as hosts may give them.
    ASSERT_TRUE(loaded->loadState(state, 7));
    EXPECT_EQ(values(*loaded), values(*saved));
    EXPECT_EQ(loaded->value(talvo::kLfo1Waveform), 3.0);
    std::vector<std::uint8_t> again;
    // At five bytes a time the 274 bytes need 55 writes, the last of 4 bytes, so the plug-in must
    // go on until all is written.
    ASSERT_TRUE(loaded->saveState(again, 5));
    EXPECT_EQ(again, state); // program number and name included
    EXPECT_EQ(loaded->record().rescans, std::vector<std::uint32_t>{clap::kParamRescanValues});

    // Both are activated only now, so the loaded values also have to survive activation.
    ASSERT_TRUE(saved->activate(kRate, 1, kMaxBlock) && saved->startProcessing());
    ASSERT_TRUE(loaded->activate(kRate, 1, kMaxBlock) && loaded->startProcessing());
    const Phrase phrase = fixedPhrase();
    const Render first = renderClap(*saved, phrase);
    // Guards against two silent renders passing as equal.
    EXPECT_GT(peak(first), 0.05f);
    EXPECT_TRUE(sameRender(renderClap(*loaded, phrase), first));
}

TEST(ClapState, TheStateHoldsTheProgramsNumberNameAndValues) {
    auto instance = editedInstance();
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(instance->saveState(state));
    // The layout adds up to 4 bytes of mark, 1 of version, 1 of program number, 24 of name and 61
    // floats of 4 bytes: 30 + 244 = 274.
    ASSERT_EQ(state.size(), 274u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "Tlv1");
    EXPECT_EQ(state[4], 1);  // the layout's version
    EXPECT_EQ(state[5], 41); // the program
    // The name starts at byte 6 and needs its closing zero within the 24 bytes, since this
    // comparison reads up to it.
    EXPECT_STREQ(reinterpret_cast<const char*>(&state[6]), "SawLead 1");
    float cutoff = 0.0f;
    // Values start at byte 30 and are indexed by parameter id. That offset is not a multiple of 4,
    // so the float is copied out and not read through a cast pointer.
    std::memcpy(&cutoff, &state[30 + 4 * talvo::kCutoffFrequency],
                4); // little-endian, as this machine is
    EXPECT_FLOAT_EQ(cutoff, 0.3f);
}

// Nothing but a whole state of this layout is taken, and a refused one changes nothing.
TEST(ClapState, ForeignTruncatedAndDamagedStatesAreRefused) {
    auto instance = editedInstance();
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(instance->saveState(good));
    const std::vector<double> before = values(*instance);
    const std::size_t rescans = instance->record().rescans.size();

    std::vector<std::vector<std::uint8_t>> bad;
    for (std::size_t size = 0; size < good.size(); ++size)
        bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(size)); // empty, truncated
    bad.push_back(good);
    bad.back().push_back(0); // a byte more
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        bad.push_back(good);
        bad.back()[at] = value;
    };
    changed(0, 'X'); // another plug-in's
    changed(4, 2);   // the tuned layout without its tuning
    changed(4, 3);   // a later layout
    changed(4, 0);   // an earlier one
    changed(5, 64);  // no such program
    changed(5, 255);
    bad.push_back(good); // a name without its end
    std::memset(&bad.back()[6], 'a', 24);
    for (float v :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        bad.push_back(good);
        std::memcpy(&bad.back()[30 + 4 * talvo::kOsc2Pulsewidth], &v, 4);
    }
    bad.emplace_back(std::vector<std::uint8_t>(274, 0)); // zeros of the right length
    for (const auto& state : bad) {
        EXPECT_FALSE(instance->loadState(state)) << state.size() << " bytes";
        EXPECT_FALSE(instance->loadState(state, 1));
    }
    EXPECT_EQ(values(*instance), before);
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(instance->saveState(after));
    EXPECT_EQ(after, good);
    EXPECT_EQ(instance->record().rescans.size(), rescans);
}

// A scale the state carries plays in the instance that loads it, is saved again byte for byte,
// and a state of the untuned layout returns to equal temperament.
TEST(ClapState, AScaleInTheStatePlaysInASecondInstanceAndAnOldStateIsEqualTemperament) {
    auto first = editedInstance();
    std::vector<std::uint8_t> untuned;
    ASSERT_TRUE(first->saveState(untuned));
    ASSERT_EQ(untuned.size(), 274u);
    const std::vector<std::uint8_t> tuned =
        tuning_files::tunedState(untuned, tuning_files::justPayload());
    ASSERT_TRUE(first->loadState(tuned, 7));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(first->saveState(saved, 5));
    EXPECT_EQ(saved, tuned);

    auto second = makeInstance();
    ASSERT_TRUE(second->loadState(saved, 3));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(second->saveState(again));
    EXPECT_EQ(again, tuned);
    auto plain = makeInstance();
    ASSERT_TRUE(plain->loadState(untuned));
    // The untuned layout, loaded over a tuned one, is saved as it was and sounds untuned.
    auto retuned = makeInstance();
    ASSERT_TRUE(retuned->loadState(tuned) && retuned->loadState(untuned));
    ASSERT_TRUE(retuned->saveState(again));
    EXPECT_EQ(again, untuned);

    for (auto* instance : {first.get(), second.get(), plain.get(), retuned.get()})
        ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock) && instance->startProcessing());
    const Phrase phrase = fixedPhrase();
    const Render tunedRender = renderClap(*first, phrase);
    EXPECT_GT(peak(tunedRender), 0.05f);
    EXPECT_TRUE(sameRender(renderClap(*second, phrase), tunedRender));
    const Render plainRender = renderClap(*plain, phrase);
    EXPECT_FALSE(sameRender(plainRender, tunedRender));
    EXPECT_TRUE(sameRender(renderClap(*retuned, phrase), plainRender));
}

// A tuning that is cut, longer or shorter than its length says, beyond the limit or refused by the
// reader refuses the whole state: program, values and the tuning playing stay as they were.
TEST(ClapState, AStateWithABadTuningIsRefusedAsAWhole) {
    auto instance = editedInstance();
    std::vector<std::uint8_t> untuned;
    ASSERT_TRUE(instance->saveState(untuned));
    const std::string payload = tuning_files::justPayload();
    const std::vector<std::uint8_t> tuned = tuning_files::tunedState(untuned, payload);
    ASSERT_TRUE(instance->loadState(tuned));
    // Other values in the states refused, so that a part taken would show.
    std::vector<std::uint8_t> other = untuned;
    other[5] = 3;
    const float value = 0.75f;
    std::memcpy(&other[30 + 4 * talvo::kCutoffFrequency], &value, 4);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> state;
    };
    std::vector<Case> cases = {
        {"a length cut in two", tuning_files::tunedState(other, "", 0)},
        {"length 0", tuning_files::tunedState(other, "", 0)},
        {"a payload cut short",
         tuning_files::tunedState(other, payload.substr(0, 40), std::int64_t(payload.size()))},
        {"a byte past the payload",
         tuning_files::tunedState(other, payload + "!", std::int64_t(payload.size()))},
        {"a length past the limit", tuning_files::tunedState(other, payload, (1 << 20) + 1)},
        {"a length of 2^32 - 1", tuning_files::tunedState(other, payload, 0xFFFFFFFF)},
        {"a scale without notes", tuning_files::tunedState(other, "! none\nempty\n0\n")},
        {"a ratio with a zero", tuning_files::tunedState(other, "zero\n1\n0/1\n")},
        {"a map past its size",
         tuning_files::tunedState(other, tuning_files::kJust + std::string(1, '\0') +
                                             "2\n0\n127\n60\n69\n440\n12\n0\n1\n2\n")},
        {"garbage", tuning_files::tunedState(other, std::string(300, '\xff'))},
        {"an oversized payload, well formed but for its size",
         tuning_files::tunedState(
             other, tuning_files::kTwelveTone +
                        std::string((1 << 20) - tuning_files::kTwelveTone.size() + 1, '\n'))},
    };
    cases[0].state.resize(other.size() + 2);
    std::vector<std::uint8_t> untunedTail = tuning_files::tunedState(other, payload);
    untunedTail[4] = 1;
    cases.push_back({"the untuned layout with a tuning after it", untunedTail});
    for (const Case& bad : cases) {
        EXPECT_FALSE(instance->loadState(bad.state)) << bad.what;
        EXPECT_FALSE(instance->loadState(bad.state, 1000)) << bad.what;
    }
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(instance->saveState(after));
    EXPECT_EQ(after, tuned);
    // The same state with its tuning whole is taken.
    EXPECT_TRUE(instance->loadState(tuning_files::tunedState(other, payload)));
}

TEST(ClapState, StreamsThatFailAreRefused) {
    auto instance = editedInstance();
    // The extension is called directly because loadState and saveState bring their own streams,
    // and here the streams themselves misbehave.
    const clap::PluginState* state = instance->extension<clap::PluginState>(clap::kExtState);
    ASSERT_NE(state, nullptr);
    clap::IStream failing{
        nullptr, [](const clap::IStream*, void*, std::uint64_t) -> std::int64_t { return -1; }};
    EXPECT_FALSE(state->load(instance->plugin(), &failing));
    // A stream that claims more than it was asked for.
    clap::IStream lying{nullptr, [](const clap::IStream*, void*, std::uint64_t size) {
                            // A loader that added this count to its position unchecked would end
                            // up past its buffer.
                            return std::int64_t(size + 1);
                        }};
    EXPECT_FALSE(state->load(instance->plugin(), &lying));
    // Zero bytes written means no progress, so a save that simply tried again would never end.
    clap::OStream full{
        nullptr, [](const clap::OStream*, const void*, std::uint64_t) { return std::int64_t(0); }};
    EXPECT_FALSE(state->save(instance->plugin(), &full));
    clap::OStream broken{
        nullptr, [](const clap::OStream*, const void*, std::uint64_t) { return std::int64_t(-1); }};
    EXPECT_FALSE(state->save(instance->plugin(), &broken));
    EXPECT_FALSE(state->save(instance->plugin(), nullptr));
    EXPECT_FALSE(state->load(instance->plugin(), nullptr));
    // The stream exists but has no read function to call.
    clap::IStream noRead{nullptr, nullptr};
    EXPECT_FALSE(state->load(instance->plugin(), &noRead));
}

// A factory program loaded as a preset sounds as the plug-in file's program does, whatever was
// changed in it before.
TEST(ClapPresets, LoadingAFactoryProgramGivesItsFactorySound) {
    auto instance = makeInstance();
    host::ClapEvents changes;
    host::ClapOutputEvents out;
    // Moves a value away from the factory setting, so the load has to put it back for the sounds
    // to match.
    changes.add(host::paramEvent(0, talvo::kOsc1Level, 0.1));
    instance->flush(changes, out);
    const auto* presets = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    ASSERT_NE(presets, nullptr);
    // Hosts may ask under either id, and both give the same extension.
    EXPECT_EQ(instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoadCompat), presets);
    ASSERT_TRUE(
        presets->from_location(instance->plugin(), clap::kPresetLocationPlugin, nullptr, "52"));
    // The host is told once of the loaded key, once to read the values again and once that its
    // project has changed.
    EXPECT_EQ(instance->record().presetsLoaded, std::vector<std::string>{"52"});
    EXPECT_EQ(instance->record().rescans, std::vector<std::uint32_t>{clap::kParamRescanValues});
    EXPECT_EQ(instance->record().dirtyMarks, 1);

    auto vst2 = test_support::makePlugin();
    vst2->start(float(kRate), std::int32_t(kMaxBlock));
    // The reference selects the same program number, 52, through the VST 2 call.
    vst2->dispatch(vst2::effSetProgram, 0, 52);
    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock) && instance->startProcessing());
    const Phrase phrase = fixedPhrase();
    EXPECT_TRUE(sameRender(renderClap(*instance, phrase), renderVst2(*vst2, phrase)));

    // Only the plain decimal form of 0 to 63 is taken. "5a" would pass a parser that stops at the
    // first non-digit, "007" names an existing program in another spelling, and the longest key
    // does not fit in 32 bits.
    for (const char* key : {"64", "-1", "5a", "", "007", "1000000000000"})
        EXPECT_FALSE(
            presets->from_location(instance->plugin(), clap::kPresetLocationPlugin, nullptr, key))
            << key;
    EXPECT_FALSE(
        presets->from_location(instance->plugin(), clap::kPresetLocationPlugin, nullptr, nullptr));
    EXPECT_FALSE(
        presets->from_location(instance->plugin(), clap::kPresetLocationFile, "/tmp/52", "52"));
    // Six keys, the null key and the file location make eight refusals, each reported to the host
    // once; the list of loaded presets still holds only "52".
    EXPECT_EQ(instance->record().presetErrors.size(), 8u);
    EXPECT_EQ(instance->record().presetsLoaded.size(), 1u);
}

} // namespace
