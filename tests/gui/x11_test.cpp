// The X11 back end in a real window: a host window of our own on the display, a frame as its
// child, real pointer and key input through xdotool, and screenshots compared with the surface.
// Every wait is for a condition, with a budget generous enough for a loaded machine.
#include "tests/support/gui_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using namespace gui;
using namespace guitest;

namespace {

constexpr int kW = 200, kH = 150;
constexpr auto kBudget = std::chrono::seconds(10);

// Errors on the test's own connection (and on any display that is not the frame's).
int otherErrors = 0;
int countOtherErrors(Display*, XErrorEvent*) {
    ++otherErrors;
    return 0;
}

struct Panel {
    CAnimKnob* knob;
    COnOffButton* button;
    CTextEdit* field;
};

// The same few views on a frame in a window or on a headless one.
Panel buildPanel(CFrame& frame, CControlListener* listener) {
    Bytes panel =
        makeBmp24(kW, kH, [](int x, int y) { return CPixel((x * 5) << 16 | (y * 3) << 8 | 0x40); });
    CBitmap* background = new CBitmap(panel.data(), panel.size());
    frame.setBackground(background);
    background->forget();
    Bytes knobStrip = makeStrip(40, 30, 32);
    CBitmap* knobBitmap = new CBitmap(knobStrip.data(), knobStrip.size());
    auto* knob = new CAnimKnob(CRect(20, 20, 60, 50), listener, 45, 32, 30, knobBitmap);
    knobBitmap->forget();
    knob->setValue(0.5f);
    frame.addView(knob);
    Bytes faces = makeStrip(25, 15, 2);
    CBitmap* faceBitmap = new CBitmap(faces.data(), faces.size());
    auto* button = new COnOffButton(CRect(100, 20, 125, 35), listener, 5, faceBitmap);
    faceBitmap->forget();
    frame.addView(button);
    auto* field =
        new CTextEdit(CRect(100, 80, 160, 95), listener, 2, "0", nullptr, kSunkenFrameStyle);
    frame.addView(field);
    return {knob, button, field};
}

class X11Test : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        previousHandler = XSetErrorHandler(&countOtherErrors);
        otherErrors = 0;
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
            XSync(display, False);
            XErrorHandler ours = XSetErrorHandler(previousHandler);
            EXPECT_EQ(ours, &countOtherErrors) << "the frame left an error handler installed";
            XCloseDisplay(display);
        }
        GuiTest::TearDown();
    }

    // Lets the frame handle its events until the condition holds; false when it never did.
    static bool pumpUntil(CFrame& frame, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + kBudget;
        do {
            frame.idle();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        frame.idle();
        return done();
    }

    static void xdotool(const std::string& arguments) {
        std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Pixels of the frame's window that differ from the reference surface (the frame's own
    // when none is given). A channel of fewer than 8 bits may be off by half of its step.
    int screenMismatches(CFrame& frame, const CFrame* reference = nullptr) {
        if (!reference)
            reference = &frame;
        Window child = Window(frame.getNativeWindow());
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, child, &attributes))
            return kW * kH;
        const unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                                        attributes.visual->blue_mask};
        XImage* shot = XGetImage(display, child, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (!shot)
            return kW * kH;
        int mismatches = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                unsigned long screen = XGetPixel(shot, x, y);
                CPixel want = reference->getPixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    unsigned long mask = masks[c];
                    int shift = 0;
                    while (mask && !(mask & 1)) {
                        mask >>= 1;
                        ++shift;
                    }
                    double max = double(mask ? mask : 1);
                    double got = double((screen >> shift) & mask) * 255.0 / max;
                    double expected = double((want >> (16 - 8 * c)) & 255);
                    if (std::fabs(got - expected) > 255.0 / (2.0 * max) + 1e-9) {
                        ++mismatches;
                        break;
                    }
                }
            }
        XDestroyImage(shot);
        return mismatches;
    }

    // The window's pixels equal the surface's (once the server has caught up).
    void expectScreenMatchesSurface(CFrame& frame, const CFrame* reference = nullptr) {
        EXPECT_TRUE(pumpUntil(frame, [&] { return screenMismatches(frame, reference) == 0; }))
            << screenMismatches(frame, reference) << " screen pixels differ from the surface";
    }

    bool hasKeyboardFocus(CFrame& frame) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == Window(frame.getNativeWindow());
    }

    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    Window host = 0;
};

TEST_F(X11Test, RealClicksDragsKeysAndWheelReachTheViewsAndTheScreenShowsTheSurface) {
    CAnimKnob::setKnobMode(kLinearMode);
    RecordingFrame frame(log, kW, kH, reinterpret_cast<void*>(host));
    ASSERT_TRUE(frame.hasPlatformWindow());
    Window child = Window(frame.getNativeWindow());
    std::string win = " --window " + std::to_string(child) + " ";

    auto [knob, button, field] = buildPanel(frame, &listener);
    expectScreenMatchesSurface(frame);

    xdotool("mousemove" + win + "112 27 click 1");
    EXPECT_TRUE(pumpUntil(frame, [&] { return !log.empty(); }));
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(log, (Log{"change 5 1.0000"}));

    log.clear();
    xdotool("mousemove" + win + "40 35 mousedown 1 mousemove" + win + "40 25 mousemove" + win +
            "40 15 mouseup 1");
    EXPECT_TRUE(pumpUntil(frame, [&] { return !log.empty() && log.back() == "end 45"; }));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "begin 45");
    EXPECT_EQ(log[log.size() - 2], "change 45 0.6000");
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);

    log.clear();
    xdotool("mousemove" + win + "40 35 click 4");
    EXPECT_TRUE(pumpUntil(frame, [&] { return !log.empty(); }));
    EXPECT_EQ(log, (Log{"change 45 0.7000"}));

    log.clear();
    xdotool("mousemove" + win + "130 87 click 1");
    ASSERT_TRUE(pumpUntil(frame, [&] { return field->isEditing() && hasKeyboardFocus(frame); }))
        << "the edit box opens and takes the keyboard";
    xdotool("type 12");
    xdotool("key Return");
    EXPECT_TRUE(pumpUntil(frame, [&] { return !field->isEditing(); }));
    EXPECT_STREQ(field->getText(), "12");
    EXPECT_EQ(log, (Log{"change 2 0.0000"}));
    EXPECT_FALSE(hasKeyboardFocus(frame)) << "the keyboard is given back";

    // The keyboard moved elsewhere ends an edit too, taking the text.
    log.clear();
    xdotool("mousemove" + win + "130 87 click 1");
    ASSERT_TRUE(pumpUntil(frame, [&] { return field->isEditing() && hasKeyboardFocus(frame); }));
    xdotool("type 7");
    ASSERT_TRUE(pumpUntil(frame, [&] { return std::string(field->getEditText()) == "7"; }));
    xdotool("windowfocus " + std::to_string(host));
    EXPECT_TRUE(pumpUntil(frame, [&] { return !field->isEditing(); }));
    EXPECT_STREQ(field->getText(), "7");
    EXPECT_EQ(log, (Log{"change 2 0.0000"}));

    // The window shows what a headless frame with the same views and values draws.
    Log twinLog;
    RecordingFrame twin(twinLog, kW, kH);
    Panel same = buildPanel(twin, nullptr);
    same.knob->setValue(knob->getValue());
    same.button->setValue(button->getValue());
    same.field->setText(field->getText());
    twin.redraw();
    expectScreenMatchesSurface(frame, &twin);
    EXPECT_EQ(otherErrors, 0);
}

// A window laid over the frame and taken away again leaves its pixels on the screen unless the
// frame repaints what was exposed.
TEST_F(X11Test, ExposedAreasAreRepainted) {
    RecordingFrame frame(log, kW, kH, reinterpret_cast<void*>(host));
    ASSERT_TRUE(frame.hasPlatformWindow());
    buildPanel(frame, &listener);
    expectScreenMatchesSurface(frame);
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 120, 90, 0, 0,
                                       WhitePixel(display, DefaultScreen(display)));
    XSelectInput(display, cover, ExposureMask);
    XMapRaised(display, cover);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == Expose && e.xexpose.window == cover)
            break; // its white is on the screen
    }
    XUnmapWindow(display, cover);
    XSync(display, False);
    expectScreenMatchesSurface(frame);
    XDestroyWindow(display, cover);
}

// Hosts may destroy their window before closing the editor, with or without an idle call in
// between: no X error may end the process, and the host's own error handling stays as it was.
TEST_F(X11Test, HostWindowDestroyedFirstIsHarmless) {
    for (bool idleBetween : {true, false}) {
        auto* frame = new RecordingFrame(log, kW, kH, reinterpret_cast<void*>(host));
        ASSERT_TRUE(frame->hasPlatformWindow());
        auto* field = new CTextEdit(CRect(0, 0, 50, 20), &listener, 1, "x");
        frame->addView(field);
        frame->idle();
        frame->onMouseDown(CPoint(10, 10), kLButton); // takes the keyboard
        ASSERT_TRUE(field->isEditing());
        XDestroyWindow(display, host);
        XSync(display, False);
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XSync(display, False); // the frame's connection asks about it next
        if (idleBetween)
            frame->idle();
        // Drawing, focus and closing on a window that is gone.
        frame->redraw();
        frame->onKeyDown('7', kKeyNone);
        frame->onMouseDown(CPoint(100, 100), kLButton); // ends the edit, gives the keyboard back
        frame->onMouseDown(CPoint(10, 10), kLButton);   // asks for the keyboard again
        frame->idle();
        delete frame;
    }
    EXPECT_EQ(otherErrors, 0) << "errors on the frame's connection reach nobody else";

    // Errors on other connections still go to the handler that was installed before.
    RecordingFrame frame(log, kW, kH, reinterpret_cast<void*>(host));
    ASSERT_TRUE(frame.hasPlatformWindow());
    XDestroyWindow(display, Window(0x7ffffff)); // not a window
    XSync(display, False);
    EXPECT_EQ(otherErrors, 1);

    // A window id that was never valid gives a headless frame.
    RecordingFrame orphan(log, kW, kH, reinterpret_cast<void*>(std::uintptr_t(0x7ffffff)));
    EXPECT_FALSE(orphan.hasPlatformWindow());
}

} // namespace
