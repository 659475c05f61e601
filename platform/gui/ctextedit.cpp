/*
 * Keeps the accepted text apart from a working copy that exists for the edit box. A click copies
 * the text, selects all of it and takes the frame's focus; keys then change only the copy and the
 * two selection offsets. Return, Escape and loss of focus all leave through finishEdit, which may
 * copy the result back and tell the listener. Drawing and caret placement share textStart, so a
 * click lands on the character seen under it.
 */
#include "platform/gui/ctextedit.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

#include <algorithm>
#include <cstring>

namespace gui {

namespace {

constexpr CColor kEditBoxColour{255, 255, 255};
constexpr CColor kEditTextColour{0, 0, 0};
constexpr CColor kSelectionColour{0, 0, 128};
constexpr CColor kSunkenLightColour{160, 160, 160};

// out needs room for kMaxTextLength + 1 bytes. Null gives an empty string, and a text of 300
// characters is cut to 254 with the terminator at index 254.
void copyText(char* out, const char* in) {
    std::size_t n = 0;
    if (in)
        while (n < std::size_t(CTextEdit::kMaxTextLength) && in[n])
            ++n;
    if (n)
        std::memcpy(out, in, n);
    out[n] = 0;
}

// getStringWidth measures up to a terminator, so the prefix is copied out first. n must lie
// between 0 and the length of s, and the context's font must already be set.
int widthOfPrefix(CDrawContext* context, const char* s, int n) {
    char prefix[CTextEdit::kMaxTextLength + 2];
    std::memcpy(prefix, s, std::size_t(n));
    prefix[n] = 0;
    return context->getStringWidth(prefix);
}

} // namespace

CTextEdit::CTextEdit(const CRect& viewSize, CControlListener* owner, long controlTag,
                     const char* initialText, CBitmap* bitmap, long fieldStyle)
    : CControl(viewSize, owner, controlTag, bitmap), style(fieldStyle) {
    copyText(text, initialText);
}

CTextEdit::~CTextEdit() {
    // The frame holds a plain pointer to its focus view, which would be left dangling. Text still
    // being typed is dropped without a call to the listener.
    if (frame && frame->getFocusView() == this)
        frame->forgetFocusView(this);
}

// Compares after cutting, so a longer text with the same first 254 characters counts as unchanged.
// An open edit box keeps its own copy, and the listener is not called.
void CTextEdit::setText(const char* newText) {
    char copy[kMaxTextLength + 2];
    copyText(copy, newText);
    if (std::strcmp(copy, text) != 0) {
        std::memcpy(text, copy, sizeof text);
        setDirty(true);
    }
}

void CTextEdit::setTextEditConvert(EditConvert newConvert) {
    convert = newConvert;
    setDirty(true);
}

void CTextEdit::draw(CDrawContext* context) {
    if (!context)
        return;
    if (editing)
        drawEditBox(context);
    else
        drawField(context);
}

void CTextEdit::drawField(CDrawContext* context) {
    if (background) {
        background->draw(context, size);
    } else {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if (style & kSunkenFrameStyle) {
        context->setFrameColor(frameColor);
        // The sunken border is drawn over a bitmap too, while the plain frame below is used only
        // without one.
        context->drawSunkenBorder(size, kSunkenLightColour);
    } else if (!background) {
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
    char shown[kMaxTextLength + 2];
    if (convert) {
        // Leaves an empty string if the callback writes nothing; the zero put into the last byte
        // afterwards stops drawString even if the callback filled the buffer.
        shown[0] = 0;
        convert(text, shown);
        shown[kMaxTextLength + 1] = 0;
    } else {
        std::memcpy(shown, text, sizeof shown);
    }
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(shown, size, false, kCenterText);
}

// Leaves the field's font set in the context, as measuring depends on it. Text that fits is
// centred between one-pixel margins: left 10, width 102 and text 40 wide give 11 + (100 - 40) / 2
// = 41.
int CTextEdit::textStart(CDrawContext* context) const {
    context->setFont(font);
    int inner = size.width() - 2;
    int full = context->getStringWidth(editText);
    if (full <= inner)
        return size.left + 1 + (inner - full) / 2;
    // Too wide: scroll so that the caret stays inside the box.
    int caretX = widthOfPrefix(context, editText, selectionEnd);
    int start = size.left + 1;
    // With inner 100 and the caret at 130, the start moves left by 31, which puts the caret on the
    // last inner column. No scroll position is stored; it follows from the caret each time.
    if (caretX > inner - 1)
        start -= caretX - (inner - 1);
    return start;
}

void CTextEdit::drawEditBox(CDrawContext* context) {
    context->setFillColor(kEditBoxColour);
    context->fillRect(size);
    context->setFont(font);
    int x0 = textStart(context);
    int from = std::min(selectionStart, selectionEnd);
    int to = std::max(selectionStart, selectionEnd);
    int selLeft = x0 + widthOfPrefix(context, editText, from);
    int selRight = x0 + widthOfPrefix(context, editText, to);
    int textWidth = context->getStringWidth(editText);
    // Exactly as wide as the text and drawn left-aligned, so both passes below put the glyphs in
    // the same places.
    CRect line(x0, size.top, x0 + textWidth, size.bottom);

    CRect savedClip = context->getClipRect();
    // Stays within the caller's clip, so the box can't paint outside the area the frame is
    // redrawing.
    context->setClipRect(savedClip.intersection(size));
    context->setFontColor(kEditTextColour);
    context->drawString(editText, line, false, kLeftText);
    if (from < to) {
        CRect selection(selLeft, size.top + 1, selRight, size.bottom - 1);
        // The second pass draws the whole string again in the light colour, but the clip lets only
        // the selected part through.
        context->setClipRect(savedClip.intersection(size).intersection(selection));
        context->setFillColor(kSelectionColour);
        context->fillRect(selection);
        context->setFontColor(kEditBoxColour);
        context->drawString(editText, line, false, kLeftText);
    } else {
        // The caret shows only without a selection; from equals to here, so selRight is its
        // position.
        context->setFrameColor(kEditTextColour);
        context->drawLine(CPoint(selRight, size.top + 1), CPoint(selRight, size.bottom - 2));
    }
    context->setClipRect(savedClip);
}

int CTextEdit::caretFromPoint(CDrawContext* context, int x) const {
    int x0 = textStart(context);
    int length = int(std::strlen(editText));
    for (int i = 0; i < length; ++i) {
        // The middle of a character decides the side. With prefix widths 0, 8 and 16 and x0 20, x
        // = 23 gives 0, x = 25 gives 1 and x = 33 gives 2.
        int mid =
            (widthOfPrefix(context, editText, i) + widthOfPrefix(context, editText, i + 1)) / 2;
        if (x < x0 + mid)
            return i;
    }
    return length;
}

// Returns false even when it uses the click, so the frame doesn't let the field hold the mouse and
// no moves follow.
bool CTextEdit::onMouseDown(CDrawContext* context, const CPoint& where, long buttons) {
    if (!(buttons & kLButton))
        return false;
    if (editing) {
        if (context) {
            selectionStart = selectionEnd = caretFromPoint(context, where.x);
            redraw(context);
        }
        return false;
    }
    std::memcpy(editText, text, sizeof editText);
    // With everything selected, the first typed character replaces the old text.
    selectionStart = 0;
    selectionEnd = int(std::strlen(editText));
    editing = true;
    // If another field is being edited, this call ends that edit and reports its value before this
    // box is drawn.
    if (frame)
        frame->setFocusView(this);
    redraw(context);
    return false;
}

void CTextEdit::eraseSelection() {
    int from = std::min(selectionStart, selectionEnd);
    int to = std::max(selectionStart, selectionEnd);
    if (from < to)
        std::memmove(editText + from, editText + to, std::strlen(editText + to) + 1);
    selectionStart = selectionEnd = from;
}

bool CTextEdit::onKeyDown(int character, int virtualKey) {
    if (!editing)
        return false;
    int length = int(std::strlen(editText));
    bool hasSelection = selectionStart != selectionEnd;
    switch (virtualKey) {
    case kKeyReturn:
        // finishEdit redraws the field itself, so this case returns without reaching the redraw at
        // the end.
        finishEdit(nullptr, true);
        return true;
    case kKeyEscape:
        finishEdit(nullptr, false);
        return true;
    case kKeyBack:
        if (hasSelection)
            eraseSelection();
        else if (selectionEnd > 0) {
            // Selects the one character before the caret so that eraseSelection can remove it.
            // Delete does the same with the one after; the reversed order there is fine because
            // eraseSelection sorts the ends.
            selectionStart = selectionEnd - 1;
            eraseSelection();
        }
        break;
    case kKeyDelete:
        if (hasSelection)
            eraseSelection();
        else if (selectionEnd < length) {
            selectionStart = selectionEnd + 1;
            eraseSelection();
        }
        break;
    case kKeyLeft: {
        int from = std::min(selectionStart, selectionEnd);
        // With a selection, the caret goes to its left end and no further; Right does the same
        // with the right end.
        selectionStart = selectionEnd = hasSelection ? from : (from > 0 ? from - 1 : 0);
        break;
    }
    case kKeyRight: {
        int to = std::max(selectionStart, selectionEnd);
        selectionStart = selectionEnd = hasSelection ? to : (to < length ? to + 1 : length);
        break;
    }
    case kKeyHome:
        selectionStart = selectionEnd = 0;
        break;
    case kKeyEnd:
        selectionStart = selectionEnd = length;
        break;
    default:
        // Printable ASCII only: the fonts hold no other glyphs.
        if (virtualKey != kKeyNone || character < 32 || character > 126)
            return false;
        // Erased before the length is tested, so typing over a selection works in a full field. A
        // full field without one ignores the character but still reports the key as used.
        eraseSelection();
        length = int(std::strlen(editText));
        if (length >= kMaxTextLength)
            break;
        // Opens a gap of one byte and moves the terminator too: "ac" with the caret at 1 shifts
        // two bytes, and typing b gives "abc".
        std::memmove(editText + selectionEnd + 1, editText + selectionEnd,
                     std::size_t(length - selectionEnd) + 1);
        editText[selectionEnd] = char(character);
        selectionStart = ++selectionEnd;
        break;
    }
    redraw(nullptr);
    return true;
}

void CTextEdit::looseFocus(CDrawContext* context) {
    finishEdit(context, true);
}

void CTextEdit::finishEdit(CDrawContext* context, bool take) {
    if (!editing)
        return;
    // Cleared first, so a nested call returns at once and the redraw below shows the field instead
    // of the box.
    editing = false;
    // When the frame itself took the focus away, it has already cleared its pointer and this is
    // skipped.
    if (frame && frame->getFocusView() == this)
        frame->forgetFocusView(this);
    bool changed = take && std::strcmp(editText, text) != 0;
    if (changed)
        std::memcpy(text, editText, sizeof text);
    setDirty(true);
    redraw(context);
    // The listener comes last, when the new text is stored and the box is closed, so it reads the
    // final state.
    if (changed)
        notifyListener(context);
}

} // namespace gui
