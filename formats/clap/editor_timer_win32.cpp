// Windows: the editor is a child window of the host's, and its idle runs on a timer of the main
// thread's message loop, which the host pumps.
#include "formats/adapter/ui_timer.h"
#include "formats/clap/clap_plugin.h"

namespace talvo::clap_adapter {

const char* const kEditorWindowApi = clap::kWindowApiWin32;

bool startEditorTimer(ClapPlugin& plugin) {
    plugin.systemTimer_ = adapter::startUiTimer(
        kEditorIdlePeriodMs,
        [](void* context) { static_cast<ClapPlugin*>(context)->editorTimer(); }, &plugin);
    return plugin.systemTimer_ != 0;
}

void stopEditorTimer(ClapPlugin& plugin) {
    adapter::stopUiTimer(plugin.systemTimer_);
    plugin.systemTimer_ = 0;
}

} // namespace talvo::clap_adapter
