// The editor as a VST 3 plug-in view: the plug-in's own 640 x 580 panel, embedded into the
// host's window (an X11 window on Linux, an HWND on Windows), with its idle on a timer: the
// host's run loop on Linux, a timer of the window system's own on Windows. Everything here runs
// on the UI thread.
#pragma once

#include "formats/vst3/abi/vst3_abi.h"

#include <atomic>
#include <cstdint>

namespace talvo::vst3_adapter {

class Vst3Plugin;

// How often the editor's idle runs while it is open, in milliseconds.
constexpr std::uint32_t kEditorIdlePeriodMs = 20;

// The window system the view embeds into (vst3_view_timer_*.cpp).
extern const char* const kPlatformType;

class Vst3View final : public vst3::IPlugView,
                       public vst3::ITimerHandler,
                       public vst3::IPlugViewContentScaleSupport {
public:
    // With one reference, holding one of the plug-in's; null when out of memory.
    static Vst3View* create(Vst3Plugin& plugin);

    vst3::tresult TALVO_VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::uint32 TALVO_VST3_CALL addRef() override;
    vst3::uint32 TALVO_VST3_CALL release() override;

    vst3::tresult TALVO_VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult TALVO_VST3_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult TALVO_VST3_CALL removed() override;
    vst3::tresult TALVO_VST3_CALL onWheel(float distance) override;
    vst3::tresult TALVO_VST3_CALL onKeyDown(char16_t key, vst3::int16 keyCode,
                                            vst3::int16 modifiers) override;
    vst3::tresult TALVO_VST3_CALL onKeyUp(char16_t key, vst3::int16 keyCode,
                                          vst3::int16 modifiers) override;
    vst3::tresult TALVO_VST3_CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult TALVO_VST3_CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult TALVO_VST3_CALL onFocus(vst3::TBool state) override;
    vst3::tresult TALVO_VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
    // A drag of the host's window: the panel's sizes are its scale steps'. checkSizeConstraint
    // gives the nearest step's size; onSize takes a step's size only (while attached, as the
    // user's choice of zoom, saved as the zoom menu's is).
    vst3::tresult TALVO_VST3_CALL canResize() override;
    vst3::tresult TALVO_VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

    // ITimerHandler: the editor's idle.
    void TALVO_VST3_CALL onTimer() override;

    // IPlugViewContentScaleSupport: the host's scale over the desktop's; getSize then answers
    // the scaled size (an attached panel asks for its new size through resizeView at its next
    // idle, and keeps its size while the frame refuses). A factor that is no positive number is
    // refused.
    vst3::tresult TALVO_VST3_CALL setContentScaleFactor(float factor) override;

    // The editor asks for a new size (pixels) through the host's frame; false without a frame or
    // when the host refused.
    bool requestResize(std::int32_t width, std::int32_t height);

    // The plug-in is going away: the editor closes and the view stays empty.
    void pluginTerminated();

private:
    explicit Vst3View(Vst3Plugin& plugin);
    ~Vst3View();
    void close();

    std::atomic<vst3::uint32> references_{1};
    Vst3Plugin* plugin_; // with a reference of ours, until terminated
    vst3::IPlugFrame* frame_ = nullptr;
    bool attached_ = false;
    bool inIdle_ = false;

    // The platform's timer (vst3_view_timer_*.cpp).
    vst3::IRunLoop* runLoop_ = nullptr;
    std::uintptr_t systemTimer_ = 0;
    friend bool startViewTimer(Vst3View& view);
    friend void stopViewTimer(Vst3View& view);
};

// False when there is no timer to use: the editor would never draw or take input.
bool startViewTimer(Vst3View& view);
void stopViewTimer(Vst3View& view);

} // namespace talvo::vst3_adapter
