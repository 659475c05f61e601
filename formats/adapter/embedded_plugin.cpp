/*
 * Hosts one plug-in through its VST 2 effect record and plays the host's side of that interface.
 * create() stores the rate, block size and product name, runs the entry, then links record and
 * instance through the record's user pointer, so that hostCallback can route the plug-in's calls
 * to answer(). The add functions queue timed events in a fixed array; render() sorts them, cuts
 * the run into pieces, delivers each event with its piece and empties the queue. Parameter,
 * program, text and editor calls go straight to the record, which must be set first.
 */
#include "formats/adapter/embedded_plugin.h"

#include "platform/vst2/editor_scale_message.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>

namespace talvo::adapter {

namespace {

// The VST 2 version the front ends claim to host.
constexpr vst2::VstIntPtr kHostVersion = 2400;
constexpr const char* kHostVendor = "Talvo";
// Text buffers for the plug-in's answers: larger than any of its texts, as hosts give them.
constexpr int kTextCapacity = 256;

// Rates reach the plug-in as a float and, answered to its host calls, as an integer; they are
// clamped in double first, since converting a value beyond a type's range is undefined. Which
// rates the synth plays is for the front ends to check (shell/sample_rate.h): this only keeps
// the conversion defined.
constexpr double kLargestCarriedRate = 2147483647.0; // Hz: a 32-bit VstIntPtr's largest

// Only the upper end is limited here: callers pass sampleRate_, which setSampleRate keeps finite
// and above zero.
float rateAsFloat(double rate) {
    return static_cast<float>(std::min(rate, kLargestCarriedRate));
}

// The plug-in asks its host for the rate and block size while it is being constructed, before
// its record can carry a pointer back to us; the instance being created answers those calls.
thread_local EmbeddedPlugin* creatingPlugin = nullptr;

} // namespace

std::unique_ptr<EmbeddedPlugin> EmbeddedPlugin::create(PluginEntry entry, double sampleRate,
                                                       std::int32_t maxBlockFrames,
                                                       const char* hostProduct,
                                                       PluginListener* listener) {
    if (!entry)
        return nullptr;
    std::unique_ptr<EmbeddedPlugin> plugin(new (std::nothrow) EmbeddedPlugin());
    if (!plugin)
        return nullptr;
    plugin->listener_ = listener;
    plugin->hostProduct_ = hostProduct ? hostProduct : "";
    // With effect_ still null these two setters only store their values, which answer() needs as
    // soon as the entry runs.
    plugin->setSampleRate(sampleRate);
    plugin->setMaxBlockFrames(maxBlockFrames);
    // The pointers are set once and stay valid because the object lives on the heap and cannot be
    // copied; renderSegment later changes only the events and their count.
    for (std::int32_t i = 0; i < kEventCapacity; ++i)
        plugin->eventList_.events[i] = reinterpret_cast<vst2::VstEvent*>(&plugin->midiEvents_[i]);

    creatingPlugin = plugin.get();
    vst2::AEffect* effect = entry(&EmbeddedPlugin::hostCallback);
    creatingPlugin = nullptr;
    // Returning here destroys the instance, whose destructor does nothing while effect_ is null.
    if (!effect || effect->magic != vst2::kEffectMagic)
        return nullptr;
    // From here on hostCallback finds the instance through the record, so calls made during
    // effOpen already arrive. effect_ must be set before the first dispatch, which reads it.
    effect->user = plugin.get();
    plugin->effect_ = effect;
    plugin->dispatch(vst2::effOpen);
    plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rateAsFloat(plugin->sampleRate_));
    plugin->dispatch(vst2::effSetBlockSize, 0, plugin->maxBlock_);
    return plugin;
}

// Shuts down in the reverse order of use: editor, mains, then the plug-in itself. The record is
// not touched after effClose.
EmbeddedPlugin::~EmbeddedPlugin() {
    if (!effect_)
        return;
    closeEditor();
    deactivate();
    dispatch(vst2::effClose);
}

vst2::VstIntPtr VST_CALLBACK EmbeddedPlugin::hostCallback(vst2::AEffect* effect,
                                                          vst2::VstInt32 opcode,
                                                          vst2::VstInt32 index,
                                                          vst2::VstIntPtr value, void* ptr,
                                                          float opt) {
    // The user pointer is still empty while the entry runs, so those calls fall back to the
    // instance being created on this thread.
    EmbeddedPlugin* self =
        effect && effect->user ? static_cast<EmbeddedPlugin*>(effect->user) : creatingPlugin;
    // With no instance to ask, only the version question gets a real answer.
    if (!self)
        return opcode == vst2::audioMasterVersion ? kHostVersion : 0;
    return self->answer(opcode, index, value, ptr, opt);
}

vst2::VstIntPtr EmbeddedPlugin::answer(vst2::VstInt32 opcode, vst2::VstInt32 index,
                                       vst2::VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case vst2::audioMasterVersion:
        return kHostVersion;
    case vst2::audioMasterAutomate:
        if (listener_)
            listener_->parameterEdited(index, opt);
        return 0;
    case vst2::audioMasterBeginEdit:
        if (listener_)
            listener_->beginEdit(index);
        return 1;
    case vst2::audioMasterEndEdit:
        if (listener_)
            listener_->endEdit(index);
        return 1;
    case vst2::audioMasterSizeWindow:
        // The index carries the width and the value the height. The value may be 64 bits wide, so
        // its range is checked before the narrowing cast; without a listener the answer is 0.
        return listener_ && index > 0 && value > 0 && value <= INT32_MAX &&
               listener_->editorResizeRequested(index, static_cast<std::int32_t>(value));
    case vst2::audioMasterGetSampleRate:
        // The cast drops any fraction: 44100.5 Hz is answered as 44100.
        return static_cast<vst2::VstIntPtr>(std::min(sampleRate_, kLargestCarriedRate));
    case vst2::audioMasterGetBlockSize:
        return maxBlock_;
    case vst2::audioMasterGetVendorString:
        if (!ptr)
            return 0;
        // snprintf cuts a text that is too long and still terminates it within the field.
        std::snprintf(static_cast<char*>(ptr), vst2::kVstMaxVendorStrLen, "%s", kHostVendor);
        return 1;
    case vst2::audioMasterGetProductString:
        if (!ptr)
            return 0;
        std::snprintf(static_cast<char*>(ptr), vst2::kVstMaxProductStrLen, "%s",
                      hostProduct_.c_str());
        return 1;
    case vst2::audioMasterGetVendorVersion:
        return 1;
    case vst2::audioMasterWantMidi:
        return 1;
    default:
        return 0;
    }
}

vst2::VstIntPtr EmbeddedPlugin::vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value,
                                               void* ptr) {
    return dispatch(vst2::effVendorSpecific, index, value, ptr);
}

// Needs effect_ to be set; functions that may run before that, such as the two setters below, test
// it themselves.
vst2::VstIntPtr EmbeddedPlugin::dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index,
                                         vst2::VstIntPtr value, void* ptr, float opt) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void EmbeddedPlugin::setSampleRate(double rate) {
    // The plug-in ignores rates it cannot build for; the rate kept here is what it is told.
    if (std::isfinite(rate) && rate > 0.0)
        sampleRate_ = rate;
    if (effect_)
        dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rateAsFloat(sampleRate_));
}

void EmbeddedPlugin::setMaxBlockFrames(std::int32_t frames) {
    // The lower bound of 1 also keeps render() moving, since each of its pieces advances by at
    // most this many frames. A request for 0 becomes 1, and 10000 becomes 4096.
    maxBlock_ = std::clamp<std::int32_t>(frames, 1, kDefaultMaxBlock);
    if (effect_)
        dispatch(vst2::effSetBlockSize, 0, maxBlock_);
}

void EmbeddedPlugin::activate() {
    // Repeated calls send nothing, so the plug-in sees mains changes strictly alternate between on
    // and off.
    if (active_)
        return;
    dispatch(vst2::effMainsChanged, 0, 1);
    active_ = true;
}

void EmbeddedPlugin::deactivate() {
    if (!active_)
        return;
    dispatch(vst2::effMainsChanged, 0, 0);
    active_ = false;
}

bool EmbeddedPlugin::addEvent(const TimedEvent& event) {
    if (eventCount_ >= kEventCapacity)
        return false;
    events_[eventCount_] = event;
    // The queue position replaces whatever order the caller filled in, and records which of two
    // events at the same frame came first.
    events_[eventCount_].order = static_cast<std::uint32_t>(eventCount_);
    ++eventCount_;
    return true;
}

bool EmbeddedPlugin::addMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size) {
    // A first byte below 0x80 is data without a status, and 0xF0 opens a system exclusive message.
    if (!bytes || size == 0 || size > 3 || (bytes[0] & 0x80) == 0 || bytes[0] == 0xF0)
        return false;
    TimedEvent event{frame, kMidiEvent, 0.0f, {bytes[0], 0, 0}, 0};
    // Data bytes are cut to 7 bits, so 0xFF becomes 0x7F. Bytes not supplied stay 0: the two bytes
    // C0 05 are queued as C0 05 00.
    for (std::size_t i = 1; i < size; ++i)
        event.midi[i] = bytes[i] & 0x7F;
    return addEvent(event);
}

bool EmbeddedPlugin::addParameterChange(std::int32_t frame, std::int32_t index, float value) {
    // Negative indices mark MIDI and program events in the queue, so one let through here would be
    // taken for another kind of event.
    if (index < 0 || index >= parameterCount() || !std::isfinite(value))
        return false;
    return addEvent(TimedEvent{frame, index, value, {0, 0, 0}, 0});
}

bool EmbeddedPlugin::addProgramChange(std::int32_t frame, std::int32_t program) {
    if (program < 0 || program >= programCount())
        return false;
    return addEvent(TimedEvent{frame, kProgramEvent, float(program), {0, 0, 0}, 0});
}

void EmbeddedPlugin::sortEvents(std::int32_t frames) {
    // Needs frames to be at least 1, which render() ensures. In a run of 64 frames, -3 becomes 0
    // and 64 becomes 63; an event left past the end would not be reached by any piece.
    for (std::int32_t i = 0; i < eventCount_; ++i)
        events_[i].frame = std::clamp<std::int32_t>(events_[i].frame, 0, frames - 1);
    // Insertion sort: the events come nearly always in order already, and it needs no memory.
    for (std::int32_t i = 1; i < eventCount_; ++i) {
        const TimedEvent moving = events_[i];
        std::int32_t j = i;
        // Shifts later events up one place until the gap is where the moving event belongs. Frames
        // 5, 2, 5 become 2, 5, 5, with the two at 5 in the order they were added.
        while (j > 0 &&
               (events_[j - 1].frame > moving.frame ||
                (events_[j - 1].frame == moving.frame && events_[j - 1].order > moving.order))) {
            events_[j] = events_[j - 1];
            --j;
        }
        events_[j] = moving;
    }
}

// Renders frames start .. start+frames-1 of the run, which holds no parameter or program change
// after its first frame: those at `start` first, then the MIDI events of the segment. `next` is
// the first event not yet delivered.
void EmbeddedPlugin::renderSegment(float* left, float* right, std::int32_t start,
                                   std::int32_t frames, std::int32_t& next) {
    std::int32_t midiCount = 0;
    // Parameter and program changes act at once, while MIDI is only collected here and sent after
    // the loop. That is why render() must start a new piece at each change's frame.
    for (; next < eventCount_ && events_[next].frame < start + frames; ++next) {
        const TimedEvent& event = events_[next];
        if (event.index >= 0) {
            effect_->setParameter(effect_, event.index, event.value);
            continue;
        }
        if (event.index == kProgramEvent) {
            setProgram(std::int32_t(event.value));
            continue;
        }
        // The slots are refilled from the first for each piece. The count cannot pass the array's
        // end, as the queue has the same capacity.
        vst2::VstMidiEvent& midi = midiEvents_[midiCount++];
        midi = vst2::VstMidiEvent{};
        midi.type = vst2::kVstMidiType;
        midi.byteSize = sizeof(vst2::VstMidiEvent);
        // Offsets count from the start of the piece, not of the run: frame 600 in a piece starting
        // at 512 is sent as 88.
        midi.deltaFrames = event.frame - start;
        midi.midiData[0] = static_cast<char>(event.midi[0]);
        midi.midiData[1] = static_cast<char>(event.midi[1]);
        midi.midiData[2] = static_cast<char>(event.midi[2]);
    }
    static_assert(offsetof(EventList, events) == offsetof(vst2::VstEvents, events),
                  "the event list is laid out as processEvents reads it");
    if (midiCount > 0) {
        eventList_.numEvents = midiCount;
        effect_->dispatcher(effect_, vst2::effProcessEvents, 0, 0, &eventList_, 0.0f);
    }
    // The plug-in writes from the start of the buffers it is given, so they are moved on to this
    // piece's place in the run.
    float* outputs[2] = {left + start, right + start};
    effect_->processReplacing(effect_, nullptr, outputs, frames);
}

void EmbeddedPlugin::render(float* left, float* right, std::int32_t frames) {
    if (!left || !right || frames <= 0) {
        // Events are dropped even when nothing is rendered; otherwise they would turn up in a
        // later run, at frames meant for this one.
        eventCount_ = 0;
        return;
    }
    if (!active_) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        eventCount_ = 0;
        return;
    }
    sortEvents(frames);
    std::int32_t next = 0;
    std::int32_t done = 0;
    // With a largest block of 512, a run of 1200 frames and a parameter change at 700, the pieces
    // are 0..511, 512..699 and 700..1199.
    while (done < frames) {
        // Each piece ends at the largest block the plug-in was told of, or at the next
        // parameter or program change after its start, whichever comes first.
        std::int32_t end = std::min(frames, done + maxBlock_);
        // The events are sorted, so the first match is the nearest. A change exactly at `done`
        // does not end the piece, since renderSegment delivers it before rendering.
        for (std::int32_t i = next; i < eventCount_; ++i)
            if (events_[i].index != kMidiEvent && events_[i].frame > done) {
                end = std::min(end, events_[i].frame);
                break;
            }
        renderSegment(left, right, done, end - done, next);
        done = end;
    }
    eventCount_ = 0;
}

void EmbeddedPlugin::setParameter(std::int32_t index, float value) {
    if (index >= 0 && index < parameterCount())
        effect_->setParameter(effect_, index, value);
}

float EmbeddedPlugin::getParameter(std::int32_t index) const {
    // An index out of range reads as 0, which a caller cannot tell from a parameter that stands at
    // 0.
    if (index < 0 || index >= parameterCount())
        return 0.0f;
    return effect_->getParameter(effect_, index);
}

// The buffer starts zeroed, so a plug-in that writes nothing yields an empty string; the last byte
// is reset in case the text filled it.
std::string EmbeddedPlugin::text(vst2::VstInt32 opcode, vst2::VstInt32 index) const {
    char buffer[kTextCapacity] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextCapacity - 1] = 0;
    return buffer;
}

std::string EmbeddedPlugin::parameterName(std::int32_t index) const {
    return text(vst2::effGetParamName, index);
}
std::string EmbeddedPlugin::parameterLabel(std::int32_t index) const {
    return text(vst2::effGetParamLabel, index);
}
std::string EmbeddedPlugin::parameterDisplay(std::int32_t index) const {
    return text(vst2::effGetParamDisplay, index);
}
std::int32_t EmbeddedPlugin::program() const {
    return static_cast<std::int32_t>(dispatch(vst2::effGetProgram));
}
void EmbeddedPlugin::setProgram(std::int32_t program) {
    // Checked here as well as in addProgramChange, because front ends can call this directly.
    if (program < 0 || program >= programCount())
        return;
    dispatch(vst2::effBeginSetProgram);
    dispatch(vst2::effSetProgram, 0, program);
    dispatch(vst2::effEndSetProgram);
}
std::string EmbeddedPlugin::programName() const {
    return text(vst2::effGetProgramName, 0);
}
std::string EmbeddedPlugin::programNameIndexed(std::int32_t program) const {
    // Does not go through text(), which sends 0 as the value where this opcode is sent -1.
    char buffer[kTextCapacity] = {};
    dispatch(vst2::effGetProgramNameIndexed, program, -1, buffer);
    buffer[kTextCapacity - 1] = 0;
    return buffer;
}
void EmbeddedPlugin::setProgramName(const std::string& name) {
    char text[vst2::kVstMaxProgNameLen] = {};
    // copy() writes no terminator; stopping one byte short leaves the last zero of the buffer in
    // place.
    name.copy(text, sizeof text - 1);
    dispatch(vst2::effSetProgramName, 0, 0, text);
}
std::string EmbeddedPlugin::outputLabel(std::int32_t output) const {
    vst2::VstPinProperties properties{};
    if (!dispatch(vst2::effGetOutputProperties, output, 0, &properties))
        return {};
    properties.label[sizeof(properties.label) - 1] = 0;
    return properties.label;
}
std::string EmbeddedPlugin::effectName() const {
    return text(vst2::effGetEffectName, 0);
}
std::string EmbeddedPlugin::vendorString() const {
    return text(vst2::effGetVendorString, 0);
}
std::int32_t EmbeddedPlugin::vendorVersion() const {
    return static_cast<std::int32_t>(dispatch(vst2::effGetVendorVersion));
}

bool EmbeddedPlugin::editorSize(std::int32_t& width, std::int32_t& height) const {
    // The plug-in hands out a pointer to its own rectangle, which is only read here. On failure
    // width and height keep their values.
    vst2::ERect* rect = nullptr;
    if (!dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

bool EmbeddedPlugin::setEditorScale(double factor) {
    if (!std::isfinite(factor) || factor <= 0.0)
        return false;
    // The scale travels as a percentage in the float argument, held within 1..1000: a factor of
    // 1.25 is sent as 125, and 20 as 1000.
    const double percent = std::min(std::max(factor * 100.0, 1.0), 1000.0);
    return dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector, vst2::kEditorScaleValue,
                    nullptr, static_cast<float>(percent)) == 1;
}

bool EmbeddedPlugin::fitEditorSize(std::uint32_t& width, std::uint32_t& height) {
    // The record carries the proposed size in and the fitted size out. The caller's values are
    // replaced only when the plug-in answers 1.
    vst2::EditorSize size{width, height};
    if (dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector, vst2::kEditorFitSizeValue,
                 &size) != 1)
        return false;
    width = size.width;
    height = size.height;
    return true;
}

bool EmbeddedPlugin::setEditorSizeFromHost(std::uint32_t width, std::uint32_t height) {
    vst2::EditorSize size{width, height};
    return dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector, vst2::kEditorHostSizeValue,
                    &size) == 1;
}

bool EmbeddedPlugin::openEditor(void* parentWindow) {
    // A second opening is refused while the editor is open, as is opening a plug-in whose flags
    // announce no editor.
    if (editorOpen_ || !(effect_->flags & vst2::effFlagsHasEditor))
        return false;
    editorOpen_ = dispatch(vst2::effEditOpen, 0, 0, parentWindow) != 0;
    return editorOpen_;
}

void EmbeddedPlugin::idleEditor() {
    if (editorOpen_)
        dispatch(vst2::effEditIdle);
}

void EmbeddedPlugin::closeEditor() {
    // Lets the destructor call this whether or not an editor was opened.
    if (!editorOpen_)
        return;
    dispatch(vst2::effEditClose);
    editorOpen_ = false;
}

} // namespace talvo::adapter
