/*
 * Owns the views, the pixel surface and the drawing context of one editor window, and connects
 * them to the platform window and the editor. Mouse events go to the view under the pointer, and a
 * view that accepts a press receives moves and the release until the button is let go. Painting
 * goes through drawRegion, which rebuilds an area from the background up and then presents what
 * was touched. Views mark themselves dirty, and redrawDirtyViews repaints those, or everything
 * when a full redraw is pending.
 */
#include "platform/gui/cframe.h"

#include "platform/gui/aeffguieditor.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/cview.h"

#include <algorithm>

namespace gui {

namespace {

// Frames beyond this are refused rather than allocated; the surface stays empty.
constexpr int kMaxFrameDimension = 8192;

int usableDimension(int d) {
    return d > 0 && d <= kMaxFrameDimension ? d : 0;
}

bool contains(const CRect& outer, const CRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The surface of a frame of that size at that scale; empty when either dimension is unusable.
CRect surfaceSize(const CRect& size, int percent) {
    // The limit applies after scaling: a width of 5000 is accepted at 100 % but refused at 200 %,
    // where it needs 10000 pixels.
    int w = usableDimension(scaleCoordinate(size.width(), percent));
    int h = usableDimension(scaleCoordinate(size.height(), percent));
    return w && h ? CRect(0, 0, w, h) : CRect();
}

} // namespace

// Each initializer reads members set before it, so the class must declare them in this order. The
// context borrows surface.data(), so the surface must not be resized afterwards.
CFrame::CFrame(const CRect& frameSize, void* window, AEffGUIEditor* owner, int scalePercent)
    : size(0, 0, usableDimension(frameSize.width()), usableDimension(frameSize.height())),
      systemWindow(window), editor(owner), scale(nearestScalePercent(scalePercent / 100.0)),
      surfaceRect(surfaceSize(size, scale)),
      surface(std::size_t(surfaceRect.width()) * std::size_t(surfaceRect.height()), 0),
      context(surface.data(), surfaceRect.width(), surfaceRect.height(), scale) {
    // With no surface the size is cleared too, which stops drawRegion early and keeps a platform
    // window from being created.
    if (surface.empty())
        size = CRect();
    if (systemWindow && !size.isEmpty())
        platform = createPlatformWindow(*this, systemWindow);
}

CFrame::~CFrame() {
    // An edit in progress is taken as if Return had been pressed, and a drag in progress ends
    // with its bracket closed, while the views still exist.
    endEditing();
    if (mouseView) {
        CView* view = mouseView;
        mouseView = nullptr;
        view->onMouseUp(&context, pointer, 0);
    }
    modalView = nullptr;
    // The list is emptied before the deletions, so a view that reaches back into the frame while
    // being destroyed finds no deleted neighbours.
    std::vector<CView*> owned;
    owned.swap(views);
    for (CView* view : owned)
        delete view;
    if (background)
        background->forget();
    platform.reset();
}

// Floor division, so that every surface pixel belongs to the 100 % pixel it was drawn for.
CPoint CFrame::fromSurface(const CPoint& p) const {
    const int percent = getScalePercent();
    // At 150 %, surface pixels 3 and 4 give (300 + 49) / 150 = 2 and (400 + 49) / 150 = 2, and
    // pixel 5 gives 3. The negative branch rounds down as well: -1 gives -1, not 0.
    auto back = [percent](int v) {
        long long scaled = (long long)v * 100 + 49; // the inverse of scaleCoordinate's rounding
        return int(scaled >= 0 ? scaled / percent : -((-scaled + percent - 1) / percent));
    };
    return percent == 100 ? p : CPoint(back(p.x), back(p.y));
}

void CFrame::setBackground(CBitmap* bitmap) {
    // The new reference is taken before the old one is dropped, so setting the same bitmap again
    // cannot free it.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    fullRedrawPending = true;
}

// On success the frame owns the view and deletes it in its destructor; on false the caller keeps
// it. Refusing duplicates prevents a double delete.
bool CFrame::addView(CView* view) {
    if (!view || std::find(views.begin(), views.end(), view) != views.end())
        return false;
    views.push_back(view);
    view->setFrame(this);
    view->setDirty(true);
    return true;
}

CView* CFrame::getView(int index) const {
    return index >= 0 && index < int(views.size()) ? views[std::size_t(index)] : nullptr;
}

// A view that was not added is ignored and the current modal view stays; null ends the modal
// state.
void CFrame::setModalView(CView* view) {
    if (view && std::find(views.begin(), views.end(), view) == views.end())
        return;
    modalView = view;
}

void CFrame::setFocusView(CView* view) {
    if (focusView && focusView != view) {
        CView* old = focusView;
        // Cleared before looseFocus, so a call back into the frame from there does not find the
        // old view focused and notify it twice. The keyboard is released only when no other view
        // takes over.
        focusView = nullptr;
        if (platform && !view)
            platform->setKeyboardFocus(false);
        old->looseFocus(&context);
    }
    if (view && focusView != view) {
        focusView = view;
        if (platform)
            platform->setKeyboardFocus(true);
    }
}

// Drops the focus without calling looseFocus, unlike setFocusView.
void CFrame::forgetFocusView(CView* view) {
    if (view && focusView == view) {
        focusView = nullptr;
        if (platform)
            platform->setKeyboardFocus(false);
    }
}

// Modal view last: it is on top of everything while it is set.
template <class F> void CFrame::forEachInDrawOrder(F f) const {
    for (CView* view : views)
        if (view != modalView)
            f(view);
    if (modalView)
        f(modalView);
}

CView* CFrame::getViewAt(const CPoint& where) const {
    // A modal view blocks all others: a point outside it hits nothing.
    if (modalView)
        return modalView->getMouseEnabled() && modalView->getViewSize().pointInside(where)
                   ? modalView
                   : nullptr;
    // Searched backwards because later views are drawn over earlier ones.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

void CFrame::setPointerState(const CPoint& where, long buttons) {
    pointer = where;
    pointerButtons = buttons;
}

CPoint CFrame::getCurrentMouseLocation() const {
    CPoint where;
    long buttons = 0;
    if (platform && platform->queryPointer(where, buttons))
        return where;
    return pointer;
}

long CFrame::getCurrentMouseButtons() const {
    CPoint where;
    long buttons = 0;
    if (platform && platform->queryPointer(where, buttons))
        return buttons;
    return pointerButtons;
}

void CFrame::onMouseDown(const CPoint& where, long buttons) {
    setPointerState(where, buttons);
    // Done before the press is passed on, so an edit is finished before another view reacts.
    if (focusView && !focusView->getViewSize().pointInside(where))
        endEditing();
    if (mouseView)
        return; // another button while one is held
    CView* view = getViewAt(where);
    // Only a view that returns true captures the mouse. An unhandled right click goes to the
    // editor, with a null view over bare background, but not while a view is modal.
    if (view && view->onMouseDown(&context, where, buttons))
        mouseView = view;
    else if ((buttons & kRButton) && !modalView && editor)
        editor->onContextClick(where, view);
}

void CFrame::onMouseMoved(const CPoint& where, long buttons) {
    setPointerState(where, buttons);
    if (mouseView)
        mouseView->onMouseMoved(&context, where, buttons);
}

void CFrame::onMouseUp(const CPoint& where, long buttons) {
    setPointerState(where, buttons);
    if (mouseView) {
        CView* view = mouseView;
        // Released before the call, so the view's handler already sees the drag as over.
        mouseView = nullptr;
        view->onMouseUp(&context, where, buttons);
    }
}

bool CFrame::onWheel(CDrawContext* drawContext, const CPoint& /*where*/, float distance) {
    // The position passed in is ignored in favour of the current pointer; onWheelAt uses the
    // event's own position instead.
    CPoint at = getCurrentMouseLocation();
    CView* view = getViewAt(at);
    return view && view->onWheel(drawContext, at, distance);
}

bool CFrame::onWheelAt(const CPoint& where, long buttons, float distance) {
    setPointerState(where, buttons);
    CView* view = getViewAt(where);
    return view && view->onWheel(&context, where, distance);
}

bool CFrame::onKeyDown(int character, int virtualKey) {
    return focusView && focusView->onKeyDown(character, virtualKey);
}

void CFrame::onDesktopScaleChanged(int percent) {
    if (editor)
        editor->desktopScaleChanged(percent);
}

void CFrame::drawRegion(const CRect& region) {
    CRect area = region.intersection(size);
    if (area.isEmpty())
        return;
    context.setClipRect(area);
    if (background && background->isLoaded()) {
        // Given the full frame size so the picture stays aligned; the clip limits it to the area.
        background->draw(&context, size);
    } else {
        context.setFillColor(kBlackCColor);
        context.fillRect(area);
    }
    forEachInDrawOrder([&](CView* view) {
        if (!view->getViewSize().rectOverlap(area))
            return;
        view->draw(&context);
        // A view only partly inside the area stays dirty, since the rest of it has not been
        // repainted.
        if (contains(area, view->getViewSize()))
            view->setDirty(false);
    });
    context.resetClipRect();
    present();
}

void CFrame::redraw() {
    // Cleared before drawing, so a full redraw requested by a view while it draws stays pending.
    fullRedrawPending = false;
    drawRegion(size);
}

void CFrame::drawView(CView* view, CDrawContext* /*drawContext*/) {
    if (!view)
        return;
    drawRegion(view->getViewSize());
    // Needed for a view reaching past the frame edge: drawRegion never counts it as fully covered,
    // and it would be repainted on every pass.
    view->setDirty(false);
}

void CFrame::redrawDirtyViews() {
    if (fullRedrawPending) {
        redraw();
        return;
    }
    forEachInDrawOrder([&](CView* view) {
        // Tested at its turn, so a view already repainted in full by an earlier one's region is
        // skipped.
        if (view->isDirty())
            drawView(view);
    });
}

void CFrame::present() {
    // Taken even without a platform window, so the touched area does not pile up.
    CRect touched = context.takeTouchedRect();
    if (platform && !touched.isEmpty())
        platform->present(surface.data(), getSurfaceWidth(), touched);
}

void CFrame::processEvents() {
    if (platform)
        platform->processEvents();
}

bool CFrame::dispatchPendingPaint() {
    return platform && platform->dispatchPendingPaint();
}

void CFrame::beginEdit(long tag) {
    if (editor)
        editor->beginEdit(tag);
}

void CFrame::endEdit(long tag) {
    if (editor)
        editor->endEdit(tag);
}

void CFrame::doIdleStuff() {
    // With an editor, the idle call is handed over entirely; the frame repaints by itself only
    // when it has none.
    if (editor)
        editor->doIdleStuff();
    else
        redrawDirtyViews();
}

} // namespace gui
