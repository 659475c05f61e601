// Linux: the view embeds into an X11 window, and its idle runs on a timer of the host's run loop,
// which the plug-in frame offers (the X11 back end reads its connection only in the idle).
#include "formats/vst3/vst3_view.h"

namespace talvo::vst3_adapter {

const char* const kPlatformType = vst3::kPlatformTypeX11EmbedWindowID;

bool startViewTimer(Vst3View& view) {
    if (!view.frame_ || view.runLoop_)
        return false;
    void* runLoop = nullptr;
    if (view.frame_->queryInterface(vst3::kIRunLoopIid.bytes, &runLoop) != vst3::kResultOk ||
        !runLoop)
        return false;
    view.runLoop_ = static_cast<vst3::IRunLoop*>(runLoop);
    if (view.runLoop_->registerTimer(&view, kEditorIdlePeriodMs) != vst3::kResultOk) {
        view.runLoop_->release();
        view.runLoop_ = nullptr;
        return false;
    }
    return true;
}

void stopViewTimer(Vst3View& view) {
    if (!view.runLoop_)
        return;
    view.runLoop_->unregisterTimer(&view);
    view.runLoop_->release();
    view.runLoop_ = nullptr;
}

} // namespace talvo::vst3_adapter
