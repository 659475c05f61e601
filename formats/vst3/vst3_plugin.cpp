/*
 * Presents one object to the host as component, audio processor, edit controller, unit list and
 * MIDI mapping, all around one embedded plug-in that holds the sound's values. initialize creates
 * that plug-in, setupProcessing sets its rate and block size while it is inactive, and setActive
 * starts it. process then turns parameter queues and note events into timed events and renders
 * them. A program change there only raises a flag, which idle later turns into a notice to the
 * host. Editor edits travel the other way, through the host's handler.
 */
#include "formats/vst3/vst3_plugin.h"

#include "formats/adapter/midi_bytes.h"
#include "formats/vst3/vst3_text.h"
#include "formats/vst3/vst3_view.h"
#include "params/parameters.h"
#include "params/programs.h"
#include "shell/sample_rate.h"
#include "shell/synth_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace talvo::vst3_adapter {

namespace {

// What the plug-in object reads as its host's product name.
constexpr const char* kHostProduct = "Talvo VST3";

// The rate and the largest block the plug-in object is made with; setupProcessing gives the
// host's.
constexpr double kInitialSampleRate = 44100.0;
constexpr std::int32_t kInitialMaxBlock = 512;

using namespace adapter::midi;

// Steps are the gaps between programs: four programs would have three, so that 0.0 is the first
// and 1.0 the last.
constexpr vst3::int32 kProgramSteps = kNumPrograms - 1;

// The embedded plug-in's parameters use their index as ID, so the IDs of the extra parameters must
// lie at kNumParameters or above.
bool ownParameter(vst3::ParamID id) {
    return id < static_cast<vst3::ParamID>(kNumParameters);
}

// A controller parameter's value (0..1; anything else held there) as a 7-bit MIDI value.
std::uint8_t sevenBits(double value) {
    // Rounds to the nearest step: 0.5 gives 63.5 and so 64, and 1.0 gives 127.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 127.0));
}

// Values are normalised in this format: a finite host value beyond 0..1 counts as the end it
// passed, clamped while it is a double (a double beyond a float's range has no float).
float normalisedFloat(double value) {
    // std::clamp passes a NaN through, so callers test with std::isfinite first.
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The inverse of program / kProgramSteps. It rounds because that quotient may come back slightly
// below the whole number: with three steps, 2 is sent as 0.667 and returns as 2, where truncation
// could give 1.
vst3::int32 programOf(double value) {
    return static_cast<vst3::int32>(std::lround(std::clamp(value, 0.0, 1.0) * kProgramSteps));
}

// One row for each parameter that the adapter adds to the plug-in's own. A stepCount of 0 means a
// continuous value. The table's rows are filled by position, so the order of these fields matters.
struct ExtraInfo {
    vst3::ParamID id;
    const char* title;
    vst3::int32 stepCount;
    double defaultValue;
    vst3::int32 flags;
};

// The host shows the program list's selector as its program menu; the controllers it maps are
// hidden, as the format expects of them.
const ExtraInfo kExtraParameters[] = {
    {kProgramParameter, "Program", kProgramSteps, 0.0,
     vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
         vst3::ParameterInfo::kIsProgramChange},
    {kPitchBendParameter, "Pitch Bend", 0, 0.5,
     vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsHidden},
    {kModWheelParameter, "Mod Wheel", 0, 0.0,
     vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsHidden},
    {kAllNotesOffParameter, "All Notes Off", 0, 0.0, vst3::ParameterInfo::kIsHidden},
};
// Follows the table, so a new row is listed at once. Its ID still needs a case in each method that
// handles values by ID.
constexpr vst3::int32 kExtraCount =
    static_cast<vst3::int32>(sizeof kExtraParameters / sizeof kExtraParameters[0]);

// Shared by the whole process and holding one reference while it is not null.
vst3::FUnknown* factoryContext = nullptr;

} // namespace

// The new context gains its reference before the old one loses its own: if both are the same
// object, releasing first could destroy it.
void setFactoryHostContext(vst3::FUnknown* context) {
    if (context)
        context->addRef();
    if (factoryContext)
        factoryContext->release();
    factoryContext = context;
}

// The pointer is lent without a reference; a caller that keeps it must add one.
vst3::FUnknown* factoryHostContext() {
    return factoryContext;
}

// --- FUnknown.

Vst3Plugin* Vst3Plugin::create() {
    // A failed allocation gives null, which the factory reports as kOutOfMemory, where a plain new
    // would throw.
    return new (std::nothrow) Vst3Plugin();
}

// Covers a host that drops the object without calling terminate. After terminate both pointers are
// null and nothing is released twice. The timer stops first, so that it cannot call an object
// being destroyed.
Vst3Plugin::~Vst3Plugin() {
    stopControllerTimer(*this);
    if (handler_)
        handler_->release();
    if (hostContext_)
        hostContext_->release();
}

// Each interface is a separate base with its own table pointer, so every case casts to the exact
// base before the address becomes a void pointer. FUnknown and IPluginBase are both answered
// through IComponent, which gives the object one stable identity however it is asked. An unknown
// iid leaves the result null and the count unchanged.
vst3::tresult Vst3Plugin::queryInterface(const char* iid, void** object) {
    if (!object)
        return vst3::kInvalidArgument;
    *object = nullptr;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPluginBaseIid) ||
        vst3::sameUid(iid, vst3::kIComponentIid))
        *object = static_cast<vst3::IComponent*>(this);
    else if (vst3::sameUid(iid, vst3::kIAudioProcessorIid))
        *object = static_cast<vst3::IAudioProcessor*>(this);
    else if (vst3::sameUid(iid, vst3::kIEditControllerIid))
        *object = static_cast<vst3::IEditController*>(this);
    else if (vst3::sameUid(iid, vst3::kIUnitInfoIid))
        *object = static_cast<vst3::IUnitInfo*>(this);
    else if (vst3::sameUid(iid, vst3::kIMidiMappingIid))
        *object = static_cast<vst3::IMidiMapping*>(this);
    else if (vst3::sameUid(iid, vst3::kIProcessContextRequirementsIid))
        *object = static_cast<vst3::IProcessContextRequirements*>(this);
    else if (vst3::sameUid(iid, vst3::kITimerHandlerIid))
        *object = static_cast<vst3::ITimerHandler*>(this);
    else
        return vst3::kNoInterface;
    // The pointer handed out carries a reference that the host must release. All interfaces share
    // this one count.
    addRef();
    return vst3::kResultOk;
}

vst3::uint32 Vst3Plugin::addRef() {
    // Relaxed order is enough, since a caller already holds a reference that keeps the object
    // alive.
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

vst3::uint32 Vst3Plugin::release() {
    // fetch_sub returns the old count, so 1 means the last reference. Acquire and release order
    // makes what other threads wrote before their release visible to the thread that deletes.
    const vst3::uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // Uses the local copy, as the members may be gone by now.
    return left;
}

// --- IPluginBase.

vst3::tresult Vst3Plugin::initialize(vst3::FUnknown* context) {
    // The first context that is not null is kept with a reference; later ones are ignored until
    // terminate lets it go.
    if (context && !hostContext_) {
        context->addRef();
        hostContext_ = context;
    }
    // Component and controller are one object, so a host may initialise it once through each.
    // Later calls are only counted: after two, the first terminate lowers the count to 1 and the
    // second takes everything down.
    if (plugin_) {
        ++initializeCount_;
        return vst3::kResultOk;
    }
    plugin_ = adapter::EmbeddedPlugin::create(&talvo::createEffect, kInitialSampleRate,
                                              kInitialMaxBlock, kHostProduct, this);
    if (!plugin_)
        return vst3::kOutOfMemory;
    // Taken from the new plug-in before a state or an edit can change it; getParameterInfo reports
    // these values as the defaults.
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        defaults_[i] = plugin_->getParameter(i);
    initializeCount_ = 1;
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::terminate() {
    // While another initialize is still open, only the count falls and the embedded plug-in stays
    // in use.
    if (initializeCount_ > 1) {
        --initializeCount_;
        return vst3::kResultOk;
    }
    initializeCount_ = 0;
    // The view is told while the embedded plug-in still exists, so it can let go of it before it
    // is destroyed.
    if (view_)
        view_->pluginTerminated();
    view_ = nullptr;
    plugin_.reset();
    // Stops the timer before the handler goes, because idle calls the handler through
    // valuesChanged.
    stopControllerTimer(*this);
    if (handler_)
        handler_->release();
    handler_ = nullptr;
    if (hostContext_)
        hostContext_->release();
    hostContext_ = nullptr;
    return vst3::kResultOk;
}

// --- IComponent.

// The controller is this object: hosts find it through queryInterface.
vst3::tresult Vst3Plugin::getControllerClassId(char*) {
    return vst3::kNotImplemented;
}

vst3::tresult Vst3Plugin::setIoMode(vst3::IoMode) {
    return vst3::kResultOk;
}

// Also the test for a valid bus in getBusInfo and activateBus: with no type having more than one
// bus, index 0 is the only one they accept.
vst3::int32 Vst3Plugin::getBusCount(vst3::MediaType type, vst3::BusDirection direction) {
    if (type == vst3::kAudio && direction == vst3::kOutput)
        return 1;
    if (type == vst3::kEvent && direction == vst3::kInput)
        return 1;
    return 0;
}

vst3::tresult Vst3Plugin::getBusInfo(vst3::MediaType type, vst3::BusDirection direction,
                                     vst3::int32 index, vst3::BusInfo& info) {
    if (index != 0 || getBusCount(type, direction) == 0)
        return vst3::kInvalidArgument;
    info = vst3::BusInfo{};
    info.mediaType = type;
    info.direction = direction;
    info.busType = vst3::kMain;
    info.flags = vst3::BusInfo::kDefaultActive;
    if (type == vst3::kAudio) {
        // The two outputs carry the same voice: one stereo pair, as hosts wire an instrument.
        info.channelCount = 2;
        copyText(info.name, "Output");
    } else {
        info.channelCount = 16; // MIDI channels
        copyText(info.name, "Notes");
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) {
    return vst3::kNotImplemented;
}

// The wanted state is not stored: process goes by the buffers it is handed.
vst3::tresult Vst3Plugin::activateBus(vst3::MediaType type, vst3::BusDirection direction,
                                      vst3::int32 index, vst3::TBool) {
    return index == 0 && getBusCount(type, direction) > 0 ? vst3::kResultOk
                                                          : vst3::kInvalidArgument;
}

vst3::tresult Vst3Plugin::setActive(vst3::TBool state) {
    if (!plugin_)
        return vst3::kNotInitialized;
    // Acts only on a change, so a host that repeats the same state does not restart the sound.
    if (state && !plugin_->active())
        plugin_->activate();
    else if (!state && plugin_->active())
        plugin_->deactivate();
    return vst3::kResultOk;
}

// Reads the whole stream before decoding it. Returns false for a null stream, for data that
// decodeState refuses and for failed memory.
bool Vst3Plugin::readState(vst3::IBStream* stream, adapter::ProgramState& state) {
    if (!stream)
        return false;
    try {
        // One byte more than the largest state: a longer stream is not a state of this layout.
        // Read in pieces, so that a short stream takes no more memory than it holds.
        std::vector<std::uint8_t> bytes;
        std::uint8_t piece[4096];
        while (bytes.size() <= adapter::kMaxStateSize) {
            vst3::int32 read = 0;
            const auto wanted = static_cast<vst3::int32>(
                std::min(sizeof piece, adapter::kMaxStateSize + 1 - bytes.size()));
            // An error or an empty read counts as the end of the stream; decodeState then judges
            // whether the bytes gathered so far are a full state.
            if (stream->read(piece, wanted, &read) != vst3::kResultOk || read <= 0)
                break;
            // A count above the request would make the insert below read past the end of piece.
            if (read > wanted)
                return false;
            bytes.insert(bytes.end(), piece, piece + read);
        }
        return adapter::decodeState(bytes.data(), bytes.size(), state);
    } catch (...) {
        // No exception may pass into the host, so failed memory becomes an ordinary refusal.
        return false;
    }
}

vst3::tresult Vst3Plugin::setState(vst3::IBStream* stream) {
    adapter::ProgramState state;
    // The tests run in order, so applyState sees only a decoded state. On any failure the bend and
    // wheel keep their values.
    if (!plugin_ || !readState(stream, state) || !adapter::applyState(*plugin_, state))
        return vst3::kResultFalse;
    // getState saves only what the embedded plug-in holds, so these two go back to rest: the bend
    // to its centre at 0.5, the wheel to 0.
    pitchBend_.store(0.5, std::memory_order_relaxed);
    modWheel_.store(0.0, std::memory_order_relaxed);
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getState(vst3::IBStream* stream) {
    if (!plugin_ || !stream)
        return vst3::kResultFalse;
    std::vector<std::uint8_t> bytes;
    try {
        // The state is encoded in full before the first write, so a failure here leaves the stream
        // untouched.
        bytes = adapter::encodeState(adapter::captureState(*plugin_));
    } catch (...) {
        return vst3::kResultFalse;
    }
    const auto size = static_cast<vst3::int32>(bytes.size());
    vst3::int32 written = 0;
    // A stream may take less than it is offered: of 100 bytes it might accept 60, and the next
    // pass offers the other 40. A count of zero ends in failure, as the loop would otherwise never
    // finish, and a count above the request is refused.
    while (written < size) {
        vst3::int32 n = 0;
        const vst3::int32 wanted = size - written;
        if (stream->write(bytes.data() + written, wanted, &n) != vst3::kResultOk || n <= 0 ||
            n > wanted)
            return vst3::kResultFalse;
        written += n;
    }
    return vst3::kResultOk;
}

// --- IAudioProcessor.

// No inputs, one stereo output: what getBusArrangement answers is the only arrangement taken.
vst3::tresult Vst3Plugin::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                             vst3::SpeakerArrangement* outputs,
                                             vst3::int32 numOuts) {
    if (numIns != 0 || numOuts != 1 || !outputs || (inputs && numIns > 0))
        return vst3::kResultFalse;
    return outputs[0] == vst3::kStereo ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult Vst3Plugin::getBusArrangement(vst3::BusDirection direction, vst3::int32 index,
                                            vst3::SpeakerArrangement& arrangement) {
    if (direction != vst3::kOutput || index != 0)
        return vst3::kInvalidArgument;
    arrangement = vst3::kStereo;
    return vst3::kResultOk;
}

// process and setupProcessing hold to the same limit and refuse 64-bit samples.
vst3::tresult Vst3Plugin::canProcessSampleSize(vst3::int32 symbolicSampleSize) {
    return symbolicSampleSize == vst3::kSample32 ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::uint32 Vst3Plugin::getLatencySamples() {
    return 0;
}

vst3::tresult Vst3Plugin::setupProcessing(vst3::ProcessSetup& setup) {
    if (!plugin_)
        return vst3::kNotInitialized;
    // All tests come before the first change, so a refused setup leaves the old rate and block
    // size together. An active plug-in is refused: the host must call setActive with false first.
    if (plugin_->active() || setup.symbolicSampleSize != vst3::kSample32 ||
        !isPlayableSampleRate(setup.sampleRate) || setup.maxSamplesPerBlock < 1)
        return vst3::kResultFalse;
    plugin_->setSampleRate(setup.sampleRate);
    plugin_->setMaxBlockFrames(setup.maxSamplesPerBlock);
    return vst3::kResultOk;
}

// Resume and suspend are setActive's: processing starts and stops with the host's runs.
vst3::tresult Vst3Plugin::setProcessing(vst3::TBool) {
    return plugin_ && plugin_->active() ? vst3::kResultOk : vst3::kNotInitialized;
}

// The release of the current sound: the frames after a note-off until the voice is silent.
vst3::uint32 Vst3Plugin::getTailSamples() {
    if (!plugin_)
        return vst3::kNoTail;
    // Worked out from the current release value, so the answer changes when that parameter does.
    const std::int32_t frames = releaseTailFrames(plugin_->getParameter(kRelease),
                                                  static_cast<float>(plugin_->sampleRate()));
    // A negative count would become huge as an unsigned number: -1 would read as 4294967295.
    return static_cast<vst3::uint32>(std::max<std::int32_t>(frames, 0));
}

// Adds a three-byte message to the events of the run being prepared. process clears the events
// before and renders after, so this belongs between those two steps. Both data bytes must be below
// 128.
void Vst3Plugin::queueMidi(vst3::int32 frame, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    const std::uint8_t bytes[3] = {status, data1, data2};
    plugin_->addMidi(frame, bytes, sizeof bytes);
}

// Each point of each queue at its frame of a run of `frames` frames, or at once when there are
// none (a run without frames or outputs, in which the host only hands over values). A program
// chosen is told back in `outputs` (when the host gives them) at the frame it took effect.
// Returns whether a program was changed.
bool Vst3Plugin::readParameterChanges(vst3::IParameterChanges* changes,
                                      vst3::IParameterChanges* outputs, vst3::int32 frames) {
    if (!changes)
        return false;
    const bool inRun = frames > 0;
    bool programChanged = false;
    // Created at the first program change and kept for the rest of the call, so several changes
    // share one output queue.
    vst3::IParamValueQueue* programOut = nullptr;
    const vst3::int32 count = changes->getParameterCount();
    for (vst3::int32 q = 0; q < count; ++q) {
        vst3::IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const vst3::ParamID id = queue->getParameterId();
        const vst3::int32 points = queue->getPointCount();
        for (vst3::int32 p = 0; p < points; ++p) {
            vst3::int32 frame = 0;
            vst3::ParamValue value = 0.0;
            // Drops NaN and infinities, which the clamps below would not all turn into usable
            // numbers.
            if (queue->getPoint(p, frame, value) != vst3::kResultOk || !std::isfinite(value))
                continue;
            // Without a run no frame has a meaning. Points then apply in order at once, so the
            // last one in a queue decides.
            if (!inRun)
                frame = 0;
            if (ownParameter(id)) {
                const auto index = static_cast<std::int32_t>(id);
                // In a run the change waits for its frame in render; otherwise the value is set
                // directly.
                if (inRun)
                    plugin_->addParameterChange(frame, index, normalisedFloat(value));
                else
                    plugin_->setParameter(index, normalisedFloat(value));
            } else if (id == kProgramParameter) {
                const vst3::int32 program = programOf(value);
                // If the plug-in does not take the timed change, the point is skipped, so the host
                // is not told of a program that was never chosen.
                if (!inRun)
                    plugin_->setProgram(program);
                else if (!plugin_->addProgramChange(frame, program))
                    continue;
                programChanged = true;
                // Receives positions from addParameterData and addPoint, which this code does not
                // use.
                vst3::int32 index = 0;
                if (outputs && !programOut)
                    programOut = outputs->addParameterData(kProgramParameter, index);
                // The plug-in takes a frame beyond the run at its nearest end.
                if (programOut)
                    programOut->addPoint(inRun ? std::clamp(frame, 0, frames - 1) : 0,
                                         double(program) / kProgramSteps, index);
            } else if (id == kPitchBendParameter) {
                // Stored even without a run, so that getParamNormalized reports the value last
                // sent.
                pitchBend_.store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
                // Pitch bend has 14 bits, sent as two 7-bit halves with the low one first. The
                // centre 0.5 gives 8191.5, rounded to 8192, sent as 0 and 64; 1.0 gives 16383,
                // sent as 127 and 127.
                const auto bend =
                    static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * 16383.0));
                if (inRun)
                    queueMidi(frame, kPitchBend, bend & 0x7F, bend >> 7);
            } else if (id == kModWheelParameter) {
                modWheel_.store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
                if (inRun)
                    queueMidi(frame, kController, kModWheel, sevenBits(value));
            } else if (id == kAllNotesOffParameter && inRun) {
                // The point itself is the message, whatever its value: MIDI sends this controller
                // with the value 0, which arrives as 0.0.
                queueMidi(frame, kController, kAllNotesOff, 0);
            }
        }
    }
    return programChanged;
}

// Turns the host's note events into MIDI messages at their sample offsets. Events that cannot be
// read, or that name another bus, are skipped one by one.
void Vst3Plugin::readEvents(vst3::IEventList* events) {
    if (!events)
        return;
    const vst3::int32 count = events->getEventCount();
    for (vst3::int32 i = 0; i < count; ++i) {
        vst3::Event event{};
        if (events->getEvent(i, event) != vst3::kResultOk || event.busIndex != 0)
            continue;
        if (event.type == vst3::Event::kNoteOnEvent) {
            const vst3::NoteOnEvent& note = event.noteOn;
            // A pitch of 128 would set the bit that marks a MIDI status byte, so values out of
            // range are dropped and not wrapped.
            if (note.channel < 0 || note.channel > 15 || note.pitch < 0 || note.pitch > 127)
                continue;
            queueMidi(event.sampleOffset, kNoteOn | static_cast<std::uint8_t>(note.channel),
                      static_cast<std::uint8_t>(note.pitch),
                      adapter::midiVelocity(note.velocity, true));
        } else if (event.type == vst3::Event::kNoteOffEvent) {
            const vst3::NoteOffEvent& note = event.noteOff;
            // The channel is merged into the low four bits of the status: 16 would turn a
            // note-off, 0x80, into 0x90, a note-on.
            if (note.channel < 0 || note.channel > 15 || note.pitch < 0 || note.pitch > 127)
                continue;
            queueMidi(event.sampleOffset, kNoteOff | static_cast<std::uint8_t>(note.channel),
                      static_cast<std::uint8_t>(note.pitch),
                      adapter::midiVelocity(note.velocity, false));
        }
        // Pressure, note expressions, chords, scales and system exclusive have nothing to act on
        // in this instrument.
    }
}

// Runs in a fixed order: clear the old events, queue parameter changes, queue notes, render.
// Parameter values are taken even when there is nothing to render.
vst3::tresult Vst3Plugin::process(vst3::ProcessData& data) {
    if (!plugin_ || !plugin_->active())
        return vst3::kNotInitialized;
    if (data.symbolicSampleSize != vst3::kSample32)
        return vst3::kInvalidArgument;
    // Needs a first output bus with at least two channels; any further bus or channel is left
    // alone.
    vst3::AudioBusBuffers* output = data.numOutputs >= 1 ? data.outputs : nullptr;
    float** channels = output && output->numChannels >= 2 ? output->channelBuffers32 : nullptr;
    // With a missing channel or zero samples this is false, and readParameterChanges gets 0
    // frames, which makes it apply values at once.
    const bool rendering = channels && channels[0] && channels[1] && data.numSamples > 0;
    // Events from the last run must go first, or they would sound again in this one.
    plugin_->clearEvents();
    bool programChanged = readParameterChanges(
        data.inputParameterChanges, data.outputParameterChanges, rendering ? data.numSamples : 0);
    if (rendering) {
        readEvents(data.inputEvents);
        plugin_->render(channels[0], channels[1], data.numSamples);
        // Clears the bits that mark channels as silent, so the host does not skip what was
        // rendered.
        output->silenceFlags = 0;
    }
    // Only a flag is raised here, so that the host's handler is not called from within processing;
    // idle reads it with the matching acquire order.
    if (programChanged)
        programChanged_.store(true, std::memory_order_release);
    // A run without frames hands over values only; outputs that are missing are a fault of the
    // host's unless it asked for no frames at all.
    if (!rendering && data.numSamples > 0 && data.numOutputs > 0)
        return vst3::kInvalidArgument;
    return vst3::kResultOk;
}

// --- IEditController.

vst3::tresult Vst3Plugin::setComponentState(vst3::IBStream* stream) {
    // The component's state is already this controller's: the one object holds both. The data
    // is checked all the same, as a controller of its own would read it.
    adapter::ProgramState state;
    return plugin_ && readState(stream, state) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::int32 Vst3Plugin::getParameterCount() {
    // The list is empty until initialize succeeds, and getParameterInfo follows this count.
    return plugin_ ? kNumParameters + kExtraCount : 0;
}

vst3::tresult Vst3Plugin::getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) {
    if (!plugin_ || index < 0 || index >= getParameterCount())
        return vst3::kInvalidArgument;
    info = vst3::ParameterInfo{};
    info.unitId = vst3::kRootUnitId;
    // The list holds the plug-in's own parameters first and then the table's rows: index
    // kNumParameters is row 0, the program selector.
    if (index >= kNumParameters) {
        const ExtraInfo& extra = kExtraParameters[index - kNumParameters];
        info.id = extra.id;
        copyText(info.title, extra.title);
        copyText(info.shortTitle, extra.title);
        info.stepCount = extra.stepCount;
        info.defaultNormalizedValue = extra.defaultValue;
        info.flags = extra.flags;
        return vst3::kResultOk;
    }
    info.id = static_cast<vst3::ParamID>(index);
    const std::string name = plugin_->parameterName(index);
    copyText(info.title, name.c_str());
    copyText(info.shortTitle, name.c_str());
    copyText(info.units, plugin_->parameterLabel(index).c_str());
    info.defaultNormalizedValue = defaults_[index];
    if (index == kVersionPlaceholder) {
        // It holds no setting: nothing to show or automate.
        info.flags = vst3::ParameterInfo::kIsHidden | vst3::ParameterInfo::kIsReadOnly;
        return vst3::kResultOk;
    }
    info.flags = vst3::ParameterInfo::kCanAutomate;
    // The format counts gaps, not choices: a switch of four positions reports 3. A count of 0
    // leaves the parameter continuous.
    if (const std::int32_t steps = parameterStepCount(index)) {
        info.stepCount = steps - 1;
        info.flags |= vst3::ParameterInfo::kIsList;
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                                vst3::String128 text) {
    if (!text || !std::isfinite(value))
        return vst3::kInvalidArgument;
    char result[64];
    if (ownParameter(id)) {
        const auto index = static_cast<std::int32_t>(id);
        // The text is made from a temporary state, so a host can ask about any value without
        // changing the sound, even before initialize.
        ParameterState state;
        deriveCurrentValue(index, normalisedFloat(value), state);
        char display[kParameterTextCapacity];
        char label[kParameterTextCapacity];
        parameterDisplay(state, index, display, sizeof display);
        parameterLabel(index, label, sizeof label);
        if (display[0] == 0)
            return vst3::kResultFalse; // the host shows the number itself
        if (label[0])
            std::snprintf(result, sizeof result, "%s %s", display, label);
        else
            std::snprintf(result, sizeof result, "%s", display);
    } else if (id == kProgramParameter && plugin_) {
        std::snprintf(result, sizeof result, "%s",
                      plugin_->programNameIndexed(programOf(value)).c_str());
    } else if (id == kPitchBendParameter || id == kModWheelParameter ||
               id == kAllNotesOffParameter) {
        std::snprintf(result, sizeof result, "%.3f", std::clamp(value, 0.0, 1.0));
    } else {
        // Also reached for the program parameter while there is no embedded plug-in to name its
        // programs.
        return vst3::kInvalidArgument;
    }
    copyText(text, result);
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getParamValueByString(vst3::ParamID id, vst3::TChar* text,
                                                vst3::ParamValue& value) {
    char narrow[128];
    // Only the plug-in's own parameters can be typed in; the program selector and the controllers
    // are refused here.
    if (!ownParameter(id) || !narrowText(text, narrow, sizeof narrow))
        return vst3::kInvalidArgument;
    float normalised = 0.0f;
    // Text that cannot be understood leaves the host's value as it was.
    if (!parameterValueFromText(static_cast<std::int32_t>(id), narrow, normalised))
        return vst3::kResultFalse;
    value = normalised;
    return vst3::kResultOk;
}

vst3::ParamValue Vst3Plugin::normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) {
    // The plain value of the selector is the program's number, counted from 0.
    if (id == kProgramParameter)
        return programOf(value);
    // A stepped parameter's plain value is its position: with four positions, 0.5 gives 1.5 and
    // rounds to 2. A continuous one returns unchanged, its plain and normalised values being the
    // same.
    if (ownParameter(id))
        if (const std::int32_t steps = parameterStepCount(static_cast<std::int32_t>(id)))
            return std::round(std::clamp(value, 0.0, 1.0) * (steps - 1));
    return value;
}

// The reverse of normalizedParamToPlain: position 2 of four gives 2 / 3. Positions beyond the ends
// are clamped.
vst3::ParamValue Vst3Plugin::plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) {
    if (id == kProgramParameter)
        return std::clamp(plain, 0.0, double(kProgramSteps)) / kProgramSteps;
    if (ownParameter(id))
        if (const std::int32_t steps = parameterStepCount(static_cast<std::int32_t>(id)))
            return std::clamp(plain, 0.0, double(steps - 1)) / (steps - 1);
    return plain;
}

vst3::ParamValue Vst3Plugin::getParamNormalized(vst3::ParamID id) {
    if (!plugin_)
        return 0.0;
    if (ownParameter(id))
        return plugin_->getParameter(static_cast<std::int32_t>(id));
    switch (id) {
    case kProgramParameter:
        // programOf turns this quotient back into the same program number.
        return double(plugin_->program()) / kProgramSteps;
    case kPitchBendParameter:
        return pitchBend_.load(std::memory_order_relaxed);
    case kModWheelParameter:
        return modWheel_.load(std::memory_order_relaxed);
    // All Notes Off is a moment and not a held value, so it reads as 0, as unknown IDs do.
    default:
        return 0.0;
    }
}

// The host tells the controller a value, which it may also hand the processor in process(), at
// its frame there. The one object's values are the plug-in's: the value is taken now, as hosts
// that edit while they do not process expect it (the plug-in object takes values on any thread).
// A program is chosen only in process(): hosts tell the controller the program parameter's value
// after restoring a state, whose values a program chosen again would undo.
vst3::tresult Vst3Plugin::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
    if (!plugin_ || !std::isfinite(value))
        return vst3::kInvalidArgument;
    if (ownParameter(id)) {
        plugin_->setParameter(static_cast<std::int32_t>(id), normalisedFloat(value));
        return vst3::kResultOk;
    }
    switch (id) {
    case kProgramParameter:
        return vst3::kResultOk;
    case kPitchBendParameter:
        // Only remembered for getParamNormalized; the sound bends when process receives the value
        // in a queue.
        pitchBend_.store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
        return vst3::kResultOk;
    case kModWheelParameter:
        modWheel_.store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
        return vst3::kResultOk;
    case kAllNotesOffParameter:
        return vst3::kResultOk;
    default:
        return vst3::kInvalidArgument;
    }
}

// The controller's timer runs while there is a handler to tell, whether or not the editor is open.
vst3::tresult Vst3Plugin::setComponentHandler(vst3::IComponentHandler* handler) {
    // The same handler again changes nothing, and a running timer keeps running.
    if (handler == handler_)
        return vst3::kResultOk;
    // The timer stops before the exchange, so that idle is not called with a handler already
    // released.
    stopControllerTimer(*this);
    if (handler)
        handler->addRef();
    if (handler_)
        handler_->release();
    handler_ = handler;
    if (handler_ && plugin_)
        startControllerTimer(*this);
    return vst3::kResultOk;
}

vst3::IPlugView* Vst3Plugin::createView(vst3::FIDString name) {
    // One editor at a time: while view_ is set, a second request gets null. view_ holds no
    // reference, so viewClosed must clear it before the view is gone.
    if (!plugin_ || view_ || !name || std::strcmp(name, vst3::kEditorViewType) != 0)
        return nullptr;
    view_ = Vst3View::create(*this);
    return view_;
}

void Vst3Plugin::viewClosed(const Vst3View* view) {
    // The comparison keeps an old view that closes late from clearing a newer one.
    if (view == view_)
        view_ = nullptr;
}

void Vst3Plugin::idle() {
    // exchange reads and clears the flag in one step. Several program changes between two calls
    // give one notice, and a change that arrives later raises the flag again.
    if (programChanged_.exchange(false, std::memory_order_acq_rel))
        valuesChanged();
}

void Vst3Plugin::valuesChanged() {
    // Asks the host to read every parameter value again, since a program replaces many at once.
    if (handler_)
        handler_->restartComponent(vst3::kParamValuesChanged);
}

// --- Editor edits, on the UI thread: the editor has set the value; the host records it.

// A click on a switch or a typed number changes a value without a gesture of its own: the host
// gets it as a gesture of one change, as it records gestures best.
void Vst3Plugin::parameterEdited(std::int32_t index, float value) {
    if (!handler_ || index < 0 || index >= kNumParameters)
        return;
    const auto id = static_cast<vst3::ParamID>(index);
    // Each parameter has one bit, so index 5 is tested with 32. If beginEdit has set it, only
    // performEdit is sent; if not, the change is wrapped in a begin and an end of its own.
    const bool alone = !(openGestures_ & (std::uint64_t(1) << index));
    if (alone)
        handler_->beginEdit(id);
    handler_->performEdit(id, value);
    if (alone)
        handler_->endEdit(id);
}

void Vst3Plugin::beginEdit(std::int32_t index) {
    if (index < 0 || index >= kNumParameters)
        return;
    // The bit is kept even without a handler, so the record of open gestures stays right if one is
    // set later. A 64-bit mask has room for indices 0 to 63 only.
    openGestures_ |= std::uint64_t(1) << index;
    if (handler_)
        handler_->beginEdit(static_cast<vst3::ParamID>(index));
}

void Vst3Plugin::endEdit(std::int32_t index) {
    if (index < 0 || index >= kNumParameters)
        return;
    // Clears this parameter's bit alone; gestures open on other parameters go on.
    openGestures_ &= ~(std::uint64_t(1) << index);
    if (handler_)
        handler_->endEdit(static_cast<vst3::ParamID>(index));
}

bool Vst3Plugin::editorResizeRequested(std::int32_t width, std::int32_t height) {
    // Answers false when no editor is open.
    return view_ && view_->requestResize(width, height);
}

// --- IUnitInfo: one unit, whose program list is the factory bank.

vst3::int32 Vst3Plugin::getUnitCount() {
    return 1;
}

vst3::tresult Vst3Plugin::getUnitInfo(vst3::int32 index, vst3::UnitInfo& info) {
    if (index != 0)
        return vst3::kInvalidArgument;
    info = vst3::UnitInfo{};
    info.id = vst3::kRootUnitId;
    info.parentUnitId = vst3::kNoParentUnitId;
    copyText(info.name, "Talvo");
    // Ties the unit to the list that getProgramListInfo describes; both must give the same ID for
    // a host to match them.
    info.programListId = kProgramListId;
    return vst3::kResultOk;
}

vst3::int32 Vst3Plugin::getProgramListCount() {
    return 1;
}

vst3::tresult Vst3Plugin::getProgramListInfo(vst3::int32 index, vst3::ProgramListInfo& info) {
    if (index != 0)
        return vst3::kInvalidArgument;
    info = vst3::ProgramListInfo{};
    info.id = kProgramListId;
    copyText(info.name, "Factory programs");
    info.programCount = kNumPrograms;
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getProgramName(vst3::ProgramListID list, vst3::int32 program,
                                         vst3::String128 name) {
    // The names come from the embedded plug-in, so they are available only between initialize and
    // terminate.
    if (!plugin_ || list != kProgramListId || !validProgramNumber(program) || !name)
        return vst3::kInvalidArgument;
    copyText(name, plugin_->programNameIndexed(program).c_str());
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getProgramInfo(vst3::ProgramListID, vst3::int32, const char*,
                                         vst3::String128) {
    return vst3::kResultFalse;
}

vst3::tresult Vst3Plugin::hasProgramPitchNames(vst3::ProgramListID, vst3::int32) {
    return vst3::kResultFalse;
}

vst3::tresult Vst3Plugin::getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16,
                                              vst3::String128) {
    return vst3::kResultFalse;
}

vst3::UnitID Vst3Plugin::getSelectedUnit() {
    return vst3::kRootUnitId;
}

vst3::tresult Vst3Plugin::selectUnit(vst3::UnitID unit) {
    return unit == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult Vst3Plugin::getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32,
                                       vst3::int32, vst3::UnitID& unit) {
    // Every bus and channel belongs to the one unit, so the arguments are not looked at.
    unit = vst3::kRootUnitId;
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) {
    return vst3::kNotImplemented;
}

// --- IMidiMapping: on the one event bus, any channel.

vst3::tresult Vst3Plugin::getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                                      vst3::CtrlNumber controller,
                                                      vst3::ParamID& id) {
    // The channel is checked but does not change the answer: a bend on channel 0 and one on
    // channel 9 move the same parameter.
    if (busIndex != 0 || channel < 0 || channel > 15)
        return vst3::kResultFalse;
    switch (controller) {
    // The format numbers pitch bend beyond the 128 MIDI controllers, so it shares this switch
    // without clashing with one.
    case vst3::kPitchBend:
        id = kPitchBendParameter;
        return vst3::kResultOk;
    case vst3::kCtrlModWheel:
        id = kModWheelParameter;
        return vst3::kResultOk;
    case vst3::kCtrlAllNotesOff:
        id = kAllNotesOffParameter;
        return vst3::kResultOk;
    default:
        // Tells the host that no parameter stands for this controller; id is left as it was.
        return vst3::kResultFalse;
    }
}

} // namespace talvo::vst3_adapter
