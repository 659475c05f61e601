// Views and controls of the widget layer. A view draws itself into the frame's surface and takes
// mouse, wheel and key input in frame coordinates; a control adds a value that it reports to its
// listener when the user changes it.
#pragma once

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/gui_types.h"

namespace gui {

class CBitmap;
class CControl;
class CFrame;

class CView {
public:
    explicit CView(const CRect& size);
    virtual ~CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    virtual void draw(CDrawContext* /*context*/) {}
    // A press on the view; true keeps the mouse on this view until the buttons are released.
    virtual bool onMouseDown(CDrawContext* /*context*/, const CPoint& /*where*/, long /*buttons*/) {
        return false;
    }
    virtual void onMouseMoved(CDrawContext* /*context*/, const CPoint& /*where*/,
                              long /*buttons*/) {}
    virtual void onMouseUp(CDrawContext* /*context*/, const CPoint& /*where*/, long /*buttons*/) {}
    // True when the view took the wheel turn.
    virtual bool onWheel(CDrawContext* /*context*/, const CPoint& /*where*/, float /*distance*/) {
        return false;
    }
    // Keys reach only the frame's focus view; a printable character, or 0 with a CVirtualKey.
    virtual bool onKeyDown(int /*character*/, int /*virtualKey*/) { return false; }
    // The frame takes the focus away: an edit in progress ends.
    virtual void looseFocus(CDrawContext* /*context*/) {}

    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool state = true) { dirty = state; }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& newSize) { size = newSize; }
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }

    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    CFrame* getFrame() const { return frame; }
    void setFrame(CFrame* owner) { frame = owner; }

protected:
    // Redraws this view's area now (through the frame, so views above it stay on top).
    void redraw(CDrawContext* context);

    CRect size;
    CFrame* frame = nullptr;
    bool mouseEnabled = true;
    bool dirty = true;
};

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    // Takes its own reference on the bitmap (which may be null).
    CControl(const CRect& size, CControlListener* listener, long tag,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float newValue) { value = newValue; }
    float getValue() const { return value; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setTag(long newTag) { tag = newTag; }
    long getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }
    CBitmap* getBackground() const { return background; }

    // Dirty while the value differs from the one last drawn (or a redraw was asked for).
    bool isDirty() const override;
    void setDirty(bool state = true) override;
    // Draws the control now if it is dirty.
    virtual void update(CDrawContext* context);

protected:
    // The host's edit bracket around a gesture, through the frame's editor.
    void beginEdit();
    void endEdit();
    void notifyListener(CDrawContext* context);

    CControlListener* listener;
    long tag;
    CBitmap* background;
    float value = 0.0f;
    float defaultValue = 0.5f;
    float drawnValue = 0.0f;
    bool everDrawn = false;
};

} // namespace gui
