// The bitmap controls: animated knob, movie bitmap (an indicator), on/off button, splash screen.
#pragma once

#include "platform/gui/cview.h"

namespace gui {

// How a knob follows the mouse: the angle around its centre (absolute or relative to the
// press) or vertical movement. The host chooses it; Alt held at the press swaps circular and
// vertical for that drag.
enum CKnobMode : int { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// A knob drawn as one frame of a vertical strip: frame floor(v * (n - 1)). Its value stays
// within 0 .. 1 under the mouse and the wheel.
class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
              int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint());

    static void setKnobMode(int mode); // for every knob of the process
    static int getKnobMode();

    int getFrameIndex() const; // the strip frame the current value shows
    void draw(CDrawContext* context) override;
    bool onMouseDown(CDrawContext* context, const CPoint& where, long buttons) override;
    void onMouseMoved(CDrawContext* context, const CPoint& where, long buttons) override;
    void onMouseUp(CDrawContext* context, const CPoint& where, long buttons) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

private:
    double angleOf(const CPoint& where) const; // degrees clockwise from straight up
    void changeTo(CDrawContext* context, double newValue);

    int subPixmaps;
    int heightOfOneImage;
    CPoint offset;
    bool dragging = false;
    int dragMode = kLinearMode;
    CPoint lastPoint;
    double lastAngle = 0.0;
};

// An indicator: frame floor(min(v, 1) * (n - 1) + 0.5) of a vertical strip; no mouse behaviour.
class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                 int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint());

    int getFrameIndex() const;
    void draw(CDrawContext* context) override;

private:
    int subPixmaps;
    int heightOfOneImage;
    CPoint offset;
};

// A click toggles: the value becomes 1 when its truncation is 0, else 0. With a bitmap it shows
// the lower of two stacked frames when on; without one it draws nothing.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);

    void draw(CDrawContext* context) override;
    bool onMouseDown(CDrawContext* context, const CPoint& where, long buttons) override;
};

// A click toggles the value. Shown (1), it takes the display rectangle as its own, draws its
// bitmap there and is the frame's modal view; hidden (0), it goes back to its own rectangle, draws
// nothing and has the whole frame redrawn. Reports valueChanged both ways.
class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                  const CRect& toDisplay, const CPoint& offset = CPoint());

    void draw(CDrawContext* context) override;
    bool onMouseDown(CDrawContext* context, const CPoint& where, long buttons) override;

    bool isShown() const { return shown; }
    const CRect& getDisplayRect() const { return toDisplay; }

protected:
    CRect toDisplay;
    CRect keepSize;
    CPoint offset;
    bool shown = false;
};

} // namespace gui
