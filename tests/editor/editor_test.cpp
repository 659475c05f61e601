// The editor through the host calls of a DAW, headless: its views, their binding to the
// parameters both ways, the number fields, the shared bitmaps and the wheel route.
#include "editor_fixture.h"

#include "editor/version_splash.h"
#include "shell/synth_plugin.h"

#include <cmath>
#include <cstring>

using namespace editortest;

namespace {

using talvo::kDcfAttack;
using talvo::kDcfRelease;
using talvo::kLfo1Waveform;
using talvo::kLfo2Waveform;
using talvo::kOsc1OnOff;
using talvo::kOsc1PitchBendRange;
using talvo::kOsc1Transpose;
using talvo::kOsc1Waveform;
using talvo::kVersionPlaceholder;
using talvo::kVolume;

TEST_F(EditorTest, OpenBuildsTheSeventyViewsInTableOrderWithTheCurrentValues) {
    ASSERT_TRUE(session->openEditor());
    // 47 loads for the views besides the three shared bitmaps: the envelope strips once for
    // their four knobs each, the two LFO sections with copies of their own.
    EXPECT_EQ(gui::CBitmap::getInstanceCount() - bitmapsBefore, 47 + 3);
    gui::CFrame* f = frame();
    EXPECT_EQ(f->getWidth(), 640);
    EXPECT_EQ(f->getHeight(), 580);
    EXPECT_EQ(f->getBackground(), SynthEditor::sharedBitmap(178));
    // Stops the test here on a mismatch, because the loop below indexes the frame with table rows.
    ASSERT_EQ(f->getNbViews(), SynthEditor::kFrameViewCount);

    // Row 0 is checked apart from the loop because it has no parameter to compare with; the loops
    // over bound controls start at row 1 for the same reason.
    ASSERT_NE(dynamic_cast<talvo::VersionSplash*>(f->getView(0)), nullptr);
    EXPECT_EQ(f->getView(0)->getViewSize(), gui::CRect(215, 15, 439, 127));
    EXPECT_EQ(control(0)->getTag(), SynthEditor::kNoParameterTag);
    EXPECT_EQ(control(0)->getBackground(), SynthEditor::sharedBitmap(181));

    // The tally is indexed by the numeric value of Kind. bound has a slot for each parameter
    // number from 0 to 60 and is set once a control is found for it.
    int perKind[5] = {};
    bool bound[61] = {};
    for (int r = 1; r < SynthEditor::kViewCount; ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const SynthEditor::ControlRow& want = row(r);
        gui::CView* view = f->getView(r);
        // The frame and the editor must give the same view for the same row. The fixture's
        // control(r) relies on this, as it takes a table row and asks the editor for the view.
        ASSERT_EQ(view, editor()->getView(r));
        EXPECT_EQ(view->getViewSize(), want.rect);
        auto* c = static_cast<gui::CControl*>(view);
        // Indicators are held to this too: they carry the value of their parameter although their
        // tag names none.
        EXPECT_EQ(c->getValue(), plugin().getParameter(want.parameter));
        ++perKind[int(want.kind)];
        switch (want.kind) {
        case Kind::Knob:
            ASSERT_NE(dynamic_cast<gui::CAnimKnob*>(view), nullptr);
            EXPECT_EQ(view->getWidth(), 40);
            EXPECT_EQ(view->getHeight(), 30);
            EXPECT_EQ(c->getDefaultValue(), want.defaultValue);
            EXPECT_EQ(c->getBackground()->getResourceId(), want.bitmapId);
            // A frame is as tall as the view, so a strip's height follows from its frame count. A
            // strip redrawn with another number of frames needs the table's count changed with it.
            EXPECT_EQ(c->getBackground()->getHeight(), want.frames * 30); // 30-pixel frames
            break;
        case Kind::Indicator:
            ASSERT_NE(dynamic_cast<gui::CMovieBitmap*>(view), nullptr);
            EXPECT_EQ(c->getTag(), SynthEditor::kNoParameterTag);
            EXPECT_EQ(c->getBackground()->getResourceId(), want.bitmapId);
            EXPECT_EQ(want.frames, 2);
            EXPECT_EQ(c->getBackground()->getHeight(), 78);
            break;
        case Kind::Switch:
            ASSERT_NE(dynamic_cast<gui::COnOffButton*>(view), nullptr);
            // With no bitmap of its own, the switch leaves the indicator beneath it fully visible.
            // The strip comparisons need that, since they compare every pixel of the indicator's
            // rectangle.
            EXPECT_EQ(c->getBackground(), nullptr);
            {
                // It lies over the face of its indicator, which is made before it.
                const int ind = indicatorRowOf(want.parameter);
                ASSERT_GE(ind, 0);
                EXPECT_LT(ind, r);
                const gui::CRect& face = row(ind).rect;
                EXPECT_TRUE(want.rect.left >= face.left && want.rect.right <= face.right &&
                            want.rect.top >= face.top && want.rect.bottom <= face.bottom);
            }
            break;
        case Kind::NumberField: {
            auto* field = dynamic_cast<gui::CTextEdit*>(view);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->getStyle(), gui::kSunkenFrameStyle);
            char expected[16];
            // The field shows the range 0 to 1 as -24 to 24 semitones: 0.75 gives (0.75 - 0.5) *
            // 48 = 12, and 0.5 gives 0.
            std::snprintf(expected, sizeof expected, "%.0f", (double(c->getValue()) - 0.5) * 48.0);
            EXPECT_STREQ(field->getText(), expected);
            break;
        }
        case Kind::AboutBox:
            ADD_FAILURE() << "a second about box";
            break;
        }
        // An indicator names the same parameter as its switch, so counting it here would report
        // that parameter as bound twice.
        if (want.kind != Kind::Indicator) {
            EXPECT_EQ(c->getTag(), want.parameter);
            EXPECT_FALSE(bound[want.parameter]) << "parameter " << want.parameter << " twice";
            bound[want.parameter] = true;
        }
    }
    // With the about box these add up to 70 views. The 45 knobs, 6 fields and 9 switches bind 60
    // different parameters; the 9 indicators bind none.
    EXPECT_EQ(perKind[int(Kind::Knob)], 45);
    EXPECT_EQ(perKind[int(Kind::NumberField)], 6);
    EXPECT_EQ(perKind[int(Kind::Switch)], 9);
    EXPECT_EQ(perKind[int(Kind::Indicator)], 9);
    // The duplicate check in the loop and this search for gaps together give each parameter below
    // the placeholder exactly one control.
    for (int p = 0; p < kVersionPlaceholder; ++p)
        EXPECT_TRUE(bound[p]) << "parameter " << p << " has no control";
    EXPECT_FALSE(bound[kVersionPlaceholder]);
}

// Every knob and indicator shows, on the surface, the frame of its strip that its value selects.
void expectEveryStripShowsItsValue(gui::CFrame* f, SynthEditor* e) {
    for (int r = 1; r < SynthEditor::kViewCount; ++r) {
        const SynthEditor::ControlRow& want = row(r);
        if (want.kind != Kind::Knob && want.kind != Kind::Indicator)
            continue;
        SCOPED_TRACE("row " + std::to_string(r + 1) + ", parameter " +
                     std::to_string(want.parameter));
        const float v = static_cast<gui::CControl*>(e->getView(r))->getValue();
        const int n = want.frames;
        // Knobs round down and indicators round to the nearest frame. With two frames, 0.5 gives
        // floor(0.5) = 0 on a knob but floor(0.5 + 0.5) = 1 on an indicator. The knob therefore
        // reaches its last frame only at the full value 1.
        const int expected = want.kind == Kind::Knob
                                 ? std::min(n - 1, int(std::floor(double(v) * (n - 1))))
                                 : int(std::floor(std::min(double(v), 1.0) * (n - 1) + 0.5));
        // The search returns the first frame that matches, or -1 if something else was painted
        // over the view, so a wrong overlap fails here as well as a wrong frame.
        EXPECT_EQ(shownStripFrame(f, want.rect, want.bitmapId, n), expected) << "value " << v;
    }
}

TEST_F(EditorTest, EveryKnobAndIndicatorShowsTheStripFrameOfItsValueAcrossPrograms) {
    for (int program : {0, 1, 5, 17, 63}) {
        SCOPED_TRACE("program " + std::to_string(program));
        // The program is chosen while the panel is closed, so the frames checked come from opening
        // it and no idle is needed. The panel is closed again in each round so that the next one
        // builds its views afresh.
        ASSERT_TRUE(session->selectProgram(program));
        ASSERT_TRUE(session->openEditor());
        expectEveryStripShowsItsValue(frame(), editor());
        session->closeEditor();
    }
}

TEST_F(EditorTest, ClickingOsc1SwitchSendsZeroAndTheIndicatorGoesDarkAfterIdle) {
    // Set before opening so that the switch starts lit whatever the current program holds.
    plugin().setParameter(kOsc1OnOff, 1.0f);
    ASSERT_TRUE(session->openEditor());
    const int switchRow = controlRowOf(kOsc1OnOff);
    const int indicatorRow = indicatorRowOf(kOsc1OnOff);
    const SynthEditor::ControlRow& ind = row(indicatorRow);
    ASSERT_EQ(shownStripFrame(frame(), ind.rect, ind.bitmapId, 2), 1); // lit

    plugin().clearCalls();
    click(centreOf(row(switchRow).rect));
    // A switch sends its new value alone; the begin and end calls belong to knob drags.
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{"automate 5 0.0000"}));
    EXPECT_EQ(plugin().getParameter(kOsc1OnOff), 0.0f);
    EXPECT_EQ(control(switchRow)->getValue(), 0.0f);
    // The indicator has no tag to send with, so its new value has to come back from the parameter
    // change. The value moves at once, while the pixels wait for the idle.
    EXPECT_EQ(control(indicatorRow)->getValue(), 0.0f);
    EXPECT_EQ(shownStripFrame(frame(), ind.rect, ind.bitmapId, 2), 1); // not drawn yet
    session->idle();
    EXPECT_EQ(shownStripFrame(frame(), ind.rect, ind.bitmapId, 2), 0); // dark

    // On the indicator but outside the switch: nothing.
    plugin().clearCalls();
    // Two pixels in from the corner is still on the indicator's face, but the check holds only
    // while the table keeps the switch clear of that corner.
    click(gui::CPoint(ind.rect.left + 2, ind.rect.top + 2));
    EXPECT_TRUE(editCalls(plugin()).empty());
}

TEST_F(EditorTest, DragOnVolumeIsBracketedByBeginAndEndEdit) {
    // The distance a drag covers depends on the knob mode, so the mode is fixed before the panel
    // opens; the numbers below hold for linear dragging.
    plugin().dispatch(vst2::effSetEditKnobMode, 0, gui::kLinearMode);
    plugin().setParameter(kVolume, 0.5f);
    ASSERT_TRUE(session->openEditor());
    const gui::CPoint at = centreOf(row(controlRowOf(kVolume)).rect);
    plugin().clearCalls();
    frame()->onMouseDown(at, gui::kLButton);
    // Twenty moves of one pixel upwards. Each adds 0.005, so 200 pixels cover the whole range and
    // the drag ends at 0.5 + 20 * 0.005 = 0.6.
    for (int dy = 1; dy <= 20; ++dy)
        frame()->onMouseMoved(gui::CPoint(at.x, at.y - dy), gui::kLButton);
    frame()->onMouseUp(gui::CPoint(at.x, at.y - 20), 0);
    std::vector<std::string> calls = editCalls(plugin());
    // One begin, twenty automates and one end. Releasing the button where the last move ended adds
    // no further automate.
    ASSERT_EQ(calls.size(), 22u);
    EXPECT_EQ(calls.front(), "begin 45");
    EXPECT_EQ(calls[1], "automate 45 0.5050");
    EXPECT_EQ(calls[20], "automate 45 0.6000");
    EXPECT_EQ(calls.back(), "end 45");
    // Compared with a tolerance because the value comes out of float arithmetic, unlike the stored
    // constants that other tests compare exactly.
    EXPECT_FLOAT_EQ(plugin().getParameter(kVolume), 0.6f);

    plugin().clearCalls();
    // A press and release without a move still opens and closes the bracket, but sends no value.
    click(at);
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{"begin 45", "end 45"}));

    // Control+click restores the default, with no bracket.
    plugin().clearCalls();
    click(at, gui::kLButton | gui::kControl);
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{"automate 45 0.8000"}));
}

TEST_F(EditorTest, ChoiceKnobsSnapToTheStepThePluginStores) {
    plugin().dispatch(vst2::effSetEditKnobMode, 0, gui::kLinearMode);
    plugin().setParameter(kOsc1Waveform, 0.0f);
    ASSERT_TRUE(session->openEditor());
    const int r = controlRowOf(kOsc1Waveform);
    const gui::CPoint at = centreOf(row(r).rect);
    plugin().clearCalls();
    frame()->onMouseDown(at, gui::kLButton);
    frame()->onMouseMoved(gui::CPoint(at.x, at.y - 140), gui::kLButton); // 0.7 of the range
    frame()->onMouseUp(gui::CPoint(at.x, at.y - 140), 0);
    // The host is told the raw position of the drag, 140 * 0.005 = 0.7, while the plug-in stores
    // the step 1.0. The knob must then take the stored value, or it would stand between two
    // choices.
    EXPECT_EQ(editCalls(plugin()),
              (std::vector<std::string>{"begin 0", "automate 0 0.7000", "end 0"}));
    EXPECT_EQ(plugin().getParameter(kOsc1Waveform), 1.0f);
    EXPECT_EQ(control(r)->getValue(), 1.0f);
    // The snapped value is in the control already, but its frame reaches the surface only at the
    // idle.
    session->idle();
    EXPECT_EQ(shownStripFrame(frame(), row(r).rect, row(r).bitmapId, 2), 1);

    // The LFO wave knob snaps to fifths of its range.
    const int lfo = controlRowOf(kLfo1Waveform);
    // Sets the value and notifies the editor directly, without the mouse, to reach the path from a
    // control to the plug-in and back.
    control(lfo)->setValue(0.3f);
    editor()->valueChanged(frame()->getDrawContext(), control(lfo));
    EXPECT_EQ(control(lfo)->getValue(), plugin().getParameter(kLfo1Waveform));
    // Only 0, 0.25, 0.5, 0.75 and 1 become whole numbers when multiplied by 4, so this accepts the
    // five steps and nothing between them. The raw 0.3 would leave 0.2.
    EXPECT_EQ(std::fmod(double(control(lfo)->getValue()) * 4.0, 1.0), 0.0);
}

// One typed text, the parameter value between 0 and 1 it must send, and the text the field shows
// afterwards.
struct FieldCase {
    const char* typed;
    float sent;
    const char* shown;
};

TEST_F(EditorTest, NumberFieldsParseClampAndShowWholeSemitones) {
    // A number n is sent as n / 48 + 0.5 and clamped to 0 to 1: -30 would give -0.125 and becomes
    // 0. Text without a number, and nan, count as 0 semitones and send 0.5; trailing letters are
    // dropped. Only the display is rounded: 7.6 sends about 0.6583 and shows 8.
    const FieldCase cases[] = {
        {"-30", 0.0f, "-24"},      {"abc", 0.5f, "0"},
        {"30", 1.0f, "24"},        {"7.6", float(7.6 / 48.0 + 0.5), "8"},
        {"  +12xyz", 0.75f, "12"}, {"-12", 0.25f, "-12"},
        {"nan", 0.5f, "0"},        {"1e999", 1.0f, "24"},
        {"0x0C", 0.75f, "12"},
    };
    ASSERT_TRUE(session->openEditor());
    const int r = controlRowOf(kOsc1PitchBendRange);
    auto* field = static_cast<gui::CTextEdit*>(control(r));
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // 0.3 is shown as -10, from (0.3 - 0.5) * 48 = -9.6. An edit that leaves the text
        // unchanged sends nothing, so a case equal to the old text would record no automate call.
        plugin().setParameter(kOsc1PitchBendRange, 0.3f); // a text differing from every case
        session->idle();
        plugin().clearCalls();
        click(centreOf(row(r).rect));
        ASSERT_TRUE(field->isEditing());
        // The typed characters replace the old text; if they were added to it, the parsed number
        // would differ from the case.
        type(c.typed);
        pressReturn();
        ASSERT_FALSE(field->isEditing());
        char sent[64];
        std::snprintf(sent, sizeof sent, "automate 50 %.4f", double(c.sent));
        EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{sent}));
        // The recorded call is compared to four decimals only; this checks the exact float that
        // was stored.
        EXPECT_EQ(plugin().getParameter(kOsc1PitchBendRange), c.sent);
        EXPECT_EQ(field->getValue(), c.sent);
        EXPECT_STREQ(field->getText(), c.shown);
    }
}

TEST_F(EditorTest, ProgramChangeMovesEveryControlAtTheNextIdle) {
    ASSERT_TRUE(session->selectProgram(0));
    ASSERT_TRUE(session->openEditor());
    // A copy, because the idle draws into the same surface. The length is right for a panel at 100
    // percent; a scaled panel has a larger surface.
    std::vector<gui::CPixel> before(frame()->getSurface(), frame()->getSurface() + 640 * 580);

    ASSERT_TRUE(session->selectProgram(2));
    EXPECT_TRUE(editor()->changesPending());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), frame()->getSurface()))
        << "drawn before the idle";
    session->idle();
    EXPECT_FALSE(editor()->changesPending());
    // Covers indicators as well, since their rows name the parameter of their switch.
    for (int r = 1; r < SynthEditor::kViewCount; ++r)
        EXPECT_EQ(control(r)->getValue(), plugin().getParameter(row(r).parameter)) << r;
    expectEveryStripShowsItsValue(frame(), editor());

    // The same pixels as a panel opened on that program.
    std::vector<gui::CPixel> changed(frame()->getSurface(), frame()->getSurface() + 640 * 580);
    session->closeEditor();
    ASSERT_TRUE(session->openEditor());
    // A panel updated in place must match one drawn from nothing, which shows up any remains of
    // the previous program left between or under the views.
    EXPECT_TRUE(std::equal(changed.begin(), changed.end(), frame()->getSurface()));
    // Without this the comparisons would also pass if the two programs looked alike.
    EXPECT_FALSE(std::equal(changed.begin(), changed.end(), before.begin()));
}

TEST_F(EditorTest, ParameterWithoutViewsOnlyAsksForAnUpdate) {
    plugin().setParameter(kVersionPlaceholder, 0.7f); // closed: nothing to do
    ASSERT_TRUE(session->openEditor());
    EXPECT_FALSE(editor()->isUpdatePending());
    // Taken from all rows, the logo included, so that a change with no view of its own cannot move
    // some other control unnoticed.
    std::vector<float> values;
    for (int r = 0; r < SynthEditor::kViewCount; ++r)
        values.push_back(control(r)->getValue());
    plugin().setParameter(kVersionPlaceholder, 0.7f);
    EXPECT_TRUE(editor()->changesPending());
    session->idle();
    EXPECT_FALSE(editor()->changesPending());
    EXPECT_FALSE(editor()->isUpdatePending());
    // Numbers outside the catalogue stop at the plug-in's boundary; the editor's own answer:
    for (int index : {61, -1, 1000}) {
        // Calls the editor directly, past the plug-in's own range check. 61 is the first number
        // after the last parameter, and -1 and 1000 lie well outside on either side; each must
        // still end in an ordinary update at the idle.
        editor()->setParameter(index, 0.7f);
        EXPECT_TRUE(editor()->changesPending()) << index;
        session->idle();
        EXPECT_FALSE(editor()->changesPending());
    }
    for (int r = 0; r < SynthEditor::kViewCount; ++r)
        EXPECT_EQ(control(r)->getValue(), values[std::size_t(r)]) << r;
}

TEST_F(EditorTest, TwoEditorsShareThreeBitmapsAndClosingOneKeepsTheOther) {
    auto second = makeSession();
    ASSERT_TRUE(second);
    ASSERT_TRUE(session->openEditor());
    ASSERT_TRUE(second->openEditor());
    for (int id : {178, 181, 183})
        ASSERT_NE(SynthEditor::sharedBitmap(id), nullptr);
    EXPECT_EQ(frame()->getBackground(), second->frame()->getBackground());
    EXPECT_EQ(control(0)->getBackground(), SynthEditor::sharedBitmap(181));
    EXPECT_EQ(static_cast<gui::CControl*>(second->editor()->getView(0))->getBackground(),
              SynthEditor::sharedBitmap(181));
    EXPECT_EQ(control(1)->getBackground(), SynthEditor::sharedBitmap(183));
    EXPECT_EQ(static_cast<gui::CControl*>(second->editor()->getView(1))->getBackground(),
              SynthEditor::sharedBitmap(183));
    // Other strips are each editor's own: the two LFO sections load their copies too.
    EXPECT_NE(control(controlRowOf(kLfo1Waveform))->getBackground(),
              control(controlRowOf(kLfo2Waveform))->getBackground());
    // Within one editor, knobs of the same envelope section use a single bitmap object, which is
    // why the load count in the first test is lower than the number of views.
    EXPECT_EQ(control(controlRowOf(kDcfAttack))->getBackground(),
              control(controlRowOf(kDcfRelease))->getBackground());

    std::vector<gui::CPixel> kept(second->frame()->getSurface(),
                                  second->frame()->getSurface() + 640 * 580);
    session->closeEditor();
    for (int id : {178, 181, 183})
        EXPECT_NE(SynthEditor::sharedBitmap(id), nullptr);
    // Forces the second panel to draw from its bitmaps again. Comparing the old surface alone
    // would not notice that closing the first panel had freed something the second still uses.
    second->frame()->redraw();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), second->frame()->getSurface()));

    second->closeEditor();
    // The shared bitmaps live as long as the last open panel: the first close left them in place,
    // this one frees them.
    for (int id : {178, 181, 183})
        EXPECT_EQ(SynthEditor::sharedBitmap(id), nullptr);
    EXPECT_EQ(gui::CBitmap::getInstanceCount(), bitmapsBefore);
}

TEST_F(EditorTest, ReopenedPanelShowsValuesChangedWhileClosed) {
    ASSERT_TRUE(session->openEditor());
    EXPECT_TRUE(editor()->isOpen());
    session->closeEditor();
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(frame(), nullptr);
    // With no panel there are no controls to update, so these values can reach the views only when
    // the panel is opened again.
    plugin().setParameter(kVolume, 0.25f);
    plugin().setParameter(kOsc1OnOff, 0.0f);
    plugin().setParameter(kOsc1Transpose, 1.0f);
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(control(controlRowOf(kVolume))->getValue(), 0.25f);
    EXPECT_EQ(control(indicatorRowOf(kOsc1OnOff))->getValue(), 0.0f);
    // The full value is the top of the range: (1 - 0.5) * 48 = 24.
    EXPECT_STREQ(static_cast<gui::CTextEdit*>(control(controlRowOf(kOsc1Transpose)))->getText(),
                 "24");
    expectEveryStripShowsItsValue(frame(), editor());
}

TEST_F(EditorTest, ClosingDuringATextEditSendsTheEdit) {
    ASSERT_TRUE(session->openEditor());
    const int r = controlRowOf(kOsc1Transpose);
    click(centreOf(row(r).rect));
    ASSERT_TRUE(static_cast<gui::CTextEdit*>(control(r))->isEditing());
    type("5");
    // Cleared after the typing, so the one call expected below can come only from closing the
    // panel.
    plugin().clearCalls();
    session->closeEditor();
    // 5 / 48 + 0.5 is about 0.6042. It is worked out in double and narrowed once at the end,
    // because the stored parameter is compared exactly below.
    const float sent = float(5.0 / 48.0 + 0.5);
    char expected[64];
    std::snprintf(expected, sizeof expected, "automate 2 %.4f", double(sent));
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{expected}));
    EXPECT_EQ(plugin().getParameter(kOsc1Transpose), sent);

    // An edit that leaves the text as it was sends nothing.
    ASSERT_TRUE(session->openEditor());
    // The reopened field already shows 5 from the edit above, so typing 5 again produces the same
    // text.
    click(centreOf(row(r).rect));
    type("5");
    plugin().clearCalls();
    session->closeEditor();
    EXPECT_TRUE(editCalls(plugin()).empty());
}

// Sends a wheel turn as a DAW does, through the vendor-specific call: the selector goes in the
// index, the marker in the value and the distance in the float argument. The result is 1 when a
// knob took the turn and 0 otherwise.
vst2::VstIntPtr wheel(host::Plugin& plugin, float distance) {
    return plugin.dispatch(vst2::effVendorSpecific, talvo::kWheelSelector, talvo::kWheelValue,
                           nullptr, distance);
}

TEST_F(EditorTest, WheelTurnsOnlyTheKnobUnderThePointer) {
    EXPECT_EQ(wheel(plugin(), 1.0f), 0); // closed
    plugin().setParameter(kVolume, 0.5f);
    ASSERT_TRUE(session->openEditor());
    // The wheel call carries no position, so the editor has to go by the pointer the frame last
    // saw. In a headless test it must be set by hand.
    frame()->setPointerState(centreOf(row(controlRowOf(kVolume)).rect), 0);
    plugin().clearCalls();
    EXPECT_EQ(wheel(plugin(), 1.0f), 1);
    // A distance of 1 moves the knob by a tenth of its range, from 0.5 to 0.6, and sends no edit
    // bracket.
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{"automate 45 0.6000"}));
    // Another selector or value is no wheel.
    EXPECT_EQ(plugin().dispatch(vst2::effVendorSpecific, talvo::kWheelSelector, 0, nullptr, 1.0f),
              0);
    EXPECT_EQ(plugin().dispatch(vst2::effVendorSpecific, 0, talvo::kWheelValue, nullptr, 1.0f), 0);

    // A point for each kind of place that must refuse the wheel. The three written as plain
    // numbers follow the layout table and have to be moved with it.
    const gui::CPoint elsewhere[] = {
        centreOf(row(controlRowOf(kOsc1OnOff)).rect),     // a switch
        gui::CPoint(220, 223),                            // an indicator outside its switch
        centreOf(row(controlRowOf(kOsc1Transpose)).rect), // a number field
        gui::CPoint(327, 71),                             // the logo
        gui::CPoint(2, 2),                                // bare panel
    };
    for (const gui::CPoint& at : elsewhere) {
        frame()->setPointerState(at, 0);
        plugin().clearCalls();
        EXPECT_EQ(wheel(plugin(), 1.0f), 0) << at.x << "," << at.y;
        EXPECT_TRUE(editCalls(plugin()).empty());
    }
}

TEST_F(EditorTest, AboutBoxOpensOnTheLogoAndIsModalUntilClickedAgain) {
    ASSERT_TRUE(session->openEditor());
    auto* about = static_cast<talvo::VersionSplash*>(editor()->getView(0));
    // The centre of the logo's rectangle: (215 + 439) / 2 = 327 and (15 + 127) / 2 = 71.
    click(gui::CPoint(327, 71));
    ASSERT_TRUE(about->isShown());
    plugin().clearCalls();
    // This would normally record a begin and an end for the volume knob; no call at all shows that
    // the open about box keeps the click from it.
    click(centreOf(row(controlRowOf(kVolume)).rect)); // outside the about box
    EXPECT_TRUE(editCalls(plugin()).empty());
    // y = 150 is below the closed logo, which ends at 127, so the box takes clicks over a larger
    // area while it is shown.
    click(gui::CPoint(300, 150)); // inside
    EXPECT_FALSE(about->isShown());
    EXPECT_TRUE(editCalls(plugin()).empty()); // tag 62 sends nothing
}

} // namespace

namespace {

TEST_F(EditorTest, ClosingThePluginWithThePanelOpenMidEditStoresAndSendsTheEdit) {
    ASSERT_TRUE(session->openEditor());
    const int r = controlRowOf(kOsc1Transpose);
    click(centreOf(row(r).rect));
    type("-7");
    plugin().clearCalls();
    // The edit has to be finished while the plug-in can still call the host. The fixture's
    // TearDown runs after this as well, so its bitmap checks also cover this way of closing.
    plugin().close(); // effClose without effEditClose first
    char expected[64];
    std::snprintf(expected, sizeof expected, "automate 2 %.4f", -7.0 / 48.0 + 0.5);
    EXPECT_EQ(editCalls(plugin()), (std::vector<std::string>{expected}));
}

} // namespace

namespace {

// Reads a rectangle row by row, with right and bottom excluded. The top byte is masked off, as in
// shownStripFrame, so only the colour counts.
std::vector<gui::CPixel> pixelsOf(gui::CFrame* f, const gui::CRect& r) {
    std::vector<gui::CPixel> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(f->getPixel(x, y) & 0xffffff);
    return out;
}

TEST_F(EditorTest, NumberFieldsDrawTheirTextAsWholeSemitonesWithinTheRange) {
    ASSERT_TRUE(session->openEditor());
    const int r = controlRowOf(kOsc1Transpose);
    auto* field = static_cast<gui::CTextEdit*>(control(r));
    // Puts a text straight into the field, without typing or Return, so the comparison is about
    // how drawing treats a text that was never committed.
    auto drawn = [&](const char* text) {
        field->setText(text);
        frame()->redraw();
        return pixelsOf(frame(), row(r).rect);
    };
    // Drawing parses, clamps and rounds as a committed edit does: 99.7 looks like 24, -1e9 like
    // -24, and a text without a number like 0.
    const std::pair<const char*, const char*> sameAs[] = {
        {"99.7", "24"}, {"-1e9", "-24"}, {"abc", "0"}, {"7.6", "8"}, {" +3x", "3"}};
    for (const auto& [stored, shown] : sameAs)
        EXPECT_EQ(drawn(stored), drawn(shown)) << stored << " should look like " << shown;
    // Shows that the text does reach the pixels; a field that drew nothing would pass all the
    // pairs above.
    EXPECT_NE(drawn("5"), drawn("6"));
}

} // namespace

namespace {

// The size a host is told, through the ABI, and the size of the surface once open.
struct Sizes {
    int rectWidth, rectHeight;
};
// A refused call or a missing rectangle gives 0 by 0, which matches no expected size, so the
// caller's check fails instead of reading through a null pointer.
Sizes askedSize(host::Plugin& plugin) {
    vst2::ERect* rect = nullptr;
    if (plugin.dispatch(vst2::effEditGetRect, 0, 0, &rect) != 1 || !rect)
        return {0, 0};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

// A scale given while the panel is open changes neither it nor the size a host is told until the
// panel closes, or until an idle asks the host for the new size (through the formats' resize
// requests: tests/clap, tests/vst3); odd scales go to the nearest end.
TEST_F(EditorTest, AScaleSetWhileOpenTakesEffectWhenThePanelCloses) {
    // The sizes are 640 by 580 times the scale in use. 0 and -3 end at 100 percent and 5000 at
    // 200, while 130 becomes 125 percent: 640 * 1.25 = 800 and 580 * 1.25 = 725.
    const struct {
        int percent, width, height;
    } steps[] = {{200, 1280, 1160}, {0, 640, 580},   {5000, 1280, 1160},
                 {-3, 640, 580},    {130, 800, 725}, {175, 1120, 1015}};
    for (const auto& s : steps) {
        // No panel is open yet, so each new scale shows at once in the size the host is told.
        editor()->setScalePercent(s.percent);
        const Sizes asked = askedSize(plugin());
        EXPECT_EQ(asked.rectWidth, s.width) << s.percent;
        EXPECT_EQ(asked.rectHeight, s.height) << s.percent;
    }
    editor()->setScalePercent(200);
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(frame()->getSurfaceWidth(), 1280);
    // No idle may run between this and the close, since an idle could ask the host for the new
    // size. Until then the size told must stay that of the open surface, or the host's window
    // would not fit it.
    editor()->setScalePercent(150);
    EXPECT_EQ(askedSize(plugin()).rectWidth, 1280) << "the open panel's size";
    EXPECT_EQ(frame()->getSurfaceWidth(), 1280);
    session->closeEditor();
    // The waiting 150 percent now applies: 640 * 1.5 = 960 and 580 * 1.5 = 870.
    EXPECT_EQ(askedSize(plugin()).rectWidth, 960);
    EXPECT_EQ(askedSize(plugin()).rectHeight, 870);
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(frame()->getSurfaceWidth(), 960);
    EXPECT_EQ(frame()->getSurfaceHeight(), 870);
}

} // namespace
