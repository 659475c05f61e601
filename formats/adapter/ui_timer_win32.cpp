/*
 * Runs callbacks from thread timers: each started timer is listed with its callback and context,
 * and the system's tick looks its id up there.
 */
#include "formats/adapter/ui_timer.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace talvo::adapter {

namespace {

struct RunningTimer {
    UINT_PTR id;
    UiTimerCallback callback;
    void* context;
};

std::vector<RunningTimer>& runningTimers() {
    static std::vector<RunningTimer> timers;
    return timers;
}

void CALLBACK onSystemTimer(HWND, UINT, UINT_PTR id, DWORD) {
    for (const RunningTimer& timer : runningTimers())
        if (timer.id == id) {
            timer.callback(timer.context);
            // Leaves at once, as the callback may have stopped its timer and so changed the list
            // being walked.
            return;
        }
}

} // namespace

std::uintptr_t startUiTimer(std::uint32_t periodMs, UiTimerCallback callback, void* context) {
    // Without a window the system picks the id, which the list then uses as its key.
    const UINT_PTR id = SetTimer(nullptr, 0, periodMs, onSystemTimer);
    if (!id)
        return 0;
    runningTimers().push_back({id, callback, context});
    return id;
}

void stopUiTimer(std::uintptr_t timer) {
    if (!timer)
        return;
    KillTimer(nullptr, timer);
    auto& timers = runningTimers();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const RunningTimer& t) { return t.id == timer; }),
                 timers.end());
}

} // namespace talvo::adapter
