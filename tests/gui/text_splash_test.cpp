// The text field's editing and the splash screen's modal behaviour.
#include "tests/support/gui_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace gui;
using namespace guitest;

namespace {

void clampToSemitones(const char* input, char* output) {
    double v = std::atof(input);
    if (v > 24.0)
        v = 24.0;
    if (!(v >= -24.0))
        v = -24.0;
    std::snprintf(output, 256, "%.0f", v);
}

class TextEditTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        field =
            new CTextEdit(CRect(22, 108, 46, 120), &listener, 2, "0", nullptr, kSunkenFrameStyle);
        frame.addView(field);
        frame.redraw();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            EXPECT_TRUE(frame.onKeyDown(static_cast<unsigned char>(*c), kKeyNone));
    }
    void click(CPoint where) {
        frame.onMouseDown(where, kLButton);
        frame.onMouseUp(where, 0);
    }
    RecordingFrame frame{log, 200, 150};
    CTextEdit* field = nullptr;
};

TEST_F(TextEditTest, TypedTextEndsOnReturnAndReportsOnlyAChange) {
    click(CPoint(30, 112));
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), field);
    type("12"); // replaces the whole selected text
    EXPECT_STREQ(field->getEditText(), "12");
    EXPECT_STREQ(field->getText(), "0") << "taken only when the edit ends";
    EXPECT_TRUE(frame.onKeyDown(0, kKeyReturn));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_STREQ(field->getText(), "12");
    EXPECT_EQ(log, (Log{"change 2 0.0000"}));

    // Reopened and closed with the same text: nothing to report.
    click(CPoint(30, 112));
    frame.onKeyDown(0, kKeyReturn);
    // Changed and changed back is no change either.
    click(CPoint(30, 112));
    type("7");
    frame.onKeyDown(0, kKeyBack);
    type("12");
    frame.onKeyDown(0, kKeyReturn);
    EXPECT_EQ(log.size(), 1u);

    // Escape closes without taking the text.
    click(CPoint(30, 112));
    type("99");
    frame.onKeyDown(0, kKeyEscape);
    EXPECT_STREQ(field->getText(), "12");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(frame.onKeyDown('5', kKeyNone)) << "no focus, no keys";
}

TEST_F(TextEditTest, ClickElsewhereEndsTheEditAndTakesTheText) {
    auto* knob = new CAnimKnob(CRect(100, 10, 140, 40), &listener, 9, 32, 30, nullptr);
    frame.addView(knob);
    click(CPoint(30, 112));
    type("-5");
    frame.onMouseDown(CPoint(120, 25), kLButton);
    frame.onMouseUp(CPoint(120, 25), 0);
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(field->getText(), "-5");
    // The field's report comes first; the click then still reaches the knob.
    EXPECT_EQ(log, (Log{"change 2 0.0000", "begin 9", "end 9"}));

    // A click on empty panel ends it too; destroying the frame ends it as Return would.
    click(CPoint(30, 112));
    type("3");
    click(CPoint(190, 140));
    EXPECT_STREQ(field->getText(), "3");
    click(CPoint(30, 112));
    type("4");
}

TEST_F(TextEditTest, CaretKeysAndLengthLimit) {
    click(CPoint(30, 112));
    type("1234");
    frame.onKeyDown(0, kKeyLeft);
    frame.onKeyDown(0, kKeyLeft);
    type("x");
    EXPECT_STREQ(field->getEditText(), "12x34");
    frame.onKeyDown(0, kKeyBack);
    frame.onKeyDown(0, kKeyBack);
    EXPECT_STREQ(field->getEditText(), "134");
    frame.onKeyDown(0, kKeyHome);
    frame.onKeyDown(0, kKeyDelete);
    frame.onKeyDown(0, kKeyEnd);
    type("5");
    frame.onKeyDown(0, kKeyRight);
    frame.onKeyDown(0, kKeyBack);
    EXPECT_STREQ(field->getEditText(), "34");
    EXPECT_FALSE(frame.onKeyDown(7, kKeyNone)) << "control characters are not text";
    EXPECT_FALSE(frame.onKeyDown(200, kKeyNone));

    std::string longText(300, '9');
    type(longText.c_str());
    EXPECT_EQ(std::strlen(field->getEditText()), std::size_t(CTextEdit::kMaxTextLength));
    frame.onKeyDown(0, kKeyReturn);
    EXPECT_EQ(std::strlen(field->getText()), std::size_t(CTextEdit::kMaxTextLength));
    field->setText(longText.c_str());
    EXPECT_EQ(std::strlen(field->getText()), std::size_t(CTextEdit::kMaxTextLength));
}

TEST_F(TextEditTest, DrawsTheConvertedTextWhiteOnBlackCentredInASunkenBorder) {
    field->setTextEditConvert(&clampToSemitones);
    field->setText("30.4");
    frame.redrawDirtyViews();

    // The same field showing "24" directly draws the same pixels.
    Log other;
    RecordingFrame reference(other, 200, 150);
    reference.addView(
        new CTextEdit(CRect(22, 108, 46, 120), nullptr, 2, "24", nullptr, kSunkenFrameStyle));
    reference.redraw();
    int white = 0;
    for (int y = 108; y < 120; ++y)
        for (int x = 22; x < 46; ++x) {
            ASSERT_EQ(frame.getPixel(x, y), reference.getPixel(x, y)) << x << "," << y;
            white += frame.getPixel(x, y) == 0xffffff;
        }
    EXPECT_GT(white, 3);
    EXPECT_EQ(frame.getPixel(22, 108), 0x000000u); // dark top-left edge
    EXPECT_EQ(frame.getPixel(45, 119), 0xa0a0a0u); // light bottom-right edge
    EXPECT_EQ(frame.getPixel(23, 109), 0x000000u); // black fill

    // While editing, the box shows the raw text, all of it selected.
    click(CPoint(30, 112));
    bool selection = false;
    for (int x = 22; x < 46; ++x)
        selection |= frame.getPixel(x, 114) == 0x000080;
    EXPECT_TRUE(selection);
}

class SplashTest : public GuiTest {};

TEST_F(SplashTest, ShownItIsModalAndAClickInsideHidesIt) {
    RecordingFrame frame(log, 200, 150);
    Bytes box = makeBmp24(80, 60, [](int, int) { return CPixel(0x00ff00); });
    CBitmap* bitmap = new CBitmap(box.data(), box.size());
    auto* splash =
        new CSplashScreen(CRect(60, 10, 100, 30), &listener, 62, bitmap, CRect(40, 0, 120, 60));
    bitmap->forget();
    frame.addView(splash);
    auto* inside = new COnOffButton(CRect(50, 40, 75, 55), &listener, 5, nullptr); // under the box
    auto* outside = new COnOffButton(CRect(150, 100, 175, 115), &listener, 6, nullptr);
    frame.addView(inside);
    frame.addView(outside);
    frame.redraw();
    EXPECT_EQ(frame.getPixel(50, 5), 0x000000u) << "hidden, it draws nothing";

    // Outside the logo rectangle it is not clicked.
    frame.onMouseDown(CPoint(45, 5), kLButton);
    EXPECT_EQ(splash->getValue(), 0.0f);
    frame.onMouseDown(CPoint(70, 20), kLButton);
    EXPECT_EQ(splash->getValue(), 1.0f);
    EXPECT_EQ(frame.getModalView(), splash);
    EXPECT_EQ(splash->getViewSize(), CRect(40, 0, 120, 60));
    EXPECT_EQ(frame.getPixel(40, 0), 0x00ff00u);
    EXPECT_EQ(frame.getPixel(119, 59), 0x00ff00u);
    EXPECT_EQ(frame.getPixel(120, 59), 0x000000u);

    // Clicks outside it do nothing.
    frame.onMouseDown(CPoint(160, 105), kLButton);
    EXPECT_EQ(outside->getValue(), 0.0f);
    EXPECT_EQ(splash->getValue(), 1.0f);
    // A view under it that changes stays under it.
    Bytes faces = makeStrip(25, 15, 2);
    CBitmap* faceBitmap = new CBitmap(faces.data(), faces.size());
    auto* lit = new COnOffButton(CRect(90, 40, 115, 55), &listener, 7, faceBitmap);
    faceBitmap->forget();
    frame.addView(lit);
    lit->setValue(1.0f);
    frame.redrawDirtyViews();
    EXPECT_EQ(frame.getPixel(100, 45), 0x00ff00u);

    // Anywhere inside the shown box hides it, over a view under it too, which is not clicked;
    // the frame is redrawn without it.
    frame.onMouseDown(CPoint(60, 45), kLButton);
    EXPECT_EQ(inside->getValue(), 0.0f);
    EXPECT_EQ(splash->getValue(), 0.0f);
    EXPECT_EQ(frame.getModalView(), nullptr);
    EXPECT_EQ(splash->getViewSize(), CRect(60, 10, 100, 30));
    for (int y = 0; y < 60; ++y)
        for (int x = 40; x < 120; ++x)
            if (!lit->getViewSize().pointInside(CPoint(x, y))) {
                ASSERT_EQ(frame.getPixel(x, y), 0x000000u) << x << "," << y;
            }
    EXPECT_EQ(frame.getPixel(100, 45), frameColour(1));
    EXPECT_EQ(log, (Log{"change 62 1.0000", "change 62 0.0000"}));
    frame.onMouseDown(CPoint(160, 105), kLButton);
    EXPECT_EQ(outside->getValue(), 1.0f);
}

} // namespace
