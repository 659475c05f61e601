// Windows: the editor is a child window of the host's, and its idle runs on a timer of the main
// thread's message loop, which the host pumps.
#include "formats/clap/clap_plugin.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace talvo::clap_adapter {

const char* const kEditorWindowApi = clap::kWindowApiWin32;

namespace {

// The running timers and their instances. Only the main thread starts, stops and runs them.
std::vector<std::pair<UINT_PTR, ClapPlugin*>>& runningTimers() {
    static std::vector<std::pair<UINT_PTR, ClapPlugin*>> timers;
    return timers;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    for (const auto& timer : runningTimers())
        if (timer.first == id) {
            timer.second->editorTimer();
            return;
        }
}

} // namespace

bool startEditorTimer(ClapPlugin& plugin) {
    const UINT_PTR id = SetTimer(nullptr, 0, kEditorIdlePeriodMs, onTimer);
    if (!id)
        return false;
    runningTimers().emplace_back(id, &plugin);
    plugin.systemTimer_ = id;
    return true;
}

void stopEditorTimer(ClapPlugin& plugin) {
    if (!plugin.systemTimer_)
        return;
    KillTimer(nullptr, plugin.systemTimer_);
    auto& timers = runningTimers();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const auto& timer) { return timer.second == &plugin; }),
                 timers.end());
    plugin.systemTimer_ = 0;
}

} // namespace talvo::clap_adapter
