// One Talvo instance as a CLAP host sees it: the plug-in record and its extensions over the
// shared in-process host of the plug-in object. Every call of the host arrives here and is
// checked before anything of the plug-in is touched.
//
// Threads, as the format assigns them: process, reset, start/stop_processing and (while active)
// params.flush run on the audio thread; everything else, the editor included, on the main
// thread. Editor edits cross from the main thread to the audio thread through the EditQueue.
//
// Beyond what the effect record carries, CLAP asks of each parameter its steps and its value from
// a typed text, and lists the factory bank as presets: those come from the catalogue and the
// programs of params/ (a declared edge of this front end), never from the plug-in object's insides.
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "formats/clap/abi/clap_extensions.h"
#include "formats/clap/edit_queue.h"
#include "params/parameters.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace talvo::clap_adapter {

extern const clap::PluginDescriptor kDescriptor;

// The window system the editor embeds into: "x11" or "win32" (editor_timer_*.cpp).
extern const char* const kEditorWindowApi;

// How often the editor's idle runs while it is open, in milliseconds.
constexpr std::uint32_t kEditorIdlePeriodMs = 20;

class ClapPlugin final : private adapter::PluginListener {
public:
    // Null when out of memory. The plug-in object itself is made in init().
    static const clap::Plugin* create(const clap::Host* host);

    // The editor's idle, called by the platform's timer (editor_timer_*.cpp).
    void editorTimer();
    const clap::Host* host() const { return host_; }
    const clap::HostTimerSupport* hostTimerSupport() const { return hostTimerSupport_; }

private:
    explicit ClapPlugin(const clap::Host* host);
    ~ClapPlugin();

    static ClapPlugin* from(const clap::Plugin* plugin);

    // clap::Plugin
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void reset();
    std::int32_t process(const clap::Process& process);
    const void* extension(const char* id) const;

    // Host events: notes and MIDI are queued at their frames of the run (false: this is a flush,
    // with no run), parameter changes queued or, in a flush, applied at once.
    void readEvents(const clap::InputEvents* in, bool inRun);
    void readEvent(const clap::EventHeader& header, bool inRun);
    void queueMidi(const clap::EventHeader& header, std::uint8_t status, std::uint8_t data1,
                   std::uint8_t data2);
    void onMainThread(); // after a program change in process: the host reads the values again
    // Editor edits to the host, oldest first, as far as it takes them.
    void writeEdits(const clap::OutputEvents* out);

    // Parameters: normalised values inside the plug-in, the host's values at the boundary (the
    // same 0..1 for all but the choices, which the host sees as their positions 0, 1, ...).
    bool parameterInfo(std::uint32_t index, clap::ParamInfo& info) const;
    bool parameterValue(clap::Id id, double& value) const;
    bool valueToText(clap::Id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue(clap::Id id, const char* text, double& value) const;
    void flush(const clap::InputEvents* in, const clap::OutputEvents* out);
    static double hostValue(std::int32_t index, float normalised);
    static float normalisedValue(std::int32_t index, double hostValue);

    bool saveState(const clap::OStream* stream) const;
    bool loadState(const clap::IStream* stream);
    bool loadPreset(std::uint32_t locationKind, const char* location, const char* loadKey);
    void valuesChanged(); // tells the host to read every value again

    bool guiApiSupported(const char* api, bool floating) const;
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSize(std::uint32_t* width, std::uint32_t* height) const;
    bool guiResizeHints(clap::GuiResizeHints* hints) const;
    bool guiSetParent(const clap::Window* window);
    void onTimer(clap::Id timerId);

    // adapter::PluginListener: editor edits, on the main thread.
    void parameterEdited(std::int32_t index, float value) override;
    void beginEdit(std::int32_t index) override;
    void endEdit(std::int32_t index) override;
    // The editor's zoom choice, through the host's request_resize.
    bool editorResizeRequested(std::int32_t width, std::int32_t height) override;
    void pushEdit(Edit::Kind kind, std::int32_t index, double value);

    // The tables the host reads: one per extension, each entry a thin trampoline.
    static const clap::PluginAudioPorts kAudioPorts;
    static const clap::PluginNotePorts kNotePorts;
    static const clap::PluginParams kParams;
    static const clap::PluginState kState;
    static const clap::PluginLatency kLatency;
    static const clap::PluginGui kGui;
    static const clap::PluginTimerSupport kTimerSupport;
    static const clap::PluginPresetLoad kPresetLoad;

    clap::Plugin record_{};
    const clap::Host* host_ = nullptr;
    const clap::HostParams* hostParams_ = nullptr;
    const clap::HostState* hostState_ = nullptr;
    const clap::HostGui* hostGui_ = nullptr;
    const clap::HostTimerSupport* hostTimerSupport_ = nullptr;
    const clap::HostPresetLoad* hostPresetLoad_ = nullptr;

    std::unique_ptr<adapter::EmbeddedPlugin> plugin_;
    float defaults_[kNumParameters] = {}; // program 0's values, read when the instance is made

    EditQueue edits_;
    // Parameters (one bit each) whose edit found the queue full: the host is sent their value,
    // or the end of their gesture, once the queue has room again.
    std::atomic<std::uint64_t> lostValues_{0};
    std::atomic<std::uint64_t> lostEnds_{0};
    std::uint64_t openGestures_ = 0;          // the editor's gestures under way (main thread)
    std::atomic<bool> programChanged_{false}; // by a MIDI program change in process
    static_assert(kNumParameters <= 64, "one bit per parameter");
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "edits cross without a lock");

    bool guiCreated_ = false;
    bool inEditorIdle_ = false;
    clap::Id hostTimer_ = clap::kInvalidId;
    std::uintptr_t systemTimer_ = 0;
    friend bool startEditorTimer(ClapPlugin& plugin);
    friend void stopEditorTimer(ClapPlugin& plugin);
};

// The editor's idle timer of the platform: the host's timer support (Linux), or a timer of the
// window system's own (Windows). False when there is none to use.
bool startEditorTimer(ClapPlugin& plugin);
void stopEditorTimer(ClapPlugin& plugin);

} // namespace talvo::clap_adapter
