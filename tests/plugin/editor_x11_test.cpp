// The built plug-in file, loaded through the host library, opens its editor in a real X11
// window of ours; xdotool gives it a real click on a switch and a real drag on a knob.
#include "host/host.h"
#include "params/param_id.h"
#include "tests/support/poll_until.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using talvo::kOsc1OnOff;
using talvo::kVolume;
using test_support::xdotool;

class EditorX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = host::Library::open(TALVO_PLUGIN_PATH, error);
        ASSERT_TRUE(library) << error;
        plugin = host::Plugin::create(*library, host::HostConfig{}, error);
        ASSERT_TRUE(plugin) << error;
        plugin->start(44100.0f, 512);

        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        window = test_support::openMappedWindow(display, 640, 580);
    }
    void TearDown() override {
        if (plugin)
            plugin->dispatch(vst2::effEditClose);
        plugin.reset();
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // The host's idle calls, as a host's timer makes them, until `done` holds.
    template <class Done> bool idleUntil(Done done) {
        return test_support::pollUntil([&] { plugin->dispatch(vst2::effEditIdle); }, done);
    }
    bool called(vst2::VstInt32 opcode, vst2::VstInt32 index) const {
        for (const host::HostCall& call : plugin->calls())
            if (call.opcode == opcode && call.index == index)
                return true;
        return false;
    }

    std::string at(int x, int y) const { return test_support::pointerAt(window, x, y); }

    // The red of the colour on screen at a point of the editor (the child window covers ours).
    int screenRed(int x, int y) { return test_support::screenRed(display, window, x, y); }

    std::unique_ptr<host::Library> library;
    std::unique_ptr<host::Plugin> plugin;
    Display* display = nullptr;
    Window window = 0;
};

TEST_F(EditorX11Test, RealClickOnASwitchAndRealDragOnAKnobReachTheHost) {
    plugin->setParameter(kOsc1OnOff, 1.0f);
    plugin->setParameter(kVolume, 0.5f);
    plugin->dispatch(vst2::effSetEditKnobMode, 0, 2); // vertical drags
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);

    // The lit Osc 1 face, then a click on its switch: automation of 5 with 0, and a dark face.
    const int faceX = 250, faceY = 240; // on the button face
    EXPECT_TRUE(idleUntil([&] { return screenRed(faceX, faceY) > 200; }))
        << "the face is not lit on the screen";
    plugin->clearCalls();
    xdotool(at(244, 240) + "click 1");
    EXPECT_TRUE(idleUntil([&] {
        return plugin->countCalls(vst2::audioMasterAutomate) > 0 && screenRed(faceX, faceY) < 100;
    })) << "the face did not go dark";
    ASSERT_EQ(plugin->countCalls(vst2::audioMasterAutomate), 1);
    bool sentZero = false;
    for (const host::HostCall& call : plugin->calls())
        if (call.opcode == vst2::audioMasterAutomate)
            sentZero = call.index == kOsc1OnOff && call.opt == 0.0f;
    EXPECT_TRUE(sentZero);
    EXPECT_EQ(plugin->getParameter(kOsc1OnOff), 0.0f);

    // A drag up on Volume: beginEdit 45, its automation rising, endEdit 45.
    plugin->clearCalls();
    xdotool(at(608, 58) + "mousedown 1" + at(608, 48) + at(608, 38) + "mouseup 1");
    EXPECT_TRUE(idleUntil([&] { return called(vst2::audioMasterEndEdit, kVolume); }))
        << "the drag did not end";
    std::vector<host::HostCall> bracket;
    for (const host::HostCall& call : plugin->calls())
        if (call.opcode == vst2::audioMasterBeginEdit || call.opcode == vst2::audioMasterEndEdit ||
            call.opcode == vst2::audioMasterAutomate)
            bracket.push_back(call);
    ASSERT_GE(bracket.size(), 3u);
    EXPECT_EQ(bracket.front().opcode, vst2::audioMasterBeginEdit);
    EXPECT_EQ(bracket.front().index, kVolume);
    EXPECT_EQ(bracket.back().opcode, vst2::audioMasterEndEdit);
    EXPECT_EQ(bracket.back().index, kVolume);
    float last = 0.5f;
    for (std::size_t i = 1; i + 1 < bracket.size(); ++i) {
        EXPECT_EQ(bracket[i].opcode, vst2::audioMasterAutomate);
        EXPECT_EQ(bracket[i].index, kVolume);
        EXPECT_GT(bracket[i].opt, last);
        last = bracket[i].opt;
    }
    EXPECT_FLOAT_EQ(plugin->getParameter(kVolume), 0.6f);
}

} // namespace
