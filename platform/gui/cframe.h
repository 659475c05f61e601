// The frame: the editor's child window, drawn in software into a pixel surface. It owns its
// views (destroying the frame destroys them), draws them in the order added, gives a click to
// the last added enabled view under the mouse (only to its modal view while it has one), ends
// the focus view's editing on a click elsewhere and gives wheel turns to the view under the
// pointer. Without a host window it runs headless: input comes from the caller and the surface
// is read back directly.
//
// At a scale above 100 % the views keep their 100 % rectangles and the frame draws them onto a
// surface of the scaled size; the window is that size, and its input reaches the frame through
// fromSurface, so the views see 100 % coordinates at every scale.
#pragma once

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/platform_window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

class AEffGUIEditor;
class CBitmap;
class CView;

class CFrame {
public:
    // size in 100 % pixels; scalePercent a scale step (others are taken to the nearest).
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor, int scalePercent = 100);
    virtual ~CFrame();
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    const CRect& getViewSize() const { return size; }
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }
    int getScalePercent() const { return context.getScalePercent(); }
    // The surface and the window, scaled pixels.
    int getSurfaceWidth() const { return context.getWidth(); }
    int getSurfaceHeight() const { return context.getHeight(); }
    // A window point (scaled pixels) in the frame's 100 % coordinates.
    CPoint fromSurface(const CPoint& p) const;
    void* getSystemWindow() const { return systemWindow; }
    AEffGUIEditor* getEditor() const { return editor; }
    bool hasPlatformWindow() const { return platform != nullptr; }
    // The child window's handle; 0 when headless.
    std::uintptr_t getNativeWindow() const { return platform ? platform->nativeHandle() : 0; }

    void setBackground(CBitmap* bitmap); // the frame takes its own reference
    CBitmap* getBackground() const { return background; }

    // The frame takes ownership of the view.
    bool addView(CView* view);
    int getNbViews() const { return int(views.size()); }
    CView* getView(int index) const;

    void setModalView(CView* view);
    CView* getModalView() const { return modalView; }
    // A new focus view first ends the old one's editing (looseFocus); null just ends it.
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    void forgetFocusView(CView* view); // the view gives up the focus itself
    void endEditing() { setFocusView(nullptr); }

    // Input in frame coordinates, from a back end or a test.
    void onMouseDown(const CPoint& where, long buttons);
    void onMouseMoved(const CPoint& where, long buttons);
    void onMouseUp(const CPoint& where, long buttons);
    // The host's wheel: the point is not used; the view under the pointer takes the turn.
    bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    bool onWheelAt(const CPoint& where, long buttons, float distance);
    bool onKeyDown(int character, int virtualKey);
    // The window system gives the window another scale (it went to a monitor of another DPI), in
    // percent: for the editor to decide on.
    void onDesktopScaleChanged(int percent);
    // Where the pointer is and what is held, when no back end can say.
    void setPointerState(const CPoint& where, long buttons);
    CPoint getCurrentMouseLocation() const;
    long getCurrentMouseButtons() const;
    CView* getViewAt(const CPoint& where) const; // the view a click there would reach

    // Drawing.
    CDrawContext* getDrawContext() { return &context; }
    const CPixel* getSurface() const { return surface.data(); }
    CPixel getPixel(int x, int y) const { return context.getPixel(x, y); } // surface pixels
    void redraw();                                                         // the whole frame, now
    void drawView(CView* view, CDrawContext* context = nullptr);           // the view's area, now
    void redrawDirtyViews();                                               // every dirty view
    void processEvents();                                                  // window-system events
    void idle() {
        processEvents();
        redrawDirtyViews();
    }
    bool dispatchPendingPaint();

    // Through the editor: the host's edit bracket, and the editor's turn during a drag.
    virtual void beginEdit(long tag);
    virtual void endEdit(long tag);
    virtual void doIdleStuff();

private:
    void drawRegion(const CRect& region);
    void present();
    template <class F> void forEachInDrawOrder(F f) const;

    CRect size;
    void* systemWindow;
    AEffGUIEditor* editor;
    int scale;         // percent
    CRect surfaceRect; // scaled pixels
    std::vector<CPixel> surface;
    CDrawContext context;
    std::unique_ptr<PlatformWindow> platform;
    CBitmap* background = nullptr;
    std::vector<CView*> views;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    CView* mouseView = nullptr; // the view holding the mouse until the buttons are released
    CPoint pointer;
    long pointerButtons = 0;
    bool fullRedrawPending = true;
};

} // namespace gui
