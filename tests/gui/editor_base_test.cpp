// The editor base with a small effect: edit brackets and automation reach the host in order,
// the idle and drag-time idle work, the wheel route and the knob mode.
#include "tests/support/gui_fixture.h"

#include "platform/vst2/audioeffect.h"

#include <cstdint>

using namespace gui;
using namespace guitest;

namespace {

// Sets up a VST 2 effect and its GUI editor against a host callback that logs the edit, automation
// and idle calls it gets, then drives the editor through mouse, wheel, key and idle calls. A
// control's change goes to the editor as listener, from there to the effect's parameter, and on to
// the host callback. The callback ignores its effect pointer and finds the running fixture's log
// through this global, which is null outside SetUp() to TearDown(). Time is a counter in the
// editor that moves only when a test or a pause adds to it.
Log* hostLog = nullptr;

vst2::VstIntPtr VST_CALLBACK recordingHost(vst2::AEffect*, vst2::VstInt32 opcode,
                                           vst2::VstInt32 index, vst2::VstIntPtr, void*,
                                           float opt) {
    if (!hostLog)
        return 0;
    switch (opcode) {
    case vst2::audioMasterBeginEdit:
        hostLog->push_back("begin " + std::to_string(index));
        break;
    case vst2::audioMasterEndEdit:
        hostLog->push_back("end " + std::to_string(index));
        break;
    case vst2::audioMasterAutomate:
        hostLog->push_back("automate " + std::to_string(index) + " " + valueText(opt));
        break;
    case vst2::audioMasterIdle:
        hostLog->push_back("idle");
        break;
    default:
        break;
    }
    return 0;
}

class Effect : public vst2::AudioEffectX {
public:
    Effect() : vst2::AudioEffectX(&recordingHost, 1, 64) {}
    // Control tags double as parameter indices, so 45 and 2 must stay below the 64 parameters
    // given to the base class. An index outside 0 to 63 changes nothing here and reads back as 0.
    void setParameter(vst2::VstInt32 index, float value) override {
        if (index >= 0 && index < 64)
            values[index] = value;
    }
    float getParameter(vst2::VstInt32 index) override {
        return index >= 0 && index < 64 ? values[index] : 0.0f;
    }
    float values[64] = {};
};

// An editor with one knob (tag 45), one text field (tag 2) and a fake clock.
class Editor : public AEffGUIEditor, public CControlListener {
public:
    // ERect lists top, left, bottom, right: 200 wide and 100 high, the same size as the frame made
    // in open().
    explicit Editor(Effect* e) : AEffGUIEditor(e) { rect = {0, 0, 100, 200}; }
    bool open(void* window) override {
        AEffGUIEditor::open(window);
        frame = new CFrame(CRect(0, 0, 200, 100), window, this);
        knob = new CAnimKnob(CRect(10, 10, 50, 40), this, 45, 32, 30, nullptr);
        frame->addView(knob);
        field = new CTextEdit(CRect(100, 10, 140, 25), this, 2, "0");
        frame->addView(field);
        return true;
    }
    void close() override {
        // The frame goes first, while the editor can still act as listener: destroying it ends a
        // running text edit or drag, and the last reports still have to reach the host. knob and
        // field must not be used again until open() has made new ones.
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void update() override { ++updates; }
    void valueChanged(CDrawContext* context, CControl* control) override {
        // Stores the value through setParameter() and then sends audioMasterAutomate, so
        // effect.values and the host log both show the change.
        effect->setParameterAutomated(vst2::VstInt32(control->getTag()), control->getValue());
        control->update(context);
    }

    // Starting far from zero makes the host's idle due at the first drag step, before a test has
    // moved the clock.
    std::uint32_t now = 100000;
    std::vector<std::uint32_t> waits;
    int updates = 0;
    CAnimKnob* knob = nullptr;
    CTextEdit* field = nullptr;

protected:
    std::uint32_t getTicks() override { return now; }
    void wait(std::uint32_t ms) override {
        waits.push_back(ms);
        // Moves the fake clock as a real sleep would, so the time since the host was last served
        // includes the pause.
        now += ms;
    }
};

class EditorBaseTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        hostLog = &host;
        CAnimKnob::setKnobMode(kLinearMode);
        editor = new Editor(&effect); // the effect owns and destroys it
        editor->open(nullptr);
    }
    void TearDown() override {
        editor->close();
        // Cleared after close(), so that calls made while closing are still logged, and before the
        // effect is destroyed, so that later ones are dropped.
        hostLog = nullptr;
        GuiTest::TearDown();
    }
    Log host;
    Effect effect;
    Editor* editor = nullptr;
};

TEST_F(EditorBaseTest, RegistersAndAnswersItsRectangle) {
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_TRUE(effect.getAeffect()->flags & vst2::effFlagsHasEditor);
    vst2::ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    EXPECT_EQ(r->right, 200);
    EXPECT_EQ(r->bottom, 100);
    EXPECT_FALSE(editor->getRect(nullptr));
    EXPECT_TRUE(editor->isUpdatePending()) << "open sets the update flag";
}

TEST_F(EditorBaseTest, DragReachesTheHostAsBeginAutomationEnd) {
    editor->knob->setValue(0.5f);
    CFrame* frame = editor->getFrame();
    // Ten pixels up are worth 0.05: from y 25 to 15 gives 0.55, and on to 5 gives 0.6.
    frame->onMouseDown(CPoint(30, 25), kLButton);
    frame->onMouseMoved(CPoint(30, 15), kLButton);
    editor->now += 200; // the host's idle is due
    frame->onMouseMoved(CPoint(30, 5), kLButton);
    frame->onMouseUp(CPoint(30, 5), 0);
    EXPECT_EQ(host, (Log{"begin 45", "automate 45 0.5500", "idle", "automate 45 0.6000", "idle",
                         "end 45"}));
    EXPECT_FLOAT_EQ(effect.values[45], 0.6f);

    // The wheel and Control+click: automation without a bracket.
    host.clear();
    // This point is over the knob, so one wheel unit adds 0.1 to 0.6. Control+click then returns
    // to the default, 0.5 as none was set. The later point (190, 90) is over no control.
    frame->setPointerState(CPoint(20, 20), 0);
    EXPECT_TRUE(editor->onWheel(1.0f));
    frame->onMouseDown(CPoint(30, 25), kLButton | kControl);
    EXPECT_EQ(host, (Log{"automate 45 0.7000", "automate 45 0.5000"}));
    frame->setPointerState(CPoint(190, 90), 0);
    EXPECT_FALSE(editor->onWheel(1.0f));
}

TEST_F(EditorBaseTest, DragTimeIdleServesTheHostEvery50To100Milliseconds) {
    struct Case {
        std::uint32_t sinceServed; // ms since the host's idle was last called
        bool paused;               // slept 10 ms
        bool served;               // called the host's idle
    };
    // Below 100 ms the step first pauses 10 ms, and the host is served if 50 ms have then passed:
    // 39 becomes 49 and is not served, 40 becomes 50 and is. From 100 on there is no pause.
    const Case cases[] = {{0, true, false}, {39, true, false},  {40, true, true},
                          {99, true, true}, {100, false, true}, {5000, false, true}};
    for (const Case& c : cases) {
        editor->now += 1000;
        editor->doIdleStuff(); // long since served: serves now, the clock's reference
        host.clear();
        editor->waits.clear();
        editor->now += c.sinceServed;
        editor->postUpdate();
        // Read after the first doIdleStuff(), which in the first round also runs the flag left by
        // open().
        int updates = editor->updates;
        editor->doIdleStuff();
        EXPECT_EQ(editor->updates, updates + 1) << "the update flag is run every step";
        EXPECT_FALSE(editor->isUpdatePending());
        EXPECT_EQ(editor->waits,
                  c.paused ? std::vector<std::uint32_t>{10} : std::vector<std::uint32_t>{})
            << c.sinceServed;
        EXPECT_EQ(host, c.served ? Log{"idle"} : Log{}) << c.sinceServed;
    }
}

TEST_F(EditorBaseTest, IdleRunsTheUpdateFlagThenRedrawsChangedViews) {
    // open() left the flag raised, so this idle updates without a postUpdate().
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_FALSE(editor->isUpdatePending());
    editor->idle();
    EXPECT_EQ(editor->updates, 1) << "no flag, no update";
    editor->knob->setValue(0.3f);
    editor->postUpdate();
    EXPECT_TRUE(editor->knob->isDirty());
    editor->idle();
    EXPECT_EQ(editor->updates, 2);
    EXPECT_FALSE(editor->knob->isDirty());
    EXPECT_TRUE(host.empty()) << "idle does not call the host";
}

TEST_F(EditorBaseTest, SetKnobModeAppliesToEveryKnob) {
    EXPECT_TRUE(editor->setKnobMode(kCircularMode));
    EXPECT_EQ(CAnimKnob::getKnobMode(), kCircularMode);
    editor->setKnobMode(17); // not a mode: kept
    EXPECT_EQ(CAnimKnob::getKnobMode(), kCircularMode);
    // The mode is static, shared by knobs of other fixtures too, so it must not outlast this test.
    editor->setKnobMode(kLinearMode);
}

TEST_F(EditorBaseTest, ClosingEndsAnEditAndADragInProgress) {
    CFrame* frame = editor->getFrame();
    frame->onMouseDown(CPoint(120, 15), kLButton);
    ASSERT_TRUE(editor->field->isEditing());
    // The key changes the field's text, not its control value, which is why 0.0000 is automated
    // below.
    frame->onKeyDown('9', kKeyNone);
    editor->close();
    EXPECT_EQ(host, (Log{"automate 2 0.0000"})) << "taken as if Return had been pressed";

    host.clear();
    editor->open(nullptr);
    editor->getFrame()->onMouseDown(CPoint(30, 25), kLButton);
    editor->close();
    EXPECT_EQ(host, (Log{"begin 45", "end 45"}));
    // TearDown() closes the editor once more, so it has to be open again.
    editor->open(nullptr);
}

} // namespace
