// Windows: a timer of the UI thread's message loop, which the host pumps, for the front ends
// whose editor has no host timer to run on. Only the UI thread starts, stops and runs timers.
#pragma once

#include <cstdint>

namespace talvo::adapter {

using UiTimerCallback = void (*)(void* context);

// Calls `callback` with `context` every `periodMs` milliseconds; 0 when no timer could be made.
std::uintptr_t startUiTimer(std::uint32_t periodMs, UiTimerCallback callback, void* context);
void stopUiTimer(std::uintptr_t timer); // 0: nothing to stop

} // namespace talvo::adapter
