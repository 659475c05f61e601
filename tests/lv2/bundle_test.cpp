// talvo.lv2 as an LV2 host reads it (lilv), against talvo.so as a VST 2 host reads it: the same
// parameters in the same order, program 0's values as defaults, the 64 programs as presets, and
// words for the switches and choices.
#include "params/param_id.h"
#include "tests/lv2/lilv_host.h"
#include "tests/support/plugin_fixture.h"

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the LV2 bundle's data files by reading them through lilv and comparing them with a live
// VST plug-in. The fixture holds both sides: the bundle gives ports, presets and plug-in values,
// and the plug-in is asked for its own names, values and labels. Tests that compare values first
// put the plug-in in a known state, by selecting a program or setting a parameter, and then read
// it back. Parameter index, port index and position in the symbol table are one and the same
// number, so a single loop counter serves all three.
constexpr const char* kPluginUri = "urn:quillfen:talvo";
constexpr int kParameters = talvo::kNumParameters;

// Hosts save control values by symbol: a symbol that changes loses that setting in every saved
// session. These are the symbols of the first release.
const char* const kSymbols[kParameters] = {
    "osc_1_waveform",
    "osc_1_pulsewidth",
    "osc_1_transpose",
    "osc_1_fine_tune",
    "osc_1_level",
    "osc_1_on_off",
    "osc_2_waveform",
    "osc_2_pulsewidth",
    "osc_2_transpose",
    "osc_2_fine_tune",
    "osc_2_level",
    "osc_2_on_off",
    "osc_3_waveform",
    "osc_3_pulsewidth",
    "osc_3_transpose",
    "osc_3_fine_tune",
    "osc_3_level",
    "osc_3_on_off",
    "lfo_1_mode",
    "lfo_1_waveform",
    "lfo_1_speed",
    "osc_1_lfo_pwm",
    "osc_2_lfo_pwm",
    "osc_3_lfo_pwm",
    "osc_1_lfo_mod",
    "osc_2_lfo_mod",
    "osc_3_lfo_mod",
    "noise_level",
    "noise_on_off",
    "dcf_type",
    "cutoff_frequency",
    "q",
    "dcf_env_depth",
    "dcf_attack",
    "dcf_decay",
    "dcf_sustain",
    "dcf_release",
    "attack",
    "decay",
    "sustain",
    "release",
    "lfo_2_mode",
    "lfo_2_waveform",
    "lfo_2_speed",
    "dcf_lfo_depth",
    "volume",
    "portamento_on_off",
    "portamento_speed",
    "trigger_mode",
    "dcf_norm",
    "osc_1_pitch_bend_range",
    "osc_2_pitch_bend_range",
    "osc_3_pitch_bend_range",
    "ptich_bend_cuttof",
    "osc_1_mod_wheel",
    "osc_2_mod_wheel",
    "osc_3_mod_wheel",
    "mod_wheel_cutoff",
    "velocity_curve",
    "velocity_cutoff",
    "unused",
};

using namespace talvo;

// The ports that must carry the toggled property. The port test compares membership here with the
// property in both directions, so a switch that lacks it fails, and so does a port that has it
// without being listed.
const std::set<int> kToggles = {kOsc1OnOff, kOsc2OnOff,       kOsc3OnOff,   kLfo1Mode, kNoiseOnOff,
                                kLfo2Mode,  kPortamentoOnOff, kTriggerMode, kDcfNorm};

// A parameter with named steps. The points are compared as a whole vector, so their order, exact
// values and labels all count.
struct Choice {
    int parameter;
    std::vector<std::pair<float, std::string>> points;
};
// Steps are spread evenly over 0..1: five waveforms lie 1/4 apart, three curves 1/2 apart. Such
// fractions are exact in a float, which lets the tests compare them with plain equality. A new
// entry must also be an enumeration in the bundle, since the two sets are compared.
const Choice kChoices[] = {
    {kOsc1Waveform, {{0.0f, "Saw"}, {1.0f, "Pulse"}}},
    {kOsc2Waveform, {{0.0f, "Saw"}, {1.0f, "Pulse"}}},
    {kOsc3Waveform, {{0.0f, "Saw"}, {1.0f, "Pulse"}}},
    {kLfo1Waveform, {{0.0f, "Sin"}, {0.25f, "Saw"}, {0.5f, "Tri"}, {0.75f, "Sqr"}, {1.0f, "Rnd"}}},
    {kLfo2Waveform, {{0.0f, "Sin"}, {0.25f, "Saw"}, {0.5f, "Tri"}, {0.75f, "Sqr"}, {1.0f, "Rnd"}}},
    {kDcfType, {{0.0f, "LP"}, {1.0f, "HP"}}},
    {kVelocityCurve, {{0.0f, "Off"}, {0.5f, "Lin"}, {1.0f, "Log"}}},
};

// Matches whole strings, so a property has to be given as its full URI.
bool has(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// GoogleTest builds a new fixture for each test, so a program or parameter changed in one test
// does not carry over to the next. If the bundle does not load, the fatal assertion in SetUp keeps
// the test body from running with a null pointer.
class Lv2Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, kPluginUri, error);
        ASSERT_TRUE(bundle) << error;
        vst = test_support::startedPlugin();
    }
    std::unique_ptr<lv2host::Bundle> bundle;
    std::unique_ptr<host::Plugin> vst;
};

TEST_F(Lv2Bundle, PortsAreTheParametersInOrderThenMidiTheOutputsAndNotify) {
    const auto& ports = bundle->ports();
    // Fatal, because the fixed indices below reach port 64. With 61 parameters the ports are 0 to
    // 60 for the parameters, 61 for MIDI, 62 and 63 for audio and 64 for notify, 65 in all.
    ASSERT_EQ(ports.size(), std::size_t(kParameters + 4));
    // Program 0 has to be current before the loop, since the defaults are compared with what
    // getParameter answers at that moment.
    vst->dispatch(vst2::effSetProgram, 0, 0);
    for (int i = 0; i < kParameters; ++i) {
        SCOPED_TRACE("port " + std::to_string(i));
        const lv2host::PortDescription& port = ports[i];
        EXPECT_TRUE(port.control && port.input);
        EXPECT_EQ(port.symbol, kSymbols[i]) << "a changed symbol loses saved settings";
        const std::string name = vst->parameterName(i);
        // An LV2 port needs a name even where the plug-in answers an empty one, so the bundle puts
        // "Unused" there.
        EXPECT_EQ(port.name, name.empty() ? "Unused" : name);
        EXPECT_EQ(port.minimum, 0.0f);
        EXPECT_EQ(port.maximum, 1.0f);
        // Exact equality: the decimal text in the bundle must read back as the very float the
        // plug-in holds, so a default written with too few digits fails.
        EXPECT_EQ(port.defaultValue, vst->getParameter(i)) << "program 0's value";
        EXPECT_EQ(has(port.properties, LV2_CORE__toggled), kToggles.count(i) == 1);
        const bool placeholder = i == kVersionPlaceholder;
        // Also checked both ways: the placeholder must be hidden from generic interfaces, and no
        // other parameter may be.
        EXPECT_EQ(has(port.properties, LV2_PORT_PROPS__notOnGUI), placeholder);
    }
    EXPECT_TRUE(ports[61].atom && ports[61].input);
    EXPECT_EQ(ports[61].symbol, "midi_in");
    // Last, so that no port before it moves: where the tuning's patch messages are answered.
    EXPECT_TRUE(ports[64].atom && !ports[64].input);
    EXPECT_EQ(ports[64].symbol, "notify");
    EXPECT_EQ(ports[64].designation, LV2_CORE__control);
}

// Hosts connect outputs by index, left first, or by their designations in the stereo group. The
// plug-in labels its output 0 R and its output 1 L (both carry the same samples); each port keeps
// the symbol of its label, which sessions know it by.
TEST_F(Lv2Bundle, TheOutputsAreTheStereoGroupsLeftAndRightInThatOrder) {
    const auto& ports = bundle->ports();
    ASSERT_EQ(ports.size(), std::size_t(kParameters + 4));
    const struct {
        int port, pluginOutput;
        const char *symbol, *designation;
    } outputs[] = {
        {62, 1, "talvo_l", LV2_PORT_GROUPS__left},
        {63, 0, "talvo_r", LV2_PORT_GROUPS__right},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.symbol);
        const lv2host::PortDescription& port = ports[output.port];
        EXPECT_TRUE(port.audio && !port.input);
        vst2::VstPinProperties properties{};
        // Asks for the pin by the plug-in's own output number, which runs opposite to the port
        // order: port 62 is compared with output 1, port 63 with output 0. An answer of 1 means
        // the properties were filled in, so the label below can be read.
        ASSERT_EQ(vst->dispatch(vst2::effGetOutputProperties, output.pluginOutput, 0, &properties),
                  1);
        EXPECT_EQ(port.name, properties.label);
        EXPECT_EQ(port.symbol, output.symbol);
        EXPECT_EQ(port.designation, output.designation);
        EXPECT_EQ(port.group, "urn:quillfen:talvo:output");
        LilvNode* outputClass = lilv_new_uri(bundle->world(), LV2_CORE__OutputPort);
        LilvNode* designation = lilv_new_uri(bundle->world(), output.designation);
        // Looks the port up as a host would that goes by designation and not by index. The result
        // belongs to the plug-in and is not freed; the two nodes are ours, and are freed before
        // the assertion so that a failure there does not leak them.
        const LilvPort* byDesignation =
            lilv_plugin_get_port_by_designation(bundle->plugin(), outputClass, designation);
        lilv_node_free(designation);
        lilv_node_free(outputClass);
        ASSERT_NE(byDesignation, nullptr);
        EXPECT_EQ(lilv_port_get_index(bundle->plugin(), byDesignation), std::uint32_t(output.port));
    }
    // The group must also be named as the plug-in's main output, and be the only one so named.
    EXPECT_EQ(bundle->pluginValues(LV2_PORT_GROUPS__mainOutput),
              std::vector<std::string>{"urn:quillfen:talvo:output"});
}

TEST_F(Lv2Bundle, ChoicesNameTheirStepsAsThePluginShowsThem) {
    const auto& ports = bundle->ports();
    // Gathered from the bundle alone and compared with the table at the end, so that a port marked
    // as an enumeration without an entry in kChoices is caught too.
    std::set<int> enumerations;
    for (int i = 0; i < kParameters; ++i)
        if (has(ports[i].properties, LV2_CORE__enumeration))
            enumerations.insert(i);
    std::set<int> expected;
    for (const Choice& choice : kChoices) {
        expected.insert(choice.parameter);
        EXPECT_EQ(ports[choice.parameter].scalePoints, choice.points) << choice.parameter;
        // Each point is a value the plug-in stores and names so (the curve has no value text).
        for (auto [value, label] : choice.points) {
            // Setting and reading back shows that the plug-in keeps the point unchanged. A step it
            // rounded to another value would make a host's menu disagree with the sound.
            vst->setParameter(choice.parameter, value);
            EXPECT_EQ(vst->getParameter(choice.parameter), value);
            if (choice.parameter != kVelocityCurve) {
                EXPECT_EQ(vst->parameterDisplay(choice.parameter), label);
            }
        }
    }
    EXPECT_EQ(enumerations, expected);
    // Ports outside the table, the switches included, must have no scale points.
    for (int i = 0; i < kParameters; ++i)
        if (!expected.count(i)) {
            EXPECT_TRUE(ports[i].scalePoints.empty()) << i;
        }
}

TEST_F(Lv2Bundle, TheSixtyFourProgramsArePresets) {
    const std::vector<lv2host::Preset> presets = bundle->presets();
    // Fatal, since the loop indexes all 64. Presets must also come in program order, as the URI
    // check below ties entry n to number n.
    ASSERT_EQ(presets.size(), 64u);
    for (int n = 0; n < 64; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        vst->dispatch(vst2::effSetProgram, 0, n);
        EXPECT_EQ(presets[n].uri, "urn:quillfen:talvo:preset:" + std::to_string(n));
        EXPECT_EQ(presets[n].label, vst->programName());
        // The count and the lookup of each symbol belong together: the lookups show that no
        // parameter is missing, the count that there is no value besides them.
        ASSERT_EQ(presets[n].values.size(), std::size_t(kParameters));
        for (int i = 0; i < kParameters; ++i)
            EXPECT_EQ(presets[n].values.at(kSymbols[i]), vst->getParameter(i)) << kSymbols[i];
    }
}

TEST_F(Lv2Bundle, DeclaresWhatItNeedsAndItsEditor) {
    // The whole list is compared, so a second required feature fails here. Hosts that lack a
    // required feature must not load the plug-in, so each addition shuts some out.
    EXPECT_EQ(bundle->pluginValues(LV2_CORE__requiredFeature),
              std::vector<std::string>{"http://lv2plug.in/ns/ext/urid#map"});
    EXPECT_TRUE(has(bundle->pluginValues(LV2_CORE__extensionData),
                    "http://lv2plug.in/ns/ext/options#interface"));
    // The collection is ours to free and owns the UI taken from it, so it is freed only at the end
    // of the test, after the last use of ui.
    LilvUIs* uis = lilv_plugin_get_uis(bundle->plugin());
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:quillfen:talvo:ui");
    LilvNode* x11 = lilv_new_uri(bundle->world(), LV2_UI__X11UI);
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    lilv_node_free(x11);
    const std::string binary = lilv_node_as_uri(lilv_ui_get_binary_uri(ui));
    // Only the end of the path is looked for, because the directory above the bundle depends on
    // where it was built.
    EXPECT_NE(binary.find("/talvo.lv2/talvo_lv2_ui.so"), std::string::npos) << binary;
    // The deprecated resize feature is not declared.
    lilv_world_load_resource(bundle->world(), lilv_ui_get_uri(ui));
    LilvNode* optional = lilv_new_uri(bundle->world(), LV2_CORE__optionalFeature);
    LilvNodes* uiFeatures =
        lilv_world_find_nodes(bundle->world(), lilv_ui_get_uri(ui), optional, nullptr);
    // Without this, an empty result would let the loop below pass without having compared
    // anything.
    EXPECT_GT(lilv_nodes_size(uiFeatures), 0u);
    LILV_FOREACH(nodes, n, uiFeatures)
    EXPECT_STRNE(lilv_node_as_uri(lilv_nodes_get(uiFeatures, n)), LV2_UI__resize);
    lilv_nodes_free(uiFeatures);
    lilv_node_free(optional);
    lilv_uis_free(uis);
}

TEST_F(Lv2Bundle, NamesItsLicenceAndSaysWhatItIs) {
    EXPECT_EQ(bundle->pluginValues("http://usefulinc.com/ns/doap#license"),
              std::vector<std::string>{"https://spdx.org/licenses/MIT"});
    const auto comments = bundle->pluginValues("http://www.w3.org/2000/01/rdf-schema#comment");
    // Fatal because comments[0] is read next. The text itself is free to change as long as it says
    // "synthesizer" and has no line break.
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_NE(comments[0].find("synthesizer"), std::string::npos) << comments[0];
    EXPECT_EQ(comments[0].find('\n'), std::string::npos) << "one line";
}

} // namespace
