// The editor base for a bitmap editor: holds the editor rectangle, the host's window, the update
// flag and the frame, and does the idle work: the update flag's update(), then a redraw of every
// view whose value changed since it was last drawn.
#pragma once

#include "platform/vst2/aeffeditor.h"

#include <cstdint>

namespace vst2 {
class AudioEffect;
class AudioEffectX;
} // namespace vst2

namespace gui {

class CFrame;
class CView;
struct CPoint;

class AEffGUIEditor : public vst2::AEffEditor {
public:
    explicit AEffGUIEditor(vst2::AudioEffect* effect);
    ~AEffGUIEditor() override; // destroys a frame the subclass left open

    bool getRect(vst2::ERect** rect) override;
    bool open(void* window) override; // remembers the window and sets the update flag
    void close() override;
    void idle() override;
    bool onWheel(float distance) override;
    bool setKnobMode(int mode) override;

    virtual void update() {}
    virtual void postUpdate() { updateFlag = true; }
    bool isUpdatePending() const { return updateFlag; }
    virtual void draw(vst2::ERect* rect); // redraws the frame
    CFrame* getFrame() const { return frame; }

    // The host's edit bracket around a knob drag.
    virtual void beginEdit(long index);
    virtual void endEdit(long index);
    // A control's turn for the editor while it follows the mouse: runs the update flag, redraws
    // changed views and, at most every 50 to 100 ms, lets the window repaint and the host idle.
    virtual void doIdleStuff();
    // A right-button press that no view took, at a point in frame coordinates; `view` is the view
    // under it, null over the bare background. True when the editor answered it.
    virtual bool onContextClick(const CPoint& /*where*/, CView* /*view*/) { return false; }
    // The window system's scale for the open panel's window changed, in percent (from the back
    // end, at the idle). Ignored unless the editor follows it.
    virtual void desktopScaleChanged(int /*percent*/) {}

protected:
    // Milliseconds of a monotonic clock, and a pause; tests replace them.
    virtual std::uint32_t getTicks();
    virtual void wait(std::uint32_t milliseconds);

    vst2::ERect rect{};
    CFrame* frame = nullptr;
    bool updateFlag = false;
    std::uint32_t lastHostIdleTicks = 0;

private:
    // The update flag's update(), then a redraw of the views whose value changed.
    void updateAndRedrawChanged();
};

} // namespace gui
