// The X11 back end in a real window: a host window of our own on the display, a frame as its
// child, real pointer and key input through xdotool, and screenshots compared with the surface.
#include "gui_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace gui;
using namespace guitest;

namespace {

constexpr int kW = 200, kH = 150;

class X11Test : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
        XSelectInput(display, host, StructureNotifyMask);
        XMapWindow(display, host);
        for (XEvent e;;) {
            XNextEvent(display, &e);
            if (e.type == MapNotify)
                break;
        }
    }
    void TearDown() override {
        if (display) {
            XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
        GuiTest::TearDown();
    }

    // Lets the frame handle its events for a while.
    static void pump(CFrame& frame, int milliseconds = 150) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            frame.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void xdotool(const std::string& arguments) {
        std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The window's pixels equal the surface's (retried while the server catches up).
    void expectScreenMatchesSurface(CFrame& frame) {
        Window child = Window(frame.getNativeWindow());
        int mismatches = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            pump(frame, 50);
            XImage* shot = XGetImage(display, child, 0, 0, kW, kH, AllPlanes, ZPixmap);
            ASSERT_NE(shot, nullptr);
            mismatches = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    mismatches += (XGetPixel(shot, x, y) & 0xffffff) != frame.getPixel(x, y);
            XDestroyImage(shot);
            if (mismatches == 0)
                return;
        }
        EXPECT_EQ(mismatches, 0) << "screen pixels differ from the surface";
    }

    Display* display = nullptr;
    Window host = 0;
};

TEST_F(X11Test, RealClicksDragsKeysAndWheelReachTheViewsAndTheScreenShowsTheSurface) {
    CAnimKnob::setKnobMode(kLinearMode);
    RecordingFrame frame(log, kW, kH, reinterpret_cast<void*>(host));
    ASSERT_TRUE(frame.hasPlatformWindow());
    Window child = Window(frame.getNativeWindow());
    std::string win = " --window " + std::to_string(child) + " ";

    Bytes panel =
        makeBmp24(kW, kH, [](int x, int y) { return CPixel((x * 5) << 16 | (y * 3) << 8 | 0x40); });
    CBitmap* background = new CBitmap(panel.data(), panel.size());
    frame.setBackground(background);
    background->forget();
    Bytes knobStrip = makeStrip(40, 30, 32);
    CBitmap* knobBitmap = new CBitmap(knobStrip.data(), knobStrip.size());
    auto* knob = new CAnimKnob(CRect(20, 20, 60, 50), &listener, 45, 32, 30, knobBitmap);
    knobBitmap->forget();
    knob->setValue(0.5f);
    frame.addView(knob);
    Bytes faces = makeStrip(25, 15, 2);
    CBitmap* faceBitmap = new CBitmap(faces.data(), faces.size());
    auto* button = new COnOffButton(CRect(100, 20, 125, 35), &listener, 5, faceBitmap);
    faceBitmap->forget();
    frame.addView(button);
    auto* field =
        new CTextEdit(CRect(100, 80, 160, 95), &listener, 2, "0", nullptr, kSunkenFrameStyle);
    frame.addView(field);
    pump(frame);
    expectScreenMatchesSurface(frame);

    xdotool("mousemove" + win + "112 27 click 1");
    pump(frame);
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(log, (Log{"change 5 1.0000"}));

    log.clear();
    xdotool("mousemove" + win + "40 35 mousedown 1 mousemove" + win + "40 25 mousemove" + win +
            "40 15 mouseup 1");
    pump(frame);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "begin 45");
    EXPECT_EQ(log.back(), "end 45");
    EXPECT_EQ(log[log.size() - 2], "change 45 0.6000");
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);

    log.clear();
    xdotool("mousemove" + win + "40 35 click 4");
    pump(frame);
    EXPECT_EQ(log, (Log{"change 45 0.7000"}));

    log.clear();
    xdotool("mousemove" + win + "130 87 click 1");
    pump(frame);
    ASSERT_TRUE(field->isEditing());
    xdotool("type 12");
    xdotool("key Return");
    pump(frame);
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(field->getText(), "12");
    EXPECT_EQ(log, (Log{"change 2 0.0000"}));

    expectScreenMatchesSurface(frame);
}

// Hosts may destroy their window before closing the editor: no X error may end the process.
TEST_F(X11Test, HostWindowDestroyedFirstIsHarmless) {
    auto* frame = new RecordingFrame(log, kW, kH, reinterpret_cast<void*>(host));
    ASSERT_TRUE(frame->hasPlatformWindow());
    frame->addView(new CTextEdit(CRect(0, 0, 50, 20), &listener, 1, "x"));
    pump(*frame);
    XDestroyWindow(display, host);
    XSync(display, False);
    host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    pump(*frame);
    frame->onMouseDown(CPoint(10, 10), kLButton); // asks for keyboard focus on a dead window
    frame->redraw();
    delete frame;
    // A window id that was never valid gives a headless frame.
    RecordingFrame orphan(log, kW, kH, reinterpret_cast<void*>(std::uintptr_t(0x7ffffff)));
    EXPECT_FALSE(orphan.hasPlatformWindow());
}

} // namespace
