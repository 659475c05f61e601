// The editor calls of the VST 2 protocol on the built plug-in file, loaded as a host loads it.
#include "host/host.h"
#include "params/param_id.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using talvo::kVolume;
using test_support::pluginLibrary;

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return void and cannot stand in a
// function with a result. A failed creation therefore comes back as null, and each test must check
// the pointer before using it.
std::unique_ptr<host::Plugin> startedPlugin() {
    std::string error;
    auto plugin = host::Plugin::create(pluginLibrary(), host::HostConfig{}, error);
    EXPECT_TRUE(plugin) << error;
    if (plugin)
        plugin->start(44100.0f, 512);
    return plugin;
}

// The two four-character codes travel in the index and value arguments and the distance in the
// float argument; the result is the plug-in's own answer, 0 when no knob took the turn.
vst2::VstIntPtr wheel(host::Plugin& plugin, float distance) {
    constexpr vst2::VstInt32 selector = vst2::fourCharCode('s', 't', 'C', 'A');
    constexpr vst2::VstInt32 value = vst2::fourCharCode('W', 'h', 'e', 'e');
    return plugin.dispatch(vst2::effVendorSpecific, selector, value, nullptr, distance);
}

// An ASSERT that fails here leaves only this helper, so the calling test goes on. The rectangle
// starts as null so that an answer of 1 without a stored pointer is caught before it is read.
void expectRect(host::Plugin& plugin) {
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(plugin.dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 580);
    EXPECT_EQ(rect->right, 640);
}

TEST(EditorProtocol, RectIsAnsweredBeforeTheFirstOpenAndWhileOpen) {
    auto plugin = startedPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->effect()->flags & vst2::effFlagsHasEditor);
    expectRect(*plugin);
    // With no place to store the pointer the call must answer 0.
    EXPECT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, nullptr), 0);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    expectRect(*plugin);
    plugin->dispatch(vst2::effEditClose);
    expectRect(*plugin);
}

TEST(EditorProtocol, OpenIdleCloseRepeatAndInterleaveAcrossInstances) {
    auto first = startedPlugin();
    auto second = startedPlugin();
    ASSERT_TRUE(first && second);
    // Even rounds close the second editor first, odd rounds the first, so each instance gets to
    // outlive the other's panel.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(first->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
        ASSERT_EQ(second->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
        first->dispatch(vst2::effEditIdle);
        second->dispatch(vst2::effEditIdle);
        // Host automation and a program change while open reach the panel at the next idle.
        first->setParameter(kVolume, 0.1f * float(round));
        second->dispatch(vst2::effSetProgram, 0, round + 3);
        (round % 2 ? first : second)->dispatch(vst2::effEditClose);
        // One of these two idles reaches an editor that has just closed, the other a panel still
        // open.
        first->dispatch(vst2::effEditIdle);
        second->dispatch(vst2::effEditIdle);
        (round % 2 ? second : first)->dispatch(vst2::effEditClose);
    }
    // Closing twice, idling while closed and closing the plug-in with its editor open.
    first->dispatch(vst2::effEditClose);
    first->dispatch(vst2::effEditIdle);
    ASSERT_EQ(second->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    ASSERT_EQ(second->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1); // again, without a close
    second->close();
    // The remaining instance must still open after the other has gone with its editor open.
    ASSERT_EQ(first->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    first->dispatch(vst2::effEditIdle);
}

TEST(EditorProtocol, WheelAnswersZeroWhenNoKnobTakesIt) {
    auto plugin = startedPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(wheel(*plugin, 1.0f), 0); // closed
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    // Drops the calls recorded during opening, so the count below covers the wheel turn alone.
    plugin->clearCalls();
    EXPECT_EQ(wheel(*plugin, 1.0f), 0); // the pointer is on the bare panel corner
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterAutomate), 0);
    plugin->dispatch(vst2::effEditClose);
}

// Nothing is checked inside the loop: the test passes if the plug-in survives all 36 pairs of
// index and value and the editor opens again.
TEST(EditorProtocol, OddParameterValuesWhileOpenLeaveThePanelWorking) {
    auto plugin = startedPlugin();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -1.0f, 2.0f};
    // Parameters run from 0 to 60, so -1, 61 and 100000 fall outside on either side.
    for (int index : {-1, 0, 2, 5, 30, 50, 60, 61, 100000})
        for (float v : odd) {
            plugin->setParameter(index, v);
            // Idling after each change lets the panel meet every odd value before the next one
            // replaces it.
            plugin->dispatch(vst2::effEditIdle);
        }
    plugin->dispatch(vst2::effEditClose);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, nullptr), 1);
    plugin->dispatch(vst2::effEditIdle);
    plugin->dispatch(vst2::effEditClose);
}

} // namespace
