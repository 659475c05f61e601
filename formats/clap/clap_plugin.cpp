/*
 * Presents the synthesizer to a CLAP host: it fills the host's C function tables and translates
 * between them and the embedded plug-in object. A host call arrives at a captureless lambda in the
 * record or an extension table, which finds the ClapPlugin behind plugin_data and forwards to a
 * method. Input events become MIDI bytes, program changes or parameter values in the object, ahead
 * of the render that plays them. Editor edits travel the other way, through a queue that process
 * or flush empties into the host's output list, with two bit masks for what the queue could not
 * take. init creates the object, and activate must succeed before process renders.
 */
#include "formats/clap/clap_plugin.h"

#include "formats/adapter/midi_bytes.h"
#include "formats/state/plugin_state.h"
#include "params/programs.h"
#include "shell/sample_rate.h"
#include "shell/synth_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

namespace talvo::clap_adapter {

namespace {

// What the plug-in object reads as its host's product name.
constexpr const char* kHostProduct = "Talvo CLAP";

// The rate and the largest block the plug-in object is made with; activate() gives the host's.
constexpr double kInitialSampleRate = 44100.0;
constexpr std::int32_t kInitialMaxBlock = 512;

using namespace adapter::midi;
using adapter::midiVelocity;

// The null ends the list: the descriptor carries no count, so a host walks the array until it
// meets one.
const char* const kFeatures[] = {"instrument", "synthesizer", "mono", nullptr};

// A parameter's id is its index, so the same check serves both. Ids are unsigned and need no lower
// bound, and one that passes fits the signed index it is cast to afterwards.
bool validParameter(clap::Id id) {
    return id < static_cast<clap::Id>(kNumParameters);
}

// Cuts the text to fit and still ends it with a null: "Oscillator" in 8 bytes becomes "Oscilla".
// The source must not be null.
void copyText(char* text, std::size_t capacity, const char* source) {
    if (!text || capacity == 0)
        return;
    std::snprintf(text, capacity, "%s", source);
}

// The caller has already matched the header's type to Event; the size check keeps a shorter record
// from being read past its end. CLAP events start with their header, which makes the cast
// possible.
template <typename Event> const Event* eventAs(const clap::EventHeader& header) {
    return header.size >= sizeof(Event) ? reinterpret_cast<const Event*>(&header) : nullptr;
}

// An event's frame in the plug-in's queue, which takes frames past the run as its last one.
std::int32_t frameOf(const clap::EventHeader& header) {
    // Clamped before the cast, as a time above 2147483647 would turn into a negative frame.
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(header.time, std::numeric_limits<std::int32_t>::max()));
}

// The 0 is the event's time, so edits land on the first frame of the block. The live flag marks
// them as a user's doing, not playback of automation.
clap::EventHeader outputHeader(std::uint32_t size, std::uint16_t type) {
    return clap::EventHeader{size, 0, clap::kCoreEventSpace, type, clap::kEventIsLive};
}

// One editor edit as the host's output event; the list's answer.
bool sendEdit(const clap::OutputEvents* out, const Edit& edit) {
    // The -1 fields are CLAP's wildcards: the value is meant for the parameter as a whole, not for
    // one note. The list takes a copy in try_push, so a local event is enough.
    if (edit.kind == Edit::change) {
        clap::EventParamValue event{};
        event.header = outputHeader(sizeof event, clap::kEventParamValue);
        event.param_id = edit.parameter;
        event.note_id = -1;
        event.port_index = event.channel = event.key = -1;
        event.value = edit.value;
        return out->try_push(out, &event.header);
    }
    // A gesture event carries no value, so the edit's value is left unread here.
    clap::EventParamGesture event{};
    event.header =
        outputHeader(sizeof event, edit.kind == Edit::begin ? clap::kEventParamGestureBegin
                                                            : clap::kEventParamGestureEnd);
    event.param_id = edit.parameter;
    return out->try_push(out, &event.header);
}

} // namespace

// The factory hands out a plug-in only for this exact id, and hosts store it in their projects, so
// changing it would cut saved sessions off from the plug-in.
const clap::PluginDescriptor kDescriptor = {
    clap::kVersion,
    "com.quillfen.talvo",
    "Talvo",
    "Quillfen",
    "",
    "",
    "",
    TALVO_VERSION_TEXT,
    "Monophonic three-oscillator subtractive synthesizer",
    kFeatures,
};

// --- The record and its trampolines.

ClapPlugin* ClapPlugin::from(const clap::Plugin* plugin) {
    // Relies on plugin_data holding the ClapPlugin that the constructor stored there. The callers
    // test the result, so a null record ends in a refusal or in nothing done.
    return plugin ? static_cast<ClapPlugin*>(plugin->plugin_data) : nullptr;
}

// Fills the record and keeps the host pointer, nothing more: CLAP does not let a plug-in call its
// host before init. The lambdas capture nothing, as they must convert to plain function pointers.
ClapPlugin::ClapPlugin(const clap::Host* host) : host_(host) {
    record_.desc = &kDescriptor;
    record_.plugin_data = this;
    record_.init = [](const clap::Plugin* p) {
        ClapPlugin* self = from(p);
        return self && self->init();
    };
    // The record is a member of the object deleted here, so the host's pointer is dead once this
    // returns.
    record_.destroy = [](const clap::Plugin* p) { delete from(p); };
    record_.activate = [](const clap::Plugin* p, double rate, std::uint32_t minFrames,
                          std::uint32_t maxFrames) {
        ClapPlugin* self = from(p);
        return self && self->activate(rate, minFrames, maxFrames);
    };
    record_.deactivate = [](const clap::Plugin* p) {
        if (ClapPlugin* self = from(p))
            self->deactivate();
    };
    record_.start_processing = [](const clap::Plugin* p) {
        ClapPlugin* self = from(p);
        return self && self->startProcessing();
    };
    // Nothing to undo: startProcessing changes no state, it just reports whether the plug-in is
    // active.
    record_.stop_processing = [](const clap::Plugin*) {};
    record_.reset = [](const clap::Plugin* p) {
        if (ClapPlugin* self = from(p))
            self->reset();
    };
    record_.process = [](const clap::Plugin* p, const clap::Process* process) -> std::int32_t {
        ClapPlugin* self = from(p);
        return self && process ? self->process(*process) : clap::kProcessError;
    };
    record_.get_extension = [](const clap::Plugin* p, const char* id) -> const void* {
        ClapPlugin* self = from(p);
        return self && id ? self->extension(id) : nullptr;
    };
    record_.on_main_thread = [](const clap::Plugin* p) {
        if (ClapPlugin* self = from(p))
            self->onMainThread();
    };
}

// Covers a host that destroys the plug-in with its editor still created. The body runs before the
// members go, so the editor and its timer can still reach plugin_ and host_.
ClapPlugin::~ClapPlugin() {
    guiDestroy();
}

// Without memory the factory gets a null instead of an exception crossing the C interface.
// Otherwise the host owns the object and ends it through the record's destroy.
const clap::Plugin* ClapPlugin::create(const clap::Host* host) {
    ClapPlugin* plugin = new (std::nothrow) ClapPlugin(host);
    return plugin ? &plugin->record_ : nullptr;
}

// Compares the id's text, not its address, since the host has its own copy of the string. An
// unknown id gives null, CLAP's answer for an extension that is not offered.
const void* ClapPlugin::extension(const char* id) const {
    struct Offer {
        const char* id;
        const void* table;
    };
    // Preset load appears under its current and its compatibility id with the same table, so hosts
    // asking for either reach the same code. The tables are static and outlive any one plug-in.
    static const Offer kOffers[] = {
        {clap::kExtAudioPorts, &kAudioPorts},
        {clap::kExtNotePorts, &kNotePorts},
        {clap::kExtParams, &kParams},
        {clap::kExtState, &kState},
        {clap::kExtLatency, &kLatency},
        {clap::kExtGui, &kGui},
        {clap::kExtTimerSupport, &kTimerSupport},
        {clap::kExtPresetLoad, &kPresetLoad},
        {clap::kExtPresetLoadCompat, &kPresetLoad},
    };
    for (const Offer& offer : kOffers)
        if (std::strcmp(id, offer.id) == 0)
            return offer.table;
    return nullptr;
}

// --- Lifecycle.

bool ClapPlugin::init() {
    // A repeated init keeps the existing object; making a new one would lose its parameters and
    // program.
    if (plugin_)
        return true;
    if (!host_)
        return false;
    // A host without get_extension counts as one that offers no extensions. The pointers below may
    // therefore be null, and each use of them has to check.
    auto hostExtension = [this](const char* id) {
        return host_->get_extension ? host_->get_extension(host_, id) : nullptr;
    };
    hostParams_ = static_cast<const clap::HostParams*>(hostExtension(clap::kExtParams));
    hostState_ = static_cast<const clap::HostState*>(hostExtension(clap::kExtState));
    hostGui_ = static_cast<const clap::HostGui*>(hostExtension(clap::kExtGui));
    hostTimerSupport_ =
        static_cast<const clap::HostTimerSupport*>(hostExtension(clap::kExtTimerSupport));
    // The current id is tried first and the compatibility id only when the host does not know it.
    hostPresetLoad_ = static_cast<const clap::HostPresetLoad*>(hostExtension(clap::kExtPresetLoad));
    if (!hostPresetLoad_)
        hostPresetLoad_ =
            static_cast<const clap::HostPresetLoad*>(hostExtension(clap::kExtPresetLoadCompat));

    plugin_ = adapter::EmbeddedPlugin::create(&talvo::createEffect, kInitialSampleRate,
                                              kInitialMaxBlock, kHostProduct, this);
    // plugin_ stays null on failure, which the other methods read as not initialised.
    if (!plugin_)
        return false;
    // Taken now, before a state, preset or event can change the values: parameterInfo reports
    // these as the defaults for the rest of the object's life.
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        defaults_[i] = plugin_->getParameter(i);
    return true;
}

// Refuses a second call while active, an empty block size and rates the synthesizer cannot play.
// The rate and block size are set before the object is activated. The host's smallest block size
// is not used.
bool ClapPlugin::activate(double sampleRate, std::uint32_t, std::uint32_t maxFrames) {
    if (!plugin_ || plugin_->active() || maxFrames < 1 || !isPlayableSampleRate(sampleRate))
        return false;
    plugin_->setSampleRate(sampleRate);
    plugin_->setMaxBlockFrames(static_cast<std::int32_t>(
        std::min<std::uint32_t>(maxFrames, std::numeric_limits<std::int32_t>::max())));
    plugin_->activate();
    return true;
}

void ClapPlugin::deactivate() {
    if (!plugin_)
        return;
    plugin_->deactivate();
}

// Processing may start only between activate and deactivate.
bool ClapPlugin::startProcessing() {
    return plugin_ && plugin_->active();
}

// The plug-in object has no reset of its own: held notes are let go at the start of the next
// run, as a MIDI all-notes-off does it.
void ClapPlugin::reset() {
    if (!plugin_ || !plugin_->active())
        return;
    // No channel is merged into the status byte, so the message goes out on the first MIDI
    // channel, at frame 0.
    const std::uint8_t bytes[3] = {kController, kAllNotesOff, 0};
    plugin_->addMidi(0, bytes, sizeof bytes);
}

// The flag is cleared before the work: a program change that arrives during it sets the flag again
// and asks for another callback. A callback that finds the flag clear has nothing to report.
void ClapPlugin::onMainThread() {
    if (!programChanged_.exchange(false, std::memory_order_acq_rel))
        return;
    valuesChanged();
    if (hostState_ && hostState_->mark_dirty)
        hostState_->mark_dirty(host_);
}

// --- Processing.

std::int32_t ClapPlugin::process(const clap::Process& process) {
    if (!plugin_ || !plugin_->active())
        return clap::kProcessError;
    // Sent before the buffers are checked, so the editor's edits reach the host even from a block
    // that cannot be rendered.
    writeEdits(process.out_events);

    // The render needs two 32-bit channels and a frame count that fits a signed 32-bit integer;
    // anything less ends in an error.
    clap::AudioBuffer* output = process.audio_outputs_count >= 1 ? process.audio_outputs : nullptr;
    float* const* channels = output ? output->data32 : nullptr;
    if (!channels || output->channel_count < 2 || !channels[0] || !channels[1] ||
        process.frames_count >
            static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        // No render follows, so events queued earlier are dropped, and the incoming ones are read
        // as outside a run.
        plugin_->clearEvents();
        readEvents(process.in_events, false); // the parameters still take their new values
        return clap::kProcessError;
    }
    // With no frames there is no run to queue values for, so parameters are set directly. Unlike
    // in the error case above, the queue is left as it is.
    if (process.frames_count == 0) {
        readEvents(process.in_events, false);
        return clap::kProcessContinueIfNotQuiet;
    }
    // Must come before render, which plays what has been queued for its frames.
    readEvents(process.in_events, true);
    const auto frames = static_cast<std::int32_t>(process.frames_count);
    plugin_->render(channels[0], channels[1], frames);
    // Channels beyond the stereo pair are silenced, or the host would hear whatever its buffers
    // held before.
    for (std::uint32_t c = 2; c < output->channel_count; ++c)
        if (channels[c])
            std::fill(channels[c], channels[c] + frames, 0.0f);
    // A set bit would tell the host that the channel holds one constant value throughout. The mask
    // may hold bits from an earlier use of the buffer, so it is cleared.
    output->constant_mask = 0;
    // Lets the host put the plug-in to sleep once its output has gone quiet, so a releasing note
    // still rings out.
    return clap::kProcessContinueIfNotQuiet;
}

// inRun tells whether a render follows. If so, events are queued at their frames; if not,
// parameter values take effect at once and notes and MIDI are passed over.
void ClapPlugin::readEvents(const clap::InputEvents* in, bool inRun) {
    if (!in || !in->size || !in->get)
        return;
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const clap::EventHeader* header = in->get(in, i))
            readEvent(*header, inRun);
}

void ClapPlugin::queueMidi(const clap::EventHeader& header, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    // plugin_ is used unchecked here and in readEvent: process and flush, where events come in,
    // have both tested it.
    const std::uint8_t bytes[3] = {status, data1, data2};
    plugin_->addMidi(frameOf(header), bytes, sizeof bytes);
}

void ClapPlugin::readEvent(const clap::EventHeader& header, bool inRun) {
    // Event type numbers count within their space, so the same number from another space may mean
    // something else.
    if (header.space_id != clap::kCoreEventSpace)
        return;
    switch (header.type) {
    case clap::kEventNoteOn:
    case clap::kEventNoteOff:
    case clap::kEventNoteChoke: {
        // The upper limits are checked here, while -1, CLAP's wildcard for port, channel or key,
        // gets through for note-offs and chokes. A choke takes the same path as a note-off.
        const auto* note = eventAs<clap::EventNote>(header);
        if (!note || !inRun || note->port_index > 0 || note->channel > 15 || note->key > 127)
            return;
        // A wildcard channel becomes 0, because -1 merged into the status byte would overwrite the
        // message type. Note-ons with a negative channel are turned away below.
        const auto channel = static_cast<std::uint8_t>(std::max<std::int16_t>(note->channel, 0));
        if (header.type == clap::kEventNoteOn) {
            // A note-on names its port, channel and key.
            if (note->port_index < 0 || note->channel < 0 || note->key < 0 ||
                !std::isfinite(note->velocity))
                return;
            queueMidi(header, kNoteOn | channel, static_cast<std::uint8_t>(note->key),
                      midiVelocity(note->velocity, true));
        } else if (note->key < 0) {
            // Any key: the one voice is let go.
            queueMidi(header, kController | channel, kAllNotesOff, 0);
        } else {
            // A note-off with an unusable velocity still releases its key, with velocity 0:
            // dropping it as a note-on is dropped would leave the note sounding.
            const double velocity = std::isfinite(note->velocity) ? note->velocity : 0.0;
            queueMidi(header, kNoteOff | channel, static_cast<std::uint8_t>(note->key),
                      midiVelocity(velocity, false));
        }
        return;
    }
    case clap::kEventMidi: {
        // MIDI events must name port 0 itself; the wildcard accepted for notes is not accepted
        // here.
        const auto* midi = eventAs<clap::EventMidi>(header);
        if (!midi || !inRun || midi->port_index != 0)
            return;
        // The mask removes the channel, so 0xC5 compares as 0xC0. A change that was queued sets
        // programChanged_, and only the one that finds it clear asks for a callback: three changes
        // in a block lead to one request. The callback is needed because this may run on the audio
        // thread, where the host must not be told to rescan.
        if ((midi->data[0] & 0xF0) == kProgramChange) {
            // The program of that number from this frame on, as a host's program list picks it;
            // the host reads the new values on the main thread.
            if (plugin_->addProgramChange(frameOf(header), midi->data[1] & 0x7F) &&
                !programChanged_.exchange(true, std::memory_order_acq_rel) &&
                host_->request_callback)
                host_->request_callback(host_);
            return;
        }
        queueMidi(header, midi->data[0], midi->data[1], midi->data[2]);
        return;
    }
    case clap::kEventParamValue: {
        // Values that are not finite are refused here, since std::clamp would hand a NaN straight
        // through to the parameter.
        const auto* change = eventAs<clap::EventParamValue>(header);
        if (!change || !validParameter(change->param_id) || !std::isfinite(change->value))
            return;
        const auto index = static_cast<std::int32_t>(change->param_id);
        const float value = normalisedValue(index, change->value);
        // In a run the change waits for its frame, so automation inside a block keeps its timing.
        // Outside one, no render would pick it up from the queue, so it is set directly.
        if (inRun)
            plugin_->addParameterChange(frameOf(header), index, value);
        else
            plugin_->setParameter(index, value);
        return;
    }
    default:
        // Modulation, note expressions, transport, system exclusive and MIDI 2 have nothing to
        // act on in this instrument.
        return;
    }
}

// The reading end of edits_, which pushEdit fills on the main thread. An entry is popped only once
// the host has taken it or it is given up, so a full list delays edits without reordering them.
void ClapPlugin::writeEdits(const clap::OutputEvents* out) {
    if (!out || !out->try_push)
        return;
    while (const Edit* edit = edits_.front()) {
        if (sendEdit(out, *edit)) {
            edits_.pop();
            continue;
        }
        // A refused value means a full list: it and the rest wait for the next call.
        if (edit->kind == Edit::change)
            return;
        // Some hosts take no gestures at all. A refused gesture is dropped once the list takes
        // the value behind it; when it refuses that too, the list is full and all of it waits,
        // in order. A gesture with no value behind it yet waits for one.
        std::uint32_t gestures = 1;
        // Take begin 3, change 3, end 3, begin 5, change 5, and a host that refuses gestures.
        // Begin 3 is refused, change 3 behind it is accepted, and both are popped. End 3 is
        // refused next; the search passes begin 5, finds change 5 with gestures at 2, and once
        // that is sent three entries are popped.
        const Edit* value = edits_.peek(gestures);
        while (value && value->kind != Edit::change)
            value = edits_.peek(++gestures);
        // Leaves the loop instead of the method: the list is not known to be full, so the lost
        // edits below still get their chance.
        if (!value)
            break;
        if (!sendEdit(out, *value))
            return;
        // Removes the refused gestures and the value just sent behind them, gestures + 1 entries
        // in all.
        for (std::uint32_t i = 0; i <= gestures; ++i)
            edits_.pop();
    }

    // Edits the queue had no room for: the parameters' values now, and the gestures' ends.
    std::uint64_t values = lostValues_.exchange(0, std::memory_order_acquire);
    std::uint64_t ends = lostEnds_.exchange(0, std::memory_order_acquire);
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        // One bit per parameter, so both masks hold for 64 parameters at most; a shift beyond bit
        // 63 would be undefined.
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (values & bit) {
            clap::EventParamValue event{};
            event.header = outputHeader(sizeof event, clap::kEventParamValue);
            event.param_id = static_cast<clap::Id>(i);
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            // The value is read now, not when the edit was lost, so several lost changes to a
            // parameter become one event with its latest value.
            event.value = hostValue(i, plugin_->getParameter(i));
            if (out->try_push(out, &event.header))
                values &= ~bit;
        }
        // An end waits while its parameter's value is still refused; otherwise the host would see
        // the gesture close before the change belonging to it.
        if ((ends & bit) && !(values & bit)) {
            clap::EventParamGesture event{};
            event.header = outputHeader(sizeof event, clap::kEventParamGestureEnd);
            event.param_id = static_cast<clap::Id>(i);
            if (out->try_push(out, &event.header))
                ends &= ~bit;
        }
    }
    // What the host refused is merged back in, not stored over the mask, because the main thread
    // may have set new bits since the exchange.
    if (values)
        lostValues_.fetch_or(values, std::memory_order_release);
    if (ends)
        lostEnds_.fetch_or(ends, std::memory_order_release);
}

// --- Parameters.

// Both directions keep to the range parameterInfo declares (0..1, or 0 to the last position),
// whatever the other side holds; a host's double is clamped before it becomes a float, where a
// value beyond the float range would be undefined.
double ClapPlugin::hostValue(std::int32_t index, float normalised) {
    // Zero steps means a continuous parameter, passed on as 0..1. A stepped one becomes a
    // position: with 4 steps, a current value of 2/3 gives about 2.0 and is reported as 2.
    // Rounding absorbs the float's error, which could otherwise make it 1.
    const std::int32_t steps = parameterStepCount(index);
    if (steps == 0)
        return std::clamp(static_cast<double>(normalised), 0.0, 1.0);
    ParameterState state;
    deriveCurrentValue(index, normalised, state);
    const double position = std::round(static_cast<double>(state.current[index]) * (steps - 1));
    return std::clamp(position, 0.0, double(steps - 1));
}

float ClapPlugin::normalisedValue(std::int32_t index, double hostValue) {
    // The inverse of hostValue. With 4 steps, 2.9 is cut to 2 and gives 2/3, while 7 is clamped to
    // 3 and gives 1. Callers must refuse a NaN first, and a step count must be 0 or at least 2, as
    // steps - 1 is the divisor.
    const std::int32_t steps = parameterStepCount(index);
    if (steps == 0)
        return static_cast<float>(std::clamp(hostValue, 0.0, 1.0));
    // A stepped value counts by its whole part, as the format defines it.
    const double position = std::trunc(std::clamp(hostValue, 0.0, double(steps - 1)));
    return static_cast<float>(position / (steps - 1));
}

// The host's index doubles as the parameter's lasting id, so reordering the parameters would
// redirect saved automation.
bool ClapPlugin::parameterInfo(std::uint32_t index, clap::ParamInfo& info) const {
    if (!plugin_ || !validParameter(index))
        return false;
    const auto i = static_cast<std::int32_t>(index);
    info = clap::ParamInfo{};
    info.id = index;
    copyText(info.name, sizeof info.name, plugin_->parameterName(i).c_str());
    info.min_value = 0.0;
    info.max_value = 1.0;
    if (i == kVersionPlaceholder) {
        // It holds no setting: nothing to show or automate.
        info.flags = clap::kParamIsHidden;
    } else {
        info.flags = clap::kParamIsAutomatable;
        if (const std::int32_t steps = parameterStepCount(i)) {
            info.flags |= clap::kParamIsStepped;
            info.max_value = steps - 1;
            // The enum flag promises the host a text for every position, so one position without
            // text withholds it. The test goes through valueToText, the function the host will
            // call for those texts; the buffer's content is not used.
            bool named = true;
            char text[64];
            for (std::int32_t p = 0; p < steps; ++p)
                named = named && valueToText(index, p, text, sizeof text);
            if (named)
                info.flags |= clap::kParamIsEnum;
        }
    }
    // Converted like the current values, so that default and value share a scale: 1/3 on a
    // parameter with 4 steps is reported as 1.
    info.default_value = hostValue(i, defaults_[i]);
    return true;
}

bool ClapPlugin::parameterValue(clap::Id id, double& value) const {
    if (!plugin_ || !validParameter(id))
        return false;
    const auto index = static_cast<std::int32_t>(id);
    value = hostValue(index, plugin_->getParameter(index));
    return true;
}

// Works on a local ParameterState, because the host may ask about values the parameter does not
// have. The live parameters are neither read nor changed, and plugin_ is not needed.
bool ClapPlugin::valueToText(clap::Id id, double value, char* text, std::uint32_t capacity) const {
    if (!validParameter(id) || !text || capacity == 0 || !std::isfinite(value))
        return false;
    const auto index = static_cast<std::int32_t>(id);
    ParameterState state;
    deriveCurrentValue(index, normalisedValue(index, value), state);
    char display[kParameterTextCapacity];
    char label[kParameterTextCapacity];
    parameterDisplay(state, index, display, sizeof display);
    parameterLabel(index, label, sizeof label);
    if (display[0] == 0)
        return false; // the host shows the number itself
    // The unit follows after a space when there is one, as in "440 Hz". Text that is too long is
    // cut to the capacity.
    if (label[0])
        std::snprintf(text, capacity, "%s %s", display, label);
    else
        copyText(text, capacity, display);
    return true;
}

// The parsed value passes through hostValue, so text typed for a stepped parameter comes back as a
// whole position. On failure the host's value is left untouched.
bool ClapPlugin::textToValue(clap::Id id, const char* text, double& value) const {
    float normalised = 0.0f;
    if (!validParameter(id) ||
        !parameterValueFromText(static_cast<std::int32_t>(id), text, normalised))
        return false;
    value = hostValue(static_cast<std::int32_t>(id), normalised);
    return true;
}

// Serves the host when it wants parameters exchanged without audio. No render follows, so incoming
// values are set at once.
void ClapPlugin::flush(const clap::InputEvents* in, const clap::OutputEvents* out) {
    if (!plugin_)
        return;
    readEvents(in, false);
    writeEdits(out);
}

// --- State and presets.

bool ClapPlugin::saveState(const clap::OStream* stream) const {
    if (!plugin_ || !stream || !stream->write)
        return false;
    std::vector<std::uint8_t> bytes;
    // Building the bytes allocates memory and may throw, and an exception must not pass through
    // the C interface into the host.
    try {
        bytes = adapter::encodeState(adapter::captureState(*plugin_));
    } catch (...) {
        return false;
    }
    std::uint64_t written = 0;
    // The host may take less than it is offered: if it takes 60 of 100 bytes, the next call offers
    // the 40 from offset 60.
    while (written < bytes.size()) {
        const std::int64_t n =
            stream->write(stream, bytes.data() + written, bytes.size() - written);
        // Zero counts as failure, since it would repeat forever. A count above what was offered
        // would carry written past the end.
        if (n <= 0 || static_cast<std::uint64_t>(n) > bytes.size() - written)
            return false;
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ClapPlugin::loadState(const clap::IStream* stream) {
    if (!plugin_ || !stream || !stream->read)
        return false;
    adapter::ProgramState state;
    try {
        // One byte more than the largest state: a longer stream is not a state of this layout.
        // Read in pieces, so that a short stream takes no more memory than it holds.
        std::vector<std::uint8_t> bytes;
        std::uint8_t piece[4096];
        // Were the limit 5000 bytes, the reads would ask for 4096 and then 905. The loop ends at
        // 5001 bytes at the latest, one more than a state may have.
        while (bytes.size() <= adapter::kMaxStateSize) {
            const std::size_t wanted =
                std::min(sizeof piece, adapter::kMaxStateSize + 1 - bytes.size());
            const std::int64_t n = stream->read(stream, piece, wanted);
            if (n == 0)
                break;
            // Besides read errors, this stops a count larger than the request, which would make
            // the insert read beyond piece.
            if (n < 0 || static_cast<std::uint64_t>(n) > wanted)
                return false;
            bytes.insert(bytes.end(), piece, piece + n);
        }
        // Decoding fills a local state first, so bytes that do not decode leave the plug-in as it
        // was.
        if (!adapter::decodeState(bytes.data(), bytes.size(), state) ||
            !adapter::applyState(*plugin_, state))
            return false;
    } catch (...) {
        return false;
    }
    // The values changed without events, so the host has to be told to read them again.
    valuesChanged();
    return true;
}

// Factory programs are listed by number (clap_presets.cpp); loading one selects that program
// with its factory values and name, whatever this session made of it.
bool ClapPlugin::loadPreset(std::uint32_t locationKind, const char* location, const char* loadKey) {
    std::int32_t program = -1;
    // The key must be one or two characters, and the location null or empty, since a preset inside
    // the plug-in has no path. When a condition fails, program stays -1 and takes the error path
    // below.
    if (plugin_ && locationKind == clap::kPresetLocationPlugin && (!location || !*location) &&
        loadKey && *loadKey && std::strlen(loadKey) <= 2) {
        program = 0;
        // Reads decimal digits: "12" goes 0, 1, 12. Another character gives -1, which the test for
        // program >= 0 then keeps, so both "1x" and "x1" are refused, while "07" counts as 7.
        for (const char* c = loadKey; *c; ++c)
            program = *c >= '0' && *c <= '9' && program >= 0 ? program * 10 + (*c - '0') : -1;
    }
    if (!validProgramNumber(program)) {
        if (hostPresetLoad_ && hostPresetLoad_->on_error)
            hostPresetLoad_->on_error(host_, locationKind, location, loadKey, 0,
                                      "no such factory program");
        return false;
    }
    // The bank is filled as a whole even for one program. It lives on the heap and must outlast
    // the factory reference into it.
    std::vector<SynthProgram> bank(kNumPrograms);
    fillFactoryBank(bank.data());
    const SynthProgram& factory = bank[static_cast<std::size_t>(program)];
    // The program is selected first, so that the name and values after it belong to the new
    // program and not to the one selected before.
    plugin_->setProgram(program);
    plugin_->setProgramName(factory.name);
    for (std::int32_t index : kProgramApplyOrder)
        plugin_->setParameter(index, factory.values[index]);
    valuesChanged();
    // The project now differs from what was last saved, so the host is told that there is
    // something to save.
    if (hostState_ && hostState_->mark_dirty)
        hostState_->mark_dirty(host_);
    // The host gets its own location and key back, which lets it tell which of its presets is now
    // loaded.
    if (hostPresetLoad_ && hostPresetLoad_->loaded)
        hostPresetLoad_->loaded(host_, locationKind, location, loadKey);
    return true;
}

// CLAP allows a rescan on the main thread only. That is why a program change met while reading
// events sets a flag, and onMainThread makes this call.
void ClapPlugin::valuesChanged() {
    if (hostParams_ && hostParams_->rescan)
        hostParams_->rescan(host_, clap::kParamRescanValues);
}

// --- The editor.

void ClapPlugin::editorTimer() {
    // An idle that runs a message loop of its own must not come back here through it.
    if (!plugin_ || inEditorIdle_)
        return;
    inEditorIdle_ = true;
    plugin_->idleEditor();
    inEditorIdle_ = false;
}

void ClapPlugin::onTimer(clap::Id timerId) {
    // Ticks of other timers, and those that arrive after the editor was destroyed, are ignored.
    if (guiCreated_ && timerId == hostTimer_ && hostTimer_ != clap::kInvalidId)
        editorTimer();
}

// Starts the idle timer but opens no window yet; that waits for guiSetParent, which brings the
// parent. guiCreated_ is set last, so a timer that fails to start leaves nothing to undo.
bool ClapPlugin::guiCreate(const char* api, bool floating) {
    if (!plugin_ || guiCreated_ || !guiApiSupported(api, floating))
        return false;
    if (!startEditorTimer(*this))
        return false; // without idle calls the editor would never draw or take input
    guiCreated_ = true;
    return true;
}

// Does nothing without a created editor, so the destructor can call it after the host already has.
void ClapPlugin::guiDestroy() {
    if (!guiCreated_)
        return;
    if (plugin_)
        plugin_->closeEditor();
    stopEditorTimer(*this);
    guiCreated_ = false;
}

// Both results are written only when the size is usable, so a refused call leaves the host's
// variables alone.
bool ClapPlugin::guiSize(std::uint32_t* width, std::uint32_t* height) const {
    std::int32_t w = 0, h = 0;
    if (!plugin_ || !width || !height || !plugin_->editorSize(w, h) || w <= 0 || h <= 0)
        return false;
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return true;
}

// Both ways, keeping the panel's aspect: its size's, in lowest terms.
bool ClapPlugin::guiResizeHints(clap::GuiResizeHints* hints) const {
    std::uint32_t width = 0, height = 0;
    if (!hints || !guiSize(&width, &height))
        return false;
    // For 800 by 600 the common divisor is 200, giving 4:3. It cannot be zero, as guiSize refuses
    // sizes that are not positive.
    const std::uint32_t common = std::gcd(width, height);
    *hints = clap::GuiResizeHints{true, true, true, width / common, height / common};
    return true;
}

bool ClapPlugin::guiSetParent(const clap::Window* window) {
    // guiApiSupported also refuses a null api, which protects the comparison below. guiCreated_
    // implies that plugin_ exists, since guiCreate requires it.
    if (!guiCreated_ || !window || !guiApiSupported(window->api, false))
        return false;
    void* parent = window->ptr;
    // X11 names a window by number, not by pointer, so the number is carried in the pointer's
    // bits. A window number of 0 becomes null and is refused below.
    if (std::strcmp(window->api, clap::kWindowApiX11) == 0)
        parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->x11));
    if (!parent)
        return false;
    // A host may set a parent again; closing first moves the editor to the new window.
    plugin_->closeEditor();
    return plugin_->openEditor(parent);
}

// --- Editor edits, on the main thread.

void ClapPlugin::pushEdit(Edit::Kind kind, std::int32_t index, double value) {
    if (index < 0 || index >= kNumParameters)
        return;
    // With the queue full, a bit remembers that the parameter changed or its gesture ended, and
    // writeEdits later sends the value current at that time. A lost begin leaves no bit.
    if (!edits_.push(Edit{kind, static_cast<std::uint32_t>(index), value})) {
        const std::uint64_t bit = std::uint64_t(1) << index;
        if (kind == Edit::change)
            lostValues_.fetch_or(bit, std::memory_order_release);
        else if (kind == Edit::end)
            lostEnds_.fetch_or(bit, std::memory_order_release);
    }
    // Edits leave only through process or flush, so an idle host has to be asked for one of them,
    // or they would stay in the queue. Asking for process is the fallback without a flush request.
    if (hostParams_ && hostParams_->request_flush)
        hostParams_->request_flush(host_);
    else if (host_->request_process)
        host_->request_process(host_);
}

// A click on a switch or a typed number changes a value without a gesture of its own: the host
// gets it as a gesture of one change, as it records gestures best.
void ClapPlugin::parameterEdited(std::int32_t index, float value) {
    if (index < 0 || index >= kNumParameters)
        return;
    // During a drag beginEdit has set the parameter's bit, for index 5 the value 32, and changes
    // go out by themselves. Without it, one change becomes begin, change, end.
    const bool alone = !(openGestures_ & (std::uint64_t(1) << index));
    if (alone)
        pushEdit(Edit::begin, index, 0.0);
    pushEdit(Edit::change, index, hostValue(index, value));
    if (alone)
        pushEdit(Edit::end, index, 0.0);
}

void ClapPlugin::beginEdit(std::int32_t index) {
    if (index < 0 || index >= kNumParameters)
        return;
    // Marks the gesture as open until endEdit clears the bit, so that parameterEdited does not
    // wrap the changes in between in gestures of their own.
    openGestures_ |= std::uint64_t(1) << index;
    pushEdit(Edit::begin, index, 0.0);
}

void ClapPlugin::endEdit(std::int32_t index) {
    if (index < 0 || index >= kNumParameters)
        return;
    openGestures_ &= ~(std::uint64_t(1) << index);
    pushEdit(Edit::end, index, 0.0);
}

// True only if the host has the GUI extension and accepts the size.
bool ClapPlugin::editorResizeRequested(std::int32_t width, std::int32_t height) {
    return hostGui_ && hostGui_->request_resize &&
           hostGui_->request_resize(host_, static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height));
}

// --- The extension tables.

const clap::PluginAudioPorts ClapPlugin::kAudioPorts = {
    [](const clap::Plugin*, bool isInput) -> std::uint32_t { return isInput ? 0 : 1; },
    [](const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo* info) {
        if (isInput || index != 0 || !info)
            return false;
        // The two outputs carry the same voice: one stereo pair, as hosts wire an instrument.
        *info = clap::AudioPortInfo{};
        info->id = 0;
        copyText(info->name, sizeof info->name, "Output");
        info->flags = clap::kAudioPortIsMain;
        info->channel_count = 2;
        info->port_type = clap::kPortStereo;
        // There is no input port whose buffer the output could share, so no in-place pair is
        // named.
        info->in_place_pair = clap::kInvalidId;
        return true;
    },
};

const clap::PluginNotePorts ClapPlugin::kNotePorts = {
    [](const clap::Plugin*, bool isInput) -> std::uint32_t { return isInput ? 1 : 0; },
    [](const clap::Plugin*, std::uint32_t index, bool isInput, clap::NotePortInfo* info) {
        if (!isInput || index != 0 || !info)
            return false;
        *info = clap::NotePortInfo{};
        info->id = 0;
        // Both dialects are offered because readEvent handles CLAP notes and raw MIDI. CLAP notes
        // are preferred; they carry velocity as a floating-point number, not as 7 bits.
        info->supported_dialects = clap::kNoteDialectClap | clap::kNoteDialectMidi;
        info->preferred_dialect = clap::kNoteDialectClap;
        copyText(info->name, sizeof info->name, "Notes");
        return true;
    },
};

const clap::PluginParams ClapPlugin::kParams = {
    [](const clap::Plugin* p) -> std::uint32_t {
        ClapPlugin* self = from(p);
        // Before a successful init there are no parameters to describe, so the count is 0.
        return self && self->plugin_ ? kNumParameters : 0;
    },
    [](const clap::Plugin* p, std::uint32_t index, clap::ParamInfo* info) {
        ClapPlugin* self = from(p);
        return self && info && self->parameterInfo(index, *info);
    },
    [](const clap::Plugin* p, clap::Id id, double* value) {
        ClapPlugin* self = from(p);
        return self && value && self->parameterValue(id, *value);
    },
    [](const clap::Plugin* p, clap::Id id, double value, char* text, std::uint32_t capacity) {
        ClapPlugin* self = from(p);
        return self && self->valueToText(id, value, text, capacity);
    },
    [](const clap::Plugin* p, clap::Id id, const char* text, double* value) {
        ClapPlugin* self = from(p);
        return self && value && self->textToValue(id, text, *value);
    },
    [](const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out) {
        if (ClapPlugin* self = from(p))
            self->flush(in, out);
    },
};

const clap::PluginState ClapPlugin::kState = {
    [](const clap::Plugin* p, const clap::OStream* stream) {
        ClapPlugin* self = from(p);
        return self && self->saveState(stream);
    },
    [](const clap::Plugin* p, const clap::IStream* stream) {
        ClapPlugin* self = from(p);
        return self && self->loadState(stream);
    },
};

// Zero frames: the host has no delay to compensate for.
const clap::PluginLatency ClapPlugin::kLatency = {
    [](const clap::Plugin*) -> std::uint32_t { return 0; },
};

// The entries match the struct's members by position. Neighbours of the same type, such as show
// and hide at the end, could change places without an error from the compiler.
const clap::PluginGui ClapPlugin::kGui = {
    [](const clap::Plugin* p, const char* api, bool floating) {
        ClapPlugin* self = from(p);
        return self && self->guiApiSupported(api, floating);
    },
    [](const clap::Plugin*, const char** api, bool* floating) {
        if (!api || !floating)
            return false;
        *api = kEditorWindowApi;
        *floating = false;
        return true;
    },
    [](const clap::Plugin* p, const char* api, bool floating) {
        ClapPlugin* self = from(p);
        return self && self->guiCreate(api, floating);
    },
    [](const clap::Plugin* p) {
        if (ClapPlugin* self = from(p))
            self->guiDestroy();
    },
    // The host's scale overrides the desktop's; get_size then reports the scaled size.
    [](const clap::Plugin* p, double scale) {
        ClapPlugin* self = from(p);
        return self && self->plugin_ && self->plugin_->setEditorScale(scale);
    },
    [](const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height) {
        ClapPlugin* self = from(p);
        return self && self->guiSize(width, height);
    },
    // A drag of the host's window: the panel's sizes are its scale steps' (100 to 200 %).
    [](const clap::Plugin* p) {
        ClapPlugin* self = from(p);
        return self && self->plugin_ != nullptr;
    },
    [](const clap::Plugin* p, clap::GuiResizeHints* hints) {
        ClapPlugin* self = from(p);
        return self && self->guiResizeHints(hints);
    },
    [](const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height) {
        ClapPlugin* self = from(p);
        return self && self->plugin_ && width && height &&
               self->plugin_->fitEditorSize(*width, *height);
    },
    [](const clap::Plugin* p, std::uint32_t width, std::uint32_t height) {
        ClapPlugin* self = from(p);
        // plugin_ needs no test of its own here, as guiCreated_ is set only when it exists.
        return self && self->guiCreated_ && self->plugin_->setEditorSizeFromHost(width, height);
    },
    [](const clap::Plugin* p, const clap::Window* window) {
        ClapPlugin* self = from(p);
        return self && self->guiSetParent(window);
    },
    [](const clap::Plugin*, const clap::Window*) { return false; },
    [](const clap::Plugin*, const char*) {},
    [](const clap::Plugin* p) {
        // The editor sits inside the host's window, which the host shows and hides itself; this
        // and the next entry only report whether an editor was created.
        ClapPlugin* self = from(p);
        return self && self->guiCreated_;
    },
    [](const clap::Plugin* p) {
        ClapPlugin* self = from(p);
        return self && self->guiCreated_;
    },
};

// Only embedding with the platform's own window type is supported. The preferred-API entry names
// that same type, so a host following it is accepted here.
bool ClapPlugin::guiApiSupported(const char* api, bool floating) const {
    return !floating && api && std::strcmp(api, kEditorWindowApi) == 0;
}

const clap::PluginTimerSupport ClapPlugin::kTimerSupport = {
    [](const clap::Plugin* p, clap::Id timerId) {
        if (ClapPlugin* self = from(p))
            self->onTimer(timerId);
    },
};

const clap::PluginPresetLoad ClapPlugin::kPresetLoad = {
    [](const clap::Plugin* p, std::uint32_t kind, const char* location, const char* key) {
        ClapPlugin* self = from(p);
        return self && self->loadPreset(kind, location, key);
    },
};

} // namespace talvo::clap_adapter
