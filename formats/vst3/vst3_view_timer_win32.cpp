// Windows: the view is a child window of the host's HWND, and its idle runs on a timer of the UI
// thread's message loop, which the host pumps.
#include "formats/vst3/vst3_view.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace talvo::vst3_adapter {

const char* const kPlatformType = vst3::kPlatformTypeHWND;

namespace {

// The running timers and their views. Only the UI thread starts, stops and runs them.
std::vector<std::pair<UINT_PTR, Vst3View*>>& runningTimers() {
    static std::vector<std::pair<UINT_PTR, Vst3View*>> timers;
    return timers;
}

void CALLBACK onSystemTimer(HWND, UINT, UINT_PTR id, DWORD) {
    for (const auto& timer : runningTimers())
        if (timer.first == id) {
            timer.second->onTimer();
            return;
        }
}

} // namespace

bool startViewTimer(Vst3View& view) {
    const UINT_PTR id = SetTimer(nullptr, 0, kEditorIdlePeriodMs, onSystemTimer);
    if (!id)
        return false;
    runningTimers().emplace_back(id, &view);
    view.systemTimer_ = id;
    return true;
}

void stopViewTimer(Vst3View& view) {
    if (!view.systemTimer_)
        return;
    KillTimer(nullptr, view.systemTimer_);
    auto& timers = runningTimers();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const auto& timer) { return timer.second == &view; }),
                 timers.end());
    view.systemTimer_ = 0;
}

} // namespace talvo::vst3_adapter
