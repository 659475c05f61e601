/*
 * Implements the controls that show their value as a picture and, apart from the indicator, change
 * it under the mouse. Drawing maps the value to one frame of a vertical strip, or to the whole
 * bitmap for the splash screen. A knob drag runs from onMouseDown(), which fixes the mode and
 * opens the edit, through onMouseMoved(), which works in steps from the previous point, to
 * onMouseUp(), which closes the edit. Knob changes go through changeTo(), which clamps the value
 * and tells the listener. The knob mode is one setting shared by the knobs of the process.
 */
#include "platform/gui/ccontrols.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

#include <cmath>

namespace gui {

namespace {

// Linear mode: the full range over 200 pixels of vertical travel; Shift for ten times finer.
constexpr double kLinearPixelsPerRange = 200.0;
constexpr double kFineFactor = 0.1;
// Circular modes: the pointer's travel from fully anticlockwise to fully clockwise, centred on
// straight up.
constexpr double kKnobSweepDegrees = 270.0;
// Wheel: value change per unit of distance, coarse and with Shift.
constexpr double kWheelStep = 0.1;
constexpr double kWheelFineStep = 0.01;

int knobMode = kLinearMode;

double clampUnit(double v) {
    if (!(v > 0.0))
        return 0.0; // NaN too
    return v < 1.0 ? v : 1.0;
}

// Frame of an n-frame strip for a position in 0 .. n-1; the product of a float and a small
// integer is exact in double, so the floor is the true one.
int clampFrame(double position, int frames) {
    if (!(position > 0.0) || frames <= 1)
        return 0;
    if (position >= double(frames - 1))
        return frames - 1;
    return int(std::floor(position));
}

// The frames lie one below the other: with a frame height of 40 and no offset, frame 3 is read
// from y = 120.
void drawStripFrame(CDrawContext* context, CBitmap* bitmap, const CRect& size, const CPoint& offset,
                    int frame, int frameHeight) {
    if (context && bitmap)
        bitmap->draw(context, size, CPoint(offset.x, offset.y + frame * frameHeight));
}

// Gives the answer of a cast to int compared with 0, but without the cast, which is undefined for
// NaN and for floats beyond the range of int. So 0.99 and -0.5 are off, 1 and -1 are on.
bool truncatesToZero(float v) {
    return !(v <= -1.0f || v >= 1.0f); // NaN counts as off
}

} // namespace

CAnimKnob::CAnimKnob(const CRect& viewSize, CControlListener* owner, long controlTag, int frames,
                     int frameHeight, CBitmap* bitmap, const CPoint& imageOffset)
    : CControl(viewSize, owner, controlTag, bitmap), subPixmaps(frames),
      heightOfOneImage(frameHeight), offset(imageOffset) {}

void CAnimKnob::setKnobMode(int mode) {
    if (mode >= kCircularMode && mode <= kLinearMode)
        knobMode = mode;
}

int CAnimKnob::getKnobMode() {
    return knobMode;
}

int CAnimKnob::getFrameIndex() const {
    return clampFrame(double(value) * double(subPixmaps - 1), subPixmaps);
}

void CAnimKnob::draw(CDrawContext* context) {
    drawStripFrame(context, background, size, offset, getFrameIndex(), heightOfOneImage);
}

double CAnimKnob::angleOf(const CPoint& where) const {
    double dx = where.x - (size.left + size.right) * 0.5;
    double dy = where.y - (size.top + size.bottom) * 0.5;
    // The arguments are swapped and dy negated because the angle starts at straight up and y grows
    // downwards: up is 0, right 90, left -90, and straight below is where it jumps between 180 and
    // -180.
    return std::atan2(dx, -dy) * (180.0 / 3.14159265358979323846);
}

void CAnimKnob::changeTo(CDrawContext* context, double newValue) {
    float v = float(clampUnit(newValue));
    // Compared after clamping and rounding to float, so pushing against an end of the range does
    // not call the listener again.
    if (v == value)
        return;
    value = v;
    notifyListener(context);
}

bool CAnimKnob::onMouseDown(CDrawContext* context, const CPoint& where, long buttons) {
    if (!(buttons & kLButton))
        return false;
    if (buttons & kControl) {
        // A Control-click resets the knob without starting a drag: dragging stays false, so later
        // moves are ignored and no edit is opened.
        changeTo(context, defaultValue);
        update(context);
        return false;
    }
    // Fixed for the whole drag, so a setKnobMode() call or a change of Alt in the middle has no
    // effect on it.
    dragMode = knobMode;
    if (buttons & kAlt)
        dragMode = dragMode == kLinearMode ? kCircularMode : kLinearMode;
    lastPoint = where;
    lastAngle = angleOf(where);
    dragging = true;
    // Paired with the endEdit() in onMouseUp(), which the dragging flag limits to one per press.
    beginEdit();
    return true;
}

void CAnimKnob::onMouseMoved(CDrawContext* context, const CPoint& where, long buttons) {
    if (!dragging)
        return;
    // Linear and relative modes add to the current value, so pressing Shift in mid-drag changes
    // only the movement that follows and the knob does not jump.
    double v = value;
    if (dragMode == kLinearMode) {
        double step = 1.0 / kLinearPixelsPerRange;
        if (buttons & kShift)
            step *= kFineFactor;
        // Upward movement raises the value: 20 pixels add 0.1, or 0.01 with Shift.
        v += (lastPoint.y - where.y) * step;
    } else {
        double angle = angleOf(where);
        double half = kKnobSweepDegrees * 0.5;
        if (dragMode == kCircularMode) {
            // The sweep leaves a gap of 90 degrees at the bottom. Choosing the end by the current
            // value keeps a knob at 0.9 from dropping to 0 when the pointer crosses the gap: at
            // 170 degrees it goes to 1. Inside the sweep, 0 degrees gives 135 / 270 = 0.5.
            if (angle < -half || angle > half)
                v = value < 0.5f ? 0.0 : 1.0; // below the knob: stay at the nearer end
            else
                v = (angle + half) / kKnobSweepDegrees;
        } else {
            // Takes the short way round across the jump below the knob: from 175 to -175 degrees
            // the difference is -350, corrected to +10, which adds about 0.037.
            double turn = angle - lastAngle;
            if (turn > 180.0)
                turn -= 360.0;
            else if (turn < -180.0)
                turn += 360.0;
            v += turn / kKnobSweepDegrees;
        }
        lastAngle = angle;
    }
    lastPoint = where;
    changeTo(context, v);
    // Comes last, when the value and the last point are stored, so that whatever runs in this turn
    // finds the knob up to date.
    if (frame)
        frame->doIdleStuff();
}

void CAnimKnob::onMouseUp(CDrawContext* /*context*/, const CPoint& /*where*/, long /*buttons*/) {
    if (!dragging)
        return;
    dragging = false;
    endEdit();
}

bool CAnimKnob::onWheel(CDrawContext* context, const CPoint& /*where*/, float distance) {
    // A NaN distance would otherwise be clamped to 0 and throw the knob to its lower end, and an
    // infinite one would send it to either end.
    if (!std::isfinite(distance))
        return false;
    long buttons = frame ? frame->getCurrentMouseButtons() : 0;
    double step = (buttons & kShift) ? kWheelFineStep : kWheelStep;
    // One unit of distance moves 0.1, or 0.01 with Shift; from 0.95 a coarse step up stops at 1.
    changeTo(context, double(value) + double(distance) * step);
    return true;
}

CMovieBitmap::CMovieBitmap(const CRect& viewSize, CControlListener* owner, long controlTag,
                           int frames, int frameHeight, CBitmap* bitmap, const CPoint& imageOffset)
    : CControl(viewSize, owner, controlTag, bitmap), subPixmaps(frames),
      heightOfOneImage(frameHeight), offset(imageOffset) {
    setMouseEnabled(false);
}

int CMovieBitmap::getFrameIndex() const {
    // The half added below rounds to the nearest frame, unlike the knob: with 2 frames, 0.49 shows
    // frame 0 and 0.5 shows frame 1. NaN fails the comparison and shows the last frame; negative
    // values end at frame 0.
    double v = value < 1.0f ? double(value) : 1.0;
    return clampFrame(v * double(subPixmaps - 1) + 0.5, subPixmaps);
}

void CMovieBitmap::draw(CDrawContext* context) {
    drawStripFrame(context, background, size, offset, getFrameIndex(), heightOfOneImage);
}

COnOffButton::COnOffButton(const CRect& viewSize, CControlListener* owner, long controlTag,
                           CBitmap* bitmap)
    : CControl(viewSize, owner, controlTag, bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background)
        drawStripFrame(context, background, size, CPoint(), truncatesToZero(value) ? 0 : 1,
                       background->getHeight() / 2);
}

bool COnOffButton::onMouseDown(CDrawContext* context, const CPoint& /*where*/, long buttons) {
    if (!(buttons & kLButton))
        return false;
    // The new value is stored before the redraw and the notice, so both work with the toggled
    // state. A fractional 0.5 counts as off and becomes 1.
    value = truncatesToZero(value) ? 1.0f : 0.0f;
    update(context);
    notifyListener(context);
    return false;
}

CSplashScreen::CSplashScreen(const CRect& viewSize, CControlListener* owner, long controlTag,
                             CBitmap* bitmap, const CRect& displayRect, const CPoint& imageOffset)
    : CControl(viewSize, owner, controlTag, bitmap), toDisplay(displayRect), keepSize(viewSize),
      offset(imageOffset) {}

void CSplashScreen::draw(CDrawContext* context) {
    // The value is tested as well as the flag, so setting it to 0 from elsewhere hides the picture
    // even while the view is still modal.
    if (shown && value != 0.0f && background && context)
        background->draw(context, size, offset);
}

bool CSplashScreen::onMouseDown(CDrawContext* context, const CPoint& /*where*/, long buttons) {
    if (!(buttons & kLButton))
        return false;
    if (!shown) {
        value = 1.0f;
        shown = true;
        // The small rectangle is saved at each showing, so a view that was moved in the meantime
        // goes back to its latest place.
        keepSize = size;
        size = toDisplay;
        if (frame)
            frame->setModalView(this);
        redraw(context);
    } else {
        // Flag and rectangle are restored before the frame redraws; otherwise the splash would
        // paint itself again over the area being uncovered.
        value = 0.0f;
        shown = false;
        size = keepSize;
        if (frame) {
            frame->setModalView(nullptr);
            frame->redraw();
        }
    }
    // The redraw above has already dealt with the new value, so the view is not left marked for
    // another one.
    setDirty(false);
    notifyListener(context);
    return false;
}

} // namespace gui
