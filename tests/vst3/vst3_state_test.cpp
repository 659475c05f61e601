// The component's state: saved from one instance and loaded into a second, which then renders
// the same; the controller follows it; anything but a whole state of this layout is refused
// with the instance untouched.
#include "tests/support/tuning_files.h"
#include "tests/vst3/vst3_fixture.h"

namespace {

using namespace vst3_test;
using clap_test::sameRender;

constexpr vst2::VstInt32 kTuningSelector = 0x546C5475; // 'TlTu'

// An instance the phrase has left somewhere other than its defaults, and its state.
std::vector<std::uint8_t> playedState(host::Vst3Instance& instance) {
    renderVst3(instance, clap_test::fixedPhrase());
    host::MemoryStream stream;
    stream.setChunk(100); // the plug-in writes in pieces when the stream takes pieces
    EXPECT_EQ(instance.component()->getState(&stream), vst3::kResultOk);
    return stream.bytes();
}

TEST(Vst3State, ASecondInstanceLoadsTheStateAndRendersTheSame) {
    auto first = runningInstance();
    const std::vector<std::uint8_t> state = playedState(*first);
    ASSERT_FALSE(state.empty());

    auto second = makeInstance();
    host::MemoryStream stream(state);
    stream.setChunk(7);
    ASSERT_EQ(second->component()->setState(&stream), vst3::kResultOk);
    stream.rewind();
    EXPECT_EQ(second->controller()->setComponentState(&stream), vst3::kResultOk);
    for (vst3::ParamID id = 0; id < 61; ++id)
        EXPECT_EQ(second->controller()->getParamNormalized(id),
                  first->controller()->getParamNormalized(id))
            << id;
    ASSERT_TRUE(second->start(kRate, vst3::int32(kMaxBlock)));

    // The plug-in file with the same program and values plays as the loaded instance does.
    auto vst2 = test_support::makePlugin();
    vst2->start(float(kRate), std::int32_t(kMaxBlock));
    vst2->dispatch(vst2::effSetProgram, 0, state[5]);
    for (vst3::ParamID id = 0; id < 60; ++id)
        vst2->setParameter(std::int32_t(id), float(first->controller()->getParamNormalized(id)));
    const clap_test::Phrase phrase = clap_test::fixedPhrase();
    const Render loaded = renderVst3(*second, phrase);
    EXPECT_GT(clap_test::peak(loaded), 0.05f);
    EXPECT_TRUE(sameRender(loaded, clap_test::renderVst2(*vst2, phrase)));

    host::MemoryStream again;
    ASSERT_EQ(second->component()->getState(&again), vst3::kResultOk);
    EXPECT_EQ(again.bytes(), state);
}

TEST(Vst3State, AnythingButAWholeStateIsRefused) {
    auto source = runningInstance();
    const std::vector<std::uint8_t> state = playedState(*source);
    auto instance = makeInstance();
    host::MemoryStream before;
    ASSERT_EQ(instance->component()->getState(&before), vst3::kResultOk);

    std::vector<std::vector<std::uint8_t>> bad;
    bad.emplace_back();                                      // empty
    bad.emplace_back(state.begin(), state.end() - 1);        // truncated
    bad.push_back(state), bad.back().push_back(0);           // one byte too many
    bad.push_back(state), bad.back()[0] = 'X';               // another plug-in's
    bad.push_back(state), bad.back()[4] = 2;                 // tuned, without its tuning
    bad.push_back(state), bad.back()[4] = 3;                 // another version
    bad.push_back(state), bad.back()[5] = 64;                // no such program
    bad.push_back(state), bad.back()[30 + 4 * 3 + 3] = 0x7F; // a value that is NaN
    bad.back()[30 + 4 * 3 + 2] = 0xC0;
    bad.push_back(tuning_files::tunedState(state, "not a scale\n")); // a tuning refused
    bad.push_back(tuning_files::tunedState(state, tuning_files::justPayload(), 1 << 20));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        host::MemoryStream stream(bad[i]);
        EXPECT_NE(instance->component()->setState(&stream), vst3::kResultOk) << i;
        stream.rewind();
        EXPECT_NE(instance->controller()->setComponentState(&stream), vst3::kResultOk) << i;
    }
    EXPECT_NE(instance->component()->setState(nullptr), vst3::kResultOk);
    EXPECT_NE(instance->component()->getState(nullptr), vst3::kResultOk);
    host::MemoryStream after;
    ASSERT_EQ(instance->component()->getState(&after), vst3::kResultOk);
    EXPECT_EQ(after.bytes(), before.bytes());
}

std::vector<std::uint8_t> stateOf(host::Vst3Instance& instance) {
    host::MemoryStream stream;
    EXPECT_EQ(instance.component()->getState(&stream), vst3::kResultOk);
    return stream.bytes();
}

bool setState(host::Vst3Instance& instance, const std::vector<std::uint8_t>& state) {
    host::MemoryStream stream(state);
    stream.setChunk(7);
    return instance.component()->setState(&stream) == vst3::kResultOk;
}

// A scale the state carries plays as the plug-in file plays that scale, in a second instance too;
// the untuned layout returns an instance to equal temperament and is saved as it was.
TEST(Vst3State, AScaleInTheStatePlaysInASecondInstanceAndAnOldStateIsEqualTemperament) {
    auto source = runningInstance();
    const std::vector<std::uint8_t> untuned = playedState(*source);
    const std::string payload = tuning_files::justPayload();
    const std::vector<std::uint8_t> tuned = tuning_files::tunedState(untuned, payload);

    auto first = makeInstance();
    ASSERT_TRUE(setState(*first, tuned));
    const std::vector<std::uint8_t> saved = stateOf(*first);
    EXPECT_EQ(saved, tuned);
    auto second = makeInstance();
    ASSERT_TRUE(setState(*second, saved));
    host::MemoryStream controllerStream(saved);
    EXPECT_EQ(second->controller()->setComponentState(&controllerStream), vst3::kResultOk);
    EXPECT_EQ(stateOf(*second), tuned);
    auto retuned = makeInstance();
    ASSERT_TRUE(setState(*retuned, tuned) && setState(*retuned, untuned));
    EXPECT_EQ(stateOf(*retuned), untuned);
    for (auto* instance : {first.get(), second.get(), retuned.get()})
        ASSERT_TRUE(instance->start(kRate, vst3::int32(kMaxBlock)));

    const auto vst2With = [&](const std::string& tuning) {
        auto vst2 = test_support::makePlugin();
        vst2->start(float(kRate), std::int32_t(kMaxBlock));
        vst2->dispatch(vst2::effSetProgram, 0, untuned[5]);
        for (vst3::ParamID id = 0; id < 60; ++id)
            vst2->setParameter(std::int32_t(id),
                               float(source->controller()->getParamNormalized(id)));
        EXPECT_EQ(vst2->dispatch(vst2::effVendorSpecific, kTuningSelector,
                                 vst2::VstIntPtr(tuning.size()), const_cast<char*>(tuning.data())),
                  1);
        return vst2;
    };
    const clap_test::Phrase phrase = clap_test::fixedPhrase();
    const Render tunedRender = renderVst3(*first, phrase);
    EXPECT_GT(clap_test::peak(tunedRender), 0.05f);
    EXPECT_TRUE(sameRender(tunedRender, clap_test::renderVst2(*vst2With(payload), phrase)));
    EXPECT_TRUE(sameRender(renderVst3(*second, phrase), tunedRender));
    const Render plainRender = renderVst3(*retuned, phrase);
    EXPECT_FALSE(sameRender(plainRender, tunedRender));
    EXPECT_TRUE(sameRender(plainRender, clap_test::renderVst2(*vst2With(""), phrase)));
}

} // namespace
