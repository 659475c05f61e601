// What talvo.clap tells a host before it plays: the entry and factory, the descriptor, the
// ports, the parameters with their texts, the latency, and the factory programs as presets.
#include "tests/clap/clap_fixture.h"

#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace clap_test;

// Walks the calls a host makes before it has an instance: entry, factory, descriptor, then the
// ways creation is refused. The name and vendor are compared with what the VST 2 build answers
// rather than with literals, so the two builds cannot drift apart unnoticed.
TEST(ClapEntry, OnePluginWithTheIdentityOfThePluginFile) {
    const clap::PluginEntry& entry = clapLibrary().entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.get_factory("clap.no-such-factory"), nullptr);
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
    // init and deinit may come in further pairs.
    EXPECT_TRUE(entry.init(TALVO_CLAP_PATH));
    // Balances the init just above. The library is shared by the whole test program, so this inner
    // deinit must not shut down what the first load set up.
    entry.deinit();

    // Fetched after the extra init and deinit, so a deinit that tore the entry down too early
    // would show here.
    const clap::PluginFactory* factory = clapLibrary().pluginFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap::PluginDescriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap::versionIsCompatible(d->clap_version));
    EXPECT_STREQ(d->id, kPluginId);

    auto vst2 = test_support::makePlugin();
    vst2->dispatch(vst2::effOpen);
    EXPECT_EQ(d->name, vst2->text(vst2::effGetEffectName));
    EXPECT_EQ(d->vendor, vst2->text(vst2::effGetVendorString));
    EXPECT_GT(std::strlen(d->version), 0u);
    // A set, so neither the order of the features nor a repeated one matters; a missing or
    // additional one does.
    std::set<std::string> features;
    // The list has no count: a null pointer ends it.
    for (const char* const* f = d->features; *f; ++f)
        features.insert(*f);
    EXPECT_EQ(features, (std::set<std::string>{"instrument", "synthesizer", "mono"}));

    // A plug-in of another id, or for no host, is not made.
    clap::Host host{};
    // A compatible version, so that the next three refusals can only come from the wrong id, the
    // null host and the null id. The rest of the host is zero, its callbacks included, so the
    // plug-in has to refuse before it calls any of them.
    host.clap_version = clap::kVersion;
    EXPECT_EQ(factory->create_plugin(factory, &host, "com.example.other"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, kPluginId), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, &host, nullptr), nullptr);
    // Now the id is right and the version is the only thing wrong.
    host.clap_version = clap::Version{0, 9, 0};
    EXPECT_EQ(factory->create_plugin(factory, &host, kPluginId), nullptr);
}

TEST(ClapPorts, OneStereoOutputAndOneNoteInput) {
    auto instance = makeInstance();
    const auto* audio = instance->extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    ASSERT_NE(audio, nullptr);
    // The boolean picks the direction: true asks for inputs, false for outputs. A synthesizer
    // takes no audio in, so the single port is an output.
    EXPECT_EQ(audio->count(instance->plugin(), true), 0u);
    ASSERT_EQ(audio->count(instance->plugin(), false), 1u);
    clap::AudioPortInfo port{};
    ASSERT_TRUE(audio->get(instance->plugin(), 0, false, &port));
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_TRUE(port.flags & clap::kAudioPortIsMain);
    EXPECT_STREQ(port.port_type, clap::kPortStereo);
    // There is no input port that this output could share a buffer with.
    EXPECT_EQ(port.in_place_pair, clap::kInvalidId);
    EXPECT_GT(std::strlen(port.name), 0u);
    // An index past the end, the input side that has no ports, and a null result pointer are each
    // refused.
    EXPECT_FALSE(audio->get(instance->plugin(), 1, false, &port));
    EXPECT_FALSE(audio->get(instance->plugin(), 0, true, &port));
    EXPECT_FALSE(audio->get(instance->plugin(), 0, false, nullptr));

    const auto* notes = instance->extension<clap::PluginNotePorts>(clap::kExtNotePorts);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(instance->plugin(), false), 0u);
    ASSERT_EQ(notes->count(instance->plugin(), true), 1u);
    clap::NotePortInfo input{};
    ASSERT_TRUE(notes->get(instance->plugin(), 0, true, &input));
    // Both dialects are compared exactly, so offering a further one fails here too. The phrase in
    // the fixture sends notes through both.
    EXPECT_EQ(input.supported_dialects, clap::kNoteDialectClap | clap::kNoteDialectMidi);
    EXPECT_EQ(input.preferred_dialect, clap::kNoteDialectClap);
    EXPECT_FALSE(notes->get(instance->plugin(), 1, true, &input));

    const auto* latency = instance->extension<clap::PluginLatency>(clap::kExtLatency);
    ASSERT_NE(latency, nullptr);
    // The latency is asked of an active instance, because it is only settled once the plug-in is
    // activated.
    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock));
    EXPECT_EQ(latency->get(instance->plugin()), 0u);
    EXPECT_EQ(instance->extension<void>("clap.no-such-extension"), nullptr);
}

// The positions of switches (2) and choices (5 LFO waveforms, 3 velocity curves).
int positions(int index) {
    // A result n above 0 means host values 0 to n - 1, so five waveforms run from 0 to 4. The
    // default of 0 marks a continuous parameter from 0 to 1. A new switch or choice has to be
    // added here, or the tests below will expect it to be continuous.
    switch (index) {
    case talvo::kOsc1Waveform:
    case talvo::kOsc1OnOff:
    case talvo::kOsc2Waveform:
    case talvo::kOsc2OnOff:
    case talvo::kOsc3Waveform:
    case talvo::kOsc3OnOff:
    case talvo::kLfo1Mode:
    case talvo::kNoiseOnOff:
    case talvo::kDcfType:
    case talvo::kLfo2Mode:
    case talvo::kPortamentoOnOff:
    case talvo::kTriggerMode:
    case talvo::kDcfNorm:
        return 2;
    case talvo::kLfo1Waveform:
    case talvo::kLfo2Waveform:
        return 5;
    case talvo::kVelocityCurve:
        return 3;
    default:
        return 0;
    }
}

TEST(ClapParameters, SixtyOneWithTheNamesRangesAndProgramZeroDefaultsOfThePluginFile) {
    auto instance = makeInstance();
    ASSERT_EQ(instance->parameterCount(), 61u);
    auto vst2 = test_support::makePlugin();
    vst2->start(44100.0f, 512);
    // Selects program 0 explicitly, since the values read back in the loop are the reference for
    // the CLAP defaults.
    vst2->dispatch(vst2::effSetProgram, 0, 0);
    for (std::uint32_t i = 0; i < 61; ++i) {
        SCOPED_TRACE(i);
        clap::ParamInfo info{};
        ASSERT_TRUE(instance->parameterInfo(i, info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.name, vst2->parameterName(std::int32_t(i)));
        EXPECT_EQ(info.min_value, 0.0);
        const int n = positions(int(i));
        const float programZero = vst2->getParameter(std::int32_t(i));
        // Checked before the other cases: this one keeps its place in the numbering but must be
        // hidden and nothing else, so not automatable either.
        if (i == talvo::kVersionPlaceholder) {
            EXPECT_EQ(info.flags, clap::kParamIsHidden);
            EXPECT_EQ(info.max_value, 1.0);
        } else if (n > 0) {
            // Tests one bit only, because a stepped parameter may carry the enumeration flag as
            // well. The continuous case below compares the whole flag word.
            EXPECT_TRUE(info.flags & clap::kParamIsStepped);
            EXPECT_EQ(info.max_value, n - 1);
            // Turns the VST 2 value into a position: for a five-way choice, 0.5 * 4 gives 2.
            // Rounding absorbs values that are not exactly on a step.
            EXPECT_EQ(info.default_value, std::round(programZero * (n - 1)));
        } else {
            EXPECT_EQ(info.flags, clap::kParamIsAutomatable);
            EXPECT_EQ(info.max_value, 1.0);
            // Widening a float to double is exact, so the default must be the very float of
            // program 0, not a decimal close to it.
            EXPECT_EQ(info.default_value, double(programZero));
        }
        if (n > 0) {
            // Choices with words are enumerations; those the plug-in shows no text for are not.
            const bool words = !vst2->parameterDisplay(std::int32_t(i)).empty();
            EXPECT_EQ(bool(info.flags & clap::kParamIsEnum), words);
        }
        // A new instance starts out at its defaults, before any program or event has reached it.
        EXPECT_EQ(instance->value(i), info.default_value);
    }
    clap::ParamInfo info{};
    EXPECT_FALSE(instance->parameterInfo(61, info));
    // An unknown id yields NaN, which needs isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(instance->value(61)));
    EXPECT_FALSE(instance->params()->get_info(instance->plugin(), 0, nullptr));
    EXPECT_FALSE(instance->params()->get_value(instance->plugin(), 0, nullptr));
}

// value_to_text is the plug-in's display text with its unit label, for any value; text_to_value
// reads it back.
TEST(ClapParameters, TextsAreThePluginFilesDisplayTextsAndReadBack) {
    auto instance = makeInstance();
    auto vst2 = test_support::makePlugin();
    vst2->start(44100.0f, 512);
    int compared = 0;
    for (std::int32_t i = 0; i < 61; ++i) {
        const int n = positions(i);
        // Stepped parameters are tried at every position, continuous ones at eleven points from 0
        // to 1. No parameter has just one position, so the division by steps below is never by
        // zero.
        const int steps = n > 0 ? n - 1 : 10;
        for (int s = 0; s <= steps; ++s) {
            // The same setting on both scales: for position 3 of a five-way choice the host value
            // is 3.0 and the normalised one 3 / 4 = 0.75. For a continuous parameter the two
            // agree, 0.3 and 0.3.
            const double hostValue = n > 0 ? s : s / 10.0;
            const float normalised = float(s) / float(steps);
            vst2->setParameter(i, normalised);
            const std::string display = vst2->parameterDisplay(i);
            const std::string label = vst2->parameterLabel(i);
            const std::string expected = display.empty() ? ""
                                         : label.empty() ? display
                                                         : display + " " + label;
            const std::string text = instance->valueText(clap::Id(i), hostValue);
            EXPECT_EQ(text, expected) << i << " at " << hostValue;
            if (text.empty())
                continue;
            ++compared;
            double back = -1.0;
            ASSERT_TRUE(instance->params()->text_to_value(instance->plugin(), clap::Id(i),
                                                          text.c_str(), &back))
                << text;
            // Compares texts, not values: a display text is rounded, so the value read back may
            // differ from the one that produced it, but it must show the same text.
            EXPECT_EQ(instance->valueText(clap::Id(i), back), text);
        }
    }
    // Empty texts are skipped above, so without this floor the test could pass having read back
    // almost nothing. 16 stepped parameters give 39 texts and 45 continuous ones 495, 534 at most.
    EXPECT_GT(compared, 300);

    char text[64];
    double value = 0.0;
    const clap::PluginParams& params = *instance->params();
    const clap::Plugin* plugin = instance->plugin();
    // Refused in turn: the first id past the end, a value that is not a number, no buffer, and a
    // buffer with no room even for the terminator.
    EXPECT_FALSE(params.value_to_text(plugin, 61, 0.5, text, sizeof text));
    EXPECT_FALSE(params.value_to_text(plugin, talvo::kOsc1Level, std::nan(""), text, sizeof text));
    EXPECT_FALSE(params.value_to_text(plugin, talvo::kOsc1Level, 0.5, nullptr, 64));
    EXPECT_FALSE(params.value_to_text(plugin, talvo::kOsc1Level, 0.5, text, 0));
    // The size includes the terminator, so 4 bytes hold three characters: "6.0" stays and the unit
    // label is lost.
    ASSERT_TRUE(params.value_to_text(plugin, talvo::kOsc1Level, 1.0, text, 4)); // cut to fit
    EXPECT_STREQ(text, "6.0");
    EXPECT_FALSE(params.text_to_value(plugin, talvo::kOsc1Level, "loud", &value));
    EXPECT_FALSE(params.text_to_value(plugin, talvo::kOsc1Level, nullptr, &value));
    EXPECT_FALSE(params.text_to_value(plugin, talvo::kOsc1Level, "0", nullptr));
    EXPECT_FALSE(params.text_to_value(plugin, talvo::kTriggerMode, "1", &value)); // no text to read
    ASSERT_TRUE(params.text_to_value(plugin, talvo::kLfo1Waveform, "sqr", &value));
    EXPECT_EQ(value, 3.0); // the fourth LFO waveform
}

// --- The factory programs as presets.

struct Listing {
    // These are shallow copies: the pointers inside still belong to the provider, so they are read
    // before it is destroyed.
    std::vector<clap::PresetLocation> locations;
    // Filled in step, one entry per preset, so that one index finds the name, key, plug-in id and
    // flags of the same program.
    std::vector<std::string> names, keys, pluginIds;
    std::vector<std::uint32_t> flags;
    // Far above the 64 programs, so a listing runs to its end unless a test lowers it.
    int stopAfter = 1000;
};

// The callbacks are plain function pointers and cannot capture, so the listing travels in
// indexer_data. It is borrowed: the listing must outlive the indexer and any provider made with
// it.
clap::PresetIndexer indexerFor(Listing& listing) {
    clap::PresetIndexer indexer{};
    indexer.clap_version = clap::kVersion;
    indexer.name = "test indexer";
    indexer.indexer_data = &listing;
    indexer.declare_filetype = [](const clap::PresetIndexer*, const clap::PresetFiletype*) {
        return true;
    };
    indexer.declare_location = [](const clap::PresetIndexer* i, const clap::PresetLocation* l) {
        static_cast<Listing*>(i->indexer_data)->locations.push_back(*l);
        return true;
    };
    indexer.declare_soundpack = [](const clap::PresetIndexer*, const clap::PresetSoundpack*) {
        return true;
    };
    // The return type is spelled out because a bare nullptr would make the lambda return
    // nullptr_t, which does not convert to this function pointer.
    indexer.get_extension = [](const clap::PresetIndexer*, const char*) -> const void* {
        return nullptr;
    };
    return indexer;
}

// Works like the indexer, with the listing behind receiver_data. Callbacks the test has no use for
// are still given empty bodies, so that the provider can call them without meeting a null pointer.
clap::PresetMetadataReceiver receiverFor(Listing& listing) {
    clap::PresetMetadataReceiver r{};
    r.receiver_data = &listing;
    r.on_error = [](const clap::PresetMetadataReceiver*, std::int32_t, const char*) {};
    r.begin_preset = [](const clap::PresetMetadataReceiver* self, const char* name,
                        const char* key) {
        auto* l = static_cast<Listing*>(self->receiver_data);
        l->names.push_back(name);
        l->keys.push_back(key);
        // The preset is stored before the answer is given: with stopAfter at 3, the third call
        // records its name and then returns false, which leaves exactly three.
        return int(l->names.size()) < l->stopAfter;
    };
    r.add_plugin_id = [](const clap::PresetMetadataReceiver* self,
                         const clap::UniversalPluginId* id) {
        static_cast<Listing*>(self->receiver_data)
            ->pluginIds.push_back(std::string(id->abi) + ":" + id->id);
    };
    r.set_soundpack_id = [](const clap::PresetMetadataReceiver*, const char*) {};
    r.set_flags = [](const clap::PresetMetadataReceiver* self, std::uint32_t flags) {
        static_cast<Listing*>(self->receiver_data)->flags.push_back(flags);
    };
    r.add_creator = [](const clap::PresetMetadataReceiver*, const char*) {};
    r.set_description = [](const clap::PresetMetadataReceiver*, const char*) {};
    r.set_timestamps = [](const clap::PresetMetadataReceiver*, clap::Timestamp, clap::Timestamp) {};
    r.add_feature = [](const clap::PresetMetadataReceiver*, const char*) {};
    r.add_extra_info = [](const clap::PresetMetadataReceiver*, const char*, const char*) {};
    return r;
}

// Runs the whole exchange once for each of the two factory ids, with a fresh listing and provider
// each time, so both ids must lead to a complete factory.
TEST(ClapPresets, TheSixtyFourFactoryProgramsAreListedInsideThePlugin) {
    for (const char* id :
         {clap::kPresetDiscoveryFactoryId, clap::kPresetDiscoveryFactoryIdCompat}) {
        SCOPED_TRACE(id);
        const clap::PresetDiscoveryFactory* factory = clapLibrary().presetFactory(id);
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->count(factory), 1u);
        EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
        const clap::PresetProviderDescriptor* d = factory->get_descriptor(factory, 0);
        ASSERT_NE(d, nullptr);

        Listing listing;
        const clap::PresetIndexer indexer = indexerFor(listing);
        EXPECT_EQ(factory->create(factory, &indexer, "com.example.other"), nullptr);
        EXPECT_EQ(factory->create(factory, nullptr, d->id), nullptr);
        const clap::PresetProvider* provider = factory->create(factory, &indexer, d->id);
        ASSERT_NE(provider, nullptr);
        // The location is declared during init, through the indexer, so the listing is examined
        // only after this call.
        ASSERT_TRUE(provider->init(provider));
        ASSERT_EQ(listing.locations.size(), 1u);
        EXPECT_EQ(listing.locations[0].kind, clap::kPresetLocationPlugin);
        EXPECT_EQ(listing.locations[0].location, nullptr);
        EXPECT_EQ(listing.locations[0].flags, clap::kPresetIsFactoryContent);

        const clap::PresetMetadataReceiver receiver = receiverFor(listing);
        // Both refused calls come before the real one and use up nothing: a preset reported by the
        // first would push the count of names past 64.
        EXPECT_FALSE(
            provider->get_metadata(provider, clap::kPresetLocationFile, "/tmp/x.fxp", &receiver));
        EXPECT_FALSE(
            provider->get_metadata(provider, clap::kPresetLocationPlugin, nullptr, nullptr));
        ASSERT_TRUE(
            provider->get_metadata(provider, clap::kPresetLocationPlugin, nullptr, &receiver));
        auto vst2 = test_support::makePlugin();
        ASSERT_EQ(listing.names.size(), 64u);
        for (int p = 0; p < 64; ++p) {
            char name[64] = {};
            vst2->dispatch(vst2::effGetProgramNameIndexed, p, -1, name);
            EXPECT_EQ(listing.names[std::size_t(p)], name);
            // The key is the program number in decimal, "0" to "63", which ties a preset to its
            // program.
            EXPECT_EQ(listing.keys[std::size_t(p)], std::to_string(p));
            EXPECT_EQ(listing.pluginIds[std::size_t(p)], std::string("clap:") + kPluginId);
            EXPECT_EQ(listing.flags[std::size_t(p)], clap::kPresetIsFactoryContent);
        }
        // A receiver that wants no more stops the listing.
        Listing first;
        first.stopAfter = 3;
        const clap::PresetMetadataReceiver stopping = receiverFor(first);
        // Being told to stop is not an error: the call still succeeds, though only three presets
        // were delivered.
        EXPECT_TRUE(
            provider->get_metadata(provider, clap::kPresetLocationPlugin, nullptr, &stopping));
        EXPECT_EQ(first.names.size(), 3u);
        provider->destroy(provider);
    }
}

} // namespace
