// Linux: the editor embeds into an X11 window, and its idle runs on a timer of the host's main
// loop (the X11 back end reads its connection only in the idle).
#include "formats/clap/clap_plugin.h"

namespace talvo::clap_adapter {

const char* const kEditorWindowApi = clap::kWindowApiX11;

bool startEditorTimer(ClapPlugin& plugin) {
    const clap::HostTimerSupport* timers = plugin.hostTimerSupport();
    if (!timers || !timers->register_timer || !timers->unregister_timer)
        return false;
    clap::Id id = clap::kInvalidId;
    if (!timers->register_timer(plugin.host(), kEditorIdlePeriodMs, &id) || id == clap::kInvalidId)
        return false;
    plugin.hostTimer_ = id;
    return true;
}

void stopEditorTimer(ClapPlugin& plugin) {
    if (plugin.hostTimer_ == clap::kInvalidId)
        return;
    plugin.hostTimerSupport()->unregister_timer(plugin.host(), plugin.hostTimer_);
    plugin.hostTimer_ = clap::kInvalidId;
}

} // namespace talvo::clap_adapter
