/*
 * Keeps the host's window and the frame for a bitmap editor and turns idle time into repainting.
 * Work arrives by two paths: idle() handles the window's events first, while doIdleStuff() serves
 * a control in the middle of a drag and also gives the host its turn. Both run
 * updateAndRedrawChanged(), which is where a pending update flag is consumed. The frame may be
 * null, so each use tests it.
 */
#include "platform/gui/aeffguieditor.h"

#include "platform/gui/ccontrols.h"
#include "platform/gui/cframe.h"
#include "platform/vst2/audioeffect.h"

#include <chrono>
#include <thread>

namespace gui {

namespace {

// The host is given its idle at most every 100 ms of a drag; before that the drag pauses 10 ms
// per step, and from 50 ms on that pause is enough to serve the host.
constexpr std::uint32_t kHostIdleInterval = 100;
constexpr std::uint32_t kDragPause = 10;
constexpr std::uint32_t kHostIdleMinimum = 50;

} // namespace

AEffGUIEditor::AEffGUIEditor(vst2::AudioEffect* owner) : vst2::AEffEditor(owner) {}

AEffGUIEditor::~AEffGUIEditor() {
    // The member is cleared before the delete, so getFrame() returns null to anything that asks
    // while the frame is being destroyed.
    CFrame* open = frame;
    frame = nullptr;
    delete open;
}

bool AEffGUIEditor::getRect(vst2::ERect** out) {
    if (!out)
        return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* window) {
    systemWindow = window;
    updateFlag = true;
    return true;
}

void AEffGUIEditor::close() {
    systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
    if (frame)
        frame->processEvents();
    // Runs after the events, so that value changes they caused are drawn in the same idle.
    updateAndRedrawChanged();
}

bool AEffGUIEditor::onWheel(float distance) {
    return frame && frame->onWheel(nullptr, gui::CPoint(0, 0), distance);
}

bool AEffGUIEditor::setKnobMode(int mode) {
    CAnimKnob::setKnobMode(mode);
    return true;
}

void AEffGUIEditor::draw(vst2::ERect* /*area*/) {
    if (frame)
        frame->redraw();
}

void AEffGUIEditor::beginEdit(long index) {
    // The cast gives null for a plain AudioEffect and for a null effect; the edit is then not
    // reported.
    if (auto* effectX = dynamic_cast<vst2::AudioEffectX*>(effect))
        effectX->beginEdit(vst2::VstInt32(index));
}

void AEffGUIEditor::endEdit(long index) {
    if (auto* effectX = dynamic_cast<vst2::AudioEffectX*>(effect))
        effectX->endEdit(vst2::VstInt32(index));
}

void AEffGUIEditor::doIdleStuff() {
    updateAndRedrawChanged();
    // With 30 ms gone, the pause brings it to about 40 and the call returns; with 45 it reaches
    // about 55 and the host is served; from 100 on there is no pause. The unsigned difference
    // stays right when the tick count wraps.
    if (getTicks() - lastHostIdleTicks < kHostIdleInterval) {
        wait(kDragPause);
        if (getTicks() - lastHostIdleTicks < kHostIdleMinimum)
            return;
    }
    if (frame)
        frame->dispatchPendingPaint();
    // Taken before masterIdle(), so the time the host spends there counts towards the next
    // interval.
    lastHostIdleTicks = getTicks();
    if (effect)
        effect->masterIdle();
}

void AEffGUIEditor::updateAndRedrawChanged() {
    if (updateFlag) {
        // Cleared before the call, so a postUpdate() made inside update() survives for the next
        // pass.
        updateFlag = false;
        update();
    }
    if (frame)
        frame->redrawDirtyViews();
}

std::uint32_t AEffGUIEditor::getTicks() {
    using namespace std::chrono;
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void AEffGUIEditor::wait(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace gui
