// The plug-in object as the LV2, CLAP and JACK front ends host it: created through the same entry
// the VST 2 file exports, driven through its effect record only. Each front end translates its
// own host's calls into these; nothing below knows which format loaded the plug-in. What a format
// asks beyond the effect record (CLAP's parameter steps, say) its front end takes from params/ on
// an edge it declares itself.
#pragma once

#include "platform/vst2/aeffect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvo::adapter {

// What the plug-in tells its host, handed on to the front end. Called on the thread the plug-in
// calls from: edits come from the editor (the UI thread), never from the render pass.
class PluginListener {
public:
    virtual void parameterEdited(std::int32_t index, float value) = 0; // a value set in the editor
    virtual void beginEdit(std::int32_t index) = 0;                    // a gesture starts
    virtual void endEdit(std::int32_t index) = 0;                      // and ends
    // The editor asks for its window at a new size (the user's zoom choice), in pixels; true
    // when the host took it. A front end whose host cannot resize answers false, and the editor
    // keeps its size.
    virtual bool editorResizeRequested(std::int32_t /*width*/, std::int32_t /*height*/) {
        return false;
    }

protected:
    ~PluginListener() = default;
};

// The plug-in file's entry, as shell/ builds it for the exported names.
using PluginEntry = vst2::AEffect* (*)(vst2::HostCallback);

class EmbeddedPlugin {
public:
    // The largest number of events one render takes; further events in the same run are dropped.
    static constexpr std::int32_t kEventCapacity = 1024;
    // Runs shorter than this are rendered in one call; a host asking for more is served in pieces.
    static constexpr std::int32_t kDefaultMaxBlock = 4096;

    // Creates and opens the plug-in at the rate, telling it the largest block the host will run.
    // `hostProduct` is what the plug-in reads as the host's product name. Null when the plug-in
    // cannot be made (out of memory, no program bank, no editor).
    static std::unique_ptr<EmbeddedPlugin> create(PluginEntry entry, double sampleRate,
                                                  std::int32_t maxBlockFrames,
                                                  const char* hostProduct,
                                                  PluginListener* listener = nullptr);
    ~EmbeddedPlugin(); // closes the editor and the plug-in
    EmbeddedPlugin(const EmbeddedPlugin&) = delete;
    EmbeddedPlugin& operator=(const EmbeddedPlugin&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    std::int32_t parameterCount() const { return effect_->numParams; }
    std::int32_t programCount() const { return effect_->numPrograms; }
    double sampleRate() const { return sampleRate_; }
    std::int32_t maxBlockFrames() const { return maxBlock_; }

    // Off the audio thread, while inactive. The block size is clamped into 1..kDefaultMaxBlock
    // (a host running longer blocks is served in pieces of that size).
    void setSampleRate(double rate);
    void setMaxBlockFrames(std::int32_t frames);
    void activate();   // mains on: the plug-in resumes with the current rate and block size
    void deactivate(); // mains off
    bool active() const { return active_; }

    // --- The audio thread. Nothing here allocates, locks or waits.
    // A MIDI message of 1 to 3 bytes at a frame of the coming run. Messages without a status byte
    // first, longer ones (system exclusive) and events beyond the capacity are dropped (false).
    bool addMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size);
    // A parameter change at a frame of the coming run: the run is split there, so the value takes
    // effect from that frame on. Values that are not finite are dropped (false).
    bool addParameterChange(std::int32_t frame, std::int32_t index, float value);
    // A program change at a frame of the coming run, taking effect from that frame on as a
    // parameter change does. Numbers outside the bank are dropped (false).
    bool addProgramChange(std::int32_t frame, std::int32_t program);
    // Renders `frames` frames into the two outputs, delivering the queued events in frame order
    // (frames before 0 count as 0, frames at or past the run's end as its last frame; events with
    // the same frame keep the order they were added in), then forgets them. Does nothing but
    // clear the outputs when inactive or when `frames` is not positive.
    void render(float* left, float* right, std::int32_t frames);
    // Drops queued events without rendering.
    void clearEvents() { eventCount_ = 0; }

    // --- The plug-in's parameters and programs, through its effect record.
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index) const;
    std::string parameterName(std::int32_t index) const;
    std::string parameterLabel(std::int32_t index) const;
    std::string parameterDisplay(std::int32_t index) const;
    std::int32_t program() const;
    void setProgram(std::int32_t program);
    std::string programName() const;
    std::string programNameIndexed(std::int32_t program) const;
    void setProgramName(const std::string& name); // of the current program; longer names are cut
    std::string outputLabel(std::int32_t output) const;
    std::string effectName() const;
    std::string vendorString() const;
    std::int32_t vendorVersion() const;
    // The plug-in's own extensions through effVendorSpecific (a tuning, say); not for the audio
    // thread.
    vst2::VstIntPtr vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr);

    // --- The editor, on the UI thread.
    bool editorSize(std::int32_t& width, std::int32_t& height) const;
    // The host's scale for the editor (1.0 = 100 %), which overrides the desktop's; false, and
    // nothing changed, for a factor that is not a positive number. The editor's size follows at
    // once while it is closed; while it is open, the editor asks for its new size at its next
    // idle (editorResizeRequested), and a refusal keeps it at its size until the next opening.
    bool setEditorScale(double factor);
    // A host's resizing of the editor (a drag of its window), in pixels: the size of the scale
    // step nearest to a proposed size, in place; and the size the host gave the editor, taken
    // only when it is a step's size (the user's choice while open; false changes nothing).
    bool fitEditorSize(std::uint32_t& width, std::uint32_t& height);
    bool setEditorSizeFromHost(std::uint32_t width, std::uint32_t height);
    // Opens the editor into the native parent window (an X11 Window id, or an HWND).
    bool openEditor(void* parentWindow);
    void idleEditor();
    void closeEditor();
    bool editorOpen() const { return editorOpen_; }

private:
    static constexpr std::int32_t kMidiEvent = -1;
    static constexpr std::int32_t kProgramEvent = -2;
    struct TimedEvent {
        std::int32_t frame;
        std::int32_t index; // parameter index, kMidiEvent or kProgramEvent
        float value;        // the parameter's value, or the program number
        std::uint8_t midi[3];
        std::uint32_t order; // place in the order of adding, for a stable sort
    };

    EmbeddedPlugin() = default;
    static vst2::VstIntPtr VST_CALLBACK hostCallback(vst2::AEffect* effect, vst2::VstInt32 opcode,
                                                     vst2::VstInt32 index, vst2::VstIntPtr value,
                                                     void* ptr, float opt);
    vst2::VstIntPtr answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                           void* ptr, float opt);
    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0,
                             vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f) const;
    std::string text(vst2::VstInt32 opcode, vst2::VstInt32 index) const;
    bool addEvent(const TimedEvent& event);
    void sortEvents(std::int32_t frames);
    void renderSegment(float* left, float* right, std::int32_t start, std::int32_t frames,
                       std::int32_t& next);

    vst2::AEffect* effect_ = nullptr;
    PluginListener* listener_ = nullptr;
    std::string hostProduct_;
    double sampleRate_ = 44100.0;
    std::int32_t maxBlock_ = 512;
    bool active_ = false;
    bool editorOpen_ = false;

    TimedEvent events_[kEventCapacity];
    std::int32_t eventCount_ = 0;
    vst2::VstMidiEvent midiEvents_[kEventCapacity];
    // The event list handed to processEvents: its header with room for every pointer.
    struct EventList {
        vst2::VstInt32 numEvents;
        vst2::VstIntPtr reserved;
        vst2::VstEvent* events[kEventCapacity];
    } eventList_{};
};

} // namespace talvo::adapter
