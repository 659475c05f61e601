// The bundle's DSP binary: Talvo's plug-in object behind the LV2 descriptor. Control port i is
// parameter i, applied at the start of the run in which its value changed (by a run that renders
// nothing, at once); MIDI atoms reach the plug-in at their frames; long runs are rendered in
// pieces of the largest block. The tuning lives in the state and comes from files through
// patch messages (tuning_control.h).
#include "formats/adapter/embedded_plugin.h"
#include "formats/lv2/bundle.h"
#include "formats/lv2/descriptors.h"
#include "formats/lv2/features.h"
#include "formats/lv2/lv2_abi.h"
#include "formats/lv2/tuning_control.h"
#include "shell/sample_rate.h"
#include "shell/synth_plugin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace talvo::lv2_adapter {

namespace {

using adapter::EmbeddedPlugin;

struct Urids {
    lv2::Urid midiEvent = 0;
    lv2::Urid beatTime = 0;
    lv2::Urid atomInt = 0;
    lv2::Urid atomLong = 0;
    lv2::Urid maxBlockLength = 0;
    lv2::Urid nominalBlockLength = 0;
};

// An integer option's value, or 0 when it is of another type or out of range.
std::int32_t blockLengthOption(const lv2::OptionsOption& option, const Urids& urids) {
    if (!option.value)
        return 0;
    std::int64_t length = 0;
    if (option.type == urids.atomInt && option.size == sizeof(std::int32_t)) {
        std::int32_t value;
        std::memcpy(&value, option.value, sizeof value);
        length = value;
    } else if (option.type == urids.atomLong && option.size == sizeof(std::int64_t)) {
        std::memcpy(&length, option.value, sizeof length);
    }
    return length > 0 && length <= std::numeric_limits<std::int32_t>::max()
               ? static_cast<std::int32_t>(length)
               : 0;
}

class Instance {
public:
    static Instance* create(double sampleRate, const lv2::Feature* const* features);

    void connect(std::uint32_t port, void* data);
    void activate();
    void deactivate();
    void run(std::uint32_t frames);
    std::uint32_t setOptions(const lv2::OptionsOption* options);
    TuningControl& tuning() { return *tuningControl; }

private:
    Instance() = default;
    // The block length the options give, maxBlockLength first; 0 when they give none.
    std::int32_t blockLengthFrom(const lv2::OptionsOption* options, std::uint32_t& status) const;
    // Hands the plug-in every control port whose value changed since it was last looked at:
    // queued for the coming run, or set at once when no run follows.
    void takeControlChanges(bool queued);
    // The control input's events: MIDI to the plug-in when `midi`, patch messages to the tuning.
    void takeEvents(bool midi);

    std::unique_ptr<EmbeddedPlugin> plugin;
    std::unique_ptr<TuningControl> tuningControl;
    Urids urids;
    const float* controls[kControlPorts] = {};
    // What each control port held when it was last looked at, as bits: a port counts as changed
    // when its bits differ, so that a NaN the host keeps sending is looked at once.
    std::uint32_t seen[kControlPorts] = {};
    bool seenValid = false;
    const lv2::AtomSequence* midiInput = nullptr;
    lv2::AtomSequence* notify = nullptr;
    float* outputs[2] = {};              // by the plug-in's output number
    std::int32_t pendingBlockLength = 0; // set while active, told to the plug-in at activation
};

Instance* Instance::create(double sampleRate, const lv2::Feature* const* features) {
    const auto* map = static_cast<const lv2::UridMap*>(findFeature(features, lv2::uri::kUridMap));
    if (!map || !map->map)
        return nullptr;
    std::unique_ptr<Instance> instance(new (std::nothrow) Instance());
    if (!instance)
        return nullptr;
    Urids& u = instance->urids;
    u.midiEvent = map->map(map->handle, lv2::uri::kMidiEvent);
    u.beatTime = map->map(map->handle, lv2::uri::kAtomBeatTime);
    u.atomInt = map->map(map->handle, lv2::uri::kAtomInt);
    u.atomLong = map->map(map->handle, lv2::uri::kAtomLong);
    u.maxBlockLength = map->map(map->handle, lv2::uri::kMaxBlockLength);
    u.nominalBlockLength = map->map(map->handle, lv2::uri::kNominalBlockLength);

    std::uint32_t status = 0;
    const auto* options =
        static_cast<const lv2::OptionsOption*>(findFeature(features, lv2::uri::kOptions));
    std::int32_t blockLength = instance->blockLengthFrom(options, status);
    if (blockLength <= 0)
        blockLength = EmbeddedPlugin::kDefaultMaxBlock;
    instance->plugin =
        EmbeddedPlugin::create(&talvo::createEffect, sampleRate, blockLength, kHostProduct);
    if (!instance->plugin)
        return nullptr;
    instance->tuningControl.reset(new (std::nothrow)
                                      TuningControl(*instance->plugin, *map, features));
    if (!instance->tuningControl)
        return nullptr;
    return instance.release();
}

std::int32_t Instance::blockLengthFrom(const lv2::OptionsOption* options,
                                       std::uint32_t& status) const {
    std::int32_t maxLength = 0, nominalLength = 0;
    for (; options && options->key != 0; ++options) {
        const bool isMax = options->key == urids.maxBlockLength;
        if (!isMax && options->key != urids.nominalBlockLength) {
            status |= lv2::kOptionsErrorBadKey;
            continue;
        }
        const std::int32_t length = blockLengthOption(*options, urids);
        if (length <= 0)
            status |= lv2::kOptionsErrorBadValue;
        (isMax ? maxLength : nominalLength) = length;
    }
    return maxLength > 0 ? maxLength : nominalLength;
}

std::uint32_t Instance::setOptions(const lv2::OptionsOption* options) {
    std::uint32_t status = 0;
    const std::int32_t blockLength = blockLengthFrom(options, status);
    if (blockLength > 0) {
        if (plugin->active())
            pendingBlockLength = blockLength;
        else
            plugin->setMaxBlockFrames(blockLength);
    }
    return status;
}

void Instance::connect(std::uint32_t port, void* data) {
    if (port < kControlPorts)
        controls[port] = static_cast<const float*>(data);
    else if (port == kMidiInputPort)
        midiInput = static_cast<const lv2::AtomSequence*>(data);
    else if (port < kNotifyPort)
        outputs[kPluginOutputOfPort[port - kFirstOutputPort]] = static_cast<float*>(data);
    else if (port == kNotifyPort)
        notify = static_cast<lv2::AtomSequence*>(data);
}

void Instance::activate() {
    if (pendingBlockLength > 0 && !plugin->active()) {
        plugin->setMaxBlockFrames(pendingBlockLength);
        pendingBlockLength = 0;
    }
    plugin->activate();
    // Resuming applies the plug-in's current program; the ports are applied over it again.
    seenValid = false;
}

void Instance::deactivate() {
    plugin->deactivate();
}

void Instance::takeControlChanges(bool queued) {
    for (std::uint32_t port = 0; port < kControlPorts; ++port) {
        if (!controls[port])
            continue;
        const float portValue = *controls[port];
        std::uint32_t bits;
        std::memcpy(&bits, &portValue, sizeof bits);
        if (seenValid && bits == seen[port])
            continue;
        seen[port] = bits;
        float value;
        if (!controlValue(portValue, value))
            continue;
        const auto index = static_cast<std::int32_t>(port);
        if (queued)
            plugin->addParameterChange(0, index, value);
        else
            plugin->setParameter(index, value);
    }
    seenValid = true;
}

// Walks the sequence within the size its header gives: an event whose size would reach past the
// end ends the walk. Events other than MIDI, and MIDI messages the plug-in does not take, are
// skipped.
void Instance::takeEvents(bool midi) {
    if (!midiInput)
        return;
    const std::uint64_t total = midiInput->atom.size; // the body: unit, pad and the events
    if (total < sizeof(lv2::AtomSequenceBody))
        return;
    // Time stamps are frames unless the sequence says beats: hosts leave the unit 0, set it to
    // frames, or (Ardour 7) leave whatever the buffer held.
    const bool inBeats = urids.beatTime != 0 && midiInput->body.unit == urids.beatTime;
    const auto* body = reinterpret_cast<const std::uint8_t*>(&midiInput->body);
    std::uint64_t offset = sizeof(lv2::AtomSequenceBody);
    while (offset + sizeof(lv2::AtomEvent) <= total) {
        const auto* event = reinterpret_cast<const lv2::AtomEvent*>(body + offset);
        const std::uint64_t size = event->body.size;
        if (size > total - offset - sizeof(lv2::AtomEvent))
            break;
        if (event->body.type != urids.midiEvent) {
            tuningControl->takeMessage(event->body);
        } else if (midi) {
            // Sequences timed in beats cannot be placed without the tempo: their events play at
            // the start of the run.
            std::int64_t frame = inBeats ? 0 : event->frames;
            if (frame < 0)
                frame = 0;
            if (frame > std::numeric_limits<std::int32_t>::max())
                frame = std::numeric_limits<std::int32_t>::max();
            plugin->addMidi(static_cast<std::int32_t>(frame),
                            reinterpret_cast<const std::uint8_t*>(event + 1),
                            static_cast<std::size_t>(size));
        }
        offset += (sizeof(lv2::AtomEvent) + size + lv2::kAtomAlignment - 1) &
                  ~std::uint64_t(lv2::kAtomAlignment - 1);
    }
}

void Instance::run(std::uint32_t frames) {
    // A run with no frames, or with an output the host left unconnected, renders nothing; its
    // MIDI is dropped, but the port values are the host's settings and must not be lost.
    // Its patch messages are taken all the same.
    if (frames == 0 || !outputs[0] || !outputs[1]) {
        takeControlChanges(false);
        takeEvents(false);
        tuningControl->writeNotifications(notify);
        return;
    }
    takeControlChanges(true);
    takeEvents(true);
    const std::int32_t length = frames > std::uint32_t(std::numeric_limits<std::int32_t>::max())
                                    ? std::numeric_limits<std::int32_t>::max()
                                    : static_cast<std::int32_t>(frames);
    plugin->render(outputs[0], outputs[1], length);
    tuningControl->writeNotifications(notify);
}

// --- The descriptor's functions.

lv2::Handle instantiate(const lv2::Descriptor*, double sampleRate, const char*,
                        const lv2::Feature* const* features) {
    if (!isPlayableSampleRate(sampleRate))
        return nullptr;
    return Instance::create(sampleRate, features);
}

void connectPort(lv2::Handle handle, std::uint32_t port, void* data) {
    static_cast<Instance*>(handle)->connect(port, data);
}

void activate(lv2::Handle handle) {
    static_cast<Instance*>(handle)->activate();
}

void run(lv2::Handle handle, std::uint32_t frames) {
    static_cast<Instance*>(handle)->run(frames);
}

void deactivate(lv2::Handle handle) {
    static_cast<Instance*>(handle)->deactivate();
}

void cleanup(lv2::Handle handle) {
    delete static_cast<Instance*>(handle);
}

// Hosts read options through get only for those the plug-in declared it requires; it requires
// none.
std::uint32_t getOptions(lv2::Handle, lv2::OptionsOption*) {
    return lv2::kOptionsErrorBadKey;
}

std::uint32_t setOptions(lv2::Handle handle, const lv2::OptionsOption* options) {
    return static_cast<Instance*>(handle)->setOptions(options);
}

const lv2::OptionsInterface kOptionsInterface = {&getOptions, &setOptions};

lv2::StateStatus saveState(lv2::Handle handle, lv2::StateStoreFunction store,
                           lv2::StateHandle state, std::uint32_t, const lv2::Feature* const*) {
    return static_cast<Instance*>(handle)->tuning().save(store, state);
}

lv2::StateStatus restoreState(lv2::Handle handle, lv2::StateRetrieveFunction retrieve,
                              lv2::StateHandle state, std::uint32_t, const lv2::Feature* const*) {
    return static_cast<Instance*>(handle)->tuning().restore(retrieve, state);
}

const lv2::StateInterface kStateInterface = {&saveState, &restoreState};

lv2::WorkerStatus work(lv2::Handle handle, lv2::WorkerRespondFunction respond,
                       lv2::WorkerRespondHandle respondHandle, std::uint32_t size,
                       const void* data) {
    return static_cast<Instance*>(handle)->tuning().work(respond, respondHandle, size, data);
}

lv2::WorkerStatus workResponse(lv2::Handle handle, std::uint32_t size, const void* body) {
    return static_cast<Instance*>(handle)->tuning().workResponse(size, body);
}

const lv2::WorkerInterface kWorkerInterface = {&work, &workResponse, nullptr};

const void* extensionData(const char* uri) {
    if (!uri)
        return nullptr;
    if (std::strcmp(uri, lv2::uri::kOptionsInterface) == 0)
        return &kOptionsInterface;
    if (std::strcmp(uri, lv2::uri::kStateInterface) == 0)
        return &kStateInterface;
    if (std::strcmp(uri, lv2::uri::kWorkerInterface) == 0)
        return &kWorkerInterface;
    return nullptr;
}

const lv2::Descriptor kDescriptor = {
    kPluginUri, &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData,
};

} // namespace

const lv2::Descriptor* pluginDescriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

} // namespace talvo::lv2_adapter
