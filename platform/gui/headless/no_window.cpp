// Builds without a window system run every frame headless.
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/desktop_scale.h"
#include "platform/gui/platform_window.h"

namespace gui {

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& /*frame*/, void* /*parentWindow*/) {
    return nullptr;
}

int desktopScalePercent(void* /*parentWindow*/) {
    return kMinScalePercent;
}

} // namespace gui
