// A text field. It shows its text passed through an optional conversion callback; a click opens
// an edit box over it with the whole text selected. Return, or the focus moving elsewhere, takes
// the typed text, closes the box and reports valueChanged when the text differs from before;
// Escape closes the box without taking it.
#pragma once

#include "platform/gui/cview.h"

namespace gui {

// Draws a sunken border around the field.
constexpr long kSunkenFrameStyle = 0x80;

class CTextEdit : public CControl {
public:
    static constexpr int kMaxTextLength = 254;

    // Turns the stored text into the text shown; output has room for kMaxTextLength + 2 bytes.
    using EditConvert = void (*)(const char* input, char* output);

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    ~CTextEdit() override;

    void setText(const char* text); // longer texts are cut at kMaxTextLength characters
    const char* getText() const { return text; }
    void setTextEditConvert(EditConvert convert);

    void setFont(int newFont) { font = newFont; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setBackColor(const CColor& c) { backColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    long getStyle() const { return style; }

    bool isEditing() const { return editing; }
    const char* getEditText() const { return editText; }

    void draw(CDrawContext* context) override;
    bool onMouseDown(CDrawContext* context, const CPoint& where, long buttons) override;
    bool onKeyDown(int character, int virtualKey) override;
    void looseFocus(CDrawContext* context) override;

private:
    void drawField(CDrawContext* context);
    void drawEditBox(CDrawContext* context);
    void finishEdit(CDrawContext* context, bool take);
    void eraseSelection();
    int caretFromPoint(CDrawContext* context, int x) const;
    int textStart(CDrawContext* context) const; // x of the edit text's first character

    char text[kMaxTextLength + 2] = {};
    char editText[kMaxTextLength + 2] = {};
    EditConvert convert = nullptr;
    long style;
    int font = kNormalFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    bool editing = false;
    int selectionStart = 0; // selection [start, end); the caret is at selectionEnd
    int selectionEnd = 0;
};

} // namespace gui
