// The plug-in built into the test program, driven through the host library as a DAW drives it,
// with its editor opened headless: input goes to the editor's frame, pixels are read back.
#pragma once

#include "editor/synth_editor.h"
#include "platform/gui/vstgui.h"
#include "tools/talvo-editor-png/editor_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

using talvo::SynthEditor;
using Kind = SynthEditor::ViewKind;

inline const SynthEditor::ControlRow& row(int r) {
    return SynthEditor::controlTable()[r];
}

inline gui::CPoint centreOf(const gui::CRect& r) {
    return gui::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The table row (0-based) of the control bound to a parameter.
inline int controlRowOf(int parameter) {
    for (int r = 0; r < SynthEditor::kViewCount; ++r)
        if (row(r).parameter == parameter && row(r).kind != Kind::Indicator &&
            row(r).kind != Kind::AboutBox)
            return r;
    return -1;
}
inline int indicatorRowOf(int parameter) {
    for (int r = 0; r < SynthEditor::kViewCount; ++r)
        if (row(r).parameter == parameter && row(r).kind == Kind::Indicator)
            return r;
    return -1;
}

// The host-side record of edit brackets and automation, in order.
inline std::vector<std::string> editCalls(host::Plugin& plugin) {
    std::vector<std::string> out;
    for (const host::HostCall& call : plugin.calls()) {
        char text[64];
        if (call.opcode == vst2::audioMasterBeginEdit)
            std::snprintf(text, sizeof text, "begin %d", int(call.index));
        else if (call.opcode == vst2::audioMasterEndEdit)
            std::snprintf(text, sizeof text, "end %d", int(call.index));
        else if (call.opcode == vst2::audioMasterAutomate)
            std::snprintf(text, sizeof text, "automate %d %.4f", int(call.index), double(call.opt));
        else
            continue;
        out.push_back(text);
    }
    return out;
}

// The frame of a strip that a view shows on the surface; -1 when the pixels under the view
// match none of them.
inline int shownStripFrame(gui::CFrame* frame, const gui::CRect& r, int bitmapId, int frames) {
    gui::CBitmap* strip = new gui::CBitmap(bitmapId);
    int found = -1;
    const int frameHeight = strip->getHeight() / frames;
    for (int k = 0; k < frames && found < 0; ++k) {
        bool same = true;
        for (int y = r.top; y < r.bottom && same; ++y)
            for (int x = r.left; x < r.right && same; ++x) {
                const gui::CPixel want =
                    strip->getPixels()[(k * frameHeight + y - r.top) * strip->getWidth() +
                                       (x - r.left)];
                same = (frame->getPixel(x, y) & 0xffffff) == (want & 0xffffff);
            }
        if (same)
            found = k;
    }
    strip->forget();
    return found;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmapsBefore = gui::CBitmap::getInstanceCount();
        session = makeSession();
        ASSERT_TRUE(session);
    }
    void TearDown() override {
        session.reset();
        EXPECT_EQ(gui::CBitmap::getInstanceCount(), bitmapsBefore) << "a bitmap was not freed";
        for (int id : {178, 181, 183})
            EXPECT_EQ(SynthEditor::sharedBitmap(id), nullptr) << id;
    }

    static std::unique_ptr<talvo::EditorSession> makeSession() {
        std::string error;
        auto made = talvo::EditorSession::create(error);
        EXPECT_TRUE(made) << error;
        return made;
    }

    host::Plugin& plugin() { return session->plugin(); }
    SynthEditor* editor() { return session->editor(); }
    gui::CFrame* frame() { return session->frame(); }
    gui::CControl* control(int r) { return static_cast<gui::CControl*>(editor()->getView(r)); }

    void click(const gui::CPoint& where, long buttons = gui::kLButton) {
        frame()->onMouseDown(where, buttons);
        frame()->onMouseUp(where, 0);
    }
    void type(const std::string& text) {
        for (char c : text)
            frame()->onKeyDown(c, gui::kKeyNone);
    }
    void pressReturn() { frame()->onKeyDown(0, gui::kKeyReturn); }

    std::unique_ptr<talvo::EditorSession> session;
    int bitmapsBefore = 0;
};

} // namespace editortest
