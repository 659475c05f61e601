// A headless frame that records the edit bracket, and a listener that records changes.
#pragma once

#include "platform/gui/vstgui.h"
#include "tests/support/test_bitmaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace guitest {

using Log = std::vector<std::string>;

// Fixed to four decimals so that log lines compare as text: 0.5 gives "0.5000".
inline std::string valueText(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", double(v));
    return s;
}

// Keeps a reference to the caller's log, which must outlive the frame. Sharing one log with
// RecordingListener puts edits and changes in a single sequence, so their order can be checked.
class RecordingFrame : public gui::CFrame {
public:
    RecordingFrame(Log& l, int w = 200, int h = 150, void* window = nullptr)
        : gui::CFrame(gui::CRect(0, 0, w, h), window, nullptr), log(l) {}
    void beginEdit(long tag) override { log.push_back("begin " + std::to_string(tag)); }
    void endEdit(long tag) override { log.push_back("end " + std::to_string(tag)); }
    // Counts the turn, then still runs the base class's idle work.
    void doIdleStuff() override {
        ++idleTurns;
        gui::CFrame::doIdleStuff();
    }
    int idleTurns = 0;

private:
    Log& log;
};

class RecordingListener : public gui::CControlListener {
public:
    explicit RecordingListener(Log& l) : log(l) {}
    void valueChanged(gui::CDrawContext* context, gui::CControl* control) override {
        // Logged before the update, so whatever the redraw adds comes after the change.
        log.push_back("change " + std::to_string(control->getTag()) + " " +
                      valueText(control->getValue()));
        control->update(context);
    }

private:
    Log& log;
};

// Installs the test resource table and checks that every bitmap is freed by the end.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::CBitmap::setResourceLoader(&loadResource);
        // A baseline rather than zero, so bitmaps alive before the test do not count against it.
        bitmapsBefore = gui::CBitmap::getInstanceCount();
    }
    void TearDown() override {
        // Runs after the test body's locals are gone but before the fixture's members are
        // destroyed, so a bitmap held by a member still counts here.
        EXPECT_EQ(gui::CBitmap::getInstanceCount(), bitmapsBefore) << "a bitmap was not freed";
    }
    int bitmapsBefore = 0;
    Log log;
    RecordingListener listener{log};
};

} // namespace guitest
