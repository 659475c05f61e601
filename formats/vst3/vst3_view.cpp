/*
 * Ties a reference-counted view to the plug-in's editor: attaching starts a timer and opens the
 * panel, a tick runs the editor's idle and then the plug-in's, and closing undoes both. The view
 * holds a reference to the plug-in and one to the frame while they are set; attached_ marks an
 * open editor and decides whether close has work to do. Sizes pass to the plug-in as pixel
 * extents. Once the plug-in terminates, plugin_ is null, and calls that need it are refused or do
 * nothing.
 */
#include "formats/vst3/vst3_view.h"

#include "formats/vst3/vst3_plugin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace talvo::vst3_adapter {

namespace {

// A rectangle's side in pixels: none when it is reversed, counted without overflow.
std::uint32_t extent(vst3::int32 from, vst3::int32 to) {
    // Widened before subtracting: -2147483648 to 2147483647 gives 4294967295, which still fits the
    // unsigned result.
    return to > from ? static_cast<std::uint32_t>(std::int64_t(to) - from) : 0;
}

// Where a side of that many pixels from `from` ends, as far as the type reaches.
vst3::int32 sideEnd(vst3::int32 from, std::uint32_t extent) {
    const std::int64_t to = std::int64_t(from) + extent;
    // From 2147483000, a side of 1280 would end at 2147484280 and is cut to 2147483647.
    return static_cast<vst3::int32>(std::min<std::int64_t>(to, INT32_MAX));
}

} // namespace

Vst3View* Vst3View::create(Vst3Plugin& plugin) {
    return new (std::nothrow) Vst3View(plugin);
}

Vst3View::Vst3View(Vst3Plugin& plugin) : plugin_(&plugin) {
    plugin_->addRef();
}

Vst3View::~Vst3View() {
    // The editor has to close while the plug-in's reference is still held, and viewClosed needs it
    // too, so that release comes last. After pluginTerminated the pointer is null and viewClosed
    // is not called.
    close();
    if (frame_)
        frame_->release();
    if (plugin_) {
        plugin_->viewClosed(this);
        plugin_->release();
    }
}

vst3::tresult Vst3View::queryInterface(const char* iid, void** object) {
    if (!object)
        return vst3::kInvalidArgument;
    *object = nullptr;
    // Each cast picks the base whose address the caller expects behind the void pointer; the bases
    // do not share one address.
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPlugViewIid))
        *object = static_cast<vst3::IPlugView*>(this);
    else if (vst3::sameUid(iid, vst3::kITimerHandlerIid))
        *object = static_cast<vst3::ITimerHandler*>(this);
    else if (vst3::sameUid(iid, vst3::kIPlugViewContentScaleSupportIid))
        *object = static_cast<vst3::IPlugViewContentScaleSupport*>(this);
    else
        return vst3::kNoInterface;
    addRef();
    return vst3::kResultOk;
}

vst3::uint32 Vst3View::addRef() {
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

vst3::uint32 Vst3View::release() {
    // Kept in a local because the object may be gone by the return. The acquire-release order lets
    // the deleting thread see what others wrote before letting go.
    const vst3::uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

vst3::tresult Vst3View::setContentScaleFactor(float factor) {
    return plugin_ && plugin_->plugin() && plugin_->plugin()->setEditorScale(factor)
               ? vst3::kResultOk
               : vst3::kResultFalse;
}

vst3::tresult Vst3View::isPlatformTypeSupported(vst3::FIDString type) {
    return type && std::strcmp(type, kPlatformType) == 0 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult Vst3View::attached(void* parent, vst3::FIDString type) {
    if (!plugin_ || !plugin_->plugin() || attached_ || !parent ||
        isPlatformTypeSupported(type) != vst3::kResultTrue)
        return vst3::kResultFalse;
    // A refused timer leaves nothing to undo, and a refused editor takes the timer down again.
    // Ticks that arrive while openEditor runs do nothing, since attached_ is still false.
    if (!startViewTimer(*this))
        return vst3::kResultFalse;
    if (!plugin_->plugin()->openEditor(parent)) {
        stopViewTimer(*this);
        return vst3::kResultFalse;
    }
    attached_ = true;
    return vst3::kResultOk;
}

void Vst3View::close() {
    if (!attached_)
        return;
    if (plugin_ && plugin_->plugin())
        plugin_->plugin()->closeEditor();
    stopViewTimer(*this);
    attached_ = false;
}

vst3::tresult Vst3View::removed() {
    if (!attached_)
        return vst3::kResultFalse;
    close();
    return vst3::kResultOk;
}

void Vst3View::pluginTerminated() {
    close();
    if (plugin_) {
        // Cleared before the release, so anything that call sets off finds the view already empty.
        Vst3Plugin* plugin = plugin_;
        plugin_ = nullptr;
        plugin->release();
    }
}

void Vst3View::onTimer() {
    // An idle that runs a message loop of its own must not come back here through it.
    if (!attached_ || !plugin_ || !plugin_->plugin() || inIdle_)
        return;
    inIdle_ = true;
    plugin_->plugin()->idleEditor();
    plugin_->idle();
    inIdle_ = false;
}

// The panel takes its input from the window system itself.
vst3::tresult Vst3View::onWheel(float) {
    return vst3::kResultFalse;
}
vst3::tresult Vst3View::onKeyDown(char16_t, vst3::int16, vst3::int16) {
    return vst3::kResultFalse;
}
vst3::tresult Vst3View::onKeyUp(char16_t, vst3::int16, vst3::int16) {
    return vst3::kResultFalse;
}
vst3::tresult Vst3View::onFocus(vst3::TBool) {
    return vst3::kResultOk;
}

vst3::tresult Vst3View::getSize(vst3::ViewRect* size) {
    std::int32_t width = 0, height = 0;
    if (!size || !plugin_ || !plugin_->plugin() || !plugin_->plugin()->editorSize(width, height))
        return vst3::kInvalidArgument;
    *size = vst3::ViewRect{0, 0, width, height};
    return vst3::kResultOk;
}

// A drag of the host's window: the panel's sizes are its scale steps' (100 to 200 %). A size the
// host gives while attached is the user's choice, as a pick on the zoom menu is.
vst3::tresult Vst3View::onSize(vst3::ViewRect* newSize) {
    if (!newSize || !plugin_ || !plugin_->plugin())
        return vst3::kInvalidArgument;
    return plugin_->plugin()->setEditorSizeFromHost(extent(newSize->left, newSize->right),
                                                    extent(newSize->top, newSize->bottom))
               ? vst3::kResultOk
               : vst3::kResultFalse;
}

vst3::tresult Vst3View::checkSizeConstraint(vst3::ViewRect* rect) {
    if (!rect || !plugin_ || !plugin_->plugin())
        return vst3::kInvalidArgument;
    std::uint32_t width = extent(rect->left, rect->right);
    std::uint32_t height = extent(rect->top, rect->bottom);
    if (!plugin_->plugin()->fitEditorSize(width, height))
        return vst3::kInvalidArgument;
    // The top left corner stays and the far sides move: left 100 with a fitted width of 640 gives
    // right 740.
    rect->right = sideEnd(rect->left, width);
    rect->bottom = sideEnd(rect->top, height);
    return vst3::kResultOk;
}

bool Vst3View::requestResize(std::int32_t width, std::int32_t height) {
    vst3::ViewRect size{0, 0, width, height};
    return frame_ && frame_->resizeView(this, &size) == vst3::kResultOk;
}

vst3::tresult Vst3View::canResize() {
    return vst3::kResultTrue;
}

vst3::tresult Vst3View::setFrame(vst3::IPlugFrame* frame) {
    // Taken before the old one is let go: given the same frame again, releasing first could
    // destroy it.
    if (frame)
        frame->addRef();
    if (frame_)
        frame_->release();
    frame_ = frame;
    return vst3::kResultOk;
}

} // namespace talvo::vst3_adapter
