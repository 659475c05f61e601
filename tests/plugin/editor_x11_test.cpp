// The built plug-in file, loaded through the host library, opens its editor in a real X11
// window of ours; xdotool gives it a real click on a switch and a real drag on a knob.
#include "host/host.h"
#include "params/param_id.h"
#include "tests/support/picture_checks.h"
#include "tests/support/png_file.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_config.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        if (display && resourcesChanged)
            test_support::setDesktopResources(display, "");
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
    bool resourcesChanged = false;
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

// A desktop at 192 dpi: the size query answers 1280 x 1160, the window shows the 100 % picture at
// twice the size (2 x 2 blocks average to docs/editor.png within the error of redrawn text), and
// clicks and drags at the doubled coordinates reach the same controls.
TEST_F(EditorX11Test, At192DpiThePanelIsTwiceTheSizeAndInputHitsTheSameControls) {
    test_support::setDesktopResources(display, "Xft.antialias:\t1\nXft.dpi:\t192\n");
    resourcesChanged = true;
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1280);
    EXPECT_EQ(rect->bottom - rect->top, 1160);
    XResizeWindow(display, window, 1280, 1160);
    XSync(display, False);

    plugin->dispatch(vst2::effSetProgram, 0, 0);
    plugin->dispatch(vst2::effSetEditKnobMode, 0, 2); // vertical drags
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);

    std::vector<std::uint32_t> small;
    int width = 0, height = 0;
    ASSERT_TRUE(test_support::readPng(TALVO_EDITOR_GOLDEN, small, width, height));
    // A 16-bit screen rounds each channel by up to 4 more.
    const bool trueColour = DefaultDepth(display, DefaultScreen(display)) >= 24;
    const double meanBound = trueColour ? 3.0 : 6.0;
    test_support::HalfSizeDifference d;
    EXPECT_TRUE(idleUntil([&] {
        const std::vector<std::uint32_t> shown =
            test_support::screenPicture(display, window, 1280, 1160);
        if (shown.size() != 1280u * 1160u)
            return false;
        d = test_support::halfSizeDifference(shown.data(), 1280, small.data(), width, height);
        return d.meanAbsolute < meanBound && d.shareNear > 0.96;
    })) << "the screen does not show the panel at twice the size";
    EXPECT_LT(d.meanAbsolute, meanBound);
    EXPECT_GT(d.shareNear, 0.96);

    // The Osc 1 switch at (244, 240) of the 100 % panel, clicked at (488, 480).
    plugin->setParameter(kOsc1OnOff, 1.0f);
    plugin->setParameter(kVolume, 0.5f);
    EXPECT_TRUE(idleUntil([&] { return screenRed(500, 480) > 200; })) << "the face is not lit";
    plugin->clearCalls();
    xdotool(at(488, 480) + "click 1");
    EXPECT_TRUE(idleUntil([&] {
        return plugin->countCalls(vst2::audioMasterAutomate) > 0 && screenRed(500, 480) < 100;
    })) << "the face did not go dark";
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterAutomate), 1);
    EXPECT_EQ(plugin->getParameter(kOsc1OnOff), 0.0f);

    // Volume at (608, 58), dragged up by 40 screen pixels: 20 of the panel's, as at 100 %.
    plugin->clearCalls();
    xdotool(at(1216, 116) + "mousedown 1" + at(1216, 96) + at(1216, 76) + "mouseup 1");
    EXPECT_TRUE(idleUntil([&] { return called(vst2::audioMasterEndEdit, kVolume); }))
        << "the drag did not end";
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterBeginEdit), 1);
    EXPECT_EQ(plugin->countCalls(vst2::audioMasterEndEdit), 1);
    EXPECT_FLOAT_EQ(plugin->getParameter(kVolume), 0.6f);
}

// The zoom menu on the logo: a right-click opens it, a click on 150 % asks the host for a 960 x
// 870 window through audioMasterSizeWindow, the panel is drawn at 150 % in it, and the choice is
// saved and used by the next editor, before any desktop scale.
TEST_F(EditorX11Test, TheZoomMenuResizesThroughTheHostAndIsRemembered) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    plugin->setParameter(kOsc1OnOff, 1.0f);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    EXPECT_TRUE(idleUntil([&] { return screenRed(250, 240) > 200; })) << "the panel is not shown";

    // The menu's top-left corner where the logo was clicked: items of 18 pixels from y 61, the
    // unmarked ones filled with red 40.
    xdotool(at(300, 60) + "click 3");
    EXPECT_TRUE(idleUntil([&] { return std::abs(screenRed(303, 105) - 40) <= 4; }))
        << "no menu on the screen";
    plugin->clearCalls();
    xdotool(at(332, 106) + "click 1");
    EXPECT_TRUE(idleUntil([&] { return plugin->countCalls(vst2::audioMasterSizeWindow) > 0; }))
        << "no resize request";
    ASSERT_EQ(plugin->countCalls(vst2::audioMasterSizeWindow), 1);
    for (const host::HostCall& call : plugin->calls())
        if (call.opcode == vst2::audioMasterSizeWindow) {
            EXPECT_EQ(call.index, 960);
            EXPECT_EQ(call.value, 870);
        }
    XResizeWindow(display, window, 960, 870);
    XSync(display, False);
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 960);
    EXPECT_EQ(rect->bottom - rect->top, 870);
    // The Osc 1 face, lit, at 1.5 times its place; the menu gone.
    EXPECT_TRUE(idleUntil([&] { return screenRed(375, 360) > 200; }))
        << "the panel is not drawn at 150 %";
    EXPECT_EQ(config.settings(), "scale=150\n");

    // A new editor, on a desktop at 200 %: the user's 150 % first.
    plugin->dispatch(vst2::effEditClose);
    test_support::setDesktopResources(display, "Xft.dpi:\t192\n");
    resourcesChanged = true;
    std::string error;
    auto next = host::Plugin::create(*library, host::HostConfig{}, error);
    ASSERT_TRUE(next) << error;
    rect = nullptr;
    ASSERT_EQ(next->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 960);
    EXPECT_EQ(rect->bottom - rect->top, 870);
}

// A host that refuses the resize: the open panel keeps its size (and the host is asked only
// once); the choice is still saved and gives the size of the next open.
TEST_F(EditorX11Test, AZoomTheHostRefusesKeepsThePanelsSizeUntilTheNextOpen) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    std::string error;
    host::HostConfig refusing;
    refusing.acceptSizeWindow = false;
    plugin = host::Plugin::create(*library, refusing, error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    xdotool(at(300, 60) + "click 3");
    EXPECT_TRUE(idleUntil([&] { return std::abs(screenRed(303, 105) - 40) <= 4; }))
        << "no menu on the screen";
    xdotool(at(332, 142) + "click 1"); // 200 %
    EXPECT_TRUE(idleUntil([&] { return plugin->countCalls(vst2::audioMasterSizeWindow) > 0; }))
        << "no resize request";
    EXPECT_TRUE(idleUntil([&] { return std::abs(screenRed(303, 105) - 40) > 4; }))
        << "the menu stays";
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 640);
    EXPECT_EQ(rect->bottom - rect->top, 580);
    EXPECT_EQ(config.settings(), "scale=200\n");
    plugin->dispatch(vst2::effEditClose);
    ASSERT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 1280);
    EXPECT_EQ(rect->bottom - rect->top, 1160);
}

} // namespace
