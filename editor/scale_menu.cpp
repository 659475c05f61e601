/*
 * Draws a pop-up list of zoom steps inside the panel and hands the picked one to its owner. show
 * fixes the box, stretches the view over the frame and makes it modal; a press then reaches
 * onMouseDown, which closes the list whatever was hit. Drawing and hit testing both go through
 * itemRect, so they agree on where an item lies.
 */
#include "editor/scale_menu.h"

#include "platform/gui/cframe.h"

#include <cstdio>

namespace talvo {

namespace {

constexpr gui::CColor kMenuFill{40, 40, 44};
constexpr gui::CColor kMenuMarked{90, 90, 100};
constexpr gui::CColor kMenuBorder{200, 200, 200};

} // namespace

ScaleMenu::ScaleMenu(ScaleChooser* owner) : gui::CView(gui::CRect(0, 0, 0, 0)), chooser(owner) {
    setMouseEnabled(false);
}

void ScaleMenu::show(const gui::CPoint& at, int currentPercent) {
    if (!frame)
        return;
    const gui::CRect panel = frame->getViewSize();
    // Two extra pixels for the border: 5 * 18 + 2 = 92. On a 640 x 580 panel, a click at (600,
    // 500) gives the box (576, 488, 640, 580).
    const int height = kItems * kItemHeight + 2;
    int left = at.x, top = at.y;
    if (left + kWidth > panel.right)
        left = panel.right - kWidth;
    if (top + height > panel.bottom)
        top = panel.bottom - height;
    box = gui::CRect(left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0);
    box.right = box.left + kWidth;
    box.bottom = box.top + height;
    current = currentPercent;
    shown = true;
    size = panel;
    setMouseEnabled(true);
    frame->setModalView(this);
    frame->drawView(this);
}

void ScaleMenu::hide() {
    // While hidden, a call must not clear a modal view that something else set.
    if (!shown)
        return;
    shown = false;
    setMouseEnabled(false);
    size = gui::CRect(0, 0, 0, 0);
    if (frame) {
        frame->setModalView(nullptr);
        frame->redraw(); // where the list was, the panel again
    }
}

gui::CRect ScaleMenu::itemRect(int item) const {
    gui::CRect r(box.left + 1, box.top + 1 + item * kItemHeight, 0, 0);
    r.right = box.right - 1;
    r.bottom = r.top + kItemHeight;
    return r;
}

void ScaleMenu::draw(gui::CDrawContext* context) {
    if (!shown)
        return;
    context->setFillColor(kMenuFill);
    context->fillRect(box);
    context->setFrameColor(kMenuBorder);
    context->drawRect(box);
    context->setFont(gui::kNormalFont);
    context->setFontColor(gui::kWhiteCColor);
    for (int item = 0; item < kItems; ++item) {
        const gui::CRect r = itemRect(item);
        if (itemPercent(item) == current) {
            context->setFillColor(kMenuMarked);
            context->fillRect(r);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d %%", itemPercent(item));
        context->drawString(text, r, false, gui::kCenterText);
    }
}

bool ScaleMenu::onMouseDown(gui::CDrawContext* /*context*/, const gui::CPoint& where,
                            long buttons) {
    if (!shown)
        return false;
    // 0 means no choice, as the steps start at 100; another button or a miss only closes.
    int chosen = 0;
    if (buttons & gui::kLButton)
        for (int item = 0; item < kItems; ++item)
            if (itemRect(item).pointInside(where))
                chosen = itemPercent(item);
    // Closed first; SynthEditor then defers the resize to its next idle, so this view outlives the
    // call.
    hide();
    if (chosen && chooser)
        chooser->scaleChosen(chosen);
    return false;
}

} // namespace talvo
