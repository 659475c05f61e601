// Linux: the view embeds into an X11 window, and its idle runs on a timer of the host's run loop,
// which the plug-in frame offers (the X11 back end reads its connection only in the idle). The
// controller's timer runs on the run loop the host offers without a view: through its component
// handler, the context it initialised the plug-in with or the one it gave the factory.
#include "formats/vst3/vst3_plugin.h"
#include "formats/vst3/vst3_view.h"

namespace talvo::vst3_adapter {

const char* const kPlatformType = vst3::kPlatformTypeX11EmbedWindowID;

namespace {

// `handler` on a timer of the run loop `source` offers, whose reference is returned; null when
// it offers none or refuses the timer.
vst3::IRunLoop* registerTimer(vst3::FUnknown* source, vst3::ITimerHandler* handler,
                              std::uint32_t periodMs) {
    void* found = nullptr;
    if (!source || source->queryInterface(vst3::kIRunLoopIid.bytes, &found) != vst3::kResultOk ||
        !found)
        return nullptr;
    auto* runLoop = static_cast<vst3::IRunLoop*>(found);
    if (runLoop->registerTimer(handler, periodMs) != vst3::kResultOk) {
        runLoop->release();
        return nullptr;
    }
    return runLoop;
}

void unregisterTimer(vst3::IRunLoop*& runLoop, vst3::ITimerHandler* handler) {
    if (!runLoop)
        return;
    runLoop->unregisterTimer(handler);
    runLoop->release();
    runLoop = nullptr;
}

} // namespace

bool startViewTimer(Vst3View& view) {
    if (view.runLoop_)
        return false;
    view.runLoop_ = registerTimer(view.frame_, &view, kEditorIdlePeriodMs);
    return view.runLoop_ != nullptr;
}

void stopViewTimer(Vst3View& view) {
    unregisterTimer(view.runLoop_, &view);
}

bool startControllerTimer(Vst3Plugin& plugin) {
    if (plugin.runLoop_)
        return true;
    for (vst3::FUnknown* source :
         {static_cast<vst3::FUnknown*>(plugin.handler_), plugin.hostContext_, factoryHostContext()})
        if ((plugin.runLoop_ = registerTimer(source, &plugin, kControllerIdlePeriodMs)))
            return true;
    return false;
}

void stopControllerTimer(Vst3Plugin& plugin) {
    unregisterTimer(plugin.runLoop_, &plugin);
}

} // namespace talvo::vst3_adapter
