// Windows: the view is a child window of the host's HWND, and its idle, like the controller's,
// runs on a timer of the UI thread's message loop, which the host pumps.
#include "formats/adapter/ui_timer.h"
#include "formats/vst3/vst3_plugin.h"
#include "formats/vst3/vst3_view.h"

namespace talvo::vst3_adapter {

const char* const kPlatformType = vst3::kPlatformTypeHWND;

bool startViewTimer(Vst3View& view) {
    view.systemTimer_ = adapter::startUiTimer(
        kEditorIdlePeriodMs, [](void* context) { static_cast<Vst3View*>(context)->onTimer(); },
        &view);
    return view.systemTimer_ != 0;
}

void stopViewTimer(Vst3View& view) {
    adapter::stopUiTimer(view.systemTimer_);
    view.systemTimer_ = 0;
}

bool startControllerTimer(Vst3Plugin& plugin) {
    if (!plugin.systemTimer_)
        plugin.systemTimer_ = adapter::startUiTimer(
            kControllerIdlePeriodMs,
            [](void* context) { static_cast<Vst3Plugin*>(context)->onTimer(); }, &plugin);
    return plugin.systemTimer_ != 0;
}

void stopControllerTimer(Vst3Plugin& plugin) {
    adapter::stopUiTimer(plugin.systemTimer_);
    plugin.systemTimer_ = 0;
}

} // namespace talvo::vst3_adapter
