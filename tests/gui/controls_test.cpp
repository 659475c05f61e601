// Knob, indicator and switch behaviour, through a headless frame.
#include "tests/support/gui_fixture.h"

#include <cmath>
#include <limits>

using namespace gui;
using namespace guitest;

namespace {

constexpr int kKnobW = 40, kKnobH = 30;

class ControlsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        CAnimKnob::setKnobMode(kLinearMode);
    }
    void TearDown() override {
        CAnimKnob::setKnobMode(kLinearMode);
        GuiTest::TearDown();
    }
    // A strip bitmap whose frame k has the colour frameColour(k).
    CBitmap* strip(int frames) {
        Bytes data = makeStrip(kKnobW, kKnobH, frames);
        return new CBitmap(data.data(), data.size());
    }
    CAnimKnob* addKnob(RecordingFrame& frame, int frames, long tag, const CRect& r) {
        CBitmap* bitmap = strip(frames);
        auto* knob = new CAnimKnob(r, &listener, tag, frames, kKnobH, bitmap);
        bitmap->forget();
        frame.addView(knob);
        return knob;
    }
    // A two-frame indicator (tag 62) of 52 x 39 pixels at the frame's top left corner.
    CMovieBitmap* addIndicator(RecordingFrame& frame) {
        Bytes data = makeStrip(52, 39, 2);
        CBitmap* bitmap = new CBitmap(data.data(), data.size());
        auto* indicator = new CMovieBitmap(CRect(0, 0, 52, 39), &listener, 62, 2, 39, bitmap);
        bitmap->forget();
        frame.addView(indicator);
        return indicator;
    }
};

TEST_F(ControlsTest, KnobShowsFrameFloorOfValueTimesLastFrame) {
    struct Case {
        int frames;
        float value;
        int frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const Case cases[] = {
        // Two-frame selectors show the upper choice only at 1.0.
        {2, 0.0f, 0}, {2, 0.5f, 0}, {2, 0.7f, 0}, {2, 0.99f, 0}, {2, 1.0f, 1},
        {3, 0.0f, 0}, {3, 0.49f, 0}, {3, 0.5f, 1}, {3, 0.99f, 1}, {3, 1.0f, 2},
        {5, 0.0f, 0}, {5, 0.25f, 1}, {5, 0.5f, 2}, {5, 0.74f, 2}, {5, 0.75f, 3}, {5, 1.0f, 4},
        {32, 0.5f, 15}, {32, 0.04f, 1}, {32, 2.0f / 31.0f, 1}, {32, 0.999f, 30}, {32, 1.0f, 31},
        {50, 0.5f, 24}, {100, 0.4f, 39}, {100, 1.0f, 99},
        // Values a host should not send still give a frame of the strip.
        {32, -0.5f, 0}, {32, 1.5f, 31}, {32, nan, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        RecordingFrame frame(log, 60, 40);
        CAnimKnob* knob = addKnob(frame, c.frames, 1, CRect(10, 5, 50, 35));
        knob->setValue(c.value);
        frame.redraw();
        EXPECT_EQ(knob->getFrameIndex(), c.frame) << c.frames << " frames at " << c.value;
        EXPECT_EQ(frame.getPixel(30, 20), frameColour(c.frame))
            << c.frames << " frames at " << c.value;
        EXPECT_EQ(frame.getPixel(10, 5), 0x808080u); // the frame's edge: the strip is in step
    }
}

TEST_F(ControlsTest, IndicatorRoundsToTheNearestFrame) {
    struct Case {
        float value;
        int frame;
    };
    const Case cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {1.0f, 1}, {7.0f, 1}, {-3.0f, 0}};
    for (const Case& c : cases) {
        RecordingFrame frame(log, 60, 40);
        CMovieBitmap* indicator = addIndicator(frame);
        indicator->setValue(c.value);
        frame.redraw();
        EXPECT_EQ(indicator->getFrameIndex(), c.frame) << c.value;
        EXPECT_EQ(frame.getPixel(26, 19), frameColour(c.frame)) << c.value;
        // No mouse behaviour: a click reaches nothing.
        frame.onMouseDown(CPoint(26, 19), kLButton);
        frame.onMouseUp(CPoint(26, 19), 0);
        EXPECT_EQ(indicator->getValue(), c.value);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, DragSendsBeginChangesEndInOrder) {
    RecordingFrame frame(log);
    CAnimKnob* knob = addKnob(frame, 32, 45, CRect(10, 10, 50, 40));
    knob->setValue(0.5f);
    frame.redraw();

    frame.onMouseDown(CPoint(30, 25), kLButton);
    frame.onMouseMoved(CPoint(30, 15), kLButton);          // 10 px up
    frame.onMouseMoved(CPoint(80, 5), kLButton);           // outside the knob: still its drag
    frame.onMouseMoved(CPoint(80, 5), kLButton);           // no movement, no change
    frame.onMouseMoved(CPoint(30, 25), kLButton | kShift); // 20 px down, fine
    frame.onMouseUp(CPoint(30, 25), 0);
    Log want = {"begin 45", "change 45 0.5500", "change 45 0.6000", "change 45 0.5900", "end 45"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(frame.idleTurns, 4) << "the editor gets a turn after every step";
    EXPECT_EQ(frame.getPixel(30, 25), frameColour(knob->getFrameIndex()));

    // Far beyond the range: clamped to 0..1.
    log.clear();
    frame.onMouseDown(CPoint(30, 25), kLButton);
    frame.onMouseMoved(CPoint(30, -1000), kLButton);
    frame.onMouseMoved(CPoint(30, -2000), kLButton);
    frame.onMouseUp(CPoint(30, -2000), 0);
    EXPECT_EQ(log, (Log{"begin 45", "change 45 1.0000", "end 45"}));

    // A plain click still gives the bracket, and no change.
    log.clear();
    frame.onMouseDown(CPoint(30, 25), kLButton);
    frame.onMouseUp(CPoint(30, 25), 0);
    EXPECT_EQ(log, (Log{"begin 45", "end 45"}));

    // The right button does nothing.
    log.clear();
    frame.onMouseDown(CPoint(30, 25), kRButton);
    frame.onMouseMoved(CPoint(30, 5), kRButton);
    frame.onMouseUp(CPoint(30, 5), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, KnobModeAndAltChooseCircularOrVertical) {
    RecordingFrame frame(log);
    CAnimKnob* knob = addKnob(frame, 32, 3, CRect(10, 10, 50, 40)); // centre 30, 25
    auto drag = [&](long buttons, CPoint from, CPoint to) {
        frame.onMouseDown(from, kLButton | buttons);
        frame.onMouseMoved(to, kLButton | buttons);
        frame.onMouseUp(to, 0);
    };
    // Circular: the pointer's angle, -135 degrees (0) to +135 (1), straight up is the middle.
    CAnimKnob::setKnobMode(kCircularMode);
    knob->setValue(0.0f);
    drag(0, CPoint(30, 20), CPoint(30, 5));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    drag(0, CPoint(30, 20), CPoint(50, 25)); // right: +90 degrees
    EXPECT_FLOAT_EQ(knob->getValue(), float(225.0 / 270.0));
    drag(0, CPoint(30, 20), CPoint(31, 60)); // below the knob: the nearer end
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
    // Alt swaps to vertical for one drag.
    knob->setValue(0.5f);
    drag(kAlt, CPoint(30, 25), CPoint(60, 5)); // 20 px up
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);

    // Relative circular: the turn since the press.
    CAnimKnob::setKnobMode(kRelativCircularMode);
    knob->setValue(0.5f);
    frame.onMouseDown(CPoint(30, 11), kLButton);  // straight up
    frame.onMouseMoved(CPoint(50, 25), kLButton); // a quarter turn clockwise
    frame.onMouseUp(CPoint(50, 25), 0);
    EXPECT_NEAR(knob->getValue(), 0.5 + 90.0 / 270.0, 1e-6);

    // Vertical, with Alt: circular.
    CAnimKnob::setKnobMode(kLinearMode);
    knob->setValue(0.0f);
    drag(kAlt, CPoint(30, 20), CPoint(30, 5));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
}

TEST_F(ControlsTest, ControlClickRestoresTheDefaultWithoutBracket) {
    RecordingFrame frame(log);
    CAnimKnob* knob = addKnob(frame, 32, 45, CRect(10, 10, 50, 40));
    EXPECT_FLOAT_EQ(knob->getDefaultValue(), 0.5f); // until set
    knob->setDefaultValue(0.8f);
    knob->setValue(0.1f);
    frame.redraw();
    frame.onMouseDown(CPoint(30, 25), kLButton | kControl);
    frame.onMouseMoved(CPoint(30, 0), kLButton | kControl); // not a drag
    frame.onMouseUp(CPoint(30, 0), 0);
    EXPECT_EQ(log, (Log{"change 45 0.8000"}));
    EXPECT_EQ(frame.getPixel(30, 25), frameColour(24));
    // Already at the default: nothing to report.
    frame.onMouseDown(CPoint(30, 25), kLButton | kControl);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ControlsTest, WheelMovesTheKnobUnderThePointerClamped) {
    RecordingFrame frame(log);
    CAnimKnob* knob = addKnob(frame, 32, 7, CRect(10, 10, 50, 40));
    auto* button = new COnOffButton(CRect(100, 10, 125, 25), &listener, 8, nullptr);
    frame.addView(button);
    struct Step {
        long buttons;
        float distance;
        float value; // after the turn
    };
    knob->setValue(0.5f);
    const Step steps[] = {
        {0, 1.0f, 0.6f},  {0, -2.0f, 0.4f},     {kShift, 1.0f, 0.41f}, {kShift, -3.0f, 0.38f},
        {0, 10.0f, 1.0f}, {kShift, 1.0f, 1.0f}, {0, -0.5f, 0.95f},     {0, -30.0f, 0.0f},
    };
    for (const Step& s : steps) {
        frame.setPointerState(CPoint(20, 20), s.buttons);
        EXPECT_TRUE(frame.onWheel(nullptr, CPoint(0, 0), s.distance));
        EXPECT_NEAR(knob->getValue(), s.value, 1e-6) << s.distance << " " << s.buttons;
    }
    // Changes only are reported, and never with a bracket.
    for (const std::string& entry : log)
        EXPECT_EQ(entry.rfind("change 7 ", 0), 0u) << entry;
    EXPECT_EQ(log.size(), 7u);
    // Not finite, or not over a knob: nothing takes it.
    frame.setPointerState(CPoint(20, 20), 0);
    EXPECT_FALSE(frame.onWheel(nullptr, CPoint(), std::numeric_limits<float>::infinity()));
    frame.setPointerState(CPoint(110, 15), 0);
    EXPECT_FALSE(frame.onWheel(nullptr, CPoint(20, 20), 1.0f));
    frame.setPointerState(CPoint(180, 140), 0);
    EXPECT_FALSE(frame.onWheel(nullptr, CPoint(20, 20), 1.0f));
    EXPECT_EQ(knob->getValue(), 0.0f);
}

TEST_F(ControlsTest, OnOffButtonTogglesAndWithoutBitmapDrawsNothing) {
    RecordingFrame frame(log, 60, 40);
    addIndicator(frame); // drawn beneath the button
    auto* button = new COnOffButton(CRect(14, 12, 39, 27), &listener, 5, nullptr);
    frame.addView(button);
    frame.redraw();
    std::vector<CPixel> before(frame.getSurface(), frame.getSurface() + 60 * 40);

    const float starts[] = {0.0f, 1.0f, 0.7f, -0.5f, 3.0f};
    const float after[] = {1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        button->setValue(starts[i]);
        frame.onMouseDown(CPoint(20, 20), kLButton);
        frame.onMouseUp(CPoint(20, 20), 0);
        EXPECT_EQ(button->getValue(), after[i]) << starts[i];
    }
    EXPECT_EQ(log, (Log{"change 5 1.0000", "change 5 0.0000", "change 5 1.0000", "change 5 1.0000",
                        "change 5 0.0000"}));
    EXPECT_EQ(std::vector<CPixel>(frame.getSurface(), frame.getSurface() + 60 * 40), before);
    // The switch lies over the indicator and takes its clicks; outside it the indicator's
    // face does nothing.
    frame.onMouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(log.size(), 5u);

    // With a bitmap, the lower of two frames shows the on state.
    Bytes faces = makeStrip(25, 15, 2);
    CBitmap* faceBitmap = new CBitmap(faces.data(), faces.size());
    auto* lit = new COnOffButton(CRect(0, 0, 25, 15), &listener, 9, faceBitmap);
    faceBitmap->forget();
    frame.addView(lit);
    frame.redraw();
    EXPECT_EQ(frame.getPixel(12, 7), frameColour(0));
    frame.onMouseDown(CPoint(12, 7), kLButton);
    EXPECT_EQ(frame.getPixel(12, 7), frameColour(1));
}

TEST_F(ControlsTest, IdleRedrawsOnlyChangedViewsAndKeepsLaterViewsOnTop) {
    RecordingFrame frame(log, 100, 60);
    CAnimKnob* knob = addKnob(frame, 32, 1, CRect(0, 0, 40, 30));
    CAnimKnob* other = addKnob(frame, 32, 2, CRect(50, 0, 90, 30));
    // A later view overlapping the first knob's lower right corner.
    CAnimKnob* over = addKnob(frame, 32, 3, CRect(30, 20, 70, 50));
    over->setValue(1.0f);
    frame.redrawDirtyViews();
    EXPECT_FALSE(knob->isDirty());
    EXPECT_EQ(frame.getPixel(35, 25), frameColour(31));

    knob->setValue(0.04f);
    EXPECT_TRUE(knob->isDirty());
    EXPECT_FALSE(other->isDirty());
    EXPECT_EQ(frame.getPixel(20, 15), frameColour(0)) << "nothing drawn before idle";
    frame.redrawDirtyViews();
    EXPECT_EQ(frame.getPixel(20, 15), frameColour(1));
    EXPECT_EQ(frame.getPixel(35, 25), frameColour(31)) << "the later view stays on top";
    EXPECT_FALSE(knob->isDirty());

    // Setting the value it already shows leaves it clean.
    other->setValue(0.0f);
    EXPECT_FALSE(other->isDirty());
}

} // namespace
