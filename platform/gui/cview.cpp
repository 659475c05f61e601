/*
 * Redraws views and tracks whether what a control shows is out of date. update() asks isDirty()
 * and goes through redraw(), which leaves the work to the frame when there is one. Without a frame
 * the view draws itself and then calls setDirty(false), which for a control records the value now
 * shown.
 */
#include "platform/gui/cview.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

#include <cstring>

namespace gui {

CView::CView(const CRect& viewSize) : size(viewSize) {}

void CView::redraw(CDrawContext* context) {
    if (frame)
        frame->drawView(this, context);
    else if (context) {
        draw(context);
        setDirty(false);
    }
}

CControl::CControl(const CRect& viewSize, CControlListener* owner, long controlTag, CBitmap* bitmap)
    : CView(viewSize), listener(owner), tag(controlTag), background(bitmap) {
    if (background)
        background->remember();
}

CControl::~CControl() {
    if (background)
        background->forget();
}

bool CControl::isDirty() const {
    // Compared bit for bit, so that a NaN value is not redrawn forever.
    return dirty || !everDrawn || std::memcmp(&value, &drawnValue, sizeof value) != 0;
}

// Clearing also takes a snapshot of the value, so it belongs after the draw: a control drawn at
// 0.25 and then set to 0.5 is dirty again with no flag set.
void CControl::setDirty(bool state) {
    dirty = state;
    if (!state) {
        drawnValue = value;
        everDrawn = true;
    }
}

void CControl::update(CDrawContext* context) {
    if (isDirty())
        redraw(context);
}

void CControl::beginEdit() {
    if (frame)
        frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame)
        frame->endEdit(tag);
}

void CControl::notifyListener(CDrawContext* context) {
    if (listener)
        listener->valueChanged(context, this);
}

} // namespace gui
